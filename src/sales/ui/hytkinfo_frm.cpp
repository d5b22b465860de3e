/*
 * Shows one past card refund without letting anything be changed. The member is loaded by id and
 * shown through refundMemberBoxes, and the goods the refund covered fill a grid. The refund's own
 * amounts, staff, date and remark sit in read-only boxes below. Nothing is written back, and the
 * only button closes the dialog as rejected.
 */
#include "sales/ui/hytkinfo_frm.h"

#include "core/dbfailure.h"
#include "core/prompter.h"
#include "sales/ui/huiytk_frm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace hy {

THyTKInfo_Frm::THyTKInfo_Frm(Database &db, const CardRefundShown &refund, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HyTKInfo_Frm"));
    setWindowTitle(QStringLiteral("会员退卡信息"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    std::optional<MemberRecord> member;
    QVector<RefundedGoods> goods;
    // A database failure is reported but the dialog still opens: whatever was not read stays
    // empty, so the boxes may show a default MemberRecord and the grid may have no rows.
    try {
        member = memberById(db, refund.memberId);
        goods = refundedGoods(db, refund.memberId);
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(refundMemberBoxes(member.value_or(MemberRecord()), this));

    m_model = new QStandardItemModel(0, 5, this);
    m_model->setHorizontalHeaderLabels(refundGoodsTitles());
    // Each row is the cells refundGoodsCells builds from what was held, plus one more
    // right-aligned cell with the refunded amount at two decimals.
    for (const RefundedGoods &g : goods) {
        QList<QStandardItem *> row = refundGoodsCells(g.held);
        auto *refunded = new QStandardItem(g.refunded.toString(2));
        refunded->setEditable(false);
        refunded->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row << refunded;
        m_model->appendRow(row);
    }
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_grid->verticalHeader()->hide();
    layout->addWidget(m_grid, 1);

    auto *shown = new QGridLayout;
    const struct {
        const char *caption;
        const char *name;
        QString value;
    } boxes[] = {
        {"退还卡内余额：", "edttkye", refund.storedRefund.toString(2)},
        {"总退还余额：", "edtzje", refund.total.toString(2)},
        {"经 办 人：", "edtjbr", refund.staffName},
        {"日    期：", "edtriqi", refund.date.toString(QStringLiteral("yyyy-MM-dd"))},
    };
    // Four boxes in two pairs per row: i / 2 picks the row and (i % 2) * 2 the caption column; for
    // example i = 3, the date, lands in row 1 with its caption in column 2 and its box in column
    // 3.
    for (int i = 0; i < 4; ++i) {
        shown->addWidget(new QLabel(QString::fromUtf8(boxes[i].caption), this), i / 2, (i % 2) * 2, Qt::AlignRight);
        shown->addWidget(refundBox(this, boxes[i].name, boxes[i].value, true), i / 2, (i % 2) * 2 + 1);
    }
    shown->addWidget(new QLabel(QStringLiteral("备    注："), this), 2, 0, Qt::AlignRight);
    // The remark sits on row 2 and spans columns 1 to 3, so it covers the width of both pairs
    // above it.
    shown->addWidget(refundBox(this, "edtbz", refund.remark, true), 2, 1, 1, 3);
    layout->addLayout(shown);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setAutoDefault(false);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 480);
}

} // namespace hy
