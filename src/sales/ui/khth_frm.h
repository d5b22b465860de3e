#pragma once

#include "members/memberdesk.h"
#include "sales/saledraft.h"
#include "sales/salecommit.h"
#include "core/ui/dialogrunner.h"

#include <QDialog>

#include <memory>

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;

namespace hy {

class Database;
class SaleDraftModel;

// The customer return "客户退货": the member handed over by the main window brings goods or services back.
// Lines come from barcodes and the product picker at their return price; the refund is split between cash
// and the member card; the return is booked by the sale engine as a negative sale marked "退货".
class Tkhth_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tkhth_frm(Database &db, QWidget *parent = nullptr);
    ~Tkhth_frm() override;

    // The hand-over: the member's boxes and the card kind's rules (always by card kind).
    void takeMember(const MemberRecord &member);

    void scanBarcode();     // Enter in the barcode box
    void addLines();        // "添加": the product picker, each pick through the return line dialog
    void editLine();        // "修改"
    void deleteLine();      // "删除"
    bool saveLayout();      // "保存布局"
    void recomputeTotals(); // 金额 from the lines, then the points
    void amountLeft();      // leaving 金额: the points from the amount typed
    void okClicked();       // "确定": the refund dialog, then the commit

    SaleDraft &draft() { return m_draft; }
    bool isCommitted() const { return m_committed; }
    qint64 committedSaleId() const { return m_saleId; }

    // Runs the picker, the line dialog and the refund dialog (tests fill and close them).
    DialogRunner dialogRunner;
    CommitStepHook commitHook;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshLines();
    void updatePoints(Money base);

    Database &m_db;
    SaleDraft m_draft;
    std::unique_ptr<SaleDraftModel> m_model;
    MemberRecord m_member;
    bool m_committed = false;
    bool m_busy = false;
    bool m_shown = false;
    qint64 m_saleId = 0;

    QLineEdit *m_cardno;
    QLineEdit *m_name;
    QLineEdit *m_cardDate;
    QLineEdit *m_phone;
    QLineEdit *m_address;
    QLineEdit *m_area;
    QLineEdit *m_balance;
    QDateTimeEdit *m_buyDate;
    QDateTimeEdit *m_openedAt;
    QLineEdit *m_barcode;
    QTableView *m_grid;
    QLabel *m_footer;
    QLineEdit *m_points;
    QLineEdit *m_amount;
    QPlainTextEdit *m_description;
};

} // namespace hy
