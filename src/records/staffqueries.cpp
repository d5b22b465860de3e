#include "records/staffqueries.h"

#include "core/db.h"
#include "records/salerecords.h"

namespace hy {

namespace {

QString s(const char *text) { return QString::fromUtf8(text); }

// One SELECT of a UNION ALL: its fixed condition, the date it is ranged on, and the staff columns of which
// one must hold the chosen staff member.
struct Part {
    QString select;
    QString from;
    QString where;
    QString date;
    QStringList staff;
    QString member{}; // the member's key: their name or card number contains the member text
};

BuiltQuery unionOf(const Database &db, const QVector<Part> &parts, const QDate &from, const QDate &to, qint64 staffId, const QString &memberText = {})
{
    BuiltQuery built;
    QStringList selects;
    for (int i = 0; i < parts.size(); ++i) {
        const Part &p = parts[i];
        SqlConditions c(db, QStringLiteral("p%1_").arg(i));
        c.add(p.where);
        c.dateRange(p.date, from, to);
        if (staffId != 0 && !p.staff.isEmpty()) {
            QStringList any;
            for (int k = 0; k < p.staff.size(); ++k) {
                const QString name = QStringLiteral(":p%1_s%2").arg(i).arg(k);
                any << p.staff[k] + QStringLiteral(" = ") + name;
                built.params.insert(name, staffId);
            }
            c.add(any.join(QStringLiteral(" OR ")));
        }
        if (!memberText.trimmed().isEmpty() && !p.member.isEmpty()) {
            // The matching members are found once, not looked up again for each line of the range.
            SqlConditions members(db, QStringLiteral("p%1_m").arg(i));
            members.containsAny({QStringLiteral("hy.mingcheng"), QStringLiteral("hy.cardno")}, memberText.trimmed());
            c.add(p.member + QStringLiteral(" IN (SELECT hy.id FROM hy") + members.where() + u')');
            for (auto it = members.params().begin(); it != members.params().end(); ++it)
                built.params.insert(it.key(), it.value());
        }
        selects << QStringLiteral("SELECT ") + p.select + QStringLiteral(" FROM ") + p.from + c.where();
        for (auto it = c.params().begin(); it != c.params().end(); ++it)
            built.params.insert(it.key(), it.value());
    }
    built.sql = selects.join(QStringLiteral(" UNION ALL "));
    return built;
}

// A name read by its row's key, as a subquery rather than a join. A join's key column keeps SQLite from
// reading a line's commissions from the line index alone, and an aggregate keeps even a join nothing reads,
// so the footers' sums would visit every line and member row; an unread subquery costs nothing.
QString nameByKey(const char *table, const char *column, const QString &key)
{
    return QStringLiteral("(SELECT %1.%2 FROM %1 WHERE %1.id = %3)").arg(QLatin1String(table), QLatin1String(column), key);
}

QString text(const char *literal) { return s("CAST('") + s(literal) + s("' AS TEXT)"); }

// One select of "总提成": the staff column, its commission and the kind text over a source (src and kind
// are SQL: a number and a text, or expressions of a slot).
Part commission(const QString &src, const QString &staff, const QString &amount, const QString &kind, const char *table, const QString &key,
                const QString &row, const QString &date, const QString &bill, const QString &from, const QString &where)
{
    Part p;
    p.select = QStringLiteral("CAST(%1 AS INTEGER) AS src, %2 AS id, %3 AS zyid, %4 AS zymc, %5 AS zytc, %6 AS shuoming, "
                              "%7 AS table_name, %8 AS field_name, %9 AS riqi, %10 AS KeHZDH")
                   .arg(src, row, staff, nameByKey("zy", "mingcheng", staff), amount, kind, text(table), key, date, bill);
    p.from = from;
    p.where = amount + QStringLiteral(" <> 0"); // false for a commission never written (NULL) too
    if (!where.isEmpty())
        p.where += QStringLiteral(" AND ") + where;
    p.date = date;
    p.staff = {staff};
    return p;
}

QStringList slotColumns(const QString &table, StaffRole role)
{
    switch (role) {
    case StaffRole::Technician:
        return {table + QStringLiteral(".zyid")};
    case StaffRole::Assistant:
        return {table + QStringLiteral(".zyid2")};
    case StaffRole::Apprentice:
        return {table + QStringLiteral(".zyid3")};
    case StaffRole::Any:
        break;
    }
    return {table + QStringLiteral(".zyid"), table + QStringLiteral(".zyid2"), table + QStringLiteral(".zyid3")};
}

QString staffFields(const QString &table)
{
    return QStringLiteral("%1 AS jsmc, %2.zytc AS jstc, %3 AS zlmc, %2.zytc2 AS zltc, %4 AS xgmc, %2.zytc3 AS xgtc")
        .arg(nameByKey("zy", "mingcheng", table + QStringLiteral(".zyid")), table, nameByKey("zy", "mingcheng", table + QStringLiteral(".zyid2")),
             nameByKey("zy", "mingcheng", table + QStringLiteral(".zyid3")));
}

const char *const kCountedBought = "会员充次";
const char *const kCountedUsed = "会员消费预存商品";

} // namespace

BuiltQuery CommissionQuery::total(const Database &db, const QDate &from, const QDate &to, qint64 staffId)
{
    const QString none = text("");
    const QString bought = s("chongsp.shuoming = '") + s(kCountedBought) + u'\'';
    const QString used = s("chongsp.shuoming = '") + s(kCountedUsed) + u'\'';
    // The three slots of a sale line (src 1 to 3) in one pass over the lines of the range, each line crossed
    // with the slot numbers: a slot that never carries a commission costs no pass of its own, and the lines
    // come in date order from the heads' index. The numbers are a VALUES list: PostgreSQL would share a union
    // of three SELECTs out among its parallel workers, each then joining every line for its one slot.
    auto bySlot = [](const char *first, const char *second, const char *third) {
        return s("CASE slot.k WHEN 1 THEN %1 WHEN 2 THEN %2 ELSE %3 END").arg(s(first), s(second), s(third));
    };
    // PostgreSQL joins each line to the slots it pays and no others: the line's paid slots as a mask
    // (1 technician, 2 assistant, 4 apprentice) hashed against the slots of each mask. Crossed with all three
    // and filtered, it loops over the three slot rows of every line (a nested loop of three times the lines,
    // each filtered), which made the year's footers 1.6 × its plain sums. SQLite keeps the cross join: it
    // reads the twelve mask rows outer, once per slot row (ten times the cost), or, held to the line order,
    // all twelve for each line (about 1.8 × the cross join).
    QString slotsJoin = s("CROSS JOIN (SELECT column1 AS k FROM (VALUES (1), (2), (3)) AS slots) slot");
    if (db.backend() != Backend::Sqlite)
        slotsJoin = s("INNER JOIN (SELECT column1 AS m, column2 AS k FROM (VALUES (1, 1), (3, 1), (5, 1), (7, 1), (2, 2), (3, 2), (6, 2), "
                      "(7, 2), (4, 3), (5, 3), (6, 3), (7, 3)) AS slots) slot ON slot.m = CASE WHEN xsc.zytc <> 0 THEN 1 ELSE 0 END "
                      "+ CASE WHEN xsc.zytc2 <> 0 THEN 2 ELSE 0 END + CASE WHEN xsc.zytc3 <> 0 THEN 4 ELSE 0 END");
    const Part lines =
        commission(s("slot.k"), bySlot("xsc.zyid", "xsc.zyid2", "xsc.zyid3"), bySlot("xsc.zytc", "xsc.zytc2", "xsc.zytc3"),
                   s("CASE slot.k WHEN 1 THEN %1 WHEN 2 THEN %2 ELSE %3 END")
                       .arg(text("职员销售提成(技师)"), text("职员销售提成(助理)"), text("职员销售提成(小工)")),
                   "xs", s("xs.id"), s("xsc.id"), s("xs.buyriqi"), s("xs.KeHZDH"), s("xs INNER JOIN xsc ON xsc.pid = xs.id ") + slotsJoin, {});
    auto counted = [&](int src, const char *slot, const char *amount, const char *kind, const QString &which) {
        return commission(QString::number(src), s("chongsp.") + s(slot), s("chongsp.") + s(amount), text(kind), "chongsp", s("chongsp.id"),
                          s("chongsp.id"), s("chongsp.riqi"), none, s("chongsp"), which);
    };
    const QVector<Part> parts = {
        lines,
        counted(4, "zyid", "zytc", "会员充次提成(会籍顾问)", bought),
        counted(5, "zyid2", "zytc2", "会员充次提成(助理)", bought),
        counted(6, "zyid", "zytc", "会员消费预存商品提成(技师)", used),
        counted(7, "zyid2", "zytc2", "会员消费预存商品提成(助理)", used),
        counted(8, "zyid3", "zytc3", "会员消费预存商品提成(小工)", used),
        // A refund row is money paid out, never a top-up; a description never written counts as empty text.
        commission(s("9"), s("hychongmoney.zyid"), s("hychongmoney.zytc"), text("会员充值提成"), "hychongmoney", s("hychongmoney.id"),
                   s("hychongmoney.id"), s("hychongmoney.riqi"), none, s("hychongmoney"), s("COALESCE(hychongmoney.shuoming, '') <> '会员退卡'")),
        commission(s("10"), s("hy.zyid"), s("hy.zytc"), text("职员介绍会员提成"), "hy", s("hy.id"), s("hy.id"), s("hy.bkriqi"), none, s("hy"), {}),
    };
    return unionOf(db, parts, from, to, staffId);
}

BuiltQuery CommissionQuery::lines(const Database &db, const PrecisionSetting &truncation, const QDate &from, const QDate &to, qint64 staffId,
                                  StaffRole role, const QString &memberText)
{
    Part sold;
    sold.select = s("CAST(1 AS INTEGER) AS src, xsc.id AS id, xs.KeHZDH AS kehzdh, ") + nameByKey("sp", "mingcheng", s("xsc.spbianhao"))
                  + s(" AS spmc, ") + nameByKey("hy", "mingcheng", s("xs.hybianhao")) + s(" AS hymc, ") + nameByKey("hy", "cardno", s("xs.hybianhao"))
                  + s(" AS hycardno, xs.buyriqi AS riqi, xsjiezhang.jzlx AS jzlx, ") + saleLineAmountSql(db, truncation) + s(" AS jine, ")
                  + staffFields(s("xsc"));
    sold.from = s("xs INNER JOIN xsc ON xsc.pid = xs.id LEFT JOIN xsjiezhang ON xsjiezhang.xsid = xs.id");
    sold.date = s("xs.buyriqi");
    sold.staff = slotColumns(s("xsc"), role);
    sold.member = s("xs.hybianhao");

    Part counted;
    counted.select = s("CAST(2 AS INTEGER) AS src, chongsp.id AS id, CAST('' AS TEXT) AS kehzdh, ")
                     + nameByKey("sp", "mingcheng", s("chongsp.spbianhao")) + s(" AS spmc, ") + nameByKey("hy", "mingcheng", s("chongsp.hybianhao"))
                     + s(" AS hymc, ") + nameByKey("hy", "cardno", s("chongsp.hybianhao"))
                     + s(" AS hycardno, chongsp.riqi AS riqi, CAST('计次消费' AS TEXT) AS jzlx, chongsp.jine AS jine, ") + staffFields(s("chongsp"));
    counted.from = s("chongsp");
    counted.where = s("chongsp.shuoming = '") + s(kCountedUsed) + u'\'';
    counted.date = s("chongsp.riqi");
    counted.staff = slotColumns(s("chongsp"), role);
    counted.member = s("chongsp.hybianhao");
    return unionOf(db, {sold, counted}, from, to, staffId, memberText);
}

BuiltQuery StaffSalesQuery::run(const Database &db, const PrecisionSetting &truncation, const QDate &from, const QDate &to, qint64 staffId)
{
    const QString amount = saleLineAmountSql(db, truncation);
    Part sold;
    sold.select = s("CAST(1 AS INTEGER) AS src, xsc.id AS id, xs.KeHZDH AS kehzdh, CAST('销售消费' AS TEXT) AS xflx, sp.mingcheng AS spmc, "
                    "sp.danwei AS danwei, sp.guige AS guige, xsc.danjia AS danjia, xsc.shuliang AS shuliang, xsc.zhekou AS zhekou, ")
                  + amount + s(" AS xjjine, ") + amount + s(" - ")
                  + db.moneyExpr(db.priceTimesQuantity(s("COALESCE(sp.danjia, 0)"), s("xsc.shuliang")))
                  + s(" AS spml, xs.buyriqi AS riqi, zy.mingcheng AS jbzy, hy.mingcheng AS hymc, hy.cardno AS hycardno");
    sold.from = s("xs INNER JOIN xsc ON xsc.pid = xs.id LEFT JOIN sp ON sp.id = xsc.spbianhao LEFT JOIN hy ON hy.id = xs.hybianhao "
                  "LEFT JOIN zy ON zy.id = xs.zyid");
    sold.date = s("xs.buyriqi");
    sold.staff = {s("xs.zyid")}; // the head's staff, not the line's technician

    // A use is stored with a negative quantity and a positive amount: the list counts the quantity used.
    Part counted;
    counted.select = s("CAST(2 AS INTEGER) AS src, chongsp.id AS id, CAST('' AS TEXT) AS kehzdh, CAST('计次消费' AS TEXT) AS xflx, "
                       "sp.mingcheng AS spmc, sp.danwei AS danwei, sp.guige AS guige, chongsp.danjia AS danjia, 0 - chongsp.shuliang AS shuliang, "
                       "CAST(0 AS BIGINT) AS zhekou, chongsp.jine AS xjjine, COALESCE(chongsp.jine, 0) - ")
                     + db.moneyExpr(db.priceTimesQuantity(s("COALESCE(sp.danjia, 0)"), s("(0 - chongsp.shuliang)")))
                     + s(" AS spml, chongsp.riqi AS riqi, zy.mingcheng AS jbzy, hy.mingcheng AS hymc, hy.cardno AS hycardno");
    counted.from = s("chongsp LEFT JOIN sp ON sp.id = chongsp.spbianhao LEFT JOIN hy ON hy.id = chongsp.hybianhao "
                     "LEFT JOIN zy ON zy.id = chongsp.JingBR");
    counted.where = s("chongsp.shuoming = '") + s(kCountedUsed) + u'\'';
    counted.date = s("chongsp.riqi");
    counted.staff = {s("chongsp.JingBR")};
    return unionOf(db, {sold, counted}, from, to, staffId);
}

} // namespace hy
