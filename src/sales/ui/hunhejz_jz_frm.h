#pragma once

#include "core/money.h"
#include "sales/payment.h"
#include "core/ui/dialogrunner.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace hy {

class Database;

// "混合结账": a sale paid over up to seven kinds. Each amount box opens when its kind is ticked (会员卡
// after the member's password, 信用卡 after its number); the change 找零金额 is what is paid beyond the
// amount due. OK checks the card part against the balance, the voucher part against the voucher balance,
// and that nothing is left to pay.
class Thunhejz_jz_frm : public QDialog {
    Q_OBJECT
public:
    enum Box { Card, Cash, Voucher, Credit, Custom1, Custom2, Custom3, BoxCount };

    explicit Thunhejz_jz_frm(Database &db, QWidget *parent = nullptr);

    // Set by the caller before showing.
    void setDue(Money due);
    Money Balance;          // hy.ye
    Money Vouchers;         // hy.DaiJQ
    QString MemberPassword; // hy.mm
    qint64 MemberId = 0;
    Rate PointsPerYuan = Rate::fromUnits(-Rate::kScale); // negative: the sale has no card kind
    DialogRunner dialogRunner;                           // the password and credit-card prompts (tests fill them)

    QCheckBox *check(Box box) const { return m_check[box]; }
    QLineEdit *amountBox(Box box) const { return m_box[box]; }
    MixedAmounts amounts() const;
    QString cardNumber() const { return m_cardNumber; }
    // RecalcMixedPayment: due minus the seven amounts; 找零金额 shows its negation.
    Money remaining() const;
    void recalc();

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ticked(Box box, bool on);
    void closeBox(Box box);
    void untick(Box box); // after a refusal or a cancelled prompt: unticked, "0", read-only
    void openBox(Box box);

    Database &m_db;
    Money m_due;
    QLabel *m_dueLabel;
    QLabel *m_change;
    QCheckBox *m_check[BoxCount];
    QLineEdit *m_box[BoxCount];
    QString m_cardNumber;
};

} // namespace hy
