#pragma once

#include "core/operators.h"
#include "core/rightscatalog.h"

#include <QDialog>
#include <QSet>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QTreeWidget;
class QWidget;

namespace hy {

class Database;

// The fields the add and edit dialogs share: name, password, remark, the linked staff member, the delete
// choice and the check tree "分配用户权限" built from `pass` (groups three-state from their items).
class LogpassForm : public QDialog {
    Q_OBJECT
protected:
    LogpassForm(Database &db, const QString &caption, const QString &objectName, QWidget *parent);

    // The string to store: shown positions from the tree, every other position as stored.
    QString rightsFromTree(const RightsString &stored) const;
    void tickFrom(const RightsString &rights);
    void tickAllAndLock();
    OperatorInput input() const;
    void keyPressEvent(QKeyEvent *event) override;
    virtual void confirm() = 0;

    Database &m_db;
    OperatorStore m_store;
    RightsCatalog m_catalog;
    QLineEdit *m_name;
    QLineEdit *m_password;
    QLineEdit *m_memo;
    QComboBox *m_staff;
    QWidget *m_deleteChoice;
    QRadioButton *m_canDelete;
    QRadioButton *m_noDelete;
    QTreeWidget *m_tree;

private:
    void buildTree();
};

// "添加登陆用户".
class Tlogpass_add_frm : public LogpassForm {
    Q_OBJECT
public:
    explicit Tlogpass_add_frm(Database &db, QWidget *parent = nullptr);

protected:
    void confirm() override;
};

// "修改登陆用户": an empty password box keeps the password; an administrator's tree is all ticked and locked.
class Tlogpass_modf_frm : public LogpassForm {
    Q_OBJECT
public:
    Tlogpass_modf_frm(Database &db, qint64 operatorId, bool administrator, QWidget *parent = nullptr);

protected:
    void confirm() override;

private:
    qint64 m_id;
    bool m_administrator;
    RightsString m_stored;
};

} // namespace hy
