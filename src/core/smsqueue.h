#pragma once

#include "core/db.h"
#include "core/money.h"

#include <QDateTime>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

namespace hy {

class IniStore;

// The business events that can send the member a short message (settings section SMSInfo).
enum class SmsEvent {
    CardIssued,      // bk / bkinfo
    TopUp,           // cz / czinfo
    Sale,            // xf / xfinfo
    Transfer,        // zz / zzinfo
    CountedConsumed, // chongcxf / chongcxfinfo
    LowUses,         // chongcSPZD, text chongcxfinfo, threshold chongcSPZDinfo
    CountedBought,   // cc / ccinfo
    Booking,         // yd / ydinfo (no screen produces it; kept as stored)
};
constexpr int kSmsEventCount = 8;

struct SmsEventInfo {
    QString switchKey;
    QString templateKey;
    QString caption;          // the check box of the settings dialog
    QStringList placeholders; // with their brackets
};
const SmsEventInfo &smsEventInfo(SmsEvent event);

// The message column sendSMS.info holds at most this many characters.
constexpr int kSmsInfoLength = 252;

// (placeholder with its brackets, value) in the order the producer lists them.
using SmsValues = QVector<QPair<QString, QString>>;

// Fills "[name]" placeholders in one pass over the template: every match of "\[\S+?\]" that is one of the
// names (letter case ignored) becomes its value; every other match stays as written. The result is built
// from the template, so a value that holds a bracketed text is never filled again.
QString FillSmsTemplate(const QString &templ, const SmsValues &values);

// Value texts of messages: "[时间]" as "yyyy-MM-dd HH:mm:ss", money rounded to cents without trailing zeros.
QString smsTimeText(const QDateTime &time);
QString smsMoneyText(Money amount);

enum class SmsQueued {
    Queued,
    SwitchedOff, // the event's switch is off
    NoPhone,     // the member has no phone number
    TooLong,     // the filled message does not fit sendSMS.info; nothing was queued
};
// What the operator is told when a message was not queued ("" for Queued and the quiet cases).
QString smsQueuedText(SmsQueued outcome);

// One row in sendSMS: shouji the phone, info the message, riqi now, flag "未发". The sender outside this
// program sends the rows flagged "未发". Throws DbError when the row cannot be written.
SmsQueued QueueSms(Database &db, const QString &phone, const QString &message);

// The producers' common steps after their commit: nothing when the switch is off or the phone is empty;
// otherwise the event's template filled with values ("[时间]" is added from the clock when missing) and queued.
SmsQueued QueueEventSms(Database &db, const IniStore &settings, SmsEvent event, const QString &phone, const SmsValues &values);

// The switches, templates and threshold of section SMSInfo (switches false, templates empty, threshold 0).
struct SmsSettings {
    struct Message {
        bool enabled = false;
        QString text;
    };
    // Indexed by SmsEvent; the low-uses reminder's text is the counted-uses-consumed template.
    std::array<Message, kSmsEventCount> messages{};
    int lowUsesThreshold = 0;

    Message &message(SmsEvent e) { return messages[size_t(e)]; }
    const Message &message(SmsEvent e) const { return messages[size_t(e)]; }

    static SmsSettings read(const IniStore &settings);
    // Stores every switch, template and the threshold; false when the file could not be written.
    bool write(IniStore &settings) const;

    // The dialog's check of the threshold: a ticked reminder needs an integer above 0.
    // Returns "充次商品低于次数应为大于0的数字！！！" when refused, else "".
    static QString checkThreshold(bool enabled, const QString &text);
};

// Templates are kept on one line of the settings file: line breaks are written as "\n", a backslash as "\\".
QString smsTemplateToIni(const QString &text);
QString smsTemplateFromIni(const QString &stored);

} // namespace hy
