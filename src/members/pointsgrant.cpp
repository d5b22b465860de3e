#include "members/pointsgrant.h"

#include "core/dbfailure.h"
#include "core/helpers.h"
#include "core/clock.h"
#include "core/money.h"
#include "core/storedtotals.h"
#include "members/memberguards.h"

#include <algorithm>

namespace hy {

QString pointsGrantTooLargeText() { return QStringLiteral("赠送积分超出范围，请填写正确的赠送积分"); }

Points grantedPoints(const QString &text) { return Points::parse(text.trimmed(), 4, true).value_or(Points()); }

QString pointsGrantTooPreciseText() { return QStringLiteral("赠送积分填写不正确，请填写数字（最多四位小数）"); }

namespace {

// A number in the boxes' grammar (a sign, digits, one point) with more decimals than points keep: it would
// read as no number and grant 0.
bool isNumberWithMoreThanFourDecimals(QStringView text)
{
    QStringView t = text.trimmed();
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+'))
        t = t.mid(1);
    const qsizetype point = t.indexOf(u'.');
    if (point < 0 || t.size() - point - 1 <= 4)
        return false;
    const auto digits = [](QStringView part) { return std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }); };
    return digits(t.first(point)) && digits(t.mid(point + 1));
}

} // namespace

QString pointsGrantRefusal(const PointsGrantInput &input)
{
    // Points are stored beside amounts and summed like them: a figure beyond the money range is refused, and
    // so is one with more decimals than the points keep. (A text that is no number still grants 0, as before.)
    if (isBeyondMoneyRange(input.pointsText))
        return pointsGrantTooLargeText();
    if (isNumberWithMoreThanFourDecimals(input.pointsText))
        return pointsGrantTooPreciseText();
    return textEntryRefusal(QStringLiteral("赠送事由"), input.reason, QStringLiteral("addjf"), QStringLiteral("bz"), true);
}

bool grantPoints(Database &db, const PointsGrantInput &in, QString *detail, QString *cardRefusal, SaveFailure *failure)
{
    SaveFailure ignored;
    SaveFailure &f = failure ? *failure : ignored;
    f.kind = DbError::Kind::Refused;
    if (const QString why = pointsGrantRefusal(in); !why.isEmpty()) {
        if (detail)
            *detail = why;
        f.message = why;
        return false;
    }
    const Points points = grantedPoints(in.pointsText);
    struct Refused {
        QString message;
    };
    try {
        runOperation(db, [&] {
            // The card as it stands now: one refunded or stopped since the window opened gets nothing.
            if (const auto why = cardRefusalNow(db, in.memberId, Clock::today()))
                throw Refused{*why};
            racePoint(db, "points grant");
            exec(db, QStringLiteral("INSERT INTO addjf (hycardno, hymingcheng, hybianhao, bz, jifen, riqi) VALUES (:c, :n, :id, :bz, :j, :r)"),
                 {{":c", in.cardno}, {":n", in.name}, {":id", in.memberId}, {":bz", in.reason}, {":j", points.toDb()}, {":r", db.toDb(in.when)}});
            // The member's points as they are now stay inside the range.
            if (exec(db,
                     QStringLiteral("UPDATE hy SET jifen = COALESCE(jifen, 0) + :j WHERE id = :id AND ")
                         + staysInMoneyRange(QStringLiteral("jifen"), QStringLiteral(":j")),
                     {{":j", points.toDb()}, {":id", in.memberId}})
                != 1) {
                if (ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy WHERE id = :id"), {{":id", in.memberId}}) == 1)
                    throw Refused{pointsGrantTooLargeText()};
                throw DbError::refused(memberDeletedElsewhereText());
            }
        });
        return true;
    } catch (const Refused &r) {
        if (detail)
            *detail = r.message;
        if (cardRefusal)
            *cardRefusal = r.message;
        f.message = r.message;
        return false;
    } catch (const DbError &e) {
        if (detail)
            *detail = e.message();
        setFailure(f, e, QStringLiteral("添加失败"));
        return false;
    }
}

} // namespace hy
