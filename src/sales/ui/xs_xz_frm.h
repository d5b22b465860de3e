#pragma once

#include "core/helpers.h"
#include "core/money.h"
#include "sales/commission.h"
#include "sales/pricing.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace hy {

class Database;

// The line dialog "销售选择" of the member sale, the product picker, the quick sale and counted goods:
// price, quantity, both factors, 折上折, and up to three staff with their commissions.
class Txs_xz_frm : public QDialog {
    Q_OBJECT
public:
    explicit Txs_xz_frm(Database &db, QWidget *parent = nullptr);

    // Set by the caller before showing.
    qint64 MemberId = 0;      // counted goods
    qint64 GoodsId = 0;       // the product of the line (every caller names it)
    bool EditingLine = false; // the member sale edits its current line
    bool CheckStock = false;  // compare the quantity with the stock on OK (member sale and picker)
    // The card-checkout factor the technician's and assistant's commissions take now (1: none).
    Rate CardCheckoutFactor = Rate::one();
    // The route's factor whether it applies now or not (1: the route has none): a commission worked out here
    // is kept at it too, each its own product rounded once, so a payment changed later pays it exactly.
    Rate RouteCardFactor = Rate::one();
    // The commission formulas of the dialog (the front desk's twin takes its own modes 2 and 3).
    CommissionVariant Variant = CommissionVariant::MemberSaleDialog;

    // Results after OK: the three slots' staff ids and commissions as the caller shows and stores them
    // (technician and assistant with the card-checkout factor).
    qint64 StaffId1 = 0, StaffId2 = 0, StaffId3 = 0;
    Money Commission1, Commission2, Commission3;

    // A product without a line: "请确认该商品的信息" and the route's preset.
    void presetNew(const LinePreset &preset);
    // A line being changed: its values and staff; the note (red) "该商品已经存在，请选择要修改的内容".
    void presetFromLine(const SaleLine &line);
    // Counted goods: the held goods' unit price, read-only, quantity 1 and both discount boxes disabled.
    void presetCounted(Money unitPrice);
    void setNote(const QString &text, bool red);

    Money price() const;
    Quantity quantity() const;
    Rate memberFactor() const;
    Rate categoryFactor() const;
    bool doubleDiscount() const;
    bool accumulate() const; // 累计
    Money amount() const { return m_amount; }
    // A slot's commission before the card-checkout factor.
    Money baseCommission(int slot) const { return m_base[slot]; }
    // A slot's commission at a card-checkout factor (slotCommission of the slot as writeTo writes it).
    Money commissionAt(int slot, Rate factor) const;
    // Writes price, quantity, factors, 折上折, amount and the staff slots (ids, names, commissions before
    // the factor) into a line.
    void writeTo(SaleLine &line) const;

    void recomputeAmount();
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void staffChosen(int slot);
    void selectStaff(int slot, qint64 id);
    void showCommissions();
    qint64 staffIdAt(int slot) const;
    bool refuse(const QString &message, QWidget *focus);

    Database &m_db;
    PrecisionSetting m_truncation;
    TStaffList m_staff;
    QLineEdit *m_price;
    QLineEdit *m_quantity;
    QLineEdit *m_member;
    QLineEdit *m_category;
    QLineEdit *m_amountBox;
    QCheckBox *m_double;
    QCheckBox *m_accumulate;
    QComboBox *m_staffBox[3];
    QLabel *m_commissionLabel[2];
    QLineEdit *m_apprentice;
    QLabel *m_note;
    Money m_amount;
    Money m_base[3];
    // The technician's and assistant's commissions at a card-checkout factor, and that factor (1: none kept).
    Money m_card[2];
    Rate m_cardFactor[2] = {Rate::one(), Rate::one()};
};

} // namespace hy
