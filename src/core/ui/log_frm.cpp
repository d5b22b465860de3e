/*
 * Builds the frameless login dialog over a blue gradient and checks the chosen operator's password
 * against the database. The dialog can be built before a Database exists; showOperators then
 * stores the database, fills the operator list from the log table and sets the version text, and
 * tryLogin refuses every attempt until that has happened. Enter in the password box logs in
 * through the event filter, while Enter in any other box moves focus on.
 */
#include "core/ui/log_frm.h"

#include "core/datamodule.h"
#include "core/db.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/entermoveson.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

namespace {

// The dialog's own labels are white (a message box over it keeps the default palette); pixelSize, when
// given, sets their size.
QLabel *whiteOnBlue(QLabel *label, int pixelSize = 0)
{
    // Only WindowText changes, so the rest of the label's palette is kept; a pixelSize of 0 leaves
    // the font as it is.
    QPalette white = label->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(white);
    if (pixelSize > 0) {
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        label->setFont(font);
    }
    return label;
}

} // namespace

// Delegates to the widget-building constructor first, so the combo and version label exist before
// showOperators fills them.
Tlog_frm::Tlog_frm(Database &db, const QString &programDir, QWidget *parent) : Tlog_frm(programDir, parent) { showOperators(db); }

Tlog_frm::Tlog_frm(const QString &programDir, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("log_frm"));
    setWindowTitle(QStringLiteral("登录"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(800, 533);
    // Painted through the palette, not a style sheet, which the start would pay to parse and apply to every
    // child. The gradient spans the dialog's fixed height.
    QLinearGradient blue(0, 0, 0, height());
    blue.setColorAt(0, QColor(0x2b, 0x6c, 0xb0));
    blue.setColorAt(1, QColor(0x90, 0xcd, 0xf4));
    QPalette background = palette();
    background.setBrush(QPalette::Window, blue);
    setPalette(background);
    setAutoFillBackground(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 30, 40, 30);
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgLogin"));
    picture->setAlignment(Qt::AlignHCenter);
    const QString loginPic = programDir + QStringLiteral("/pic/login.png");
    // Without the picture, a bold 36-pixel white title takes its place.
    if (QFileInfo::exists(loginPic))
        picture->setPixmap(QPixmap(loginPic));
    else {
        picture->setText(QStringLiteral("会员管理系统"));
        QFont title = picture->font();
        title.setPixelSize(36);
        title.setBold(true);
        picture->setFont(title);
        whiteOnBlue(picture);
    }
    outer->addWidget(picture, 1);

    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("loginForm"));
    form->setFixedWidth(360);
    auto *grid = new QVBoxLayout(form);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(whiteOnBlue(new QLabel(QStringLiteral("操作员："), form), 14));
    m_names = new QComboBox(form);
    m_names->setObjectName(QStringLiteral("cbbName"));
    m_names->setEditable(true);
    nameRow->addWidget(m_names, 1);
    grid->addLayout(nameRow);
    auto *pwRow = new QHBoxLayout;
    pwRow->addWidget(whiteOnBlue(new QLabel(QStringLiteral("密　码："), form), 14));
    m_password = new QLineEdit(form);
    m_password->setObjectName(QStringLiteral("edtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    // The filter catches Enter in the password box before keyPressEvent, which would otherwise
    // only move focus on.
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
    whiteOnBlue(hint, 14);
    grid->addWidget(hint);
    outer->addWidget(form, 0, Qt::AlignHCenter);

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    whiteOnBlue(m_version, 14);
    // In the bottom right corner, 10 pixels in, without measuring its text.
    m_version->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    // With the fixed 800×533 size, x = 490 and width 300 end at 790, y = 499 and height 24 end at
    // 523, leaving 10 pixels to the right and below.
    m_version->setGeometry(width() - 310, height() - 34, 300, 24);
    m_version->hide();

    connect(ok, &QPushButton::clicked, this, &Tlog_frm::tryLogin);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Focus starts in the password box, as the operator list already has its first name chosen.
    m_password->setFocus();
}

void Tlog_frm::showOperators(Database &db)
{
    m_db = &db;
    // The version comes from the data module's settings, with "v1.0" when none is stored.
    m_version->setText(QStringLiteral("access ")
                       + dm().settings().readString(QStringLiteral("version"), QStringLiteral("version"), QStringLiteral("v1.0")));

    m_names->clear();
    // Names are listed in id order and the first is chosen; the combo is editable, so a typed name
    // also reaches tryLogin through currentText.
    Query q(db, QStringLiteral("SELECT name FROM log ORDER BY id"));
    q.exec();
    while (q.next())
        m_names->addItem(q.value(0).toString());
    if (m_names->count() > 0)
        m_names->setCurrentIndex(0);
}

void Tlog_frm::tryLogin()
{
    // Without a database, and for every result other than Ok, the same message is shown; the
    // password is selected so that it can be retyped at once.
    if (m_db && login(*m_db, m_names->currentText(), m_password->text()) == LoginResult::Ok) {
        accept();
        return;
    }
    prompt(QStringLiteral("您输入的密码有错误"));
    m_password->setFocus();
    m_password->selectAll();
}

bool Tlog_frm::eventFilter(QObject *watched, QEvent *event)
{
    // Only Return and Enter in the password box are consumed; every other event goes on to the
    // dialog.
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
        // Enter is consumed here even when no widget has focus; other keys, Escape among them, go
        // to QDialog, whose Escape rejects the dialog.
        if (QWidget *box = focusWidget())
            moveFocusOn(box);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace hy
