#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace hy {

class Database;
class HyGrid;
class SqlListModel;
struct ReportData;

// "销售明细": one sale (SaleId, set before showing) in read-only boxes with its lines; "打印" previews
// "提货单查看详细", "打印设计" opens the designer on it, "取消" closes. SaleId 0 shows empty boxes.
class Txs_xx_frm : public QDialog {
    Q_OBJECT
public:
    explicit Txs_xx_frm(Database &db, QWidget *parent = nullptr);

    qint64 SaleId = 0;

    // Reads the sale (done when shown).
    void load();
    // The report's values: the boxes, "可用余额" and "可用积分" (the member's figures now) and the lines.
    ReportData reportData() const;
    SqlListModel *lines() const { return m_lines; }
    QLineEdit *box(const QString &name) const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Database &m_db;
    HyGrid *m_grid;
    SqlListModel *m_lines;
    QComboBox *m_rating;
    qint64 m_memberId = 0;
    bool m_loaded = false;
};

} // namespace hy
