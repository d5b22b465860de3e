#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;

namespace hy {

class Database;
class HyGrid;
class SqlListModel;

// The query window "进货查看": vouchers by date and kind with the lines of the current one; the vouchers'
// pop-up "删除" deletes one with its stock effect reversed.
class Tjh_ck_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tjh_ck_frm(Database &db, QWidget *parent = nullptr);

    HyGrid *vouchers() const { return m_vouchers; }
    HyGrid *lines() const { return m_lines; }
    QDateEdit *fromEdit() const { return m_from; }
    QDateEdit *toEdit() const { return m_to; }
    QComboBox *kindBox() const { return m_kind; }

    // "查找".
    void search();
    // The lines of the current voucher.
    void showLines();
    // "删除".
    void deleteCurrent();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Database &m_db;
    bool m_sized = false;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QComboBox *m_kind;
    SqlListModel *m_voucherModel;
    SqlListModel *m_lineModel;
    HyGrid *m_vouchers;
    HyGrid *m_lines;
};

} // namespace hy
