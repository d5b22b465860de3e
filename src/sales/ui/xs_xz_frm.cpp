/*
 * Edits one sale line in a dialog: price, quantity, two discount factors, the 折上折 and 累计 boxes,
 * and three staff slots with their commissions. The presets fill the boxes from a new product, an
 * existing line or a counted item, and every edit to price, quantity, a factor or 折上折 reruns
 * recomputeAmount, which keeps m_amount and the read-only total in step. Choosing someone in a
 * staff box works out that slot's commission from the current figures, keeping a base amount and,
 * for slots other than the apprentice, a card amount and factor. accept checks each typed figure
 * and the stock before storing the staff ids and commissions. writeTo reads those stored ids, so
 * it carries staff only after an accept.
 */
#include "sales/ui/xs_xz_frm.h"

#include "core/datamodule.h"
#include "core/db.h"
#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/ui/entermoveson.h"
#include "core/ui/okcancelrow.h"
#include "sales/commission.h"
#include "sales/numbers.h"
#include "sales/productinfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace hy {

// The truncation setting is read once here, so every amount this dialog shows uses the precision
// in force when it opened.
Txs_xz_frm::Txs_xz_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db), m_truncation(PrecisionSetting::read(dm().settings()))
{
    setObjectName(QStringLiteral("xs_xz_frm"));
    setWindowTitle(QStringLiteral("销售选择"));
    // Loaded once; each staff box puts a blank item first, so box item i+1 is m_staff entry i.
    m_staff = LoadStaffList(db);

    auto *layout = new QVBoxLayout(this);
    m_note = new QLabel(QStringLiteral("说明"), this);
    m_note->setObjectName(QStringLiteral("lbltext"));
    layout->addWidget(m_note);

    auto *grid = new QGridLayout;
    // Only digits and dots can be typed, so no sign can be entered; a text such as "1..2" still
    // gets through and is left to accept's parsing.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9.]*$")), this);
    auto edit = [&](const char *name, const QString &text) {
        auto *e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        e->setValidator(digits);
        return e;
    };
    m_price = edit("edtdanjia", QStringLiteral("0"));
    m_quantity = edit("edtshuliang", QStringLiteral("1"));
    // A factor of 1.00 means no discount.
    m_member = edit("edtzhekou", QStringLiteral("1.00"));
    m_category = edit("edt_spzk", QStringLiteral("1.00"));
    m_amountBox = new QLineEdit(QStringLiteral("0"), this);
    m_amountBox->setObjectName(QStringLiteral("edtjine"));
    // Filled only by recomputeAmount.
    m_amountBox->setReadOnly(true);
    grid->addWidget(new QLabel(QStringLiteral("单价："), this), 0, 0);
    grid->addWidget(m_price, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("数量："), this), 0, 2);
    grid->addWidget(m_quantity, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("会员折扣："), this), 1, 0);
    grid->addWidget(m_member, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("商品折扣："), this), 1, 2);
    grid->addWidget(m_category, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("总价："), this), 2, 0);
    grid->addWidget(m_amountBox, 2, 1);
    m_double = new QCheckBox(QStringLiteral("折上折"), this);
    m_double->setObjectName(QStringLiteral("ck_dzk"));
    m_accumulate = new QCheckBox(QStringLiteral("累计"), this);
    m_accumulate->setObjectName(QStringLiteral("chbLeiJ"));
    // Checked by default; the dialog only reports it through accumulate().
    m_accumulate->setChecked(true);
    grid->addWidget(m_double, 2, 2);
    grid->addWidget(m_accumulate, 2, 3);

    const char *boxNames[3] = {"cbbzyxm", "cbbzyxm2", "cbbzyxm3"};
    const QString captions[3] = {QStringLiteral("技师："), QStringLiteral("助理："), QStringLiteral("小工：")};
    for (int slot = 0; slot < 3; ++slot) {
        auto *box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(boxNames[slot]));
        // The blank item means nobody: staffIdAt gives 0 for it.
        box->addItem(QString());
        box->addItems(m_staff.Names);
        // Lets Enter in a staff box move focus on, see eventFilter.
        box->installEventFilter(this);
        m_staffBox[slot] = box;
        grid->addWidget(new QLabel(captions[slot], this), 3 + slot, 0);
        grid->addWidget(box, 3 + slot, 1);
        // The slot is captured by value, so each box recomputes only its own slot's commission.
        connect(box, &QComboBox::currentIndexChanged, this, [this, slot] { staffChosen(slot); });
    }
    // Only the technician and assistant get a label; the apprentice's commission sits in the
    // editable box beside row 5.
    for (int slot = 0; slot < 2; ++slot) {
        m_commissionLabel[slot] = new QLabel(QStringLiteral("提成：0.00"), this);
        m_commissionLabel[slot]->setObjectName(slot == 0 ? QStringLiteral("lblzytc") : QStringLiteral("lblzytc2"));
        grid->addWidget(m_commissionLabel[slot], 3 + slot, 2, 1, 2);
    }
    m_apprentice = edit("RzEdit1", QStringLiteral("0"));
    auto *appRow = new QHBoxLayout;
    appRow->addWidget(new QLabel(QStringLiteral("提成："), this));
    appRow->addWidget(m_apprentice);
    appRow->addWidget(new QLabel(QStringLiteral("元"), this));
    grid->addLayout(appRow, 5, 2, 1, 2);
    layout->addLayout(grid);

    auto *warning = new QLabel(QStringLiteral("注意：如果商品分类折扣与会员折扣同时存在，\n软件会优先使用商品折扣，无商品折扣则自动取\n"
                                              "会员折扣，如需两种折扣，可勾选折上折。"),
                               this);
    warning->setObjectName(QStringLiteral("lblWarning"));
    warning->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(warning);

    const auto [ok, cancel] = addOkCancelRowWithHint(this, layout, "btnOk", "提示：如果没有技师和助理，可以选择空");

    connect(ok, &QPushButton::clicked, this, &Txs_xz_frm::accept);
    connect(cancel, &QPushButton::clicked, this, &Txs_xz_frm::reject);
    // textEdited fires for typing only, not for setText, which is why each preset calls
    // recomputeAmount itself.
    for (QLineEdit *e : {m_price, m_quantity, m_member, m_category})
        connect(e, &QLineEdit::textEdited, this, &Txs_xz_frm::recomputeAmount);
    for (QLineEdit *e : {m_member, m_category})
        connect(e, &QLineEdit::editingFinished, this, &Txs_xz_frm::recomputeAmount);
    connect(m_double, &QCheckBox::clicked, this, &Txs_xz_frm::recomputeAmount);
}

void Txs_xz_frm::setNote(const QString &text, bool red)
{
    m_note->setText(text);
    // Red marks the case of a line that already exists.
    m_note->setStyleSheet(red ? QStringLiteral("color: red;") : QString());
}

// Staff boxes and 折上折 are left as they are.
void Txs_xz_frm::presetNew(const LinePreset &preset)
{
    setNote(QStringLiteral("请确认该商品的信息"), false);
    m_price->setText(moneyBoxText(preset.price));
    m_quantity->setText(preset.quantity.toString());
    m_member->setText(factorText(preset.memberFactor));
    m_category->setText(factorText(preset.categoryFactor));
    recomputeAmount();
}

void Txs_xz_frm::presetFromLine(const SaleLine &line)
{
    setNote(QStringLiteral("该商品已经存在，请选择要修改的内容"), true);
    m_price->setText(moneyBoxText(line.price));
    m_quantity->setText(line.quantity.toString());
    m_member->setText(factorText(line.memberFactor));
    m_category->setText(factorText(line.categoryFactor));
    m_double->setChecked(line.doubleDiscount);
    // selectStaff blocks signals, so the commissions stored on the line are kept instead of being
    // recomputed for the current figures.
    for (int slot = 0; slot < 3; ++slot) {
        selectStaff(slot, line.staff[slot].id);
        m_base[slot] = line.staff[slot].commission;
        if (slot != Apprentice) {
            m_card[slot] = line.staff[slot].cardCommission;
            m_cardFactor[slot] = line.staff[slot].cardFactor;
        }
    }
    m_apprentice->setText(moneyBoxText(m_base[Apprentice]));
    showCommissions();
    recomputeAmount();
}

// A counted item keeps its unit price and takes no discount: both factors are set to one and
// disabled, and showEvent puts focus on the quantity.
void Txs_xz_frm::presetCounted(Money unitPrice)
{
    m_price->setText(moneyBoxText(unitPrice));
    m_price->setReadOnly(true);
    m_quantity->setText(QStringLiteral("1"));
    for (QLineEdit *box : {m_member, m_category}) {
        box->setText(factorText(Rate::one()));
        box->setEnabled(false);
    }
    recomputeAmount();
}

void Txs_xz_frm::selectStaff(int slot, qint64 id)
{
    // Without the blocker, setting the index would run staffChosen and overwrite the slot's
    // commission.
    const QSignalBlocker block(m_staffBox[slot]);
    const int i = m_staff.indexOfId(id);
    // An id not in the list, 0 included, selects the blank item; an id at list index 2 selects
    // item 3.
    m_staffBox[slot]->setCurrentIndex(i < 0 ? 0 : i + 1);
}

qint64 Txs_xz_frm::staffIdAt(int slot) const
{
    // The blank item gives -1 here and so id 0.
    const int i = m_staffBox[slot]->currentIndex() - 1;
    return i >= 0 && i < m_staff.Ids.size() ? m_staff.Ids[i].toLongLong() : 0;
}

// Unreadable text counts as zero in these getters.
Money Txs_xz_frm::price() const { return moneyOrZero(m_price->text()); }
Quantity Txs_xz_frm::quantity() const { return quantityOrZero(m_quantity->text()); }
Rate Txs_xz_frm::memberFactor() const { return rateOrZero(m_member->text()); }
Rate Txs_xz_frm::categoryFactor() const { return rateOrZero(m_category->text()); }
bool Txs_xz_frm::doubleDiscount() const { return m_double->isChecked(); }
bool Txs_xz_frm::accumulate() const { return m_accumulate->isChecked(); }

void Txs_xz_frm::recomputeAmount()
{
    m_amount = dialogAmount(price(), quantity(), memberFactor(), categoryFactor(), doubleDiscount(), m_truncation);
    m_amountBox->setText(moneyBoxText(m_amount));
}

void Txs_xz_frm::staffChosen(int slot)
{
    CommissionValues v;
    v.price = price();
    v.quantity = quantity();
    v.memberFactor = memberFactor();
    v.categoryFactor = categoryFactor();
    v.amount = m_amount;
    // The factor a new commission is kept at: the one applying now, else the route's.
    const Rate kept = CardCheckoutFactor.isOne() ? RouteCardFactor : CardCheckoutFactor;
    // The apprentice never gets a card commission, and a factor of one means there is no card
    // amount to keep.
    const bool keepsCard = slot != Apprentice && !kept.isOne();
    try {
        const CommissionSettings settings = CommissionSettings::current(m_db);
        const QString staff = QString::number(staffIdAt(slot));
        const QString goods = QString::number(GoodsId);
        // A blank slot passes staff "0".
        m_base[slot] = LineCommission(m_db, settings, staff, goods, slot, v, Variant);
        if (keepsCard)
            m_card[slot] = LineCommission(m_db, settings, staff, goods, slot, v, Variant, kept);
    } catch (const DbError &e) {
        // After a database failure the slot earns nothing rather than keeping an amount worked out
        // for earlier figures.
        showDbFailure(e);
        m_base[slot] = Money();
        if (keepsCard)
            m_card[slot] = Money();
    }
    // Resets the factor to one whenever no card amount was kept, so m_card and m_cardFactor stay
    // paired.
    if (slot != Apprentice)
        m_cardFactor[slot] = keepsCard ? kept : Rate::one();
    if (slot == Apprentice)
        m_apprentice->setText(moneyBoxText(m_base[slot]));
    showCommissions();
}

// Builds the slot as a SaleLine would hold it; the apprentice contributes only its base amount.
Money Txs_xz_frm::commissionAt(int slot, Rate factor) const
{
    StaffSlot s;
    s.commission = m_base[slot];
    if (slot != Apprentice) {
        s.cardCommission = m_card[slot];
        s.cardFactor = m_cardFactor[slot];
    }
    return slotCommission(s, slot, factor);
}

void Txs_xz_frm::showCommissions()
{
    // Two labels only: the apprentice's amount is shown in its own box.
    for (int slot = 0; slot < 2; ++slot)
        m_commissionLabel[slot]->setText(QStringLiteral("提成：") + commissionAt(slot, CardCheckoutFactor).toString(2));
}

// Shows the message and keeps the dialog open with focus on the box to correct; accept discards
// the false.
bool Txs_xz_frm::refuse(const QString &message, QWidget *focus)
{
    prompt(message);
    focus->setFocus();
    return false;
}

void Txs_xz_frm::accept()
{
    // Amounts and factors are checked here, so a line never takes a price or a discount the operator did
    // not mean (the live total reads unreadable text as 0).
    const TypedFigure typedPrice = readTypedFigure(m_price->text());
    // Too-large is checked first so it gets its own message before the general parse failure.
    if (typedPrice.tooLarge)
        return void(refuse(QStringLiteral("单价超出范围，请填写正确的单价"), m_price));
    if (!typedPrice.value)
        return void(refuse(QStringLiteral("单价填写不正确，请填写不小于0的数字（最多四位小数）"), m_price));
    const TypedFigure typedQuantity = readTypedFigure(m_quantity->text());
    if (typedQuantity.tooLarge)
        return void(refuse(QStringLiteral("数量超出范围，请填写正确的数量"), m_quantity));
    if (!typedQuantity.value)
        return void(refuse(QStringLiteral("数量填写不正确，请填写不小于0的数字（最多四位小数）"), m_quantity));
    // A factor above one would raise the price, so it is refused.
    for (QLineEdit *box : {m_member, m_category}) {
        const auto f = Rate::parse(box->text());
        if (!f || *f > Rate::one())
            return void(refuse(QStringLiteral("折扣填写不正确，请填写0到1之间的数字"), box));
    }
    const TypedFigure apprentice = readTypedFigure(m_apprentice->text());
    if (apprentice.tooLarge)
        return void(refuse(QStringLiteral("小工提成超出范围，请填写正确的小工提成"), m_apprentice));
    if (!apprentice.value)
        return void(refuse(QStringLiteral("小工提成填写不正确，请填写不小于0的数字"), m_apprentice));
    // Brings m_amount in line with the boxes as they now read before its range is checked.
    recomputeAmount();
    // Price and quantity each in the range can still make an amount beyond it.
    if (!m_amount.inRange())
        return void(refuse(QStringLiteral("总价超出范围，请填写正确的单价和数量"), m_quantity));
    // A missing product or a service skips the check; otherwise a quantity above stock needs the
    // operator's yes, and the default is no.
    if (CheckStock) {
        const auto product = loadProduct(m_db, GoodsId);
        if (product && !product->isService() && quantity() > product->stock && !askDefaultNo(QStringLiteral("库存数量不足，是否继续添加")))
            return;
    }
    // The apprentice's typed commission replaces the computed one.
    m_base[Apprentice] = *apprentice.value;
    StaffId1 = staffIdAt(Technician);
    StaffId2 = staffIdAt(Assistant);
    StaffId3 = staffIdAt(Apprentice);
    Commission1 = commissionAt(Technician, CardCheckoutFactor);
    Commission2 = commissionAt(Assistant, CardCheckoutFactor);
    // An empty slot earns nothing: with the technician blank, Commission1 ends as 0 even if m_base
    // holds an amount.
    Commission3 = StaffId3 ? m_base[Apprentice] : Money();
    if (!StaffId1)
        Commission1 = Money();
    if (!StaffId2)
        Commission2 = Money();
    QDialog::accept();
}

// Uses the ids stored by accept, so it belongs after an accepted dialog; names come from the
// boxes' current text.
void Txs_xz_frm::writeTo(SaleLine &line) const
{
    line.price = price();
    line.quantity = quantity();
    line.memberFactor = memberFactor();
    line.categoryFactor = categoryFactor();
    line.doubleDiscount = doubleDiscount();
    line.amount = m_amount;
    const qint64 ids[3] = {StaffId1, StaffId2, StaffId3};
    for (int slot = 0; slot < 3; ++slot) {
        line.staff[slot].id = ids[slot];
        line.staff[slot].name = ids[slot] ? m_staffBox[slot]->currentText() : QString();
        // A commission belongs to somebody: a slot left empty earns nothing.
        line.staff[slot].commission = ids[slot] ? m_base[slot] : Money();
        line.staff[slot].cardCommission = ids[slot] && slot != Apprentice ? m_card[slot] : Money();
        line.staff[slot].cardFactor = ids[slot] && slot != Apprentice ? m_cardFactor[slot] : Rate::one();
    }
}

// Counted items have a read-only price, so focus goes to the quantity instead.
void Txs_xz_frm::showEvent(QShowEvent *event)
{
    recomputeAmount();
    (m_price->isReadOnly() ? m_quantity : m_price)->setFocus();
    QDialog::showEvent(event);
}

bool Txs_xz_frm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Consumes Enter on a staff box and moves focus on, so the key goes no further in the
        // dialog.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && qobject_cast<QComboBox *>(watched)) {
            moveFocusOn(static_cast<QWidget *>(watched));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace hy
