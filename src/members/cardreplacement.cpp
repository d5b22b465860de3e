/*
 * Checks and records a member's card replacement: the dialog's input test, the refusal text for a
 * number already taken, the write itself, and the records query. replaceCard first applies the
 * column rules to the new number and remark, then hashes the password, and only then opens one
 * transaction that looks for another holder of the number before it logs the change and moves the
 * member to the new number and password.
 */
#include "members/cardreplacement.h"

#include "core/db.h"
#include "core/helpers.h"
#include "members/memberdesk.h"
#include "members/memberpasswordcheck.h"

namespace hy {

QString cardReplacementInputRefusal(const QString &newCardNo, const QString &password, const QString &confirm)
{
    if (newCardNo.trimmed().isEmpty())
        return QStringLiteral("请填写会员卡号");
    if (password != confirm)
        return QStringLiteral("密码和确认密码不一致，请从新填写密码");
    return {};
}

QString cardNumberTakenText(const QString &cardNo) { return QStringLiteral("会员卡号：\n") + cardNo + QStringLiteral("\n已存在，不能重复使用"); }

QString replaceCard(Database &db, const CardReplacement &r)
{
    const QString newNo = r.newCardNo.trimmed();
    // The same rule as the boxes, so a text from elsewhere gets the form's message, not the database's.
    if (QString why = textEntryRefusal(QStringLiteral("新会员卡号"), newNo, QStringLiteral("hy"), QStringLiteral("cardno")); !why.isEmpty())
        return why;
    if (QString why = textEntryRefusal(QStringLiteral("备注"), r.remark, QStringLiteral("changehycardno"), QStringLiteral("bz")); !why.isEmpty())
        return why;
    // Hashed before the transaction: the hash takes its time, the write lock should not.
    const QString stored = memberPasswordStored(r.password);
    QString refusal;
    runInTransaction(db, [&] {
        // Cleared at the start of the body, so the text returned reflects only the last run of it.
        refusal.clear();
        // The member's own row is excluded by id, so giving the card its current number again is
        // not refused.
        Query taken(db, QStringLiteral("SELECT id FROM hy WHERE ") + cardNumberCondition(db, newNo) + QStringLiteral(" AND id <> :id LIMIT 1"),
                    {{":c", newNo}, {":id", r.memberId}});
        taken.exec();
        if (taken.next()) {
            refusal = cardNumberTakenText(newNo);
            // Returning here leaves the transaction with nothing written.
            return;
        }
        exec(db,
             QStringLiteral("INSERT INTO changehycardno (hybianhao, hymingcheng, cardno, newcardno, riqi, bz) "
                            "VALUES (:id, :name, :old, :new, :riqi, :bz)"),
             {{":id", r.memberId}, {":name", r.memberName}, {":old", r.oldCardNo}, {":new", newNo}, {":riqi", db.toDb(r.date)}, {":bz", r.remark}});
        const int changed =
            exec(db, QStringLiteral("UPDATE hy SET cardno = :c, mm = :mm WHERE id = :id"), {{":c", newNo}, {":mm", stored}, {":id", r.memberId}});
        // Exactly one row must change; the throw rolls back the changehycardno row inserted just
        // before.
        if (changed != 1)
            throw DbError(QStringLiteral("the member of the card replacement is missing"));
    });
    return refusal;
}

QString cardReplacementRecordsSql(const Database &)
{
    // A half-open range: riqi below the day after the last day takes in the whole last day.
    return QStringLiteral("SELECT id, hymingcheng, cardno, newcardno, riqi, bz FROM changehycardno "
                          "WHERE riqi >= :from AND riqi < :dayAfterTo");
}

} // namespace hy
