/*
 * Shows one stored return read-only. loadReturnDetail supplies the header figures and lines, and
 * memberById the member's details; both go into read-only boxes and a QStandardItemModel that is
 * built once in the constructor. A missing return falls back to a default ReturnDetail and a
 * missing member to empty boxes, so the dialog opens either way. The column layout is restored on
 * every show and saved from the grid's context menu under one section key.
 */
#include "sales/ui/khth_xx_frm.h"

#include "core/datamodule.h"
#include "members/memberdesk.h"
#include "sales/customerreturn.h"
#include "sales/numbers.h"
#include "sales/ui/lineslayout.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace hy {

namespace {

const QString kSection = QStringLiteral("khth_xx_frm");

} // namespace

Tkhth_xx_frm::Tkhth_xx_frm(Database &db, qint64 saleId, QWidget *parent) : QDialog(parent), m_saleId(saleId)
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("客户退货查看详细"));
    resize(820, 560);
    const std::optional<ReturnDetail> detail = loadReturnDetail(db, saleId);
    // A return that does not load becomes a default ReturnDetail, and its memberId is still used
    // for the member lookup.
    const ReturnDetail d = detail.value_or(ReturnDetail());
    const std::optional<MemberRecord> member = memberById(db, d.memberId);
    const IniStore &s = dm().settings();
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto field = [&](const char *name, const QString &caption, const QString &value) {
        auto *e = new QLineEdit(value, this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        form->addRow(caption, e);
    };
    // Captions come from the "hy" settings section with the given default, plus a full-width
    // colon, as in the return dialog.
    auto caption = [&](const char *key, const char *def) {
        return s.readString(QStringLiteral("hy"), QString::fromLatin1(key), QString::fromUtf8(def)) + QStringLiteral("：");
    };
    field("edthycardno", caption("cardno", "会员卡号"), d.cardno);
    // Without a member record, the name, card date, phone, address and area boxes are empty, and
    // only the card number from the return shows.
    field("edthymingcheng", caption("mingcheng", "会员姓名"), member ? member->mingcheng : QString());
    field("edthybkriqi", caption("bkriqi", "办卡日期"),
          member && member->bkriqi.isValid() ? member->bkriqi.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    field("edtdianhua", caption("dianhua", "电话"), member ? member->dianhua : QString());
    field("edtdizhi", caption("dizhi", "地址"), member ? member->dizhi : QString());
    field("edtarea", caption("area", "描述"), member ? member->area : QString());
    field("edtbuyriqi", QStringLiteral("购买日期："), d.buyDate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    field("edtjine", QStringLiteral("金额："), d.amount.toString(2));
    // Points are shown in shortest decimal form, money with two decimals.
    field("edtjifen", QStringLiteral("减去积分："), shortestDecimal(d.points));
    // The description is shown in a single-line read-only box.
    field("mmoms", QStringLiteral("退货描述："), d.description);
    layout->addLayout(form);

    // The first three column captions come from the "sp" settings section, and the rest are fixed.
    const QStringList captions = {s.readString(QStringLiteral("sp"), QStringLiteral("mingcheng"), QStringLiteral("商品名称")),
                                  s.readString(QStringLiteral("sp"), QStringLiteral("danwei"), QStringLiteral("单位")),
                                  s.readString(QStringLiteral("sp"), QStringLiteral("guige"), QStringLiteral("规格")),
                                  QStringLiteral("单价"),
                                  QStringLiteral("数量"),
                                  QStringLiteral("折扣"),
                                  QStringLiteral("金额")};
    // One column per caption and no rows at first; the rows are appended from the detail's lines.
    m_lines = new QStandardItemModel(0, int(captions.size()), this);
    m_lines->setHorizontalHeaderLabels(captions);
    for (const ReturnDetail::Line &l : d.lines) {
        QList<QStandardItem *> row;
        // The texts are listed in caption order, which the alignment loop below relies on.
        for (const QString &text : {l.name, l.unit, l.spec, l.price.toString(2), l.quantity.toString(), factorText(l.discount), l.amount.toString(2)})
            row << new QStandardItem(text);
        // Columns from 单价 (index 3) onward are numbers and are right-aligned.
        for (int c = 3; c < row.size(); ++c)
            row[c]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_lines->appendRow(row);
    }
    m_grid = new QTableView(this);
    setupLinesGrid(*m_grid);
    m_grid->setModel(m_lines);
    m_grid->setColumnWidth(0, 170);
    auto *menu = new QMenu(this);
    // The only context menu entry saves the layout under kSection.
    menu->addAction(QStringLiteral("保存布局"), this, &Tkhth_xx_frm::saveLayout)->setObjectName(QStringLiteral("actSaveLayout"));
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &pos) { menu->popup(m_grid->viewport()->mapToGlobal(pos)); });
    layout->addWidget(m_grid, 1);
    // The footer sums the lines through linesTotal, while the 金额 box shows the stored amount.
    auto *footer = new QLabel(QStringLiteral("合计：金额 ") + d.linesTotal().toString(2), this);
    footer->setObjectName(QStringLiteral("lblFooter"));
    footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(footer);
    auto *buttons = new QHBoxLayout;
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Closing rejects the dialog, since nothing here is ever accepted.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

bool Tkhth_xx_frm::saveLayout() { return saveLinesLayoutShown(*m_grid->horizontalHeader(), kSection, headerFields(*m_lines)); }

void Tkhth_xx_frm::showEvent(QShowEvent *event)
{
    // The saved layout is applied on every show, before the base class shows the dialog.
    restoreLinesLayout(*m_grid->horizontalHeader(), kSection, headerFields(*m_lines));
    QDialog::showEvent(event);
}

} // namespace hy
