/*
 * Collects a walk-in customer's name, sex, optional prepayment and phone for the caller to read
 * after exec; nothing is validated here. The prepayment label and box share one row widget, so
 * setPrepaymentVisible hides both together. The dialog filters key presses on its four inputs so
 * that Enter moves focus to the next input instead of closing the dialog. Each show puts focus
 * back on the name box.
 */
#include "members/ui/hy_tempadd_frm.h"

#include "core/ui/entermoveson.h"
#include "core/ui/textlimit.h"

#include "core/ui/moneykeyfilter.h"
#include "core/ui/okcancelrow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

Thy_tempadd_frm::Thy_tempadd_frm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("hy_tempadd_frm"));
    setWindowTitle(QStringLiteral("临时客户增加"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QLabel(QStringLiteral("增加临时客户"), this);
    top->setObjectName(QStringLiteral("pnlTop"));
    top->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold; padding: 6px;"));
    layout->addWidget(top);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("会员姓名："), this), 0, 0);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edtmingcheng"));
    limitToColumn(m_name, QStringLiteral("hy"), QStringLiteral("mingcheng"));
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("性别："), this), 1, 0);
    m_sex = new QComboBox(this);
    m_sex->setObjectName(QStringLiteral("cbbpersonsex"));
    // sex() returns the shown text, so these two strings are what the caller receives; the first
    // one is selected by default.
    m_sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    grid->addWidget(m_sex, 1, 1);
    // A separate widget, not grid cells, so one setVisible call hides the label and the box
    // together.
    m_prepayRow = new QWidget(this);
    auto *pr = new QHBoxLayout(m_prepayRow);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->addWidget(new QLabel(QStringLiteral("预付金："), m_prepayRow));
    m_prepay = new QLineEdit(m_prepayRow);
    m_prepay->setObjectName(QStringLiteral("edtYuFJinE"));
    installMoneyKeyFilter(m_prepay);
    pr->addWidget(m_prepay, 1);
    grid->addWidget(m_prepayRow, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("会员电话："), this), 3, 0);
    m_phone = new QLineEdit(this);
    m_phone->setObjectName(QStringLiteral("edtdianhua"));
    limitToColumn(m_phone, QStringLiteral("hy"), QStringLiteral("dianhua"));
    grid->addWidget(m_phone, 3, 1);
    layout->addLayout(grid);
    // With Enter set to press neither button, only a click on OK accepts; the event filter below
    // covers Enter in the inputs.
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::Neither);
    connect(ok, &QPushButton::clicked, this, &Thy_tempadd_frm::accept);
    connect(cancel, &QPushButton::clicked, this, &Thy_tempadd_frm::reject);
    // The buttons are not filtered, so Enter on them keeps its usual behaviour.
    for (QWidget *w :
         {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_sex), static_cast<QWidget *>(m_prepay), static_cast<QWidget *>(m_phone)})
        w->installEventFilter(this);
}

void Thy_tempadd_frm::setName(const QString &name) { m_name->setText(name); }
void Thy_tempadd_frm::setPrepaymentVisible(bool visible) { m_prepayRow->setVisible(visible); }
QString Thy_tempadd_frm::name() const { return m_name->text(); }
QString Thy_tempadd_frm::sex() const { return m_sex->currentText(); }
QString Thy_tempadd_frm::phone() const { return m_phone->text(); }

// Any text the parse rejects, including an empty box, gives a default-constructed Money.
Money Thy_tempadd_frm::prepayment() const { return Money::parse(m_prepay->text(), 4, false).value_or(Money()); }

void Thy_tempadd_frm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus is set after the base handler so it holds each time the dialog is shown.
    m_name->setFocus();
}

bool Thy_tempadd_frm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Both the main Return key and the keypad Enter are handled.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            moveFocusOn(static_cast<QWidget *>(watched));
            // Returning true consumes the key, so the dialog never sees it and cannot treat it as
            // accept.
            return true;
        }
    }
    // Every other event, and keys other than Enter, go through the normal handling.
    return QDialog::eventFilter(watched, event);
}

} // namespace hy
