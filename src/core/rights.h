#pragma once

// The rights positions every guarded screen and command tests, one name each.
// A position p is the 0-based index into the operator's rights string; it grants the `pass` item whose
// compass is p + 1. Test them only through hasRight/checkRight (core/session.h), never by a bare number.

namespace hy::Right {

inline constexpr int Products = 0;                // 商品设置: products screen
inline constexpr int CardKinds = 1;               // 会员卡设置: card kinds screen
inline constexpr int TopUpRules = 2;              // 充值方式及规则设置: top-up rules
inline constexpr int CustomPayments = 3;          // 自定义结账设置: custom payment kinds
inline constexpr int Operators = 4;               // 操作员设置: operators and rights (role "a" only as well)
inline constexpr int StaffCommission = 5;         // 员工提成设置: staff commission settings
inline constexpr int Staff = 6;                   // 职员信息设置: staff records
inline constexpr int Purchases = 7;               // 进退货: purchases and purchase returns
inline constexpr int FrontDesk = 8;               // 营业前台: front desk page
inline constexpr int MemberSale = 9;              // 会员消费: member sale and the quick-sale page
inline constexpr int CountedUse = 10;             // 计次消费: consuming counted goods
inline constexpr int PointsGrant = 11;            // 积分赠送: points grant
inline constexpr int GiftRedemption = 12;         // 兑换赠品: gift redemption
inline constexpr int TopUp = 13;                  // 会员充值: stored-value top-up
inline constexpr int CountedPurchase = 14;        // 会员冲次: buying counted uses
inline constexpr int AddMember = 15;              // 新增会员: adding members ("您没有新增会员的权限")
inline constexpr int ClearBusinessData = 16;      // 清除业务数据
inline constexpr int ClearAllData = 17;           // 清除所有数据
inline constexpr int Backup = 18;                 // 数据备份/恢复
inline constexpr int OtherIncome = 19;            // 公司其它收入
inline constexpr int OtherExpense = 20;           // 公司其它支出
inline constexpr int OtherIncomeList = 21;        // 公司其它收入列表
inline constexpr int OtherExpenseList = 22;       // 公司其它支出列表
inline constexpr int Reminders = 23;              // 事件提醒
inline constexpr int PurchaseRecords = 24;        // 进退货查看
inline constexpr int SalesDetails = 25;           // 销售详情
inline constexpr int MemberSaleRecords = 26;      // 会员消费查看
inline constexpr int CheckoutRecords = 27;        // 会员结账单
inline constexpr int TopUpRecords = 28;           // 会员充值查看
inline constexpr int TransferRecords = 29;        // 会员转账查看
inline constexpr int CountedUseRecords = 30;      // 会员计次消费
inline constexpr int PointsGrantRecords = 31;     // 积分赠送查看
inline constexpr int GiftRecords = 32;            // 兑换赠品查看
inline constexpr int OpeningBalances = 33;        // 会员初始金额
inline constexpr int BusinessSummary = 34;        // 营业汇总
inline constexpr int CountedPurchaseRecords = 35; // 会员冲次查看
inline constexpr int CardIssueDates = 36;         // 办卡时间查询
inline constexpr int CommissionQuery = 37;        // 员工提成查询
inline constexpr int StaffSalesQuery = 38;        // 员工销售查询
// 39 is not used.
inline constexpr int CostPrices = 40; // 查看商品进价: without it cost-price columns stay hidden

// Commands that need no right.
inline constexpr int None = -1;

} // namespace hy::Right
