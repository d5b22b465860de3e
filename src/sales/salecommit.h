#pragma once

#include "core/db.h"
#include "core/money.h"
#include "sales/payment.h"
#include "sales/route.h"
#include "sales/saledraft.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace hy {

class Database;

// The customer a sale is booked to (a member or a temporary customer row of hy), as handed to the screen.
struct SaleCustomer {
    qint64 id = 0; // hy.id
    QString cardno;
    QString name;        // mingcheng
    QString phone;       // dianhua
    QString address;     // dizhi
    QString description; // area
    QDateTime cardDate;  // bkriqi
};

// The head values a sale screen gives (table xs).
struct SaleHead {
    QString pointsRule;           // state: the points rule text
    QString description;          // cpbianhao (cut to the column's 255 characters)
    QString spec, model;          // cpguige, cpxinghao
    std::array<QString, 4> other; // other1..other4
    Money amount;                 // jine: the amount charged
    Points points;                // jifen
    QDateTime buyDate;            // buyriqi
    QDateTime openedAt;           // instalriqi
    QString billNo;               // KeHZDH
    qint64 handlingStaffId = 0;   // zyid
    QByteArray photoJpeg;         // FaXPhoto, empty: none
    int rating = 0;               // KeHPJ: 0 满意, 1 一般, 2 不满意
};

// Everything one sale writes.
struct SaleRequest {
    SaleCustomer customer;
    SaleHead head;
    SaleDraft draft; // the lines and the rules that priced them
    Jzmx payment;
    // Statements of the route that belong to the same transaction, run after the lines (the front desk
    // closes its ticket here). A throw rolls the whole sale back.
    std::function<void(Database &db, qint64 saleId)> alsoInTransaction;
};

// How a route writes a sale: which columns of each table, which member figures move, which way stock goes.
// Every route books through commitSale with its own profile; nothing of the commit is copied per route.
struct RouteProfile {
    SaleRoute route = SaleRoute::MemberSale;
    QStringList headColumns;        // xs
    QStringList checkoutColumns;    // xsjiezhang
    QStringList lineColumns;        // xsc
    bool accumulatedPoints = true;  // LeiJJF grows with jifen
    bool upgradeCardKind = true;    // card kind by accumulated points when AutoUpgradeCardKind is on
    int stockSign = -1;             // goods stock: -1 sold, +1 returned, 0 untouched
    bool positiveQuantities = true; // every line sells a quantity above 0
    // The card-checkout factor of the commissions follows the payment: it applies exactly when the
    // member card pays (the member sale). Otherwise the draft's factorApplies stands.
    bool factorFollowsPayment = true;
    // The amount due of the payment is the head's amount (the member sale's 金额).
    bool dueIsHeadAmount = true;
    // The amount charged may be below 0 (a front-desk advance larger than the bill is paid back as change).
    bool negativeChargeAllowed = false;
    // -1 stores the sale as a return: the request holds positive figures, and the head's amount and points,
    // the checkout's amounts and the line quantities are written negated; the member's points go down and
    // the card part is credited to the balance.
    int amountSign = 1;
    // The stored value is split vouchers first on the member's figures as they are inside the transaction
    // (the quick checkout): "会员卡余额小于消费金额。" when balance and vouchers do not cover the amount.
    bool splitVouchersFirst = false;

    static const RouteProfile &memberSale();
    static const RouteProfile &customerReturn();
    static const RouteProfile &quickCheckout();
    // The front desk's ticket checkout and the quick-sale page (deskprofiles.cpp).
    static const RouteProfile &frontDesk();
    static const RouteProfile &quickSale();
};

// The figures the receipt and the message need, read inside the transaction.
struct SaleCommitResult {
    qint64 saleId = 0;   // xs.id
    Points pointsAfter;  // hy.jifen after the sale
    Money balanceBefore; // hy.ye before and after the sale (scye, bcye)
    Money balanceAfter;
    Money vouchersBefore; // hy.DaiJQ before and after
    Money vouchersAfter;
    QString cardKind; // hy.CardKind after the sale
    bool cardKindChanged = false;
};

// Steps of the commit, for tests that make one fail and for the crash test's child.
enum class CommitStep { Head, Member, Checkout, Line, BeforeCommit };
using CommitStepHook = std::function<void(CommitStep step)>;

// The largest amount a sale takes (a hundred billion yuan): far inside Money's range, so no sum of a sale's
// amounts can overflow.
constexpr qint64 kMaxSaleAmountYuan = Money::kMaxYuan;

// Checks what the screen gives before anything is written: amounts inside the range, lines with a quantity
// above 0 (for the sale routes), payment parts not negative and adding up to the amount charged. Throws
// Refusal with the message the operator sees.
void validateSale(const SaleRequest &request, const RouteProfile &profile);

// Writes the sale in one transaction: head xs, the member's points and balances (ye = ye - paid in SQL,
// checked against the row as it is now, so a stale screen can never overdraw a card), the card kind on the
// automatic upgrade, checkout xsjiezhang, lines xsc and the goods stock. Throws Refusal (nothing written;
// its message is shown) or DbError (nothing written; "添加失败").
SaleCommitResult commitSale(Database &db, const SaleRequest &request, const RouteProfile &profile, const CommitStepHook &hook = {});

// commitSale for the screens: the outcome and the message to show, never an exception.
struct SaleOutcome {
    enum class Status { Committed, Refused, Failed } status = Status::Failed;
    DbError::Kind kind = DbError::Kind::Other; // of a refusal or failure
    QString message;                           // the refusal, or the failure's text for its kind ("添加失败" for another)
    QString detail;                            // the database's own text of a failure (for the log)
    SaleCommitResult result;
    bool committed() const { return status == Status::Committed; }
};
SaleOutcome bookSale(Database &db, const SaleRequest &request, const RouteProfile &profile, const CommitStepHook &hook = {});

// The message of a failed commit.
inline QString saleFailedText() { return QStringLiteral("添加失败"); }
// The refusal of a sale that would take the member's points, accumulated points, balance or vouchers beyond
// the money range.
inline QString saleTotalsTooLargeText() { return QStringLiteral("会员积分或余额超出范围，不能结账"); }

} // namespace hy
