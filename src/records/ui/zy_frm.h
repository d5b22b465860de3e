#pragma once

#include <QDialog>

class QLineEdit;

namespace hy {

class Database;
class HyGrid;
class SqlListModel;

// "职员信息": the staff list with "新增", "修改", "删除" and "查找" (the literal quick filter).
class Tzy_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tzy_frm(Database &db, QWidget *parent = nullptr);

    HyGrid *grid() const { return m_grid; }
    void addClick();
    void editClick();
    void deleteClick();
    void findClick();

private:
    void reloadAt(qint64 id);
    qint64 currentId() const;

    Database &m_db;
    SqlListModel *m_model;
    HyGrid *m_grid;
    QLineEdit *m_find;
};

// The entrances of the main window: the right "职员信息设置" then the staff screen.
void openStaffScreen(Database &db, QWidget *parent);

} // namespace hy
