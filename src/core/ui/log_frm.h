#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QLabel;

namespace hy {

class Database;

// The login dialog: picks the operator, checks the password and opens the session. Rejected when the
// operator cancels (the program then ends).
class Tlog_frm : public QDialog {
    Q_OBJECT
public:
    // The dialog with the operators of db.
    Tlog_frm(Database &db, const QString &programDir, QWidget *parent = nullptr);
    // The dialog alone, built while the data module starts; showOperators() fills it once it has.
    explicit Tlog_frm(const QString &programDir, QWidget *parent = nullptr);

    // The operators to pick from and the version of the data module's settings.
    void showOperators(Database &db);

    void tryLogin();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Database *m_db = nullptr;
    QComboBox *m_names;
    QLineEdit *m_password;
    QLabel *m_version;
};

} // namespace hy
