/*
 * Runs the steps after a sale in order: queue the sale SMS, print the receipt, then kick the cash
 * drawer. A failure goes to the status callback (or the log when there is none) and to an error
 * prompt, and returns false before the later steps run. The drawer reports later through its
 * finished signal, and its failure reaches only the status callback.
 */
#include "sales/ui/aftersale.h"

#include "core/cashbox.h"
#include "core/dbfailure.h"
#include "core/inistore.h"
#include "core/prompter.h"
#include "core/ui/reportactions.h"

#include <QDebug>

namespace hy {

namespace {

void report(const AfterSaleServices &s, const QString &text)
{
    if (s.status)
        s.status(text);
    else
        qInfo().noquote() << text;
}

bool fail(const AfterSaleServices &s, const QString &text)
{
    report(s, text);
    Prompter::instance().error(text);
    return false;
}

} // namespace

bool runAfterSale(Database &db, const IniStore &settings, const AfterSale &after, const AfterSaleServices &services)
{
    try {
        const SmsQueued queued = QueueEventSms(db, settings, SmsEvent::Sale, after.phone, after.smsValues);
        // Among the queue outcomes, only TooLong stops the steps.
        if (queued == SmsQueued::TooLong)
            return fail(services, smsQueuedText(queued));
    } catch (const DbError &e) {
        return fail(services, QStringLiteral("消费短信未能加入发送队列：") + dbFailureText(e));
    }

    if (settings.readBool(QStringLiteral("option"), QStringLiteral("xsprint"), true) && after.copies > 0) {
        const auto print = services.print ? services.print : ReportPrintDirect;
        const PrintOutcome out = print(after.receiptStem, after.receipt, after.copies);
        switch (out.status) {
        case PrintStatus::Printed:
        case PrintStatus::SavedPdf:
            report(services, out.statusText());
            break;
        // A print that produced nothing is not reported.
        case PrintStatus::Nothing:
            break;
        case PrintStatus::TemplateMissing:
        case PrintStatus::Failed:
            return fail(services, QStringLiteral("小票未打印：") + out.statusText());
        }
    }

    if (after.drawerAllowed && CashBoxSettings::read(settings).enabled) {
        DrawerKick *kick = OpenCashDrawer(services.drawerParent);
        // The callback is copied into the lambda because the kick can report after services is
        // gone.
        const auto status = services.status;
        QObject::connect(kick, &DrawerKick::finished, kick, [status](const DrawerResult &r) {
            if (!r.ok && status)
                status(QStringLiteral("钱箱未能打开：") + r.error);
        });
    }
    return true;
}

} // namespace hy
