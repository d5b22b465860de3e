#pragma once

#include "core/smsqueue.h"
#include "platform/reportdata.h"
#include "sales/salecommit.h"

#include <QString>

namespace hy {

// The receipt "提货单" of a member sale: the slip's variables and one row per line, as the template reads
// them. The figures after the sale come from the commit, so the slip shows what was stored.
struct SaleSlipTexts {
    QString handlingStaff; // the 经办职员 box's text
    QString paymentCaption; // the chosen payment item ("混合结账")
    QString branchName;     // the data module's BranchName
};
ReportData memberSaleReceipt(const SaleRequest &request, const SaleCommitResult &result, const SaleSlipTexts &texts);

// The sale message's values: "[会员姓名]", "[会员卡号]", "[消费金额]" (the amount as a plain decimal),
// "[会员余额]" and "[会员代金券余额]" after the sale, "[时间]" now.
SmsValues memberSaleSmsValues(const SaleRequest &request, const SaleCommitResult &result);

} // namespace hy
