/*
 * Builds the member card refund window and the pieces it shares with the refund info window. The
 * constructor reads the member and their held counted goods, shows the member's boxes and fills a
 * five-column grid in which only the last column, 实退金额, can be edited. It also loads the staff
 * list. Edits to the grid or to 退还卡内余额 call recompute, which adds the row amounts and the
 * stored-value amount into 总退还余额. save checks the staff, every row amount and the stored amount,
 * then hands one CardRefundInput to commitCardRefund and closes on success.
 */
#include "sales/ui/huiytk_frm.h"

#include "core/ui/datebox.h"
#include "core/ui/savefailure.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/ui/entermoveson.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "sales/numbers.h"

#include <QComboBox>
#include <QDateEdit>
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

namespace {

// The goods id and unit price are kept on column 0's item, so a row reads correctly whatever the
// grid's sort order.
constexpr int kGoodsRole = Qt::UserRole + 1;
constexpr int kPriceRole = Qt::UserRole + 2;
constexpr int kAmountColumn = 4;

// Makes a cell that cannot be edited; number cells are right-aligned.
QStandardItem *fixed(const QString &text, bool number = false)
{
    auto *i = new QStandardItem(text);
    i->setEditable(false);
    if (number)
        i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return i;
}

} // namespace

QLineEdit *refundBox(QWidget *parent, const char *name, const QString &text, bool readOnly)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    return e;
}

QGridLayout *refundMemberBoxes(const MemberRecord &m, QWidget *parent)
{
    auto *head = new QGridLayout;
    const struct {
        const char *caption;
        const char *name;
        QString value;
    } boxes[] = {
        {"会员姓名：", "edtmingcheng", m.mingcheng},
        {"卡内余额：", "edtye", m.ye.toString(2)},
        {"会员等级：", "edtcardkind", m.cardkind},
        {"会员卡号：", "edtcardno", m.cardno},
        {"办卡日期：", "edtbkriqi", m.bkriqi.isValid() ? m.bkriqi.toString(QStringLiteral("yyyy-MM-dd")) : QString()},
        {"代金券：", "edtdaijq", m.DaiJQ.toString(2)},
    };
    // Six boxes in two rows of three: i / 3 gives the row and (i % 3) * 2 the label's column, with
    // the box one column to its right. For example, i = 4 (办卡日期) lands in row 1, label column 2,
    // box column 3.
    for (int i = 0; i < 6; ++i) {
        head->addWidget(new QLabel(QString::fromUtf8(boxes[i].caption), parent), i / 3, (i % 3) * 2, Qt::AlignRight);
        head->addWidget(refundBox(parent, boxes[i].name, boxes[i].value, true), i / 3, (i % 3) * 2 + 1);
    }
    return head;
}

QStringList refundGoodsTitles()
{
    return {QStringLiteral("商品名称"), QStringLiteral("单价"), QStringLiteral("剩余次数"), QStringLiteral("参考金额"), QStringLiteral("实退金额")};
}

QList<QStandardItem *> refundGoodsCells(const HeldGoods &h)
{
    // The reference amount is unit price times remaining uses, rounded half away from zero to
    // cents; for example, 12.50 × 3 gives 37.50.
    return {fixed(h.name), fixed(h.unitPrice.toString(2), true), fixed(quantityText(h.remaining), true),
            fixed(times(h.unitPrice, h.remaining).rounded(2, Rounding::HalfAway).toString(2), true)};
}

THuiYTK_Frm::THuiYTK_Frm(qint64 memberId, QWidget *parent) : QDialog(parent), MemberId(memberId)
{
    setObjectName(QStringLiteral("HuiYTK_Frm"));
    setWindowTitle(QStringLiteral("会员退卡"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Database &db = dm().db();
    std::optional<MemberRecord> member;
    QVector<HeldGoods> held;
    // A read failure is shown and the window still opens. Whatever was read before the failure
    // stays; the rest falls back to an empty member and no goods rows.
    try {
        member = memberById(db, memberId);
        held = CountedGoodsLedger(db).heldByPrice(memberId, CountedGoodsLedger::Grouping::Refund);
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    const MemberRecord m = member.value_or(MemberRecord());
    // The balance as shown here is kept and passed to commitCardRefund with the refund.
    m_shownBalance = m.ye;
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(refundMemberBoxes(m, this));

    m_model = new QStandardItemModel(0, 5, this);
    m_model->setHorizontalHeaderLabels(refundGoodsTitles());
    for (const HeldGoods &h : held) {
        QList<QStandardItem *> row = refundGoodsCells(h);
        // The fifth cell, 实退金额, is left editable and empty; it holds the refund typed for the row.
        row << new QStandardItem();
        row[0]->setData(h.goodsId, kGoodsRole);
        // The price is stored as integer units, so goodsRefunds gets it back exactly through
        // Money::fromUnits.
        row[0]->setData(QVariant::fromValue(h.unitPrice.units()), kPriceRole);
        m_model->appendRow(row);
    }
    // A member with no held goods gets one blank row that cannot be edited; it carries no goods
    // id, so goodsRefunds skips it.
    if (held.isEmpty()) {
        QList<QStandardItem *> empty;
        for (int c = 0; c < 5; ++c)
            empty << fixed(QString());
        m_model->appendRow(empty);
    }
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_model);
    m_grid->setSortingEnabled(true);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_grid->verticalHeader()->hide();
    layout->addWidget(m_grid, 1);

    auto *entry = new QGridLayout;
    m_stored = refundBox(this, "edttkye", QStringLiteral("0"), false);
    m_total = refundBox(this, "edtzje", QStringLiteral("0"), true);
    m_staff = new QComboBox(this);
    m_staff->setObjectName(QStringLiteral("cmbJingBR"));
    m_remark = refundBox(this, "edtbz", {}, false);
    limitToColumn(m_remark, QStringLiteral("HuiYTK"), QStringLiteral("BZ"));
    m_date = new QDateEdit(Clock::today(), this);
    acceptWrittenDates(m_date);
    m_date->setObjectName(QStringLiteral("dtpriqi"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    entry->addWidget(new QLabel(QStringLiteral("退还卡内余额："), this), 0, 0, Qt::AlignRight);
    entry->addWidget(m_stored, 0, 1);
    entry->addWidget(new QLabel(QStringLiteral("总退还余额："), this), 0, 2, Qt::AlignRight);
    entry->addWidget(m_total, 0, 3);
    entry->addWidget(new QLabel(QStringLiteral("经 办 人："), this), 1, 0, Qt::AlignRight);
    entry->addWidget(m_staff, 1, 1);
    entry->addWidget(new QLabel(QStringLiteral("日    期："), this), 1, 2, Qt::AlignRight);
    entry->addWidget(m_date, 1, 3);
    entry->addWidget(new QLabel(QStringLiteral("备    注："), this), 2, 0, Qt::AlignRight);
    entry->addWidget(m_remark, 2, 1, 1, 3);
    layout->addLayout(entry);
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::Neither);
    resize(640, 480);

    m_staffList = LoadStaffList(db);
    for (int i = 0; i < m_staffList.Ids.size(); ++i)
        m_staff->addItem(m_staffList.Names[i], m_staffList.Ids[i].toLongLong());
    // No staff member is preselected; save refuses until one is chosen.
    m_staff->setCurrentIndex(-1);
    // Any cell edit, including a typed 实退金额, recomputes the total.
    connect(m_model, &QStandardItemModel::dataChanged, this, &THuiYTK_Frm::recompute);
    connect(m_stored, &QLineEdit::editingFinished, this, &THuiYTK_Frm::recompute);
    connect(ok, &QPushButton::clicked, this, &THuiYTK_Frm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Tab and Enter walk the boxes as they stand: the amount, the staff, the date, the remark, then the
    // buttons; Enter on "确定" refunds, Enter in a box only moves on (a refund is not undone).
    QWidget *order[] = {m_grid, m_stored, m_staff, m_date, m_remark, ok, cancel};
    // Each widget is linked to the one after it, starting from the grid.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    enterMovesOn({m_stored, m_staff, m_date, m_remark});
    m_stored->setFocus(); // the first box typed into; the member's boxes above are shown only
}

std::optional<QVector<RefundGoods>> THuiYTK_Frm::goodsRefunds(bool showRefusal) const
{
    QVector<RefundGoods> out;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QVariant goods = m_model->item(r, 0)->data(kGoodsRole);
        if (!goods.isValid())
            continue; // the empty row of a member without held goods
        // Each row's typed amount is parsed by refundAmount. The first row without a value stops
        // the whole read, so one bad row makes the call return nullopt for all rows.
        const RefundEntry amount = refundAmount(m_model->item(r, kAmountColumn)->text());
        if (!amount.value) {
            if (showRefusal)
                prompt(amount.refusal);
            return std::nullopt;
        }
        out << RefundGoods{goods.toLongLong(), Money::fromUnits(m_model->item(r, 0)->data(kPriceRole).toLongLong()), *amount.value};
    }
    return out;
}

void THuiYTK_Frm::recompute()
{
    // This is a quiet read. If any row is bad it yields nullopt, and the live total then counts no
    // goods at all, only the stored amount.
    const auto goods = goodsRefunds(false);
    // The live total reads what is no amount as 0; the save refuses it.
    const Money stored = refundAmount(m_stored->text()).value.value_or(Money());
    m_total->setText(moneyBoxText(refundTotal(goods.value_or(QVector<RefundGoods>()), stored)));
}

void THuiYTK_Frm::save()
{
    QPushButton *ok = findChild<QPushButton *>(QStringLiteral("btnOk"));
    if (perhapsBooked(this))
        return; // perhaps booked: not again from this window
    // This is checked before any amount, so a missing staff member is reported first.
    if (m_staff->currentIndex() < 0)
        return prompt(QStringLiteral("请选择经办人！"));
    // Rows are checked before the stored amount, so a bad row's message comes first.
    const auto goods = goodsRefunds(true);
    if (!goods)
        return;
    const RefundEntry stored = refundAmount(m_stored->text());
    if (!stored.value)
        return prompt(stored.refusal);
    CardRefundInput in;
    in.memberId = MemberId;
    in.shownBalance = m_shownBalance;
    in.storedRefund = *stored.value;
    in.goods = *goods;
    in.staffId = m_staff->currentData().toLongLong();
    in.staffName = m_staff->currentText();
    in.remark = m_remark->text();
    in.date = m_date->date();
    // The refund is committed in one call with everything gathered above; the window closes only
    // when that call reports success.
    const CardRefundOutcome out = commitCardRefund(dm().db(), in);
    if (!out.ok())
        return void(showSaveFailure(out, ok));
    accept();
}

} // namespace hy
