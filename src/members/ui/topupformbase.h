#pragma once

#include "core/helpers.h"
#include "members/topup.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace hy {

// The entry part the single and the batch top-up share: the amount boxes, the bonus, payment kind, date,
// the two staff boxes, the commission and the print switch, with the checks of "确定".
class TopUpFormBase : public QDialog {
    Q_OBJECT
public:
    explicit TopUpFormBase(QWidget *parent = nullptr);

    TopUpBonusTable bonusTable() const { return m_table; }

protected:
    // Builds the entry boxes into the grid from the given row on; returns the next free row.
    int buildEntries(QGridLayout *grid, int row);
    void buildButtons(QGridLayout *grid, int row);
    // The rule mode, staff lists and the operator's handling staff, read once when the window opens.
    void loadChoices(bool lockHandlingStaff);

    // The amount in "实际交付：" changed (typed, pasted or set): fill the bonus boxes with the rule's bonus.
    virtual void fillBonus(Money paid) = 0;
    virtual void save() = 0;
    // The values the designer's preview shows: the window's member and amounts where it has them.
    virtual QHash<QString, QString> receiptSample() const;
    void showBonus(const QString &vouchers, const QString &description);

    // The checked entries; the refusal text when one is not acceptable. memberId is not set.
    std::optional<TopUpInput> readEntries(QString *refusal, bool batchChecks) const;
    // Receipt and member message after a commit; what went wrong with them, empty when nothing.
    QStringList afterCommit(const TopUpDone &done);
    QString staffName(qint64 id) const;
    qint64 chosenId(const QComboBox *box) const;

    QLineEdit *m_paid;        // sEdit1
    QLineEdit *m_credited;    // sEdit2
    QLineEdit *m_description; // sEdit3
    QLineEdit *m_remark;      // sEdit4
    QLineEdit *m_vouchers;    // edtDaiJQ
    QGroupBox *m_payment;     // sRadioGroup1
    QRadioButton *m_cash;
    QRadioButton *m_card;
    QDateEdit *m_date;       // dtpbuyriqi
    QComboBox *m_staff;      // cbbzyxm
    QComboBox *m_handling;   // cmbJingBR
    QLineEdit *m_commission; // edtygtc
    QCheckBox *m_manual;     // sCheckBox1
    QCheckBox *m_print;      // sCheckBox2
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QPushButton *m_design;

    TopUpBonusTable m_table = TopUpBonusTable::Fixed;
    TStaffList m_staffList;
    // The voucher and description boxes hold a rule's bonus for the paid amount shown (not typed by hand):
    // the save then books the rule's bonus for the amount it saves, looked up again.
    bool m_ruleBonusShown = false;

private:
    void paidChanged();
};

} // namespace hy
