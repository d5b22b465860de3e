/*
 * Keeps the per-event message settings and turns them into queued text messages. A table in
 * SmsEvent order gives each event its switch key, template key, dialog caption and placeholder
 * list. SmsSettings reads and writes those keys, and QueueEventSms reads them when sending. A
 * stored template is unescaped by smsTemplateFromIni, filled by FillSmsTemplate, then checked and
 * inserted as one sendSMS row by QueueSms. The low-uses reminder and counted consumption both use
 * template key chongcxfinfo, so they share one text.
 */
#include "core/smsqueue.h"

#include "core/rounding.h"

#include "core/clock.h"
#include "core/inistore.h"

#include <QRegularExpression>

#include <algorithm>

namespace hy {

namespace {

const QString kSection = QStringLiteral("SMSInfo");

// Built once on the first call. The rows must stay in SmsEvent order, because callers index the
// table with the enum's value. The booking row lists no placeholders, so no time is ever added to
// its message.
const std::array<SmsEventInfo, kSmsEventCount> &eventTable()
{
    static const QString name = QStringLiteral("[会员姓名]");
    static const QString card = QStringLiteral("[会员卡号]");
    static const QString time = QStringLiteral("[时间]");
    static const QStringList counted = {name, card, QStringLiteral("[商品名称]"), QStringLiteral("[消费次数]"), QStringLiteral("[剩余次数]"), time};
    static const std::array<SmsEventInfo, kSmsEventCount> table{{
        {QStringLiteral("bk"), QStringLiteral("bkinfo"), QStringLiteral("办卡发送短信"), {name, card, QStringLiteral("[会员余额]"), time}},
        {QStringLiteral("cz"),
         QStringLiteral("czinfo"),
         QStringLiteral("充值发送短信"),
         {name, card, QStringLiteral("[实际交付]"), QStringLiteral("[充值金额]"), QStringLiteral("[充值前余额]"), QStringLiteral("[充值后余额]"),
          time}},
        {QStringLiteral("xf"),
         QStringLiteral("xfinfo"),
         QStringLiteral("会员消费发送短信"),
         {name, card, QStringLiteral("[消费金额]"), QStringLiteral("[会员余额]"), QStringLiteral("[会员代金券余额]"), time}},
        {QStringLiteral("zz"),
         QStringLiteral("zzinfo"),
         QStringLiteral("转账发送短信"),
         {QStringLiteral("[转出会员姓名]"), QStringLiteral("[转出会员卡号]"), QStringLiteral("[转出前会员余额]"), QStringLiteral("[转出后会员余额]"),
          QStringLiteral("[转出金额]"), QStringLiteral("[转入会员姓名]"), QStringLiteral("[转入会员卡号]"), QStringLiteral("[转入前会员余额]"),
          QStringLiteral("[转入后会员余额]"), time}},
        {QStringLiteral("chongcxf"), QStringLiteral("chongcxfinfo"), QStringLiteral("计次消费发送短信"), counted},
        {QStringLiteral("chongcSPZD"), QStringLiteral("chongcxfinfo"), QStringLiteral("充次商品低于"), counted},
        {QStringLiteral("cc"),
         QStringLiteral("ccinfo"),
         QStringLiteral("充次发送短信"),
         {name, card, QStringLiteral("[商品名称]"), QStringLiteral("[充次]"), QStringLiteral("[充次金额]"), QStringLiteral("[剩余次数]"), time}},
        {QStringLiteral("yd"), QStringLiteral("ydinfo"), QStringLiteral("预订发送短信"), {}},
    }};
    return table;
}

// Counts code points rather than UTF-16 units, so a character outside the basic plane, which takes
// two units in a QString, counts as one toward the length limit.
qsizetype characterCount(const QString &text) { return text.toUcs4().size(); }

} // namespace

const SmsEventInfo &smsEventInfo(SmsEvent event) { return eventTable()[size_t(event)]; }

QString FillSmsTemplate(const QString &templ, const SmsValues &values)
{
    // Non-greedy and without whitespace, so "[a][b]" gives two matches and "[a b]" gives none.
    static const QRegularExpression placeholder(QStringLiteral("\\[\\S+?\\]"));
    QString out;
    out.reserve(templ.size());
    qsizetype copied = 0;
    auto it = placeholder.globalMatch(templ);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(templ).mid(copied, m.capturedStart() - copied);
        const QString found = m.captured();
        const QString *value = nullptr;
        // A linear search that ignores letter case; when a name is listed twice, the first pair
        // wins. Example: values {"[x]", "1"} turn "Hi [X], [Y]" into "Hi 1, [Y]", and the unknown
        // name is kept as written.
        for (const auto &[name, v] : values) {
            if (name.compare(found, Qt::CaseInsensitive) == 0) {
                value = &v;
                break;
            }
        }
        out += value ? *value : found;
        copied = m.capturedEnd();
    }
    out += QStringView(templ).mid(copied);
    return out;
}

QString smsTimeText(const QDateTime &time) { return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString smsMoneyText(Money amount)
{
    // Two decimals at most, without trailing zeros: "100", "99.5".
    return plainMoneyText(roundCents(amount));
}

QString smsQueuedText(SmsQueued outcome)
{
    // Only TooLong gets a text; Queued, SwitchedOff and NoPhone all return an empty string.
    if (outcome == SmsQueued::TooLong)
        return QStringLiteral("短信内容超过%1个字，未加入发送队列").arg(kSmsInfoLength);
    return {};
}

SmsQueued QueueSms(Database &db, const QString &phone, const QString &message)
{
    // The phone is checked before the length, so an empty number reports NoPhone even for an
    // overlong message. The trimmed number is the one stored.
    const QString number = phone.trimmed();
    if (number.isEmpty())
        return SmsQueued::NoPhone;
    // A cut message could lose the amount or the balance at its end, so an overlong one is not queued.
    if (characterCount(message) > kSmsInfoLength)
        return SmsQueued::TooLong;
    exec(db, QStringLiteral("INSERT INTO sendSMS (shouji, info, riqi, flag) VALUES (:shouji, :info, :riqi, :flag)"),
         {{":shouji", number}, {":info", message}, {":riqi", db.toDb(Clock::now())}, {":flag", QStringLiteral("未发")}});
    return SmsQueued::Queued;
}

SmsQueued QueueEventSms(Database &db, const IniStore &settings, SmsEvent event, const QString &phone, const SmsValues &values)
{
    const SmsEventInfo &info = smsEventInfo(event);
    // The checks run in this order: switch, then phone, then the length test inside QueueSms. The
    // first check that fails is the outcome returned.
    if (!settings.readBool(kSection, info.switchKey, false))
        return SmsQueued::SwitchedOff;
    if (phone.trimmed().isEmpty())
        return SmsQueued::NoPhone;
    SmsValues all = values;
    const QString time = QStringLiteral("[时间]");
    // A time the caller supplies is kept. The clock's time is appended only when none was given
    // and the event's placeholder list names the time.
    const bool hasTime = std::any_of(all.cbegin(), all.cend(), [&](const auto &p) { return p.first == time; });
    if (!hasTime && info.placeholders.contains(time))
        all.append({time, smsTimeText(Clock::now())});
    // The stored text is unescaped first, so a stored backslash-n becomes a real line break before
    // the placeholders are filled.
    const QString message = FillSmsTemplate(smsTemplateFromIni(settings.readString(kSection, info.templateKey)), all);
    return QueueSms(db, phone, message);
}

QString smsTemplateToIni(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Carriage returns are dropped and each backslash is doubled, so the reader can tell an escape
    // from a literal backslash. Example: "a", CR, LF, "b" is written as a, backslash, n, b.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c != u'\r')
            out += c;
    }
    return out;
}

QString smsTemplateFromIni(const QString &stored)
{
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        // Only backslash-n and a doubled backslash are escapes. A backslash before any other
        // character, or at the end, is kept, so text from smsTemplateToIni comes back unchanged
        // apart from the dropped carriage returns.
        if (c == u'\\' && i + 1 < stored.size()) {
            const QChar next = stored.at(i + 1);
            if (next == u'n' || next == u'\\') {
                out += next == u'n' ? QChar(u'\n') : QChar(u'\\');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

SmsSettings SmsSettings::read(const IniStore &settings)
{
    SmsSettings s;
    // Reads all eight events, the low-uses reminder included, so its text equals the
    // counted-consumption template. Switches default to off.
    for (int i = 0; i < kSmsEventCount; ++i) {
        const SmsEventInfo &info = eventTable()[size_t(i)];
        s.messages[size_t(i)].enabled = settings.readBool(kSection, info.switchKey, false);
        s.messages[size_t(i)].text = smsTemplateFromIni(settings.readString(kSection, info.templateKey));
    }
    s.lowUsesThreshold = settings.readInteger(kSection, QStringLiteral("chongcSPZDinfo"), 0);
    return s;
}

bool SmsSettings::write(IniStore &settings) const
{
    bool ok = true;
    // The write call stands before && so it is never skipped after an earlier failure. The result
    // is false if any write failed.
    auto store = [&](SmsEvent e) {
        const SmsEventInfo &info = smsEventInfo(e);
        ok = settings.writeBool(kSection, info.switchKey, message(e).enabled) && ok;
        ok = settings.writeString(kSection, info.templateKey, smsTemplateToIni(message(e).text)) && ok;
    };
    for (SmsEvent e : {SmsEvent::CardIssued, SmsEvent::TopUp, SmsEvent::Sale, SmsEvent::Transfer, SmsEvent::Booking, SmsEvent::CountedConsumed})
        store(e);
    // The low-uses reminder stores only its switch and the threshold, since its template key was
    // already written above from the counted-consumption text.
    ok = settings.writeBool(kSection, smsEventInfo(SmsEvent::LowUses).switchKey, message(SmsEvent::LowUses).enabled) && ok;
    ok = settings.writeInteger(kSection, QStringLiteral("chongcSPZDinfo"), lowUsesThreshold) && ok;
    store(SmsEvent::CountedBought);
    return ok;
}

QString SmsSettings::checkThreshold(bool enabled, const QString &text)
{
    bool isNumber = false;
    const int n = text.trimmed().toInt(&isNumber);
    // A switched-off reminder passes with any text. When enabled, " 5 " passes after trimming,
    // while "0", "-3" and "abc" are refused.
    if (enabled && (!isNumber || n <= 0))
        return QStringLiteral("充次商品低于次数应为大于0的数字！！！");
    return {};
}

} // namespace hy
