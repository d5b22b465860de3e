#pragma once

#include "core/db.h"
#include "core/money.h"
#include "core/points.h"
#include "members/memberguards.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace hy {

// What the operator typed into the member add and edit dialog.
struct MemberForm {
    QString cardno;
    QString mingcheng;
    qint64 cardKindId = -1; // -1 none chosen, 0 "非会员散客"
    QString cardKindName;
    QString jifen = QStringLiteral("0");
    QDateTime bkriqi;
    QDate yxriqi; // invalid: never expires
    QDate buyfirst;
    bool iscc = true;
    QString password;
    QString confirm;
    QString dianhua;
    QString dizhi;
    QString area;
    QString ye = QStringLiteral("0");
    QString daiJQ = QStringLiteral("0");
    qint64 zyid = 0;
    QString zyxm;
    QString personsex = QStringLiteral("男");
    QString payment = QStringLiteral("现金付款");
    bool batch = false;
    QString batchStart;
    QString batchEnd;
};

// The box a refusal points at.
enum class MemberField {
    None,
    CardNo,
    Name,
    CardKind,
    Password,
    ValidUntil,
    Birthday,
    Phone,
    Address,
    Area,
    Balance,
    Vouchers,
    BatchStart,
    BatchEnd,
    Points
};

struct MemberCheck {
    QString message; // empty: accepted
    MemberField field = MemberField::None;
    bool clearPasswords = false;
    bool clearValidUntil = false;
    bool ok() const { return message.isEmpty(); }
};

// The longest text the member columns hold.
constexpr int kMemberTextWidth = 50;
constexpr qint64 kMaxOpeningAmount = 999999;

// The checks of "确定", in their order; the first refusal is returned.
MemberCheck checkMemberForm(const MemberForm &form, bool editMode);

// The card numbers of a batch: every number from start to end, zero-padded to the width of the end text.
struct BatchNumbers {
    qint64 start = 0;
    qint64 end = 0;
    int width = 0;
    qint64 count() const { return end - start + 1; }
    QString number(qint64 n) const { return QString::number(n).rightJustified(width, u'0'); }
};
// Parses and checks the batch boxes (digits only, same length, end not below start).
MemberCheck parseBatch(const QString &startText, const QString &endText, BatchNumbers *out);

// The opening balance and vouchers of an add (validated by checkMemberForm).
Money openingBalance(const MemberForm &form);
Money openingVouchers(const MemberForm &form);

// True when a member already holds this card number (letter case ignored), other than exceptId.
bool cardNoTaken(const Database &db, const QString &cardno, qint64 exceptId = 0);

// Writes one new member with this card number and, when the balance or the vouchers are not 0, its
// opening-balance row in the ledger, inside the caller's transaction (no log row). Its statements are
// prepared once per writer. accumulatedPoints fills LeiJJF. Returns the new id; throws DbError.
class NewMemberWriter {
public:
    explicit NewMemberWriter(Database &db);
    ~NewMemberWriter();
    qint64 write(const MemberForm &form, const QString &cardno, const QString &passwordStored, Points accumulatedPoints = {});

private:
    Database &m_db;
    std::unique_ptr<Query> m_member;
    std::unique_ptr<Query> m_ledger;
};

// Appends one member with this card number, its operation-log row and, when the balance or the vouchers are
// not 0, its opening-balance row in the ledger, in one transaction. passwordStored is the stored form of the
// password (empty: none). Returns the new id; throws DbError after the rollback.
qint64 insertMember(Database &db, const MemberForm &form, const QString &cardno, const QString &passwordStored);

// Saves the edit of a member: every column of the dialog except the card number and the balances (which
// only their own operations change); the valid-until date only when one is set, the password only when a
// new one was typed, the points only when the operator changed them. Writes the operation-log row.
void updateMember(Database &db, const MemberRecord &loaded, const MemberForm &form);

// The result of an add (one member or a batch).
struct AddReport {
    QList<qint64> ids; // the members stored, in order
    QStringList cardnos;
    QString refusal;           // a single add that could not start ("会员卡号不能重复")
    QStringList failures;      // "添加失败,原因：" + the error, one per number that failed
    QStringList afterErrors;   // failures after a commit (message, receipt, photo); the members stay
    QString duplicatesMessage; // the batch's taken numbers, or empty
    bool cancelled = false;
};

// Runs after each member's commit: the receipt and the photo. Throws std::exception on failure.
using AfterMemberAdded = std::function<void(qint64 id, const QString &cardno)>;
// Asked before each member of a batch: false stops the batch there.
using AddProgress = std::function<bool(qint64 done, qint64 total)>;

// Adds the member of the form, or every member of its batch, each in its own transaction; queues the
// card-issue message of each after its commit.
AddReport addMembers(Database &db, const MemberForm &form, const AfterMemberAdded &after = {}, const AddProgress &progress = {});

// The text of the duplicates message of a batch.
QString duplicatesMessage(const QStringList &numbers);

} // namespace hy
