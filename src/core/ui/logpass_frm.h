#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;

namespace hy {

class Database;

// "权限管理": the operators by name, with "修改用户", "增加用户" and "删除用户". Administrators are never deleted.
class Tlogpass_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tlogpass_frm(Database &db, QWidget *parent = nullptr);

    void modifyClick();
    void addClick();
    void deleteClick();

private:
    void refill(int selectRow = 0);
    void updateButtons();
    qint64 selectedId() const;

    Database &m_db;
    QTreeWidget *m_list;
    QPushButton *m_modify;
    QPushButton *m_add;
    QPushButton *m_delete;
};

// The one entrance of the operators screen: refused before anything is built unless the operator has the
// right "操作员设置" and is an administrator.
bool openOperators(Database &db, QWidget *parent);

} // namespace hy
