#pragma once

#include "core/helpers.h"
#include "sales/cardrefund.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QGridLayout;
class QLineEdit;
class QStandardItem;
class QStandardItemModel;
class QTableView;

namespace hy {

// What the refund window and its info window ("会员退卡信息") share: the member's read-only boxes
// ("会员姓名：" .. "代金券："), the goods grid's titles and a held group's first four cells (name, unit price,
// remaining uses, reference amount = unit price × remaining uses).
QGridLayout *refundMemberBoxes(const MemberRecord &member, QWidget *parent);
QStringList refundGoodsTitles();
QList<QStandardItem *> refundGoodsCells(const HeldGoods &held);
// A box of these windows.
QLineEdit *refundBox(QWidget *parent, const char *name, const QString &text, bool readOnly);

// "会员退卡": pays back stored value and held counted goods and closes the card for good.
class THuiYTK_Frm : public QDialog {
    Q_OBJECT
public:
    explicit THuiYTK_Frm(qint64 memberId, QWidget *parent = nullptr);

    // The opener's public field.
    qint64 MemberId = 0;

    QTableView *goodsGrid() const { return m_grid; }
    // The grid's rows as refunds: each row carries its goods and unit price, whatever the sort order.
    // nullopt (and the message shown) when an amount is negative.
    std::optional<QVector<RefundGoods>> goodsRefunds(bool showRefusal) const;
    // "总退还余额：" from the rows and "退还卡内余额：" (leaving the grid or the box).
    void recompute();
    void save();

private:
    QTableView *m_grid;
    QStandardItemModel *m_model;
    QLineEdit *m_stored;
    QLineEdit *m_total;
    QComboBox *m_staff;
    QLineEdit *m_remark;
    QDateEdit *m_date;
    TStaffList m_staffList;
    Money m_shownBalance; // "卡内余额：" as read when the window opened
};

} // namespace hy
