/*
 * Builds the credit-card number dialog. It holds an amount panel showing the sum due, a
 * single-line number box capped at 30 characters, and an OK/Cancel row wired to accept and reject.
 * The caller sets the amount with setDue and may hide the panel with setAmountPanelVisible. After
 * acceptance the caller reads cardNumber, which returns the typed text as it stands, with no check
 * of its form.
 */
#include "sales/ui/xinyongka_frm.h"

#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "sales/numbers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

Txinyongka_frm::Txinyongka_frm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("xinyongka_frm"));
    setWindowTitle(QStringLiteral("信用卡卡号"));
    auto *layout = new QVBoxLayout(this);
    // The caption and the amount sit in their own widget, so setAmountPanelVisible hides or shows
    // both together.
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("sPanel2"));
    auto *pl = new QHBoxLayout(m_panel);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(new QLabel(QStringLiteral("消费金额："), m_panel));
    m_dueLabel = new QLabel(QStringLiteral("0"), m_panel);
    m_dueLabel->setObjectName(QStringLiteral("lbljine"));
    m_dueLabel->setStyleSheet(QStringLiteral("color: red; font-size: 16px; font-weight: bold;"));
    pl->addWidget(m_dueLabel, 1);
    layout->addWidget(m_panel);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("信用卡卡号："), this));
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("sEdit1"));
    m_number->setMaxLength(30);
    keepSingleLine(m_number);
    row->addWidget(m_number);
    layout->addLayout(row);
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::Ok);
    connect(ok, &QPushButton::clicked, this, &Txinyongka_frm::accept);
    connect(cancel, &QPushButton::clicked, this, &Txinyongka_frm::reject);
}

void Txinyongka_frm::setDue(Money due) { m_dueLabel->setText(moneyBoxText(due)); }

void Txinyongka_frm::setAmountPanelVisible(bool visible) { m_panel->setVisible(visible); }

QString Txinyongka_frm::cardNumber() const { return m_number->text(); }

} // namespace hy
