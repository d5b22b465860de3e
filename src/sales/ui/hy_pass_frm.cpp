/*
 * Asks a member for their password in a modal dialog and checks the typed text with
 * checkMemberPassword against the stored value and member id set on the dialog before it runs.
 * promptMemberPassword is the usual way in: it fills Password and MemberId, runs the dialog
 * through the given runner and turns an accepted close into true.
 */
#include "sales/ui/hy_pass_frm.h"

#include "core/prompter.h"
#include "core/ui/okcancelrow.h"
#include "members/memberpasswordcheck.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

Thy_pass_frm::Thy_pass_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("hy_pass_frm"));
    setWindowTitle(QStringLiteral("会员输入密码"));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("会员密码"), this);
    header->setObjectName(QStringLiteral("lblHeader"));
    header->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold;"));
    layout->addWidget(header);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("请输入密码："), this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edtmm"));
    m_edit->setEchoMode(QLineEdit::Password);
    row->addWidget(m_edit);
    layout->addLayout(row);
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::Ok);
    connect(ok, &QPushButton::clicked, this, &Thy_pass_frm::accept);
    connect(cancel, &QPushButton::clicked, this, &Thy_pass_frm::reject);
    // Enter in the box reaches the default "确定" only: one Enter is one try.
}

void Thy_pass_frm::accept()
{
    // Password and MemberId must be set before OK is pressed; a match closes the dialog as
    // accepted and returns here, so WrongCount counts failures only.
    if (checkMemberPassword(m_db, MemberId, Password, m_edit->text())) {
        QDialog::accept();
        return;
    }
    ++WrongCount;
    prompt(QStringLiteral("密码不正确，请重新输入"));
    // The box is emptied so the next try starts from blank text.
    m_edit->clear();
    // WrongCount reaches 11 on the eleventh failure: ten wrong tries keep the prompt open and the
    // next one cancels it, so the caller sees Rejected.
    if (WrongCount > 10)
        reject();
    else
        m_edit->setFocus();
}

bool promptMemberPassword(Database &db, qint64 memberId, const QString &stored, QWidget *parent, const DialogRunner &runner)
{
    // No stored password means nothing to check, and the dialog is never shown.
    if (stored.isEmpty())
        return true;
    Thy_pass_frm dialog(db, parent);
    dialog.Password = stored;
    dialog.MemberId = memberId;
    return runDialog(runner, dialog) == QDialog::Accepted;
}

} // namespace hy
