/*
 * Adds a new card kind or edits an existing one: its name, how many yuan earn a point, a rounding
 * choice, points bounds, and either discount factors or member prices. SetEditMode must run before
 * exec; in edit mode it loads the row and fills the boxes from it. On OK, btnOkClick gathers the
 * boxes into a CardKindInput, lets checkCardKind refuse it, then updates or inserts, records
 * resultKindId and accepts. Enter walks through the boxes instead of closing the window.
 */
#include "members/ui/hycard_add_frm.h"

#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/ui/entermoveson.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace hy {

namespace {

// Creates a factor box allowing 0 to 10 in steps of 0.05 with two decimals, starting at 1.
QDoubleSpinBox *factorBox(QWidget *parent, const char *name)
{
    auto *b = new QDoubleSpinBox(parent);
    b->setObjectName(QLatin1String(name));
    b->setDecimals(2);
    b->setRange(0, 10);
    b->setSingleStep(0.05);
    b->setValue(1);
    b->setGroupSeparatorShown(true);
    return b;
}

// The factor as the box shows it (its two decimals), read exactly; the box's double only carries the display.
Rate factorOf(const QDoubleSpinBox *b) { return Rate::parse(QString::number(b->value(), 'f', b->decimals())).value_or(Rate::one()); }

} // namespace

Thycard_add_frm::Thycard_add_frm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("hycard_add_frm"));
    setWindowTitle(QStringLiteral("会员卡增加"));
    setStyleSheet(QStringLiteral("#pnlTop { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2b6cb0, stop:1 #4299e1); }"
                                 "#pnlTop QLabel { color: white; font-size: 18px; font-weight: bold; }"
                                 "QLabel, QRadioButton { font-size: 14px; } QLineEdit, QDoubleSpinBox { min-height: 26px; font-size: 14px; }"
                                 "QGroupBox { font-weight: bold; border: 1px solid #c3d0e0; border-radius: 6px; margin-top: 10px; }"
                                 "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; color: #2b6cb0; }"
                                 "QPushButton { min-height: 32px; min-width: 88px; font-size: 14px; }"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    // Without this attribute a plain QWidget would not paint the gradient that the style sheet
    // gives #pnlTop.
    top->setAttribute(Qt::WA_StyledBackground);
    auto *topLayout = new QHBoxLayout(top);
    m_title = new QLabel(QStringLiteral("增加卡类型"), top);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    topLayout->addWidget(m_title);
    outer->addWidget(top);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(18, 8, 18, 0);
    grid->setVerticalSpacing(10);
    // label() reads r by reference, so each label is placed before its box's addWidget call
    // advances r; reversing the two would shift labels down one row.
    int r = 0;
    auto label = [&](const QString &text) {
        auto *l = new QLabel(text, this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, r, 0);
    };
    label(QStringLiteral("会员卡类型："));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edtkaleixing"));
    limitToColumn(m_name, QStringLiteral("hycard"), QStringLiteral("kaleixing"));
    grid->addWidget(m_name, r++, 1);

    label(QStringLiteral("消费："));
    auto *ruleRow = new QHBoxLayout;
    // Starts at 100, meaning 100 yuan of spending earns one point until changed.
    m_rule = new QLineEdit(QStringLiteral("100"), this);
    m_rule->setObjectName(QStringLiteral("edtjifen"));
    // Together with the validator this allows at most ten characters of digits and points, though
    // text such as "1.2.3" still passes and is left to checkCardKind.
    m_rule->setMaxLength(10);
    // Only digits and the point can be typed.
    m_rule->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), m_rule));
    ruleRow->addWidget(m_rule, 1);
    ruleRow->addWidget(new QLabel(QStringLiteral("元积一分"), this));
    grid->addLayout(ruleRow, r++, 1);

    auto *roundingBox = new QGroupBox(QStringLiteral("积分取整"), this);
    roundingBox->setObjectName(QStringLiteral("rdgjifencz"));
    auto *roundingLayout = new QVBoxLayout(roundingBox);
    m_rounding = new QButtonGroup(this);
    // Each button's id is its index in this list; gather stores that index as the rounding and
    // SetEditMode checks the button with the stored index.
    const QStringList roundings = cardKindRoundingTexts();
    for (int i = 0; i < roundings.size(); ++i) {
        auto *rb = new QRadioButton(roundings.at(i), roundingBox);
        rb->setObjectName(QStringLiteral("rdgjifencz%1").arg(i));
        m_rounding->addButton(rb, i);
        roundingLayout->addWidget(rb);
    }
    // The second choice is the default for a new kind.
    m_rounding->button(1)->setChecked(true);
    grid->addWidget(roundingBox, r++, 0, 1, 2);

    label(QStringLiteral("积分下限："));
    m_lower = new QLineEdit(this);
    m_lower->setObjectName(QStringLiteral("edtJFXX"));
    // Both bounds are taken as raw text and judged by checkCardKind on OK.
    grid->addWidget(m_lower, r++, 1);
    label(QStringLiteral("积分上限："));
    m_upper = new QLineEdit(this);
    m_upper->setObjectName(QStringLiteral("edtJFSX"));
    m_upper->setPlaceholderText(QStringLiteral("-1表示无穷大"));
    m_upper->setToolTip(QStringLiteral("-1表示无穷大"));
    grid->addWidget(m_upper, r++, 1);

    auto *priceBox = new QGroupBox(QStringLiteral("价格优惠设置"), this);
    priceBox->setObjectName(QStringLiteral("rdgspdzoption"));
    auto *priceLayout = new QVBoxLayout(priceBox);
    m_price = new QButtonGroup(this);
    auto *byRate = new QRadioButton(priceOptionText(0), priceBox);
    byRate->setObjectName(QStringLiteral("rbDiscount"));
    auto *byPrice = new QRadioButton(priceOptionText(1), priceBox);
    byPrice->setObjectName(QStringLiteral("rbMemberPrice"));
    // Id 0 is discount by rate and id 1 member price; gather and SetEditMode treat every value
    // other than 1 as 0.
    m_price->addButton(byRate, 0);
    m_price->addButton(byPrice, 1);
    byRate->setChecked(true);
    priceLayout->addWidget(byRate);
    // The factors group sits between the two radio buttons and is disabled while member price is
    // chosen.
    m_factors = new QGroupBox(QStringLiteral("折扣"), priceBox);
    m_factors->setObjectName(QStringLiteral("grpFactors"));
    auto *factorGrid = new QGridLayout(m_factors);
    m_stockFactor = factorBox(m_factors, "edtspdz_jkc");
    m_serviceFactor = factorBox(m_factors, "edtspdz");
    factorGrid->addWidget(new QLabel(QStringLiteral("计库存商品折扣："), m_factors), 0, 0);
    factorGrid->addWidget(m_stockFactor, 0, 1);
    factorGrid->addWidget(new QLabel(QStringLiteral("服务项目折扣："), m_factors), 1, 0);
    factorGrid->addWidget(m_serviceFactor, 1, 1);
    priceLayout->addWidget(m_factors);
    priceLayout->addWidget(byPrice);
    grid->addWidget(priceBox, r++, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);
    outer->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(18, 8, 18, 0);
    const auto [ok, cancel] = addOkCancelButtons(this, buttons, "btnOK", OkCancelRow::Enter::Neither);
    outer->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &Thycard_add_frm::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // idToggled fires for the button being unchecked as well as the one checked, so the slot runs
    // twice per switch; it only reads checkedId, so running it twice does no harm.
    connect(m_price, &QButtonGroup::idToggled, this, [this] { priceOptionChanged(); });
    resize(440, 560);
}

// For example checkedId 1 disables the factors group, while 0, or -1 with nothing checked, enables
// it.
void Thycard_add_frm::priceOptionChanged() { m_factors->setEnabled(m_price->checkedId() != 1); }

void Thycard_add_frm::SetEditMode(int mode, qint64 kindId)
{
    // Any mode other than 1 counts as add.
    m_edit = mode == 1;
    const QString caption = m_edit ? QStringLiteral("修改卡类型") : QStringLiteral("增加卡类型");
    setWindowTitle(caption);
    m_title->setText(caption);
    if (!m_edit)
        return;
    // When no kind has this id, the boxes keep their defaults and OK takes the insert branch,
    // because that branch needs m_loaded.
    m_loaded = loadCardKind(dm().db(), kindId);
    if (!m_loaded)
        return;
    m_lower->setText(shortNumber(m_loaded->lower));
    m_upper->setText(shortNumber(m_loaded->upper));
    m_name->setText(m_loaded->name);
    m_rule->setText(shortNumber(m_loaded->pointsRule));
    m_price->button(m_loaded->priceOption == 1 ? 1 : 0)->setChecked(true);
    // The stored factors go in as doubles purely for display; factorOf later rounds them back to
    // the box's two decimals.
    m_stockFactor->setValue(m_loaded->stockFactor.toDouble());
    m_serviceFactor->setValue(m_loaded->serviceFactor.toDouble());
    // A stored rounding with no matching button leaves the default choice checked.
    if (QAbstractButton *b = m_rounding->button(m_loaded->rounding))
        b->setChecked(true);
    // Called directly because setChecked emits nothing when the wanted button was already checked.
    priceOptionChanged();
}

CardKindInput Thycard_add_frm::gather() const
{
    CardKindInput in;
    in.name = m_name->text();
    in.pointsRule = m_rule->text();
    // checkedId is -1 when no button is checked; that is stored as rounding 0.
    in.rounding = qMax(0, m_rounding->checkedId());
    in.priceOption = m_price->checkedId() == 1 ? 1 : 0;
    in.serviceFactor = factorOf(m_serviceFactor);
    in.stockFactor = factorOf(m_stockFactor);
    in.lower = m_lower->text();
    in.upper = m_upper->text();
    return in;
}

void Thycard_add_frm::btnOkClick()
{
    const CardKindInput in = gather();
    // In edit mode the loaded row goes to the check as well, and null when adding; an empty result
    // means the input may be saved.
    const QString refusal = checkCardKind(dm().db(), in, m_loaded ? &*m_loaded : nullptr);
    if (!refusal.isEmpty()) {
        prompt(refusal);
        return;
    }
    if (m_edit && m_loaded) {
        try {
            updateCardKind(dm().db(), m_loaded->id, in);
            // m_resultId is set only after the update succeeds, so on failure it keeps its
            // previous value.
            m_resultId = m_loaded->id;
        } catch (const DbError &) {
            // The failure text is built from the name and the kind's id, and the window then
            // closes as rejected.
            prompt(cardKindSaveFailure(dm().db(), in.name, m_loaded->id, QStringLiteral("修改信息失败")));
            reject();
            return;
        }
    } else {
        try {
            m_resultId = addCardKind(dm().db(), in);
        } catch (const DbError &e) {
            // With id 0 and no fallback text, an empty result means the failure is not one
            // cardKindSaveFailure explains, so the database error is shown as it is; the dialog
            // stays open either way.
            const QString taken = cardKindSaveFailure(dm().db(), in.name, 0, QString());
            if (taken.isEmpty())
                showDbFailure(e);
            else
                prompt(taken);
            return;
        }
    }
    accept();
}

void Thycard_add_frm::keyPressEvent(QKeyEvent *event)
{
    // Enter moves on from a box; on a button the application's keyboard flow presses it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // focusWidget can be null, and then the key is simply swallowed.
        if (QWidget *box = focusWidget())
            moveFocusOn(box);
        return;
    }
    // All other keys, Escape among them, keep QDialog's handling.
    QDialog::keyPressEvent(event);
}

} // namespace hy
