/*
 * Runs the cash checkout: setDue shows the amount due and the operator types the amount received.
 * The read-only change box shows change(), recomputed when the received box finishes editing and
 * again on OK. This dialog's event filter handles Enter in both boxes: in the received box it
 * updates the change and moves to the change box, and in the change box it runs accept. OK closes
 * only when cashRefusal returns nothing for the change.
 */
#include "sales/ui/xianjinejz_frm.h"

#include "core/prompter.h"
#include "core/ui/moneykeyfilter.h"
#include "core/ui/okcancelrow.h"
#include "sales/numbers.h"
#include "sales/payment.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

Txianjinejz_frm::Txianjinejz_frm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("xianjinejz_frm"));
    setWindowTitle(QStringLiteral("现金结账"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("消费金额："), this), 0, 0);
    m_dueLabel = new QLabel(QStringLiteral("0"), this);
    m_dueLabel->setObjectName(QStringLiteral("lbljine"));
    m_dueLabel->setStyleSheet(QStringLiteral("color: red; font-size: 16px; font-weight: bold;"));
    grid->addWidget(m_dueLabel, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("收款金额："), this), 1, 0);
    m_received = new QLineEdit(this);
    m_received->setObjectName(QStringLiteral("sEdit1"));
    // The received box gets the money key filter and this dialog's Enter filter.
    installMoneyKeyFilter(m_received);
    m_received->installEventFilter(this);
    grid->addWidget(m_received, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("找零金额："), this), 2, 0);
    m_change = new QLineEdit(this);
    m_change->setObjectName(QStringLiteral("sEdit2"));
    m_change->setReadOnly(true);
    m_change->installEventFilter(this);
    grid->addWidget(m_change, 2, 1);
    layout->addLayout(grid);
    // Enter::Neither keeps the button row from taking Enter, so only the event filter acts on it.
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::Neither);
    connect(ok, &QPushButton::clicked, this, &Txianjinejz_frm::accept);
    connect(cancel, &QPushButton::clicked, this, &Txianjinejz_frm::reject);
    connect(m_received, &QLineEdit::editingFinished, this, &Txianjinejz_frm::updateChange);
}

void Txianjinejz_frm::setDue(Money due)
{
    m_due = due;
    m_dueLabel->setText(moneyBoxText(due));
}

Money Txianjinejz_frm::received() const { return moneyOrZero(m_received->text()); }

// The change box shows whatever change() returns, formatted by moneyBoxText.
void Txianjinejz_frm::updateChange() { m_change->setText(moneyBoxText(change())); }

void Txianjinejz_frm::accept()
{
    // The change is worked out from what the box holds now, so an amount typed without leaving the box
    // (or no amount at all) is never taken as paid.
    updateChange();
    // On a refusal, the text is prompted, focus returns to the received box and the dialog stays
    // open.
    if (const auto refusal = cashRefusal(change())) {
        prompt(*refusal);
        m_received->setFocus();
        return;
    }
    QDialog::accept();
}

void Txianjinejz_frm::showEvent(QShowEvent *event)
{
    // Focus is set after the base show, so the received box has focus when the dialog appears.
    QDialog::showEvent(event);
    m_received->setFocus();
}

bool Txianjinejz_frm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_received) {
                updateChange();
                m_change->setFocus();
            } else {
                accept();
            }
            // Returning true consumes Enter, so neither the box nor a default button sees it.
            // Other keys and events go on to QDialog::eventFilter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace hy
