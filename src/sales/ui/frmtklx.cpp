/*
 * Asks how a refund total is split between cash and member card. The total box is read-only, the
 * card box starts at 0.00 and the cash box at the total. Leaving the card box sets cash to the
 * total minus card. On 确定 both boxes must parse as amounts once their commas are removed;
 * refundSplitRefusal then judges the split, and a message keeps the dialog open.
 */
#include "sales/ui/frmtklx.h"

#include "core/prompter.h"
#include "core/ui/okcancelrow.h"
#include "sales/customerreturn.h"
#include "sales/numbers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace hy {

Tfrmtklx::Tfrmtklx(Money total, QWidget *parent) : QDialog(parent), m_total(total)
{
    setObjectName(QStringLiteral("frmtklx"));
    setWindowTitle(QStringLiteral("退款类型选择"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto box = [&](const char *name, const QString &caption) {
        auto *e = new QLineEdit(total.toString(2), this);
        e->setObjectName(QString::fromLatin1(name));
        // Allows an optional minus, digits with commas, and up to two decimals. The validator also
        // passes partial input, so accept parses the text again.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9,]*\\.?[0-9]{0,2}")), e));
        form->addRow(caption, e);
        return e;
    };
    m_totalBox = box("edtzongtuikuan", QStringLiteral("总退款"));
    m_totalBox->setReadOnly(true);
    m_cash = box("edtxianjin", QStringLiteral("现金"));
    m_card = box("edthuiyuanka", QStringLiteral("会员卡"));
    m_card->setText(Money().toString(2));
    layout->addLayout(form);
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOK", OkCancelRow::Enter::Ok);
    connect(m_card, &QLineEdit::editingFinished, this, &Tfrmtklx::cardLeft);
    connect(ok, &QPushButton::clicked, this, &Tfrmtklx::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

namespace {

// The boxes show ",0.00": the group separators are no part of the amount.
Money boxAmount(const QLineEdit *box)
{
    QString text = box->text().trimmed();
    text.remove(u',');
    return moneyOrZero(text);
}

} // namespace

Money Tfrmtklx::card() const { return boxAmount(m_card); }

Money Tfrmtklx::cash() const { return boxAmount(m_cash); }

// Example: a total of 50.00 and a card of 20.00 give cash 30.00. Cash is rewritten only when
// editing of the card box finishes, so a cash figure typed earlier is overwritten.
void Tfrmtklx::cardLeft() { m_cash->setText((m_total - card()).toString(2)); }

void Tfrmtklx::accept()
{
    // What is typed must be an amount: letters or a second point count as a wrong split.
    QString cardText = m_card->text().trimmed(), cashText = m_cash->text().trimmed();
    cardText.remove(u',');
    cashText.remove(u',');
    const bool readable = Money::parse(cardText, 2).has_value() && Money::parse(cashText, 2).has_value();
    // Unreadable text is judged by refundSplitRefusal with all three amounts at zero, so any
    // message comes from the same rule as a readable split.
    if (const auto refusal = readable ? refundSplitRefusal(m_total, card(), cash()) : refundSplitRefusal(Money(), Money(), Money())) {
        prompt(*refusal);
        return;
    }
    QDialog::accept();
}

} // namespace hy
