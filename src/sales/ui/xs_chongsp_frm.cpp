/*
 * Runs a member's counted-goods consumption. The goods the member holds, grouped by price, fill
 * the upper grid. Choosing a row opens the line dialog, whose quantity and commissions become a
 * line in a ConsumptionDraft kept only in this window. After each add or removal, the lower grid
 * and the totals label are redrawn from the draft. save hands the draft, date, remark and handling
 * staff to commitConsumption; after a commit the window is marked booked, may print one receipt,
 * queues member messages and closes.
 */
#include "sales/ui/xs_chongsp_frm.h"

#include "core/ui/datebox.h"
#include "core/ui/savefailure.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/reportactions.h"
#include "core/ui/entermoveson.h"
#include "core/ui/rowchosen.h"
#include "core/ui/textlimit.h"
#include "sales/ui/countedreceipts.h"
#include "members/ui/memberboxes.h"
#include "sales/commission.h"
#include "sales/ui/xs_xz_frm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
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

// setAutoDefault(false) keeps the button from becoming the dialog's default, so Enter in a box
// does not press it.
QPushButton *button(QWidget *parent, const QString &text, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QTableView *linesView(QWidget *parent, const char *name, QStandardItemModel *model)
{
    auto *v = new QTableView(parent);
    v->setObjectName(QString::fromLatin1(name));
    v->setModel(model);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setAlternatingRowColors(true);
    v->setTabKeyNavigation(false); // Tab goes on to the next box; the arrows walk the rows
    v->verticalHeader()->hide();
    v->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return v;
}

// Numeric cells are right-aligned; the item is handed to the model that appends it, which then
// owns it.
QStandardItem *cell(const QString &text, bool number = false)
{
    auto *i = new QStandardItem(text);
    if (number)
        i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return i;
}

// Goods column titles come from the settings section "sp", falling back to the default given with
// each key.
QString spCaption(const char *key, const char *def)
{
    return dm().settings().readString(QStringLiteral("sp"), QString::fromLatin1(key), QString::fromUtf8(def));
}

} // namespace

Txs_chongsp_frm::Txs_chongsp_frm(const MemberRecord &member, QWidget *parent) : QDialog(parent), m_member(member)
{
    setObjectName(QStringLiteral("xs_chongsp_frm"));
    setWindowTitle(QStringLiteral("会员计次消费"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    auto *memberGrid = new QGridLayout;
    addMemberBoxes(this, memberGrid, 0, member, nullptr);
    layout->addLayout(memberGrid);

    // These four titles head both grids, and each grid adds its own columns: 4 plus 2 makes the
    // held model's 6 columns, 4 plus 4 the lines model's 8.
    const QStringList goodsTitles = {spCaption("mingcheng", "商品名称"), spCaption("danwei", "单位"), spCaption("guige", "规格"),
                                     spCaption("xinghao", "条形码")};
    layout->addWidget(new QLabel(QStringLiteral("会员存储商品"), this));
    m_heldModel = new QStandardItemModel(0, 6, this);
    m_heldModel->setHorizontalHeaderLabels(goodsTitles + QStringList{QStringLiteral("剩余数量"), QStringLiteral("单价")});
    m_heldGrid = linesView(this, "DBGridEh1", m_heldModel);
    layout->addWidget(m_heldGrid, 2);

    auto *entry = new QGroupBox(QStringLiteral("在此填写好消费的数量，双击会员存储商品，进行会员消费"), this);
    entry->setObjectName(QStringLiteral("gbEntry"));
    auto *eg = new QGridLayout(entry);
    m_date = new QDateEdit(Clock::today(), entry);
    acceptWrittenDates(m_date);
    m_date->setObjectName(QStringLiteral("dtpriqi"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_quantity = new QLineEdit(entry);
    m_quantity->setObjectName(QStringLiteral("edtshuliang"));
    // Read-only: it shows the quantity last taken from the line dialog in consumeHeld, not a value
    // typed here.
    m_quantity->setReadOnly(true);
    m_remark = new QLineEdit(entry);
    m_remark->setObjectName(QStringLiteral("edtbz"));
    limitToColumn(m_remark, QStringLiteral("chongspz"), QStringLiteral("bz"));
    m_handling = new QComboBox(entry);
    m_handling->setObjectName(QStringLiteral("cmbJingBR"));
    eg->addWidget(new QLabel(QStringLiteral("消费日期："), entry), 0, 0, Qt::AlignRight);
    eg->addWidget(m_date, 0, 1);
    eg->addWidget(new QLabel(QStringLiteral("消费数量："), entry), 0, 2, Qt::AlignRight);
    eg->addWidget(m_quantity, 0, 3);
    eg->addWidget(new QLabel(QStringLiteral("备注："), entry), 1, 0, Qt::AlignRight);
    eg->addWidget(m_remark, 1, 1);
    eg->addWidget(new QLabel(QStringLiteral("经办职员："), entry), 1, 2, Qt::AlignRight);
    eg->addWidget(m_handling, 1, 3);
    layout->addWidget(entry);

    layout->addWidget(new QLabel(QStringLiteral("会员消费存储商品"), this));
    m_linesModel = new QStandardItemModel(0, 8, this);
    m_linesModel->setHorizontalHeaderLabels(
        goodsTitles + QStringList{QStringLiteral("消费数量"), QStringLiteral("合价"), QStringLiteral("单价"), QStringLiteral("剩余次数")});
    m_linesGrid = linesView(this, "DBGridEh2", m_linesModel);
    m_linesGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *remove = new QAction(QStringLiteral("删除"), m_linesGrid);
    remove->setObjectName(QStringLiteral("N1"));
    m_linesGrid->addAction(remove);
    layout->addWidget(m_linesGrid, 2);
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("lblTotals"));
    m_totals->setAlignment(Qt::AlignRight);
    layout->addWidget(m_totals);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("打印份数："), this));
    m_copies = new QLineEdit(this);
    m_copies->setObjectName(QStringLiteral("edt1"));
    m_copies->setMaximumWidth(60);
    buttons->addWidget(m_copies);
    m_print = new QCheckBox(QStringLiteral("是否直接打印"), this);
    m_print->setObjectName(QStringLiteral("chkPrint"));
    buttons->addWidget(m_print);
    auto *design = button(this, QStringLiteral("打印设计"), "btnDesign");
    buttons->addWidget(design);
    const auto [ok, cancel] = addOkCancelButtons(this, buttons, "btnOk", OkCancelRow::Enter::Neither);
    m_ok = ok;
    layout->addLayout(buttons);

    IniStore &settings = dm().settings();
    // The copies box and the print checkbox start from stored settings; save writes the copies
    // back, and each click on the checkbox writes its state at once.
    m_copies->setText(settings.readString(QStringLiteral("打印"), QStringLiteral("打印份数"), QStringLiteral("1")));
    m_print->setChecked(settings.readBool(QStringLiteral("option"), QStringLiteral("jcxsprint"), true));
    m_staffList = LoadStaffList(dm().db());
    fillStaffBoxes(m_staffList, m_handling, true);

    // The chosen row index goes straight into m_held, which lines up because loadHeld appends
    // model rows in the same order as m_held.
    onRowChosen(m_heldGrid, [this](int row) { consumeHeld(row); });
    // With nothing selected, currentIndex() is invalid and gives row -1, which removeLine ignores.
    connect(remove, &QAction::triggered, this, [this] { removeLine(m_linesGrid->currentIndex().row()); });
    connect(m_print, &QCheckBox::clicked, this,
            [](bool on) { dm().settings().writeBool(QStringLiteral("option"), QStringLiteral("jcxsprint"), on); });
    connect(m_ok, &QPushButton::clicked, this, &Txs_chongsp_frm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The design preview fills an unsaved ConsumptionDone with the current lines and date, so the
    // receipt layout can be shaped before anything is booked.
    connect(design, &QPushButton::clicked, this, [this] {
        ConsumptionDone sample;
        sample.member = m_member;
        sample.input.date = m_date->date();
        sample.input.lines = m_draft.lines();
        ReportDesign(kConsumptionReport, receiptData(sample), this);
    });
    // By keyboard: Enter on a held goods row records a use, Enter in a box moves on, Enter on "确定" books.
    enterMovesOn({m_date, m_remark, m_handling, m_copies});
    loadHeld();
    showLines();
    resize(800, 640);
}

// A database error is shown and leaves the held list empty, so the grid has no rows and no use can
// be recorded. When there are rows, the first is made current so a keyboard user starts on a row.
void Txs_chongsp_frm::loadHeld()
{
    try {
        m_held = CountedGoodsLedger(dm().db()).heldByPrice(m_member.id, CountedGoodsLedger::Grouping::Consumption);
    } catch (const DbError &e) {
        showDbFailure(e);
        m_held.clear();
    }
    m_heldModel->setRowCount(0);
    for (const HeldGoods &h : m_held)
        m_heldModel->appendRow(
            {cell(h.name), cell(h.unit), cell(h.spec), cell(h.barcode), cell(quantityText(h.remaining), true), cell(h.unitPrice.toString(2), true)});
    if (!m_held.isEmpty())
        m_heldGrid->setCurrentIndex(m_heldModel->index(0, 0));
}

// Rebuilds the lines grid from scratch, in the draft's order, so a grid row index is also the
// draft's line index. The totals label takes the draft's own sums, not the cell texts.
void Txs_chongsp_frm::showLines()
{
    m_linesModel->setRowCount(0);
    for (const ConsumptionLine &l : m_draft.lines())
        m_linesModel->appendRow({cell(l.held.name), cell(l.held.unit), cell(l.held.spec), cell(l.held.barcode), cell(quantityText(l.quantity), true),
                                 cell(l.amount().toString(2), true), cell(l.held.unitPrice.toString(2), true),
                                 cell(quantityText(l.remainingAfter()), true)});
    m_totals->setText(QStringLiteral("合计：消费数量 %1    合价 %2").arg(quantityText(m_draft.totalQuantity()), m_draft.totalAmount().toString(2)));
}

// Out-of-range rows, as from an empty grid, are ignored. The line dialog is preset with the held
// unit price; if the dialog is not accepted, nothing changes.
void Txs_chongsp_frm::consumeHeld(int row)
{
    if (row < 0 || row >= m_held.size())
        return;
    const HeldGoods &held = m_held[row];
    Txs_xz_frm dialog(dm().db(), this);
    dialog.MemberId = m_member.id;
    dialog.GoodsId = held.goodsId;
    // The card-checkout factor is the dialog's, once: the lines take its commissions as they are.
    dialog.CardCheckoutFactor = cardCheckoutFactor(CommissionSettings::current(dm().db()), SaleRoute::CountedGoods);
    dialog.presetCounted(held.unitPrice);
    if (runDialog(dialogRunner, dialog) != QDialog::Accepted)
        return;
    // The quantity box shows the dialog's quantity even when the draft then refuses the line.
    const Quantity quantity = dialog.quantity();
    m_quantity->setText(quantityText(quantity));
    // add returns an empty string when it takes the line; otherwise it returns the refusal text,
    // which is prompted instead of redrawing the grid.
    const QString refusal = m_draft.add(held, quantity, {dialog.StaffId1, dialog.StaffId2, dialog.StaffId3},
                                        {dialog.Commission1, dialog.Commission2, dialog.Commission3});
    if (!refusal.isEmpty())
        return prompt(refusal);
    showLines();
}

// Rejects -1, which comes from no selection, and any row past the draft's end before removing.
void Txs_chongsp_frm::removeLine(int row)
{
    if (row < 0 || row >= m_draft.lines().size())
        return;
    m_draft.remove(row);
    showLines();
}

// The design preview and the printed receipt share this: variables from the consumption and the
// branch name, rows from its input lines.
ReportData Txs_chongsp_frm::receiptData(const ConsumptionDone &done) const
{
    return countedReportData(consumptionReceiptVariables(done, dm().BranchName), consumptionReceiptRows(done.input.lines));
}

// Once booked, further presses return at once.
void Txs_chongsp_frm::save()
{
    if (m_booked)
        return;
    bool copiesOk = false;
    // For example "2 " trims to "2" and stores 2; "x" fails toInt and stores 1.
    const int copies = m_copies->text().trimmed().toInt(&copiesOk);
    dm().settings().writeString(QStringLiteral("打印"), QStringLiteral("打印份数"), QString::number(copiesOk ? copies : 1));
    ConsumptionInput in;
    in.memberId = m_member.id;
    in.lines = m_draft.lines();
    in.remark = m_remark->text();
    in.date = m_date->date();
    // With no staff entry chosen (index -1), handling staff 0 is booked.
    in.handlingStaffId = m_handling->currentIndex() < 0 ? 0 : m_handling->currentData().toLongLong();
    const ConsumptionOutcome out = commitConsumption(dm().db(), in);
    if (!out.ok()) {
        // m_booked takes whatever showSaveFailure returns; when that is true, later presses return
        // at once, just as after a commit.
        m_booked = showSaveFailure(out, m_ok);
        return;
    }
    // Committed: the window never books these lines again, whatever the receipt and messages do.
    m_booked = true;
    m_ok->setEnabled(false);
    QStringList problems;
    // The copies box is stored for the next consumption; the receipt prints once.
    if (m_print->isChecked()) {
        const QString notPrinted = printCountedReceipt(kConsumptionReport, receiptData(out.done), this);
        if (!notPrinted.isEmpty())
            problems << notPrinted;
    }
    try {
        // Each queued message that yields a text adds it once; a text already listed is skipped,
        // so the final prompt names each problem once.
        for (SmsQueued q : queueConsumptionMessages(dm().db(), dm().settings(), out.done)) {
            const QString text = smsQueuedText(q);
            if (!text.isEmpty() && !problems.contains(text))
                problems << text;
        }
    } catch (const DbError &e) {
        problems << QStringLiteral("短信未加入发送队列：") + dbFailureText(e);
    }
    // All problems are shown together in one prompt, and the dialog then closes as accepted even
    // if printing or messaging failed.
    if (!problems.isEmpty())
        prompt(problems.join(u'\n'));
    accept();
}

} // namespace hy
