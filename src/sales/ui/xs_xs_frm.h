#pragma once

#include "core/money.h"
#include "members/memberdesk.h"
#include "platform/report/reportprint.h"
#include "sales/payment.h"
#include "sales/salecommit.h"
#include "core/ui/dialogrunner.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace hy {

class Database;
class MemberSaleLinesModel;

// The member sale "会员消费": the member handed over by the main window buys goods and services. Lines come
// from barcodes and the product picker; the amount charged may be changed; the payment is chosen and the
// sale booked in one transaction. After the commit the screen closes with OK, whatever the message, the
// receipt or the drawer do: it can never book the same sale twice.
class Txs_xs_frm : public QDialog {
    Q_OBJECT
public:
    explicit Txs_xs_frm(Database &db, QWidget *parent = nullptr);
    ~Txs_xs_frm() override;

    // The hand-over: the member's boxes (edthycardno with the card kind id as its hint, edthymingcheng with
    // the member id), phone, address, description, balances, the grade boxes and the copies box; then the
    // card kind's rules for the lines.
    void takeMember(const MemberRecord &member);
    qint64 memberId() const { return m_memberId; }
    qint64 cardKindId() const { return m_cardKindId; }
    Money BalanceCur;       // hy.ye
    Money VoucherCur;       // hy.DaiJQ
    Money BalanceBefore;    // hy.ye again: the balance before the sale
    QString MemberPassword; // hy.mm

    // The screen's actions.
    void scanBarcode();     // Enter in the barcode box
    void addLines();        // "添加": the product picker
    void editLine();        // "修改": the current line in the line dialog
    void deleteLine();      // "删除"
    bool saveLayout();      // "保存布局"
    void recomputeTotals(); // 金额, 积分 and the commission box from the lines
    void setPaymentKind(int index);
    void okClicked();   // "确定"
    void printDesign(); // "打印设计"

    SaleDraft &draft() { return m_draft; }
    PaymentKind paymentKind() const { return PaymentKind(m_paymentIndex); }
    bool isCommitted() const { return m_committed; }
    qint64 committedSaleId() const { return m_saleId; }

    // How sub-dialogs run (tests fill and close them), the receipt's printer, where after-commit outcomes
    // go (the main window's status bar), and a hook into the commit (tests).
    DialogRunner dialogRunner;
    std::function<PrintOutcome(const QString &stem, const ReportData &data, int copies)> receiptPrinter;
    std::function<void(const QString &text)> statusSink;
    CommitStepHook commitHook;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildHead(QVBoxLayout *layout);
    void buildGrid(QVBoxLayout *layout);
    void buildBottom(QVBoxLayout *layout);
    void applyCaptions();
    void loadStaff();
    void refreshLines();
    void updatePointsFromLines();
    void updatePointsWhileTyping();
    int copiesFromBox() const;
    void loadPhoto();
    SaleRequest buildRequest(const Jzmx &payment) const;
    void finishCommitted(const SaleRequest &request, const SaleOutcome &outcome);
    void resetLines();
    void refreshBalances();

    Database &m_db;
    SaleDraft m_draft;
    std::unique_ptr<MemberSaleLinesModel> m_model;
    qint64 m_memberId = 0;
    qint64 m_cardKindId = 0;
    MemberRecord m_member;
    int m_paymentIndex = 0;
    bool m_busy = false;      // the OK guard
    bool m_committed = false; // the sale is stored: OK does nothing any more
    qint64 m_saleId = 0;
    bool m_shown = false;
    QImage m_photo;
    QList<qint64> m_staffIds;

    QLineEdit *m_cardno;
    QLineEdit *m_name;
    QLineEdit *m_cardDate;
    QLineEdit *m_phone;
    QLineEdit *m_address;
    QLineEdit *m_area;
    QLineEdit *m_balance;
    QLineEdit *m_vouchers;
    QLineEdit *m_grade;
    QLineEdit *m_gradeRule;
    QDateTimeEdit *m_buyDate;
    QDateTimeEdit *m_openedAt;
    QLineEdit *m_barcode;
    QComboBox *m_staff;
    QTableView *m_grid;
    QLabel *m_footer;
    QLineEdit *m_points;
    QLineEdit *m_amount;
    QPlainTextEdit *m_memo;
    QComboBox *m_rating;
    QLineEdit *m_billNo;
    QButtonGroup *m_payment;
    QLineEdit *m_commission;
    QLineEdit *m_copies;
    QLineEdit *m_spec;
    QLineEdit *m_model2;
    QLineEdit *m_other[4];
    QLabel *m_otherCaption[4];
    QLabel *m_photoView;
    QList<QLabel *> m_memberCaptions;
};

} // namespace hy
