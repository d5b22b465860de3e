#pragma once

#include "core/smsqueue.h"
#include "platform/report/reportprint.h"

#include <QString>

#include <functional>

class QObject;

namespace hy {

class Database;
class IniStore;

// The steps after a committed sale, in their order: the member's message, the receipt, the cash drawer.
// The sale is stored before any of them runs; a failure is reported and stops the steps after it, and
// never books or undoes anything.
struct AfterSale {
    // The message (SMSInfo/xf, template SMSInfo/xfinfo), to the member's phone.
    QString phone;
    SmsValues smsValues;
    // The receipt, when option/xsprint is on (default on): copies as the copies box says (0 prints nothing).
    ReportData receipt;
    int copies = 1;
    QString receiptStem = QStringLiteral("提货单");
    // The drawer, when CashBoxSetting/Avaiable is on.
    bool drawerAllowed = true;
};

struct AfterSaleServices {
    // Prints without a dialog (ReportPrintDirect by default; tests put their own).
    std::function<PrintOutcome(const QString &stem, const ReportData &data, int copies)> print;
    // Where the outcomes go (the main window's status bar); failures are shown as prompts as well.
    std::function<void(const QString &text)> status;
    // Owns the drawer kick, which reports after the screen may have closed.
    QObject *drawerParent = nullptr;
};

// Runs the steps; returns false when one failed (its text was shown).
bool runAfterSale(Database &db, const IniStore &settings, const AfterSale &after, const AfterSaleServices &services);

} // namespace hy
