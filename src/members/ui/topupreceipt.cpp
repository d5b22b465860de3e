/*
 * Copies a variables map into ReportData and either prints the "会员充值" report directly, one copy,
 * or opens it in the designer. Both use the same stem, so the template designed is the one
 * printed.
 */
#include "members/ui/topupreceipt.h"

#include "core/ui/reportactions.h"

namespace hy {

namespace {

const QString kStem = QStringLiteral("会员充值");

ReportData reportData(const QHash<QString, QString> &variables)
{
    ReportData data;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        data.setVariable(it.key(), it.value());
    return data;
}

} // namespace

TopUpReceiptPrint printTopUpReceipt(const QHash<QString, QString> &variables)
{
    const PrintOutcome out = ReportPrintDirect(kStem, reportData(variables), 1);
    // A PDF saved in place of printing also counts as success.
    const bool ok = out.status == PrintStatus::Printed || out.status == PrintStatus::SavedPdf;
    return {ok, out.statusText()};
}

void designTopUpReceipt(const QHash<QString, QString> &sample, QWidget *parent) { ReportDesign(kStem, reportData(sample), parent); }

} // namespace hy
