/*
 * Packs report variables and rows, and prints a counted-goods receipt exactly once. Any status
 * other than printed or saved as PDF, and any thrown exception, becomes a 小票未打印 message; success
 * returns an empty string.
 */
#include "sales/ui/countedreceipts.h"

#include "core/dbfailure.h"
#include "core/ui/reportactions.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QWidget>

namespace hy {

ReportData countedReportData(const QHash<QString, QString> &variables, const QList<QHash<QString, QString>> &rows)
{
    ReportData data;
    data.variables = variables;
    data.rows = rows;
    return data;
}

QString printCountedReceipt(const QString &stem, const ReportData &data, QWidget *from)
{
    try {
        const PrintOutcome out = ReportPrintDirect(stem, data, 1);
        if (out.status != PrintStatus::Printed && out.status != PrintStatus::SavedPdf)
            return QStringLiteral("小票未打印：") + out.statusText();
        // The status-bar message appears only when the parent of from's top-level window is a
        // QMainWindow; otherwise it is dropped silently.
        if (auto *main = qobject_cast<QMainWindow *>(from->window()->parentWidget()))
            main->statusBar()->showMessage(out.statusText(), 10000);
        return {};
    } catch (const std::exception &e) {
        return QStringLiteral("小票未打印：") + failureText(e);
    }
}

} // namespace hy
