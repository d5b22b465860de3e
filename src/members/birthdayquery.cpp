/*
 * Builds the birthday reminder query. The coming days become month-day ranges in the Gregorian and
 * the lunar calendar, and each range becomes a bound BETWEEN test. Members with a card are united
 * with the related persons of hy_others, and each row picks its calendar by iscc. run() executes
 * the text from sql() and maps each row into a BirthdayRow by column position.
 */
#include "members/birthdayquery.h"

#include "members/lunar.h"

namespace hy {

namespace {

MonthDayRanges window(const QString &from, const QString &to, bool split)
{
    // Example: from 12-30 to 01-04 gives 12-30…12-31 and 01-01…01-04, because a single BETWEEN
    // whose lower end is above its upper end matches nothing.
    if (split)
        return {{from, QStringLiteral("12-31")}, {QStringLiteral("01-01"), to}};
    return {{from, to}};
}

// "(<md> BETWEEN :p0a AND :p0b OR …)", binding each range; "1 = 0" without ranges.
QString inRanges(const QString &monthDay, const MonthDayRanges &ranges, const QString &prefix, Params *params)
{
    if (ranges.isEmpty())
        return QStringLiteral("1 = 0");
    QStringList parts;
    for (int i = 0; i < ranges.size(); ++i) {
        // Names such as :mg0a and :mg0b; the prefix keeps the four calls' parameters apart in the
        // one shared params map.
        const QString a = QStringLiteral(":%1%2a").arg(prefix).arg(i);
        const QString b = QStringLiteral(":%1%2b").arg(prefix).arg(i);
        parts << monthDay + QStringLiteral(" BETWEEN ") + a + QStringLiteral(" AND ") + b;
        params->insert(a, ranges.at(i).first);
        params->insert(b, ranges.at(i).second);
    }
    return u'(' + parts.join(QStringLiteral(" OR ")) + u')';
}

// Someone without a birthday is in no reminder, whatever a lunar text left beside it says.
QString birthdayCondition(const QString &table, const QString &birthday, const QString &gregorian, const QString &lunar)
{
    const QString iscc = QStringLiteral("COALESCE(%1.iscc, 0)").arg(table);
    // A NULL or 0 iscc tests the Gregorian date column; any other value tests the lunar text.
    return QStringLiteral("(%4.%5 IS NOT NULL AND ((%1 = 0 AND %2) OR (%1 <> 0 AND %3)))").arg(iscc, gregorian, lunar, table, birthday);
}

} // namespace

MonthDayRanges BirthdayQuery::gregorianWindow(const QDate &today, int days)
{
    const QDate last = today.addDays(days);
    return window(today.toString(QStringLiteral("MM-dd")), last.toString(QStringLiteral("MM-dd")), today.year() != last.year());
}

MonthDayRanges BirthdayQuery::lunarWindow(const QDate &today, int days)
{
    const QString first = SolarToLunarText(today);
    const QString last = SolarToLunarText(today.addDays(days));
    // In the lunar text, characters 0–3 are compared as the year and characters 5–9 are taken as
    // the MM-dd part; text shorter than 10 gives no ranges.
    if (first.size() < 10 || last.size() < 10)
        return {};
    return window(first.mid(5, 5), last.mid(5, 5), first.left(4) != last.left(4));
}

QString BirthdayQuery::sql(const Database &db, const QDate &today, int days, Params *params)
{
    const MonthDayRanges g = gregorianWindow(today, days);
    const MonthDayRanges l = lunarWindow(today, days);
    auto condition = [&](const QString &table, const QString &birthday, const QString &prefix) {
        // The lunar month-day is read as characters 6–10 (SQL counts from 1) of nlbirthday, the
        // same positions as mid(5, 5) on today's lunar text.
        return birthdayCondition(table, birthday, inRanges(db.monthDayText(table + u'.' + birthday), g, prefix + u'g', params),
                                 inRanges(QStringLiteral("substr(%1.nlbirthday, 6, 5)").arg(table), l, prefix + u'l', params));
    };
    // UNION drops duplicate rows. The second branch left-joins hy, so a related person whose
    // member row is missing is still listed, with empty card fields.
    return QStringLiteral("SELECT h.id, h.cardno, h.mingcheng, h.pinyin, h.cardkind, h.dianhua, h.area, h.dizhi, h.buyfirst, h.nlbirthday, "
                          "COALESCE(h.iscc, 0) AS iscc FROM hy h WHERE COALESCE(h.cardno, '') <> '' AND ")
           + condition(QStringLiteral("h"), QStringLiteral("buyfirst"), QStringLiteral("m"))
           + QStringLiteral(" UNION SELECT h.id, h.cardno, o.name AS mingcheng, o.pinyin, h.cardkind, o.dianhua, o.area, o.dizhi, "
                            "o.birthday AS buyfirst, o.nlbirthday, COALESCE(o.iscc, 0) AS iscc FROM hy_others o LEFT JOIN hy h ON h.id = o.hyid "
                            "WHERE ")
           + condition(QStringLiteral("o"), QStringLiteral("birthday"), QStringLiteral("r"));
}

QVector<BirthdayRow> BirthdayQuery::run(const Database &db, const QDate &today, int days)
{
    Params params;
    const QString text = sql(db, today, days, &params);
    // Ordered by column position: the member id first, then the listed name.
    Query q(db, text + QStringLiteral(" ORDER BY 1, 3"), params);
    q.exec();
    QVector<BirthdayRow> rows;
    while (q.next()) {
        BirthdayRow r;
        r.id = q.value(0).toLongLong();
        r.cardno = q.value(1).toString();
        r.mingcheng = q.value(2).toString();
        r.pinyin = q.value(3).toString();
        r.cardkind = q.value(4).toString();
        r.dianhua = q.value(5).toString();
        r.area = q.value(6).toString();
        r.dizhi = q.value(7).toString();
        r.buyfirst = Database::dateFromDb(q.value(8));
        r.nlbirthday = q.value(9).toString();
        r.iscc = q.value(10).toInt();
        rows << r;
    }
    return rows;
}

} // namespace hy
