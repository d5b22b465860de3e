#pragma once

#include "core/helpers.h"
#include "records/otherfinance.h"
#include "records/ui/recordviewer.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;

namespace hy {

// The voucher of a stored row (report/<voucherStem>.html), previewed; false when the template is missing.
bool previewOtherFinanceVoucher(Database &db, const OtherFinanceKind &kind, qint64 id, QWidget *parent);
// "设计打印单据": the voucher's template in the designer, previewed with that row.
bool designOtherFinanceVoucher(Database &db, const OtherFinanceKind &kind, qint64 id, QWidget *parent);

// The entry window of other income or expense: one record per "确定", with "金额大写：" and an optional voucher.
class TOtherFinanceEntry : public QDialog {
    Q_OBJECT
public:
    TOtherFinanceEntry(Database &db, const OtherFinanceKind &kind, QWidget *parent = nullptr);

    // "确定": the checks, the booking, then the voucher question and "添加成功".
    void RzBitBtn1Click();
    // Leaving "金额小写：": "金额大写：" from the amount (0 when it is no number).
    void RzEdit2Exit();

    QLineEdit *companyBox() const { return m_company; }
    QComboBox *itemBox() const { return m_item; }
    QLineEdit *amountBox() const { return m_amount; }
    QLineEdit *capitalsBox() const { return m_capitals; }
    QLineEdit *memoBox() const { return m_memo; }
    QDateEdit *dateBox() const { return m_date; }
    QComboBox *staffBox() const { return m_staff; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    Database &m_db;
    OtherFinance m_rules;
    QLineEdit *m_company;
    QComboBox *m_item;
    QLineEdit *m_amount;
    QLineEdit *m_capitals;
    QLineEdit *m_memo;
    QDateEdit *m_date;
    QComboBox *m_staff;
    TStaffList m_staffList;
    bool m_shown = false;
};

// "公司其它收入" and "公司其它支出".
class Tgsqtsr_frm : public TOtherFinanceEntry {
public:
    explicit Tgsqtsr_frm(Database &db, QWidget *parent = nullptr) : TOtherFinanceEntry(db, OtherFinanceKind::income(), parent) {}
};
class Tgsqtzc_frm : public TOtherFinanceEntry {
public:
    explicit Tgsqtzc_frm(Database &db, QWidget *parent = nullptr) : TOtherFinanceEntry(db, OtherFinanceKind::expense(), parent) {}
};

// The list of other income or expense, a declaration on the viewer frame: a range with its total, "查询",
// the list's print and design, pop-up "查看" (the row's voucher), "删除" (asked first) and "设计打印单据".
ViewerSpec otherFinanceListDeclaration(const OtherFinanceKind &kind);

// "其它收入列表" and "其它支出列表".
class Tgsqtsrlb_frm : public TRecordViewer {
public:
    explicit Tgsqtsrlb_frm(Database &db, QWidget *parent = nullptr)
        : TRecordViewer(db, otherFinanceListDeclaration(OtherFinanceKind::income()), parent)
    {}
};
class Tgsqtzclb_frm : public TRecordViewer {
public:
    explicit Tgsqtzclb_frm(Database &db, QWidget *parent = nullptr)
        : TRecordViewer(db, otherFinanceListDeclaration(OtherFinanceKind::expense()), parent)
    {}
};

} // namespace hy
