#pragma once

#include <QDialog>

class QLineEdit;
class QRadioButton;
class QWidget;

namespace hy {

// "数据库连接": points the program at another database, an SQLite file or a PostgreSQL server. What is chosen
// is checked, stored into databaseinfo/pathinfo and used from the next start on. Both buttons end the program
// (quitRequested); the caller runs the normal shutdown.
class Tcon_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tcon_frm(QWidget *parent = nullptr);

    void find();
    void confirm();
    // "取消", Escape and the close button.
    void reject() override;

signals:
    void quitRequested();

private:
    void updateEnabled();

    QRadioButton *m_file;
    QRadioButton *m_server;
    QWidget *m_filePart;
    QWidget *m_serverPart;
    QLineEdit *m_path;
    QLineEdit *m_host;
    QLineEdit *m_port;
    QLineEdit *m_database;
    QLineEdit *m_user;
    QLineEdit *m_password;
};

} // namespace hy
