/*
 * Runs a customer return dialog. It begins a SaleDraft for the Return route and shows it in the
 * grid through a SaleDraftModel. Lines come from a barcode scan or the product picker; they are
 * edited in Tkhth_xz_frm or removed, and every change passes through refreshLines, so the model,
 * 金额, the footer and 减去积分 follow the draft. takeMember fills the member boxes and replaces the
 * draft's rules, and okClicked later copies that member into the ReturnInput. okClicked checks the
 * lines and the typed points, asks Tfrmtklx how the refund is split, calls bookReturn, and on
 * success empties the draft and accepts.
 */
#include "sales/ui/khth_frm.h"

#include "core/ui/datebox.h"
#include "core/ui/savefailure.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/prompter.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "sales/commission.h"
#include "sales/customerreturn.h"
#include "sales/numbers.h"
#include "sales/productinfo.h"
#include "sales/saledraftmodel.h"
#include "sales/ui/frmtklx.h"
#include "sales/ui/khth_xz_frm.h"
#include "sales/ui/lineslayout.h"
#include "sales/ui/memberboxes.h"
#include "sales/ui/productpicktarget.h"
#include "sales/ui/zp_frm.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

namespace hy {

namespace {

// Used both as the dialog's object name and as the section key for the grid's column layout;
// showEvent restores under it and saveLayout writes under it, so the two always meet.
const QString kSection = QStringLiteral("khth_frm");

} // namespace

Tkhth_frm::Tkhth_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("客户退货"));
    resize(900, 620);
    // The draft starts with default CardKindRules, which takeMember replaces later, and with the
    // shop's precision and the current commission settings; m_draft is assigned here because the
    // model on the next line is built from it.
    m_draft = SaleDraft::begin(SaleRoute::Return, CardKindRules(), 0, PrecisionSetting::read(dm().settings()), CommissionSettings::current(db));
    m_model = std::make_unique<SaleDraftModel>(m_draft, SaleDraftModel::Columns::Return, dm().settings());

    auto *layout = new QVBoxLayout(this);
    auto *head = new QGridLayout;
    const IniStore &s = dm().settings();
    // Each member box is a read-only line edit captioned from the "hy" settings section, falling
    // back to the given default, plus a full-width colon; logical column c puts the label in grid
    // column 2c and the box in 2c+1, e.g. column 2 uses grid columns 4 and 5.
    auto box = [&](const char *name, const char *key, const char *def, int row, int column) {
        auto *label = new QLabel(s.readString(QStringLiteral("hy"), QString::fromLatin1(key), QString::fromUtf8(def)) + QStringLiteral("："), this);
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        head->addWidget(label, row, column * 2);
        head->addWidget(e, row, column * 2 + 1);
        return e;
    };
    m_cardno = box("edthycardno", "cardno", "会员卡号", 0, 0);
    m_name = box("edthymingcheng", "mingcheng", "会员姓名", 0, 1);
    m_cardDate = box("edthybkriqi", "bkriqi", "办卡日期", 0, 2);
    m_phone = box("edtdianhua", "dianhua", "电话", 1, 0);
    m_address = box("edtdizhi", "dizhi", "地址", 1, 1);
    m_area = box("edtarea", "area", "描述", 1, 2);
    m_balance = box("edtye", "ye", "可用余额", 2, 0);
    // 购买日期 fills grid columns 2 and 3 of row 2, next to 可用余额 in columns 0 and 1, and the barcode
    // box takes columns 4 and 5.
    head->addWidget(new QLabel(QStringLiteral("购买日期："), this), 2, 2);
    m_buyDate = new QDateTimeEdit(this);
    acceptWrittenDates(m_buyDate);
    m_buyDate->setObjectName(QStringLiteral("dtpbuyriqi"));
    m_buyDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_buyDate->setCalendarPopup(true);
    m_buyDate->setDateTime(Clock::now());
    head->addWidget(m_buyDate, 2, 3);
    // Never shown, but its value still goes into ReturnInput::openedAt; it is set to now here and
    // again on the first show.
    m_openedAt = new QDateTimeEdit(this);
    acceptWrittenDates(m_openedAt);
    m_openedAt->setObjectName(QStringLiteral("dtpinstalriqi"));
    m_openedAt->setDateTime(Clock::now());
    m_openedAt->hide();
    head->addWidget(new QLabel(QStringLiteral("请输入条码："), this), 2, 4);
    m_barcode = new QLineEdit(this);
    m_barcode->setObjectName(QStringLiteral("edttiaoma"));
    keepSingleLine(m_barcode);
    // The event filter turns Enter in this box into scanBarcode.
    m_barcode->installEventFilter(this);
    head->addWidget(m_barcode, 2, 5);
    layout->addLayout(head);

    m_grid = new QTableView(this);
    setupLinesGrid(*m_grid);
    m_grid->setModel(m_model.get());
    m_grid->setColumnWidth(0, 170);
    // The grid is filtered too, so the totals are recomputed whenever it loses focus.
    m_grid->installEventFilter(this);
    // The four callbacks are, in order, add, edit, delete and save layout.
    setupLinesMenu(*m_grid, this, {[this] { addLines(); }, [this] { editLine(); }, [this] { deleteLine(); }, [this] { saveLayout(); }});
    layout->addWidget(m_grid, 1);
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("lblFooter"));
    m_footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_footer);

    auto *bottom = new QGridLayout;
    // Only digits and dots pass, so text such as "1.2.3" or an empty box still gets through;
    // amountLeft and okClicked parse it later.
    auto *numbers = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), this);
    bottom->addWidget(new QLabel(QStringLiteral("减去积分："), this), 0, 0);
    m_points = new QLineEdit(this);
    m_points->setObjectName(QStringLiteral("edtjifen"));
    m_points->setValidator(numbers);
    bottom->addWidget(m_points, 0, 1);
    bottom->addWidget(new QLabel(QStringLiteral("金额："), this), 0, 2);
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("edtjine"));
    m_amount->setValidator(numbers);
    bottom->addWidget(m_amount, 0, 3);
    bottom->addWidget(new QLabel(QStringLiteral("退货描述："), this), 1, 0);
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("mmoms"));
    limitMemoToColumn(m_description, QStringLiteral("xs"), QStringLiteral("cpbianhao"), QStringLiteral("退货描述"));
    m_description->setMaximumHeight(60);
    bottom->addWidget(m_description, 1, 1, 1, 3);
    layout->addLayout(bottom);
    // Leaving 金额 recomputes the points from the typed amount rather than from the lines' total.
    connect(m_amount, &QLineEdit::editingFinished, this, &Tkhth_frm::amountLeft);

    // okClicked later looks the OK button up again by the name "btnOK" to anchor save-failure
    // messages.
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOK", OkCancelRow::Enter::Neither);
    connect(ok, &QPushButton::clicked, this, &Tkhth_frm::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Fills 金额, the footer and the points for the still empty draft.
    refreshLines();
}

Tkhth_frm::~Tkhth_frm() = default;

void Tkhth_frm::takeMember(const MemberRecord &member)
{
    // okClicked copies this record into the ReturnInput customer, so a return booked without
    // takeMember carries a default MemberRecord.
    m_member = member;
    showMemberInBoxes({m_cardno, m_name, m_cardDate, m_phone, m_address, m_area, m_balance}, member);
    // Returns count points by the card kind in both points modes.
    m_draft.rules = CardKindRules::load(m_db, member.cardkindno, SaleRoute::Return, 0);
}

void Tkhth_frm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show resets both dates to now, restores the column layout and focuses the
    // barcode box; later shows keep whatever the operator set.
    if (m_shown)
        return;
    m_shown = true;
    m_buyDate->setDateTime(Clock::now());
    m_openedAt->setDateTime(Clock::now());
    restoreLinesLayout(*m_grid->horizontalHeader(), kSection, headerFields(*m_model));
    m_barcode->setFocus();
}

bool Tkhth_frm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_barcode && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter is consumed here, so the only thing it does in the barcode box is run the scan.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            scanBarcode();
            return true;
        }
    }
    // Losing focus in the grid updates the totals, and the event still passes on to the base
    // filter.
    if (watched == m_grid && event->type() == QEvent::FocusOut)
        recomputeTotals();
    return QDialog::eventFilter(watched, event);
}

void Tkhth_frm::scanBarcode()
{
    // With ExactlyOne, an unknown barcode and a barcode shared by several products end in the same
    // prompt, and the box is cleared for the next scan.
    const auto product = productByBarcode(m_db, m_barcode->text().trimmed(), BarcodeMatch::ExactlyOne);
    if (!product) {
        prompt(QStringLiteral("不存在该条码的商品记录，或该条码商品有多条"));
        m_barcode->clear();
        return;
    }
    addReturnScanned(m_draft, *product);
    refreshLines();
    // After a successful scan the text stays selected, so the next scan replaces it.
    m_barcode->selectAll();
}

void Tkhth_frm::addLines()
{
    // The target is handed m_draft and the same dialogRunner as the picker; the lines are
    // refreshed after the picker closes, whatever its result.
    ReturnLinePickTarget target(m_db, m_draft);
    target.dialogRunner = dialogRunner;
    Tzp_frm picker(m_db, this);
    picker.setPickTarget(&target);
    runDialog(dialogRunner, picker);
    refreshLines();
}

void Tkhth_frm::editLine()
{
    // With no current index, row 0 is used; an empty draft or a row past the end does nothing.
    const int row = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : 0;
    if (m_draft.lines.isEmpty() || row >= m_draft.lines.size())
        return;
    SaleLine &line = m_draft.lines[row];
    const auto product = loadProduct(m_db, line.productId);
    Tkhth_xz_frm dialog(m_draft.truncation, this);
    dialog.setExplanation(QStringLiteral("请填写要修改的内容"), false);
    // The category factor comes from the product, or 1 when the product no longer loads; it only
    // feeds the dialog's 总价, since setReturnLine gets just the price, quantity and discount.
    dialog.setValues(line.price, product ? product->categoryFactor() : Rate::one(), line.memberFactor, line.quantity);
    if (runDialog(dialogRunner, dialog) != QDialog::Accepted)
        return;
    setReturnLine(line, dialog.price(), dialog.quantity(), dialog.discount());
    refreshLines();
}

void Tkhth_frm::deleteLine()
{
    const int row = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : 0;
    if (m_draft.lines.isEmpty() || row >= m_draft.lines.size())
        return;
    // The row is removed without asking.
    m_draft.lines.removeAt(row);
    refreshLines();
}

bool Tkhth_frm::saveLayout() { return saveLinesLayoutShown(*m_grid->horizontalHeader(), kSection, headerFields(*m_model)); }

void Tkhth_frm::refreshLines()
{
    m_model->refresh();
    recomputeTotals();
}

void Tkhth_frm::recomputeTotals()
{
    // 金额 is overwritten with the lines' total on every recompute, so a typed amount is lost when
    // the lines change or the grid loses focus.
    const Money total = m_draft.totals().amount;
    m_amount->setText(moneyBoxText(total));
    m_footer->setText(QStringLiteral("合计：金额 ") + total.toString(2));
    updatePoints(total);
}

void Tkhth_frm::amountLeft() { updatePoints(moneyOrZero(m_amount->text())); }

// The points are the draft's pointsForBase for the given base, under the rules takeMember loaded,
// written in shortest decimal form.
void Tkhth_frm::updatePoints(Money base) { m_points->setText(shortestDecimal(m_draft.pointsForBase(base))); }

void Tkhth_frm::okClicked()
{
    QPushButton *ok = findChild<QPushButton *>(QStringLiteral("btnOK"));
    // m_busy blocks a second click while the refund dialog or the commit runs, and m_committed
    // blocks booking the same return again after success.
    if (m_busy || m_committed || perhapsBooked(this))
        return;
    if (m_draft.lines.isEmpty()) {
        prompt(QStringLiteral("请添加退货商品"));
        return;
    }
    // Refused points text stops the return before anything is set busy.
    if (const QString why = typedPointsRefusal(m_points->text()); !why.isEmpty()) {
        prompt(why);
        return;
    }
    // From here on, each early return must clear m_busy first, or OK would stay dead.
    m_busy = true;
    ReturnInput in;
    in.customer = {m_member.id, m_member.cardno, m_member.mingcheng, m_member.dianhua, m_member.dizhi, m_member.area, m_member.bkriqi};
    in.draft = m_draft;
    // The amount comes from the box, which may differ from the lines' total if the operator edited
    // it.
    in.amount = moneyOrZero(m_amount->text());
    in.points = typedPoints(m_points->text());
    // Line breaks in the description are stored as CR LF.
    in.description = m_description->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    in.buyDate = m_buyDate->dateTime();
    in.openedAt = m_openedAt->dateTime();
    if (const auto why = returnFiguresRefusal(in)) {
        m_busy = false;
        prompt(*why);
        return;
    }
    // The refund dialog gets the checked amount; cancelling it leaves the draft as it was.
    Tfrmtklx refund(in.amount, this);
    if (runDialog(dialogRunner, refund) != QDialog::Accepted) {
        m_busy = false;
        return;
    }
    in.card = refund.card();
    in.cash = refund.cash();
    const SaleOutcome out = bookReturn(m_db, in, commitHook);
    m_busy = false;
    // On failure the draft and m_committed are untouched, so the operator can try OK again.
    if (!out.committed()) {
        showSaveFailure(out, ok);
        return;
    }
    m_committed = true;
    m_saleId = out.result.saleId;
    // The draft is emptied and the grid refreshed before accept.
    m_draft.lines.clear();
    m_model->refresh();
    accept();
}

} // namespace hy
