#include "records/memberstatement.h"

#include "core/db.h"

namespace hy {

namespace {

// Named values, each used once in the statement (a placeholder is never bound twice).
class Binder {
public:
    explicit Binder(Params &params) : m_params(params) {}
    QString operator()(const QVariant &value)
    {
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
QString zero(const QString &expr) { return QStringLiteral("COALESCE(") + expr + QStringLiteral(", 0)"); }

} // namespace

BuiltQuery MemberStatement::query(const Database &db, const QDate &from, const QDate &to, const QString &card)
{
    BuiltQuery built;
    Binder bind(built.params);
    const QVariant start = db.toDb(from);
    const QVariant end = db.toDb(to.addDays(1));
    const QString refund = QStringLiteral("COALESCE(shuoming, '') = '会员退卡'");
    auto before = [&](const QString &column) { return column + QStringLiteral(" < ") + bind(start); };
    auto within = [&](const QString &column) { return column + QStringLiteral(" >= ") + bind(start); };

    // The checkouts of the period per member: who is listed.
    QString spent = QStringLiteral("SELECT xj.hybianhao AS mid, %1 AS zongxf, %2 AS xianjin, %3 AS chuzhika, %4 AS xinyongka, %5 AS daijinquan "
                                   "FROM xs INNER JOIN xsjiezhang xj ON xj.xsid = xs.id WHERE xs.buyriqi >= %6 AND xs.buyriqi < %7")
                        .arg(sum(QStringLiteral("xj.xfjine")), sum(QStringLiteral("xj.xianjine")), sum(QStringLiteral("xj.chuzhika")),
                             sum(QStringLiteral("xj.xinyongka")), sum(QStringLiteral("xj.daijinequan")), bind(start), bind(end));
    if (!card.trimmed().isEmpty())
        spent += QStringLiteral(" AND xj.hybianhao IN (SELECT id FROM hy WHERE ") + db.equalsNoCase(QStringLiteral("cardno"), bind(card.trimmed()))
                 + u')';
    spent += QStringLiteral(" GROUP BY xj.hybianhao");

    // What they paid from the card and in vouchers before the period.
    const QString spentBefore = QStringLiteral("SELECT xj.hybianhao AS mid, %1 AS chuzhika, %2 AS daijinquan FROM xsjiezhang xj "
                                               "INNER JOIN xs ON xs.id = xj.xsid WHERE xj.hybianhao IN (SELECT mid FROM spent) AND xs.buyriqi < %3 "
                                               "GROUP BY xj.hybianhao")
                                    .arg(sum(QStringLiteral("xj.chuzhika")), sum(QStringLiteral("xj.daijinequan")), bind(start));

    // The money ledger up to the end of the period: paid in (top-ups, opening balances), paid out (refunds).
    auto ledgerSum = [&](bool isBefore, bool refunds, const char *column) {
        return sum(QStringLiteral("CASE WHEN %1 AND %2%3 THEN %4 END")
                       .arg(isBefore ? before(QStringLiteral("riqi")) : within(QStringLiteral("riqi")), refunds ? QString() : QStringLiteral("NOT "),
                            refund, QLatin1String(column)));
    };
    const QString ledger = QStringLiteral("SELECT hybianhao AS mid, SUM(CASE WHEN %1 THEN 1 ELSE 0 END) AS nbefore, %2 AS paidbefore, "
                                          "%3 AS refundbefore, %4 AS vouchersbefore, %5 AS paidin, %6 AS refundin, %7 AS vouchersin "
                                          "FROM hychongmoney WHERE hybianhao IN (SELECT mid FROM spent) AND riqi < %8 GROUP BY hybianhao")
                               .arg(before(QStringLiteral("riqi")), ledgerSum(true, false, "sfmoney"), ledgerSum(true, true, "sfmoney"),
                                    ledgerSum(true, false, "DaiJQ"), ledgerSum(false, false, "sfmoney"), ledgerSum(false, true, "sfmoney"),
                                    ledgerSum(false, false, "DaiJQ"), bind(end));

    // Transfers up to the end of the period, into a card positive and out of it negative.
    const QString moves = QStringLiteral("SELECT tkhbh AS mid, riqi, COALESCE(jine, 0) AS amount, COALESCE(DaiJQ, 0) AS vouchers FROM changehymoney "
                                         "WHERE tkhbh IN (SELECT mid FROM spent) AND riqi < %1 UNION ALL "
                                         "SELECT fkhbh AS mid, riqi, 0 - COALESCE(jine, 0) AS amount, 0 - COALESCE(DaiJQ, 0) AS vouchers FROM changehymoney "
                                         "WHERE fkhbh IN (SELECT mid FROM spent) AND riqi < %2")
                              .arg(bind(end), bind(end));
    auto moveSum = [&](bool isBefore, const char *column) {
        return sum(QStringLiteral("CASE WHEN %1 THEN %2 END")
                       .arg(isBefore ? before(QStringLiteral("riqi")) : within(QStringLiteral("riqi")), QLatin1String(column)));
    };
    const QString moved = QStringLiteral("SELECT mid, SUM(CASE WHEN %1 THEN 1 ELSE 0 END) AS nbefore, %2 AS movedbefore, %3 AS vmovedbefore, "
                                         "%4 AS movedin, %5 AS vmovedin FROM (%6) t GROUP BY mid")
                              .arg(before(QStringLiteral("riqi")), moveSum(true, "amount"), moveSum(true, "vouchers"), moveSum(false, "amount"),
                                   moveSum(false, "vouchers"), moves);

    const QString opened = QStringLiteral("COALESCE(l.nbefore, 0) + COALESCE(m.nbefore, 0) > 0");
    const QString opening = zero(QStringLiteral("l.paidbefore")) + QStringLiteral(" - ") + zero(QStringLiteral("l.refundbefore"))
                            + QStringLiteral(" - ") + zero(QStringLiteral("b.chuzhika")) + QStringLiteral(" + ") + zero(QStringLiteral("m.movedbefore"));
    const QString openingVouchers = zero(QStringLiteral("l.vouchersbefore")) + QStringLiteral(" - ") + zero(QStringLiteral("b.daijinquan"))
                                    + QStringLiteral(" + ") + zero(QStringLiteral("m.vmovedbefore"));
    const QString rows =
        QStringLiteral("SELECT hy.id AS id, hy.mingcheng AS MINGCHENG, hy.cardno AS CARDNO, hy.bkriqi AS BKRIQI, hy.dizhi AS DIZHI, hy.dianhua AS DIANHUA, "
                       "CASE WHEN %1 THEN %2 END AS QICHUYUE, CASE WHEN %1 THEN %3 END AS QICHUDAIJINQ, s.zongxf AS ZONGXF, s.xianjin AS XIANJINXF, "
                       "s.chuzhika AS CHUZHIKAXF, s.xinyongka AS XINYONGKAXF, s.daijinquan AS DAIJINQUANXF, l.paidin AS ZCHONGZHI, l.vouchersin AS ZDAIJQ, "
                       "%4 AS paidout, %5 AS movedin, %6 AS vmovedin "
                       "FROM spent s INNER JOIN hy ON hy.id = s.mid LEFT JOIN spentbefore b ON b.mid = s.mid LEFT JOIN ledger l ON l.mid = s.mid "
                       "LEFT JOIN moved m ON m.mid = s.mid")
            .arg(opened, opening, openingVouchers, zero(QStringLiteral("l.refundin")), zero(QStringLiteral("m.movedin")),
                 zero(QStringLiteral("m.vmovedin")));
    built.sql = QStringLiteral("WITH spent AS (%1), spentbefore AS (%2), ledger AS (%3), moved AS (%4) "
                               "SELECT r.id, r.MINGCHENG, r.CARDNO, r.BKRIQI, r.DIZHI, r.DIANHUA, r.QICHUYUE, r.QICHUDAIJINQ, r.ZONGXF, r.XIANJINXF, "
                               "r.CHUZHIKAXF, r.XINYONGKAXF, r.DAIJINQUANXF, r.ZCHONGZHI, r.ZDAIJQ, "
                               "COALESCE(r.QICHUYUE, 0) + COALESCE(r.ZCHONGZHI, 0) - r.paidout - COALESCE(r.CHUZHIKAXF, 0) + r.movedin AS QIMOYUE, "
                               "COALESCE(r.QICHUDAIJINQ, 0) + COALESCE(r.ZDAIJQ, 0) - COALESCE(r.DAIJINQUANXF, 0) + r.vmovedin AS QIMODAIJQ "
                               "FROM (%5) r")
                    .arg(spent, spentBefore, ledger, moved, rows);
    return built;
}

} // namespace hy
