/*
 * Builds the SQL for the sales record viewers: a sale line's amount, the sale-head list, one
 * head's lines and the sales detail. The amount expression is shared, so the head's line list and
 * the detail rows compute an unstored amount the same way, and both take the shop's truncation
 * setting. Each query is returned as text or as a ViewerQuerySpec for the viewer to run. Nothing
 * here touches the database itself; the Database argument only supplies back-end specific
 * expression pieces.
 */
#include "records/salerecords.h"

#include "core/db.h"

namespace hy {

QString saleLineAmountSql(const Database &db, const PrecisionSetting &truncation, const QString &line)
{
    // Every column reference is prefixed with the given table name or alias, so the same
    // expression works for any alias a caller joins the lines under.
    const QString l = line + u'.';
    // The factors are rates in ten-thousandths (10000 is 1).
    QString computed = db.moneyExpr(
        db.priceTimesQuantity(l + QStringLiteral("danjia"), l + QStringLiteral("shuliang")) + QStringLiteral(" * CASE WHEN COALESCE(") + l
        + QStringLiteral("DoubleZK, 0) <> 0 THEN COALESCE(") + l + QStringLiteral("zhekou, 10000) * COALESCE(") + l
        + QStringLiteral("Flzhekou, 10000) / 100000000.0 WHEN COALESCE(") + l + QStringLiteral("Flzhekou, 10000) NOT IN (0, 10000) THEN ") + l
        + QStringLiteral("Flzhekou / 10000.0 ELSE COALESCE(") + l + QStringLiteral("zhekou, 10000) / 10000.0 END"));
    // The cut divides by 10^(4 − place) and multiplies back, dropping the lower digits. With place
    // 2 the loop runs for i = 2 and 3, so step is 100 and a computed 123456 becomes 123400. With
    // place 4 the step stays 1 and the value is unchanged.
    if (truncation.enabled && PrecisionSetting::isValidPlace(truncation.place)) {
        qint64 step = 1;
        for (int i = truncation.place; i < 4; ++i)
            step *= 10;
        // Integer division cuts toward zero on both back ends, as the cut does.
        computed = u'(' + computed + QStringLiteral(" / ") + QString::number(step) + QStringLiteral(") * ") + QString::number(step);
    }
    // A stored amount always wins, so the factors and truncation only decide the amount of lines
    // saved without jine. With price 50, quantity 2, zhekou 9000, Flzhekou 8000 and DoubleZK set,
    // the amount is 100 × 9000 × 8000 / 100000000 = 72.
    return QStringLiteral("COALESCE(") + l + QStringLiteral("jine, ") + computed + u')';
}

ViewerQuerySpec saleHeadsQuery()
{
    // The member's and staff's names are looked up per row rather than joined: the footer's aggregate over
    // the same statement then reads only the heads' date-and-amount index, and a page looks up 256 names.
    auto member = [](const char *column) { return QStringLiteral("(SELECT hy.%1 FROM hy WHERE hy.id = xs.hybianhao)").arg(QLatin1String(column)); };
    ViewerQuerySpec q;
    ViewerSelect s;
    s.select = QStringLiteral("xs.id, %1 AS czhymc, xs.hycardno, xs.buyriqi, xs.KeHZDH, %2 AS area, %3 AS dianhua, %4 AS dizhi, xs.cpbianhao, "
                              "xs.jine, xs.jifen, %5 AS bkriqi, (SELECT zy.mingcheng FROM zy WHERE zy.id = xs.zyid) AS zymc, xs.other1, %6 AS pinyin")
                   .arg(member("mingcheng"), member("area"), member("dianhua"), member("dizhi"), member("bkriqi"), member("pinyin"));
    s.from = QStringLiteral("xs");
    s.dateColumn = QStringLiteral("xs.buyriqi");
    // The name and pinyin searches go through the same subqueries, so a member's current name
    // finds all of their sales, while the card number is matched on the number stored with the
    // sale.
    s.searchColumns = {member("mingcheng"), QStringLiteral("xs.hycardno"), member("pinyin")};
    s.cardColumn = QStringLiteral("xs.hycardno");
    q.selects = {s};
    q.searchText = SearchText::AsTyped;
    q.enter = EnterAction::ExactCard;
    return q;
}

QString saleLinesSql(const Database &db, const PrecisionSetting &truncation)
{
    // The goods join is a LEFT JOIN, so a line whose goods row was deleted still lists, with empty
    // name, model, unit and size.
    return QStringLiteral("SELECT xsc.id, xsc.spbianhao, sp.mingcheng AS spmc, sp.xinghao, sp.danwei, sp.guige, xsc.danjia, xsc.shuliang, ")
           + saleLineAmountSql(db, truncation)
           + QStringLiteral(" AS jine, xsc.zhekou, xsc.Flzhekou FROM xsc LEFT JOIN sp ON sp.id = xsc.spbianhao "
                            "WHERE xsc.pid = :key");
}

ViewerQuerySpec saleDetailQuery(const Database &db, const PrecisionSetting &truncation)
{
    const QString amount = saleLineAmountSql(db, truncation);
    // Three aliases join the staff table once for each of the line's three staff columns (zyid,
    // zyid2, zyid3), and each missing staff member leaves only its own name empty.
    auto staff = [](const QString &table) {
        return QStringLiteral(" LEFT JOIN zy z1 ON z1.id = %1.zyid LEFT JOIN zy z2 ON z2.id = %1.zyid2 LEFT JOIN zy z3 ON z3.id = %1.zyid3")
            .arg(table);
    };
    ViewerSelect sold;
    // All three selects give the same columns in the same order, with literals cast so each column
    // has one type across them. src tells the source apart (1 sale line, 2 counted top-up, 3
    // package gift), since ids from different tables can be equal.
    sold.select =
        QStringLiteral("CAST(1 AS INTEGER) AS src, xsc.id AS id, xs.KeHZDH AS kehzdh, sp.mingcheng AS spmc, sp.danwei, sp.guige, "
                       "xsc.danjia AS danjia, xsc.shuliang AS shuliang, xsc.zhekou AS zhekou, ")
        + amount + QStringLiteral(" AS jine, ") + amount + QStringLiteral(" - ")
        + db.moneyExpr(db.priceTimesQuantity(QStringLiteral("COALESCE(sp.danjia, 0)"), QStringLiteral("xsc.shuliang")))
        + QStringLiteral(" AS spml, xs.buyriqi AS riqi, CAST(CASE WHEN xs.other1 = '退货' THEN '客户退货' ELSE '会员消费' END AS TEXT) AS xflx, "
                         "hy.mingcheng AS hymc, hy.cardno AS hycardno, "
                         "z1.mingcheng AS jsmc, xsc.zytc AS jstc, z2.mingcheng AS zlmc, xsc.zytc2 AS zltc, z3.mingcheng AS xgmc, xsc.zytc3 AS xgtc");
    // The INNER JOIN keeps only heads that have lines. The sale's type text comes from xs.other1:
    // '退货' shows as a customer return, and anything else shows as a member sale.
    sold.from = QStringLiteral("xs INNER JOIN xsc ON xsc.pid = xs.id LEFT JOIN sp ON sp.id = xsc.spbianhao LEFT JOIN hy ON hy.id = xs.hybianhao")
                + staff(QStringLiteral("xsc"));
    sold.dateColumn = QStringLiteral("xs.buyriqi");

    ViewerSelect counted;
    // A counted top-up stores only a total, so its unit price is derived as amount ÷ quantity. Its
    // discount is a fixed 10000, which is a factor of 1.
    counted.select =
        QStringLiteral("CAST(2 AS INTEGER) AS src, chongsp.id AS id, CAST('' AS TEXT) AS kehzdh, sp.mingcheng AS spmc, sp.danwei, sp.guige, ")
        + db.moneyExpr(db.amountPerQuantity(QStringLiteral("chongsp.jine"), QStringLiteral("chongsp.shuliang")))
        + QStringLiteral(" AS danjia, chongsp.shuliang AS shuliang, CAST(10000 AS BIGINT) AS zhekou, chongsp.jine AS jine, "
                         "COALESCE(chongsp.jine, 0) - ")
        + db.moneyExpr(db.priceTimesQuantity(QStringLiteral("COALESCE(sp.danjia, 0)"), QStringLiteral("chongsp.shuliang")))
        + QStringLiteral(" AS spml, chongsp.riqi AS riqi, chongsp.shuoming AS xflx, hy.mingcheng AS hymc, hy.cardno AS hycardno, "
                         "z1.mingcheng AS jsmc, chongsp.zytc AS jstc, z2.mingcheng AS zlmc, chongsp.zytc2 AS zltc, z3.mingcheng AS xgmc, "
                         "chongsp.zytc3 AS xgtc");
    counted.from = QStringLiteral("chongsp LEFT JOIN sp ON sp.id = chongsp.spbianhao LEFT JOIN hy ON hy.id = chongsp.hybianhao")
                   + staff(QStringLiteral("chongsp"));
    // Only chongsp rows marked as counted top-ups are included; other kinds of rows in that table
    // are left out.
    counted.where = QStringLiteral("chongsp.shuoming = '会员充次'");
    counted.dateColumn = QStringLiteral("chongsp.riqi");

    ViewerSelect gifts;
    // A gift is free, so its price, discount and amount are 0. Its gross profit is therefore minus
    // the cost times the quantity, and it has no staff or commission.
    gifts.select =
        QStringLiteral("CAST(3 AS INTEGER) AS src, TaoC_ZPJL.id AS id, CAST('' AS TEXT) AS kehzdh, sp.mingcheng AS spmc, sp.danwei, sp.guige, "
                       "CAST(0 AS BIGINT) AS danjia, TaoC_ZPJL.ShuL AS shuliang, CAST(0 AS BIGINT) AS zhekou, "
                       "CAST(0 AS BIGINT) AS jine, 0 - ")
        + db.moneyExpr(db.priceTimesQuantity(QStringLiteral("COALESCE(sp.danjia, 0)"), QStringLiteral("TaoC_ZPJL.ShuL")))
        + QStringLiteral(" AS spml, TaoC_ZPJL.riqi AS riqi, CAST('套餐赠送' AS TEXT) AS xflx, hy.mingcheng AS hymc, hy.cardno AS hycardno, "
                         "CAST('' AS TEXT) AS jsmc, CAST(0 AS BIGINT) AS jstc, CAST('' AS TEXT) AS zlmc, CAST(0 AS BIGINT) AS zltc, "
                         "CAST('' AS TEXT) AS xgmc, CAST(0 AS BIGINT) AS xgtc");
    gifts.from = QStringLiteral("TaoC_ZPJL LEFT JOIN sp ON sp.id = TaoC_ZPJL.SPID LEFT JOIN hy ON hy.id = TaoC_ZPJL.hybianhao");
    gifts.dateColumn = QStringLiteral("TaoC_ZPJL.riqi");

    ViewerQuerySpec q;
    q.selects = {sold, counted, gifts};
    return q;
}

} // namespace hy
