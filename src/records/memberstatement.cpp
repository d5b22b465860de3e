/*
 * Builds the SQL of the member statement twice over the same figures: a row statement that
 * computes each listed member's figures with correlated subqueries per hy row, and a totals
 * statement that sums each source once per member in CTEs and then joins them. Both keep only
 * members with a checkout from the start day through the end day and, when a card is given, that
 * card's member. Each builder owns a Binder that names every bound value as it writes the text, so
 * a statement and its Params are made together and must stay paired. query returns both in one
 * BuiltQuery.
 */
#include "records/memberstatement.h"

#include "core/db.h"
#include "members/memberdesk.h"

namespace hy {

namespace {

// Named values, each used once in the statement (a placeholder is never bound twice).
class Binder {
public:
    // Holds a reference, so the Params map must outlive the Binder; here it is always the
    // BuiltQuery filled alongside it.
    explicit Binder(Params &params) : m_params(params) {}
    QString operator()(const QVariant &value)
    {
        // Every call makes a new placeholder (:ms0, :ms1, ...), so a value used in three places is
        // bound three times under three names, which keeps each placeholder used once in the text.
        const QString name = QStringLiteral(":ms") + QString::number(m_next++);
        m_params.insert(name, value);
        return name;
    }

private:
    Params &m_params;
    int m_next = 0;
};

// Sums as whole ten-thousandths on both engines (PostgreSQL's sum of bigint is numeric).
QString sum(const QString &expr) { return QStringLiteral("CAST(SUM(") + expr + QStringLiteral(") AS BIGINT)"); }
// Turns the NULL of a sum over no rows, or of a member missing from a LEFT JOIN, into 0, so
// arithmetic over it does not become NULL.
QString zero(const QString &expr) { return QStringLiteral("COALESCE(") + expr + QStringLiteral(", 0)"); }

// A card refund in the money ledger: money paid out, never a top-up.
const QString kRefund = QStringLiteral("COALESCE(shuoming, '') = '会员退卡'");

// The statement summed per source and joined: one pass over every source, for all members at once (the
// footers, which cover every listed member).
BuiltQuery allMembersAtOnce(const Database &db, const QDate &from, const QDate &to, const QString &card)
{
    BuiltQuery built;
    Binder bind(built.params);
    const QVariant start = db.toDb(from);
    // Days are whole: end is the day after to and is compared with <, so a sale late on the last
    // day still counts.
    const QVariant end = db.toDb(to.addDays(1));
    auto before = [&](const QString &column) { return column + QStringLiteral(" < ") + bind(start); };
    // within bounds only from below; every source it is used on already keeps riqi < end in its
    // WHERE, so it selects the period itself.
    auto within = [&](const QString &column) { return column + QStringLiteral(" >= ") + bind(start); };

    // The checkouts of the period per member: who is listed.
    QString spent = QStringLiteral("SELECT xj.hybianhao AS mid, %1 AS zongxf, %2 AS xianjin, %3 AS chuzhika, %4 AS xinyongka, %5 AS daijinquan "
                                   "FROM xs INNER JOIN xsjiezhang xj ON xj.xsid = xs.id WHERE xs.buyriqi >= %6 AND xs.buyriqi < %7")
                        .arg(sum(QStringLiteral("xj.xfjine")), sum(QStringLiteral("xj.xianjine")), sum(QStringLiteral("xj.chuzhika")),
                             sum(QStringLiteral("xj.xinyongka")), sum(QStringLiteral("xj.daijinequan")), bind(start), bind(end));
    // A blank or all-space card adds no filter; otherwise the member is matched through
    // cardNumberEquals on the trimmed text.
    if (!card.trimmed().isEmpty())
        spent += QStringLiteral(" AND xj.hybianhao IN (SELECT id FROM hy WHERE ")
                 + cardNumberEquals(db, QStringLiteral("cardno"), bind(card.trimmed())) + u')';
    // Grouping makes spent one row per member, and the later CTEs restrict themselves to these
    // members through IN (SELECT mid FROM spent).
    spent += QStringLiteral(" GROUP BY xj.hybianhao");

    // What they paid from the card and in vouchers before the period.
    const QString spentBefore = QStringLiteral("SELECT xj.hybianhao AS mid, %1 AS chuzhika, %2 AS daijinquan FROM xsjiezhang xj "
                                               "INNER JOIN xs ON xs.id = xj.xsid WHERE xj.hybianhao IN (SELECT mid FROM spent) AND xs.buyriqi < %3 "
                                               "GROUP BY xj.hybianhao")
                                    .arg(sum(QStringLiteral("xj.chuzhika")), sum(QStringLiteral("xj.daijinequan")), bind(start));

    // The money ledger up to the end of the period: paid in (top-ups, opening balances), paid out (refunds).
    auto ledgerSum = [&](bool isBefore, bool refunds, const char *column) {
        // isBefore picks rows before the start or in the period; refunds true keeps only 会员退卡 rows
        // and false all others, so sfmoney splits into paid in and paid out while DaiJQ is only
        // summed from non-refund rows.
        return sum(QStringLiteral("CASE WHEN %1 AND %2%3 THEN %4 END")
                       .arg(isBefore ? before(QStringLiteral("riqi")) : within(QStringLiteral("riqi")), refunds ? QString() : QStringLiteral("NOT "),
                            kRefund, QLatin1String(column)));
    };
    // nbefore counts every ledger row before the start, refunds included; it feeds only the opened
    // test below.
    const QString ledger =
        QStringLiteral("SELECT hybianhao AS mid, SUM(CASE WHEN %1 THEN 1 ELSE 0 END) AS nbefore, %2 AS paidbefore, "
                       "%3 AS refundbefore, %4 AS vouchersbefore, %5 AS paidin, %6 AS refundin, %7 AS vouchersin "
                       "FROM hychongmoney WHERE hybianhao IN (SELECT mid FROM spent) AND riqi < %8 GROUP BY hybianhao")
            .arg(before(QStringLiteral("riqi")), ledgerSum(true, false, "sfmoney"), ledgerSum(true, true, "sfmoney"), ledgerSum(true, false, "DaiJQ"),
                 ledgerSum(false, false, "sfmoney"), ledgerSum(false, true, "sfmoney"), ledgerSum(false, false, "DaiJQ"), bind(end));

    // Transfers up to the end of the period, into a card positive and out of it negative.
    const QString moves =
        QStringLiteral("SELECT tkhbh AS mid, riqi, COALESCE(jine, 0) AS amount, COALESCE(DaiJQ, 0) AS vouchers FROM changehymoney "
                       "WHERE tkhbh IN (SELECT mid FROM spent) AND riqi < %1 UNION ALL "
                       "SELECT fkhbh AS mid, riqi, 0 - COALESCE(jine, 0) AS amount, 0 - COALESCE(DaiJQ, 0) AS vouchers FROM changehymoney "
                       "WHERE fkhbh IN (SELECT mid FROM spent) AND riqi < %2")
            .arg(bind(end), bind(end));
    // Sums the signed amounts of moves, so received minus sent comes out directly: 50 received and
    // 20 sent before the start give movedbefore 30.
    auto moveSum = [&](bool isBefore, const char *column) {
        return sum(QStringLiteral("CASE WHEN %1 THEN %2 END")
                       .arg(isBefore ? before(QStringLiteral("riqi")) : within(QStringLiteral("riqi")), QLatin1String(column)));
    };
    const QString moved = QStringLiteral("SELECT mid, SUM(CASE WHEN %1 THEN 1 ELSE 0 END) AS nbefore, %2 AS movedbefore, %3 AS vmovedbefore, "
                                         "%4 AS movedin, %5 AS vmovedin FROM (%6) t GROUP BY mid")
                              .arg(before(QStringLiteral("riqi")), moveSum(true, "amount"), moveSum(true, "vouchers"), moveSum(false, "amount"),
                                   moveSum(false, "vouchers"), moves);

    // Opening figures exist only for a member with a ledger row or a transfer before the start;
    // otherwise QICHUYUE and QICHUDAIJINQ stay NULL.
    const QString opened = QStringLiteral("COALESCE(l.nbefore, 0) + COALESCE(m.nbefore, 0) > 0");
    // Opening balance = paid in before − refunded before − paid from the card before + net
    // transfers before; 500 paid, 0 refunded, 120 spent on the card and 50 received give 430.
    const QString opening = zero(QStringLiteral("l.paidbefore")) + QStringLiteral(" - ") + zero(QStringLiteral("l.refundbefore"))
                            + QStringLiteral(" - ") + zero(QStringLiteral("b.chuzhika")) + QStringLiteral(" + ")
                            + zero(QStringLiteral("m.movedbefore"));
    // Vouchers follow the same pattern without a refund term, since refund rows never add
    // vouchers.
    const QString openingVouchers = zero(QStringLiteral("l.vouchersbefore")) + QStringLiteral(" - ") + zero(QStringLiteral("b.daijinquan"))
                                    + QStringLiteral(" + ") + zero(QStringLiteral("m.vmovedbefore"));
    // spent drives the join and hy is joined INNER, so only members with a period checkout and an
    // hy row appear; the other sources join LEFT. paidout, movedin and vmovedin are zeroed here,
    // so the closing sums need no COALESCE for them.
    const QString rows =
        QStringLiteral(
            "SELECT hy.id AS id, hy.mingcheng AS MINGCHENG, hy.cardno AS CARDNO, hy.bkriqi AS BKRIQI, hy.dizhi AS DIZHI, hy.dianhua AS DIANHUA, "
            "CASE WHEN %1 THEN %2 END AS QICHUYUE, CASE WHEN %1 THEN %3 END AS QICHUDAIJINQ, s.zongxf AS ZONGXF, s.xianjin AS XIANJINXF, "
            "s.chuzhika AS CHUZHIKAXF, s.xinyongka AS XINYONGKAXF, s.daijinquan AS DAIJINQUANXF, l.paidin AS ZCHONGZHI, l.vouchersin AS ZDAIJQ, "
            "%4 AS paidout, %5 AS movedin, %6 AS vmovedin "
            "FROM spent s INNER JOIN hy ON hy.id = s.mid LEFT JOIN spentbefore b ON b.mid = s.mid LEFT JOIN ledger l ON l.mid = s.mid "
            "LEFT JOIN moved m ON m.mid = s.mid")
            .arg(opened, opening, openingVouchers, zero(QStringLiteral("l.refundin")), zero(QStringLiteral("m.movedin")),
                 zero(QStringLiteral("m.vmovedin")));
    // Closing balance = opening (0 when NULL) + period paid in − period refunds − period card
    // spending + period net transfers; opening 430, paid 200, refund 0, card spend 150 and net
    // transfers −30 give 450.
    built.sql = QStringLiteral("WITH spent AS (%1), spentbefore AS (%2), ledger AS (%3), moved AS (%4) "
                               "SELECT r.id, r.MINGCHENG, r.CARDNO, r.BKRIQI, r.DIZHI, r.DIANHUA, r.QICHUYUE, r.QICHUDAIJINQ, r.ZONGXF, r.XIANJINXF, "
                               "r.CHUZHIKAXF, r.XINYONGKAXF, r.DAIJINQUANXF, r.ZCHONGZHI, r.ZDAIJQ, "
                               "COALESCE(r.QICHUYUE, 0) + COALESCE(r.ZCHONGZHI, 0) - r.paidout - COALESCE(r.CHUZHIKAXF, 0) + r.movedin AS QIMOYUE, "
                               "COALESCE(r.QICHUDAIJINQ, 0) + COALESCE(r.ZDAIJQ, 0) - COALESCE(r.DAIJINQUANXF, 0) + r.vmovedin AS QIMODAIJQ "
                               "FROM (%5) r")
                    .arg(spent, spentBefore, ledger, moved, rows);
    return built;
}

// The same figures per member, each a lookup of that member's rows over the per-member indexes: the members
// come in card order from the card index, so the first screen reads the first members only.
BuiltQuery memberByMember(const Database &db, const QDate &from, const QDate &to, const QString &card)
{
    BuiltQuery built;
    Binder bind(built.params);
    const QVariant start = db.toDb(from);
    const QVariant end = db.toDb(to.addDays(1));
    // The member's checkouts: in the period, or before it.
    auto spent = [&](const char *column, bool isBefore) {
        // The before form has no lower bound and counts every earlier checkout; the period form
        // uses the same whole-day bounds as the totals statement.
        const QString when = isBefore ? QStringLiteral("xs.buyriqi < ") + bind(start)
                                      : QStringLiteral("xs.buyriqi >= %1 AND xs.buyriqi < %2").arg(bind(start), bind(end));
        // Correlated on hy.id, so it is evaluated for each listed member and yields NULL when that
        // member has no matching checkout.
        return QStringLiteral("(SELECT %1 FROM xsjiezhang xj INNER JOIN xs ON xs.id = xj.xsid WHERE xj.hybianhao = hy.id AND %2)")
            .arg(sum(QStringLiteral("xj.") + QLatin1String(column)), when);
    };
    // The member's ledger up to the end of the period.
    auto ledger = [&](const QString &what) {
        // Every ledger subquery stops at the end of the period, so later rows never enter a
        // figure.
        return QStringLiteral("(SELECT %1 FROM hychongmoney WHERE hybianhao = hy.id AND riqi < %2)").arg(what, bind(end));
    };
    auto ledgerSum = [&](bool isBefore, bool refunds, const char *column) {
        // The same split as in the totals statement: rows before or from the start, refunds alone
        // or all but refunds, each bound under fresh names.
        return ledger(sum(QStringLiteral("CASE WHEN riqi %1 %2 AND %3%4 THEN %5 END")
                              .arg(isBefore ? QStringLiteral("<") : QStringLiteral(">="), bind(start), refunds ? QString() : QStringLiteral("NOT "),
                                   kRefund, QLatin1String(column))));
    };
    // Transfers up to the end of the period, into the card positive and out of it negative.
    auto moved = [&](bool isBefore, const QString &amount) {
        auto side = [&](const char *member) {
            // Each side is zeroed on its own, so a member who only received or only sent still
            // gets a number.
            return zero(QStringLiteral("(SELECT %1 FROM changehymoney WHERE %2 = hy.id AND riqi %3 %4 AND riqi < %5)")
                            .arg(sum(QStringLiteral("COALESCE(") + amount + QStringLiteral(", 0)")), QLatin1String(member),
                                 isBefore ? QStringLiteral("<") : QStringLiteral(">="), bind(start), bind(end)));
        };
        // Received minus sent: a card that was the receiver gains the amount, the payer loses it.
        return u'(' + side("tkhbh") + QStringLiteral(" - ") + side("fkhbh") + u')';
    };
    auto movesBefore = [&] {
        // COUNT gives 0 on no rows, so unlike the ledger count in opened it needs no COALESCE.
        return QStringLiteral("(SELECT COUNT(*) FROM changehymoney WHERE (tkhbh = hy.id OR fkhbh = hy.id) AND riqi < %1)").arg(bind(start));
    };
    auto opened = [&] {
        return QStringLiteral("COALESCE(%1, 0) + %2 > 0")
            .arg(ledger(QStringLiteral("SUM(CASE WHEN riqi < %1 THEN 1 ELSE 0 END)").arg(bind(start))), movesBefore());
    };
    // opening is written both into the QICHUYUE column and inside closing, so its subqueries
    // appear twice in the text, each with its own placeholders.
    auto opening = [&] {
        return QStringLiteral("CASE WHEN %1 THEN %2 - %3 - %4 + %5 END")
            .arg(opened(), zero(ledgerSum(true, false, "sfmoney")), zero(ledgerSum(true, true, "sfmoney")), zero(spent("chuzhika", true)),
                 moved(true, QStringLiteral("jine")));
    };
    auto openingVouchers = [&] {
        return QStringLiteral("CASE WHEN %1 THEN %2 - %3 + %4 END")
            .arg(opened(), zero(ledgerSum(true, false, "DaiJQ")), zero(spent("daijinequan", true)), moved(true, QStringLiteral("DaiJQ")));
    };
    // The totals statement's closing formula per member; the period subqueries are repeated here
    // rather than taken from the columns.
    const QString closing = QStringLiteral("COALESCE(%1, 0) + COALESCE(%2, 0) - COALESCE(%3, 0) - COALESCE(%4, 0) + %5")
                                .arg(opening(), ledgerSum(false, false, "sfmoney"), ledgerSum(false, true, "sfmoney"), spent("chuzhika", false),
                                     moved(false, QStringLiteral("jine")));
    const QString closingVouchers =
        QStringLiteral("COALESCE(%1, 0) + COALESCE(%2, 0) - COALESCE(%3, 0) + %4")
            .arg(openingVouchers(), ledgerSum(false, false, "DaiJQ"), spent("daijinequan", false), moved(false, QStringLiteral("DaiJQ")));
    QString sql =
        QStringLiteral("SELECT hy.id AS id, hy.mingcheng AS MINGCHENG, hy.cardno AS CARDNO, hy.bkriqi AS BKRIQI, hy.dizhi AS DIZHI, "
                       "hy.dianhua AS DIANHUA, %1 AS QICHUYUE, %2 AS QICHUDAIJINQ, %3 AS ZONGXF, %4 AS XIANJINXF, %5 AS CHUZHIKAXF, "
                       "%6 AS XINYONGKAXF, %7 AS DAIJINQUANXF, %8 AS ZCHONGZHI, %9 AS ZDAIJQ, ")
            .arg(opening(), openingVouchers(), spent("xfjine", false), spent("xianjine", false), spent("chuzhika", false), spent("xinyongka", false),
                 spent("daijinequan", false), ledgerSum(false, false, "sfmoney"), ledgerSum(false, false, "DaiJQ"));
    // Lists the hy rows with a checkout in the period, the same membership as spent in the totals
    // statement, so the rows and the footers cover the same members.
    sql += QStringLiteral("%1 AS QIMOYUE, %2 AS QIMODAIJQ FROM hy WHERE EXISTS (SELECT 1 FROM xsjiezhang xj INNER JOIN xs ON xs.id = xj.xsid "
                          "WHERE xj.hybianhao = hy.id AND xs.buyriqi >= %3 AND xs.buyriqi < %4)")
               .arg(closing, closingVouchers, bind(start), bind(end));
    if (!card.trimmed().isEmpty())
        sql += QStringLiteral(" AND ") + cardNumberEquals(db, QStringLiteral("hy.cardno"), bind(card.trimmed()));
    built.sql = sql;
    return built;
}

} // namespace

BuiltQuery MemberStatement::query(const Database &db, const QDate &from, const QDate &to, const QString &card)
{
    // Both builders number placeholders from :ms0, so their Params cannot be merged; the totals
    // statement keeps its own totalsParams.
    BuiltQuery built = memberByMember(db, from, to, card);
    const BuiltQuery totals = allMembersAtOnce(db, from, to, card);
    built.totalsSql = totals.sql;
    built.totalsParams = totals.params;
    return built;
}

} // namespace hy
