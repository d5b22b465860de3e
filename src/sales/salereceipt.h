#pragma once

#include "core/points.h"
#include "core/smsqueue.h"
#include "platform/reportdata.h"
#include "sales/salecommit.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace hy {

// The receipt "提货单": its figures, typed. One builder (pickupSlipReport) turns them into the template's
// variables and line rows, for the slip printed after a sale and for its reprint from the stored sale.
struct PickupSlip {
    QString cardno;        // 会员卡号
    QString memberName;    // 会员姓名
    QString handlingStaff; // 经办人
    QString account;       // 帐号: the payment item or the stored checkout kind
    Money balanceAfter;    // 可用余额
    Points points;         // 可用积分
    QString address;       // 会员地址
    QString phone;         // 电话
    QString cardDate;      // 办卡日期, as each path's screen shows it
    QString description;   // 描述: the member's description
    Money amount;          // 消费金额 (xfjine)
    Money received;        // 收款金额 (gkzhifu + zhaoling)
    Money change;          // 找零金额 (zhaoling)
    Money balanceBefore;   // 上次余额
    QString branchName;    // 店别
    Money vouchers;        // 代金券余额
    qint64 saleId = 0;     // 单号, and each row's pid
    QDateTime saleTime;    // 日期
    // The lines; a staff slot's commission is the one stored (after any card-checkout factor).
    QList<SaleLine> lines;
    QList<qint64> lineIds; // the stored lines' ids (the reprint's "id" field); empty before they are stored
};
ReportData pickupSlipReport(const PickupSlip &slip);

// The slip of a member sale just committed: the figures after the sale come from the commit, so the slip
// shows what was stored.
struct SaleSlipTexts {
    QString handlingStaff;  // the 经办职员 box's text
    QString paymentCaption; // the chosen payment item ("混合结账")
    QString branchName;     // the data module's BranchName
};
ReportData memberSaleReceipt(const SaleRequest &request, const SaleCommitResult &result, const SaleSlipTexts &texts);

// The reprint of a stored sale ("选择打印机打印", and the quick checkout's slip): the head, lines and checkout as
// stored, and the member row as it is now for 经办人 (the member's name), 可用积分, the address, phone, card
// date (with its time), description and 代金券余额. A missing member or checkout leaves its texts empty and
// its amounts 0; nullopt when the sale is not there.
std::optional<ReportData> storedSaleReceipt(const Database &db, qint64 saleId, const QString &branchName);

// The sale message's values: "[会员姓名]", "[会员卡号]", "[消费金额]" (the amount as a plain decimal),
// "[会员余额]" and "[会员代金券余额]" after the sale, "[时间]" now.
SmsValues memberSaleSmsValues(const SaleRequest &request, const SaleCommitResult &result);

} // namespace hy
