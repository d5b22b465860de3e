#pragma once

#include "platform/report/reportprint.h"
#include "sales/membersalelines.h"
#include "sales/quicksalestate.h"
#include "core/ui/dialogrunner.h"

#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace hy {

class Database;
class HyGrid;
class MemberPickPanel;
class SqlListModel;

// The quick sale "快速消费": one customer at a time on a page that lives for the whole run. Find or add the
// customer, take products from the grid or by barcode, and "结  账" books the sale through the engine's
// quick-sale route, clears the page, and then queues the message, prints "提货单" and kicks the drawer.
class Tksxs_frm : public QWidget {
    Q_OBJECT
public:
    explicit Tksxs_frm(Database &db, QWidget *parent = nullptr);
    ~Tksxs_frm() override;

    void search();                     // the search button; Enter in edt_hyk with the pick list closed
    void pickCurrent();                // Enter with the pick list open, "确定", a double click
    void readCard();                   // "读卡R(F3)"
    void addTemporaryCustomer();       // "新增临时客户"
    void addProduct(qint64 productId); // a double click in the product grid
    void scanBarcode();                // Enter in the barcode box
    void editLine(int row);            // a double click in the lines grid
    void checkout();                   // "结  账"
    bool saveLinesLayout();            // "保存布局" of the lines grid

    QuickSaleState &state() { return m_state; }
    bool pickListOpen() const;
    // 金额 as the page holds it (the box shows it grouped while it is not being edited).
    Money amount() const { return m_state.amount(); }

    DialogRunner dialogRunner;
    std::function<PrintOutcome(const QString &stem, const ReportData &data, int copies)> receiptPrinter;
    std::function<void(const QString &text)> statusSink;
    CommitStepHook commitHook;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTop(QVBoxLayout *layout);
    void buildSale(QVBoxLayout *layout);
    void showCustomer();
    void linesChanged();
    void showAmount(bool plain);
    bool takeTypedAmount();
    int copiesFromBox() const;

    Database &m_db;
    QuickSaleState m_state;
    std::unique_ptr<MemberSaleLinesModel> m_linesModel;
    QList<qint64> m_staffIds;
    bool m_shown = false;
    bool m_amountInvalid = false;
    QString m_shownAmount; // the text the page last put into 金额

    QLineEdit *m_search;
    QPushButton *m_readButton;
    MemberPickPanel *m_pickPanel;
    QHash<QString, QLabel *> m_values;
    QWidget *m_saleArea;
    HyGrid *m_products;
    SqlListModel *m_productModel;
    QLineEdit *m_barcode;
    QTableView *m_lines;
    QComboBox *m_staff;
    QLineEdit *m_amount;
    QLineEdit *m_points;
    QPlainTextEdit *m_memo;
    QComboBox *m_rating;
    QLineEdit *m_billNo;
    QLineEdit *m_commission;
    QButtonGroup *m_kind;
    QLineEdit *m_copies;
};

// ",0.##": thousands grouped, at most two decimals, no trailing zeros ("1,234.5").
QString groupedMoneyText(Money amount);

} // namespace hy
