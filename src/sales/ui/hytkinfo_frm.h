#pragma once

#include "core/db.h"
#include "core/money.h"

#include <QDate>
#include <QDialog>

class QTableView;
class QStandardItemModel;

namespace hy {

// The refund as the records list shows it.
struct CardRefundShown {
    qint64 memberId = 0;
    QDate date;
    Money storedRefund; // SFKaNYE
    Money total;        // SFZongJE
    QString remark;
    QString staffName;
};

// "会员退卡信息": one refund, read-only. The member's boxes show the member as they are now; the goods grid the
// groups the member held before the refund with what the refund paid back for each.
class THyTKInfo_Frm : public QDialog {
    Q_OBJECT
public:
    THyTKInfo_Frm(Database &db, const CardRefundShown &refund, QWidget *parent = nullptr);

    QTableView *goodsGrid() const { return m_grid; }

private:
    QTableView *m_grid;
    QStandardItemModel *m_model;
};

} // namespace hy
