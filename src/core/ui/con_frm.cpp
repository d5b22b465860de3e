/*
 * Builds a dialog in which the operator picks the program's database: an SQLite file chosen
 * through a file dialog, or a PostgreSQL address typed into a form. The constructor fills the form
 * from the configured location and enables only the chosen side. confirm hands the choice to the
 * dblocation functions, which return a message on failure and an empty string on success. On
 * success it clears the password, accepts and emits quitRequested; reject also clears the password
 * and emits quitRequested.
 */
#include "core/ui/con_frm.h"

#include "core/datamodule.h"
#include "core/dblocation.h"
#include "core/pgaddress.h"
#include "core/prompter.h"
#include "core/ui/filedialogs.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace hy {

namespace {

QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    keepSingleLine(e); // each value is one line of the settings file
    return e;
}

} // namespace

Tcon_frm::Tcon_frm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("con_frm"));
    setWindowTitle(QStringLiteral("数据库连接"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请选择要连接的数据库的位置"), this));

    m_file = new QRadioButton(QStringLiteral("数据库文件"), this);
    m_file->setObjectName(QStringLiteral("rbFile"));
    layout->addWidget(m_file);
    m_filePart = new QWidget(this);
    auto *fileRow = new QHBoxLayout(m_filePart);
    fileRow->setContentsMargins(20, 0, 0, 0);
    m_path = lineEdit(m_filePart, "edtPath");
    // Read-only, so the path is filled only by find.
    m_path->setReadOnly(true);
    m_path->setMinimumWidth(360);
    auto *findButton = new QPushButton(QStringLiteral("查找"), m_filePart);
    findButton->setObjectName(QStringLiteral("btnFind"));
    fileRow->addWidget(m_path, 1);
    fileRow->addWidget(findButton);
    layout->addWidget(m_filePart);

    m_server = new QRadioButton(QStringLiteral("数据库服务器（PostgreSQL）"), this);
    m_server->setObjectName(QStringLiteral("rbServer"));
    layout->addWidget(m_server);
    m_serverPart = new QWidget(this);
    auto *form = new QFormLayout(m_serverPart);
    form->setContentsMargins(20, 0, 0, 0);
    m_host = lineEdit(m_serverPart, "edtHost");
    m_host->setPlaceholderText(QStringLiteral("主机名、IP 地址或套接字目录"));
    m_port = lineEdit(m_serverPart, "edtPort");
    // The validator limits typing to 1 to 65535, but the text can still be empty or partial when
    // confirm reads it.
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_port->setText(QString::number(PgAddress::kDefaultPort));
    m_database = lineEdit(m_serverPart, "edtDatabase");
    m_user = lineEdit(m_serverPart, "edtUser");
    m_password = lineEdit(m_serverPart, "edtPassword");
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("留空则使用已保存的密码"));
    form->addRow(QStringLiteral("服务器："), m_host);
    form->addRow(QStringLiteral("端口："), m_port);
    form->addRow(QStringLiteral("数据库："), m_database);
    form->addRow(QStringLiteral("用户名："), m_user);
    form->addRow(QStringLiteral("密码："), m_password);
    layout->addWidget(m_serverPart);

    const auto [ok, cancelButton] = addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::Ok);

    // Shows where the program is connected now.
    const QString configured = configuredDatabaseLocation(dm());
    // A location that parses as a server address preselects the server side. The password is never
    // filled in; its placeholder says a blank field uses the saved one.
    if (const auto address = PgAddress::parse(configured)) {
        m_server->setChecked(true);
        m_host->setText(address->host);
        m_port->setText(QString::number(address->port));
        m_database->setText(address->database);
        m_user->setText(address->user);
    } else {
        m_file->setChecked(true);
        // Otherwise the file side is chosen and shows the current DatabasePath, unless that looks
        // like a URL, in which case the field stays empty.
        m_path->setText(PgAddress::looksLikeUrl(dm().DatabasePath) ? QString() : dm().DatabasePath);
    }
    // Called once before the toggled connection, so the initial choice already enables the right
    // part.
    updateEnabled();

    // Only m_file's toggled signal is needed: the two radio buttons share a parent and are
    // exclusive, so choosing either one toggles m_file.
    connect(m_file, &QRadioButton::toggled, this, &Tcon_frm::updateEnabled);
    connect(findButton, &QPushButton::clicked, this, &Tcon_frm::find);
    connect(ok, &QPushButton::clicked, this, &Tcon_frm::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &Tcon_frm::reject);

    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Tcon_frm::updateEnabled()
{
    m_filePart->setEnabled(m_file->isChecked());
    m_serverPart->setEnabled(m_server->isChecked());
}

void Tcon_frm::find()
{
    // The dialog starts in the data folder when no file is chosen yet, and otherwise in the folder
    // of the current file.
    const QString start = m_path->text().isEmpty() ? dm().path(QStringLiteral("data")) : QFileInfo(m_path->text()).absolutePath();
    const QString chosen = chooseOpenFile(this, QStringLiteral("查找"), start, QStringLiteral(".db(数据库文件) (*.db)"));
    if (!chosen.isEmpty())
        m_path->setText(chosen);
}

void Tcon_frm::confirm()
{
    QString problem;
    if (m_file->isChecked()) {
        problem = dblocation::useDatabaseFile(dm().settings(), m_path->text());
    } else {
        bool portOk = false;
        PgAddress address;
        address.host = m_host->text().trimmed();
        address.port = m_port->text().trimmed().toInt(&portOk);
        address.database = m_database->text().trimmed();
        address.user = m_user->text().trimmed();
        // A port that does not parse, such as an empty field, is passed as 0 and left for
        // useServerDatabase to judge.
        if (!portOk)
            address.port = 0;
        problem = dblocation::useServerDatabase(dm().settings(), address, m_password->text());
    }
    // A non-empty message is shown and the dialog stays open for correction.
    if (!problem.isEmpty()) {
        prompt(problem);
        return;
    }
    // The password is cleared before the dialog closes, so it does not stay in the widget.
    m_password->clear();
    accept();
    emit quitRequested();
}

void Tcon_frm::reject()
{
    m_password->clear();
    QDialog::reject();
    emit quitRequested();
}

} // namespace hy
