#pragma once

#include "platform/report/report.h"

#include <QHash>
#include <QList>
#include <QString>

class QWidget;

namespace hy {

// The counted-goods receipts and lists: "会员冲次" (buying), "会员冲次消费" (consumption) and
// "会员剩余存储商品" (the stored-goods list).
inline const QString kCountedPurchaseReport = QStringLiteral("会员冲次");
inline const QString kConsumptionReport = QStringLiteral("会员冲次消费");
inline const QString kStoredGoodsReport = QStringLiteral("会员剩余存储商品");

ReportData countedReportData(const QHash<QString, QString> &variables, const QList<QHash<QString, QString>> &rows = {});

// A receipt straight after a commit, once, on the receipt printer (a PDF when it is not installed); where it
// went is shown in the main window's status bar. Returns what went wrong, empty when it printed.
QString printCountedReceipt(const QString &stem, const ReportData &data, QWidget *from);

} // namespace hy
