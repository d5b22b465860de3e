#include "core/ui/log_frm.h"

#include "core/datamodule.h"
#include "core/db.h"
#include "core/prompter.h"
#include "core/session.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

Tlog_frm::Tlog_frm(Database &db, const QString &programDir, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("log_frm"));
    setWindowTitle(QStringLiteral("登录"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(800, 533);
    setStyleSheet(QStringLiteral("#log_frm { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2b6cb0, stop:1 #90cdf4); }"
                                 // Only the dialog's own labels are white: a message box over it keeps the default palette.
                                 "#log_frm > QLabel, #loginForm > QLabel { color: white; font-size: 14px; }"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 30, 40, 30);
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgLogin"));
    picture->setAlignment(Qt::AlignHCenter);
    const QString loginPic = programDir + QStringLiteral("/pic/login.png");
    if (QFileInfo::exists(loginPic))
        picture->setPixmap(QPixmap(loginPic));
    else {
        picture->setText(QStringLiteral("会员管理系统"));
        picture->setStyleSheet(QStringLiteral("font-size: 36px; font-weight: bold;"));
    }
    outer->addWidget(picture, 1);

    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("loginForm"));
    form->setFixedWidth(360);
    auto *grid = new QVBoxLayout(form);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("操作员："), form));
    m_names = new QComboBox(form);
    m_names->setObjectName(QStringLiteral("cbbName"));
    m_names->setEditable(true);
    nameRow->addWidget(m_names, 1);
    grid->addLayout(nameRow);
    auto *pwRow = new QHBoxLayout;
    pwRow->addWidget(new QLabel(QStringLiteral("密　码："), form));
    m_password = new QLineEdit(form);
    m_password->setObjectName(QStringLiteral("edtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->installEventFilter(this);
    pwRow->addWidget(m_password, 1);
    grid->addLayout(pwRow);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("登录"), form);
    ok->setObjectName(QStringLiteral("btnLogin"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), form);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons);
    auto *hint = new QLabel(QStringLiteral("首次使用直接点击确定进入软件，密码为空"), form);
    hint->setObjectName(QStringLiteral("lblHint"));
    grid->addWidget(hint);
    outer->addWidget(form, 0, Qt::AlignHCenter);

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_version->setText(QStringLiteral("access ") + dm().settings().readString(QStringLiteral("version"), QStringLiteral("version"), QStringLiteral("v1.0")));
    m_version->adjustSize();
    m_version->move(width() - m_version->width() - 10, height() - m_version->height() - 10);
    m_version->hide();

    connect(ok, &QPushButton::clicked, this, &Tlog_frm::tryLogin);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    Query q(db, QStringLiteral("SELECT name FROM log ORDER BY id"));
    q.exec();
    while (q.next())
        m_names->addItem(q.value(0).toString());
    if (m_names->count() > 0)
        m_names->setCurrentIndex(0);
    m_password->setFocus();
}

void Tlog_frm::tryLogin()
{
    if (login(m_db, m_names->currentText(), m_password->text()) == LoginResult::Ok) {
        accept();
        return;
    }
    prompt(QStringLiteral("您输入的密码有错误"));
    m_password->setFocus();
    m_password->selectAll();
}

bool Tlog_frm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_password && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            tryLogin();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tlog_frm::keyPressEvent(QKeyEvent *event)
{
    // Enter moves to the next box, as at every counter form; Escape cancels the login.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace hy
