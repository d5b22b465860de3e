/*
 * Edits one return line. Four digit-and-dot boxes call recompute on each edit; it sets m_total
 * through returnDialogAmount under the truncation setting given to the constructor and shows it in
 * the read-only 总价 box. setValues fills the boxes and recomputes, and after accept the caller
 * reads price, quantity, discount and total.
 */
#include "sales/ui/khth_xz_frm.h"

#include "core/ui/okcancelrow.h"
#include "sales/numbers.h"
#include "sales/pricing.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace hy {

Tkhth_xz_frm::Tkhth_xz_frm(const PrecisionSetting &truncation, QWidget *parent) : QDialog(parent), m_truncation(truncation)
{
    setObjectName(QStringLiteral("khth_xz_frm"));
    setWindowTitle(QStringLiteral("客户退货选择"));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("-----销售选择-----"), this);
    header->setAlignment(Qt::AlignCenter);
    layout->addWidget(header);
    auto *form = new QFormLayout;
    auto edit = [&](const char *name, const QString &caption, const QString &text) {
        auto *e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        // Each box gets its own validator, which allows only digits and dots.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), e));
        form->addRow(caption, e);
        // textEdited fires only on typing and not on setText, so setValues and the constructor
        // call recompute themselves.
        connect(e, &QLineEdit::textEdited, this, &Tkhth_xz_frm::recompute);
        return e;
    };
    m_price = edit("edtdanjia", QStringLiteral("单价："), QStringLiteral("0"));
    m_category = edit("edt_spzk", QStringLiteral("商品类别折扣："), QStringLiteral("1"));
    m_discount = edit("edtzhekou", QStringLiteral("折扣："), QStringLiteral("1"));
    m_quantity = edit("edtshuliang", QStringLiteral("数量："), QStringLiteral("1"));
    m_totalBox = new QLineEdit(QStringLiteral("0"), this);
    m_totalBox->setObjectName(QStringLiteral("edtjine"));
    m_totalBox->setReadOnly(true);
    form->addRow(QStringLiteral("总价："), m_totalBox);
    layout->addLayout(form);
    m_text = new QLabel(QStringLiteral("说明"), this);
    m_text->setObjectName(QStringLiteral("lbltext"));
    layout->addWidget(m_text);
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOK", OkCancelRow::Enter::Ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Starts the total from the default texts: price 0, factors 1, quantity 1.
    recompute();
}

void Tkhth_xz_frm::setExplanation(const QString &text, bool red)
{
    m_text->setText(text);
    // Any explanation that is not red clears the style sheet, so an earlier red message does not
    // leave its color behind.
    m_text->setStyleSheet(red ? QStringLiteral("color: red;") : QString());
}

void Tkhth_xz_frm::setValues(Money price, Rate categoryFactor, Rate discount, Quantity quantity)
{
    m_price->setText(moneyBoxText(price));
    m_category->setText(categoryFactor.toString());
    m_discount->setText(discount.toString());
    m_quantity->setText(quantity.toString());
    recompute();
}

Money Tkhth_xz_frm::price() const { return moneyOrZero(m_price->text()); }

Quantity Tkhth_xz_frm::quantity() const { return quantityOrZero(m_quantity->text()); }

// Text that Rate::parse rejects gives a discount of 1.
Rate Tkhth_xz_frm::discount() const { return Rate::parse(m_discount->text()).value_or(Rate::one()); }

void Tkhth_xz_frm::recompute()
{
    // The category factor enters only this total; it is not read back by the caller.
    m_total = returnDialogAmount(price(), quantity(), rateOrZero(m_discount->text()), rateOrZero(m_category->text()), m_truncation);
    m_totalBox->setText(moneyBoxText(m_total));
}

} // namespace hy
