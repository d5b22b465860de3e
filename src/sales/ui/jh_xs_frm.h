#pragma once

#include "core/helpers.h"
#include "sales/purchase.h"
#include "core/ui/dialogrunner.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableWidget;

namespace hy {

class Database;
class HyGrid;
class SqlListModel;

// The voucher window "进货": stocked goods to pick from, the lines of one purchase or purchase return held
// here until "确定" books them with the stock.
class Tjh_xs_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tjh_xs_frm(Database &db, QWidget *parent = nullptr);

    HyGrid *goods() const { return m_goods; }
    QTableWidget *lines() const { return m_lines; }
    const PurchaseVoucher &voucher() const { return m_voucher; }

    // A double click on a goods row: the line dialog, then a new line.
    void addLine(int goodsRow);
    // The lines list's pop-up item "删除".
    void removeCurrentLine();
    // "确定".
    void save();
    // Number, date and lines as when the window opened.
    void reset();

    // Runs the line dialog (tests replace it).
    DialogRunner dialogRunner;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showLines();

    Database &m_db;
    bool m_sized = false;
    PurchaseVoucher m_voucher;
    TStaffList m_staff;
    SqlListModel *m_model;
    HyGrid *m_goods;
    QLineEdit *m_find;
    QComboBox *m_staffBox;
    QLineEdit *m_number;
    QDateEdit *m_date;
    QComboBox *m_kind;
    QTableWidget *m_lines;
};

} // namespace hy
