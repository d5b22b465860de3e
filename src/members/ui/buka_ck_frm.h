#pragma once

#include <QDialog>

class QDateEdit;

namespace hy {

class Database;
class HyGrid;
class SqlListModel;

// "补/换卡记录": the card replacements of a range of days.
class Tbuka_ck_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tbuka_ck_frm(Database &db, QWidget *parent = nullptr);

    // "查找": the rows whose day lies from "从：" to "到：", both included.
    void search();
    QDateEdit *fromDate() const { return m_from; }
    QDateEdit *toDate() const { return m_to; }
    SqlListModel *listModel() const { return m_model; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    Database &m_db;
    QDateEdit *m_from;
    QDateEdit *m_to;
    HyGrid *m_grid;
    SqlListModel *m_model;
    bool m_sized = false;
};

} // namespace hy
