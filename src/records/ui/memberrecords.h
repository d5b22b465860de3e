#pragma once

#include "records/ui/recordviewer.h"

namespace hy {

// The record viewers of checkout bills, member money, counted goods, card-issue dates and points; each is
// a declaration on the viewer frame. declaration() gives it to tests and to windows that embed it.
#define HY_RECORD_VIEWER(Name)                                                                                                                       \
    class Name : public TRecordViewer {                                                                                                              \
    public:                                                                                                                                          \
        explicit Name(Database &db, QWidget *parent = nullptr) : TRecordViewer(db, declaration(db), parent) {}                                       \
        static ViewerSpec declaration(Database &db);                                                                                                 \
    }

HY_RECORD_VIEWER(Tjz_ck_frm);          // "会员消费查看" (会员结账单): bills, "删除账单"
HY_RECORD_VIEWER(Tchongmoneyck_frm);   // "会员充值查询": top-ups, "删除"
HY_RECORD_VIEWER(Thyk_chushije_frm);   // "会员初始金额": opening balances
HY_RECORD_VIEWER(Tck_cardoperate_frm); // "会员卡操作": balance transfers
HY_RECORD_VIEWER(Tchongsp_xsck_frm);   // "会员计次消费查看": counted goods used
HY_RECORD_VIEWER(Tchongsp_xxck_frm);   // "会员充次查看": counted goods sold
HY_RECORD_VIEWER(Thy_ck_frm);          // "会员办卡日期查询信息": members by card-issue date
HY_RECORD_VIEWER(Tdhsp_ck_frm);        // "兑换积分查看": gift redemptions, "删除"
HY_RECORD_VIEWER(Taddjf_ck_frm);       // "赠送积分查看": points grants, "删除"
HY_RECORD_VIEWER(Thytk_frm);           // "会员退卡记录": card refunds, double-click "会员退卡信息"

#undef HY_RECORD_VIEWER

// The last four digits of a stored credit-card number, as screens show it.
QString maskedCardNumberSql(const QString &column);

} // namespace hy
