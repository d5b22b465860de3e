#include "members/pointsgrant.h"

#include "core/helpers.h"
#include "core/clock.h"
#include "core/money.h"
#include "core/storedtotals.h"
#include "members/memberguards.h"

namespace hy {

QString pointsGrantTooLargeText()
{
    return QStringLiteral("赠送积分超出范围，请填写正确的赠送积分");
}

Points grantedPoints(const QString &text)
{
    return Points::parse(text.trimmed(), 4, true).value_or(Points());
}

QString pointsGrantRefusal(const PointsGrantInput &input)
{
    // Points are stored beside amounts and summed like them: a figure beyond the money range is refused.
    // (A text that is no number still grants 0, as before.)
    if (isBeyondMoneyRange(input.pointsText))
        return pointsGrantTooLargeText();
    return textEntryRefusal(QStringLiteral("赠送事由"), input.reason, QStringLiteral("addjf"), QStringLiteral("bz"), true);
}

bool grantPoints(Database &db, const PointsGrantInput &in, QString *detail, QString *cardRefusal)
{
    if (const QString why = pointsGrantRefusal(in); !why.isEmpty()) {
        if (detail)
            *detail = why;
        return false;
    }
    const Points points = grantedPoints(in.pointsText);
    struct Refused {
        QString message;
    };
    try {
        runInTransaction(db, [&] {
            // The card as it stands now: one refunded or stopped since the window opened gets nothing.
            if (const auto why = cardRefusalNow(db, in.memberId, Clock::today()))
                throw Refused{*why};
            racePoint(db, "points grant");
            exec(db, QStringLiteral("INSERT INTO addjf (hycardno, hymingcheng, hybianhao, bz, jifen, riqi) VALUES (:c, :n, :id, :bz, :j, :r)"),
                 {{":c", in.cardno}, {":n", in.name}, {":id", in.memberId}, {":bz", in.reason}, {":j", points.toDb()}, {":r", db.toDb(in.when)}});
            // The member's points as they are now stay inside the range.
            if (exec(db, QStringLiteral("UPDATE hy SET jifen = COALESCE(jifen, 0) + :j WHERE id = :id AND ")
                             + staysInMoneyRange(QStringLiteral("jifen"), QStringLiteral(":j")),
                     {{":j", points.toDb()}, {":id", in.memberId}})
                != 1) {
                if (ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy WHERE id = :id"), {{":id", in.memberId}}) == 1)
                    throw Refused{pointsGrantTooLargeText()};
                throw DbError(QStringLiteral("member %1 not updated").arg(in.memberId));
            }
        });
        return true;
    } catch (const Refused &r) {
        if (detail)
            *detail = r.message;
        if (cardRefusal)
            *cardRefusal = r.message;
        return false;
    } catch (const DbError &e) {
        if (detail)
            *detail = e.message();
        return false;
    }
}

} // namespace hy
