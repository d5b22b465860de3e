#pragma once

#include <QDialog>

class QStandardItemModel;
class QTableView;

namespace hy {

class Database;

// "客户退货查看详细": a stored return with positive figures, read-only.
class Tkhth_xx_frm : public QDialog {
    Q_OBJECT
public:
    Tkhth_xx_frm(Database &db, qint64 saleId, QWidget *parent = nullptr);

    qint64 SaleId() const { return m_saleId; }
    bool saveLayout(); // "保存布局"

protected:
    void showEvent(QShowEvent *event) override;

private:
    qint64 m_saleId;
    QStandardItemModel *m_lines;
    QTableView *m_grid;
};

} // namespace hy
