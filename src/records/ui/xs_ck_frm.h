#pragma once

#include "records/ui/recordviewer.h"

namespace hy {

// "会员消费查看": sale heads of a range with the lines of the selected one; "查看明细" and "删除" (the sale's
// exact reversal).
class Txs_ck_frm : public TRecordViewer {
    Q_OBJECT
public:
    explicit Txs_ck_frm(Database &db, QWidget *parent = nullptr);
    static ViewerSpec declaration(Database &db);
};

// "销售详情": sold lines, counted top-ups and package gifts with gross profit and staff commissions.
class Txs_xiangqing_frm : public TRecordViewer {
    Q_OBJECT
public:
    explicit Txs_xiangqing_frm(Database &db, QWidget *parent = nullptr);
    static ViewerSpec declaration(Database &db);
};

// The detail of a return head ("客户退货查看详细"), set by the returns' windows; without it a return opens
// the sale detail.
using ReturnDetailOpener = std::function<void(QWidget *parent, qint64 saleId, const DialogRunner &runner)>;
void setReturnDetailOpener(ReturnDetailOpener opener);
// "查看明细" of a head: the return detail when other1 holds any text, else "销售明细".
void openSaleDetail(Database &db, qint64 saleId, const QString &other1, QWidget *parent, const DialogRunner &runner);

} // namespace hy
