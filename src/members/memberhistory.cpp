/*
 * Points a SqlListModel at one slice of a member's history. Each loader passes the SQL with its id
 * bound, the column specs (field, caption, value kind, footer) and the ordering as the last
 * argument. Product column captions in most lists come from the "sp" settings section, so a
 * renamed product field shows here too. Stored goods, counted top-ups and counted uses all read
 * chongsp, told apart by its shuoming text and the sign of the quantity.
 */
#include "members/memberhistory.h"

#include "core/datamodule.h"

namespace hy {

namespace {
using C = SqlListModel::ColumnSpec;
using K = SqlListModel::Kind;
using F = SqlListModel::Footer;

// Product column titles are settings of section "sp".
QString spCaption(const char *key, const char *def)
{
    // The default caption is given as UTF-8 and is used when the setting is absent.
    return dm().settings().readString(QStringLiteral("sp"), QString::fromLatin1(key), QString::fromUtf8(def));
}
} // namespace

void loadMemberSales(SqlListModel &model, qint64 memberId)
{
    // xsState labels each row by the sign of jine, and a zero amount counts as a sale. The Sum
    // footer adds returns with their negative sign: sales of 100 and a return of -30 total 70.
    model.setQuery(QStringLiteral("SELECT id, cpbianhao, buyriqi, jine, jifen, other1, hybianhao, "
                                  "CASE WHEN jine >= 0 THEN '客户消费' ELSE '客户退货' END AS xsState FROM xs WHERE hybianhao = :id"),
                   {{":id", memberId}},
                   {C{"cpbianhao", "消费描述", K::Text, F::Caption}, C{"buyriqi", "购买日期", K::DateTime}, C{"jine", "金额", K::Money, F::Sum},
                    C{"jifen", "积分", K::Points}, C{"xsState", "消费状态"}},
                   QStringLiteral("id DESC"));
}

void loadSaleLines(SqlListModel &model, qint64 saleId)
{
    // The line amount from its factors, each a rate in ten-thousandths; a missing factor counts as 0.
    const Database &db = dm().db();
    // A worked line: price 20, quantity 2, zhekou 9000 and Flzhekou 10000 give 40 * 9000 * 10000 /
    // 100000000 = 36.
    const QString amount = db.moneyExpr(db.priceTimesQuantity(QStringLiteral("c.danjia"), QStringLiteral("COALESCE(c.shuliang, 0)"))
                                        + QStringLiteral(" * COALESCE(c.zhekou, 0) * COALESCE(c.Flzhekou, 0) / 100000000.0"));
    // The LEFT JOIN keeps a line whose product row is gone, with empty name columns. The
    // lower-case alias matches the "flzhekou" column spec.
    model.setQuery(QStringLiteral("SELECT c.id, s.mingcheng, s.danwei, s.guige, c.danjia, c.shuliang, c.zhekou, c.Flzhekou AS flzhekou, ") + amount
                       + QStringLiteral(" AS jine FROM xsc c LEFT JOIN sp s ON s.id = c.spbianhao WHERE c.pid = :id"),
                   {{":id", saleId}},
                   {C{"mingcheng", spCaption("mingcheng", "商品名称"), K::Text, F::Caption}, C{"danwei", spCaption("danwei", "单位")},
                    C{"guige", spCaption("guige", "规格")}, C{"danjia", "单价", K::Money}, C{"shuliang", "数量", K::Quantity},
                    C{"zhekou", "折扣", K::Rate}, C{"flzhekou", "商品分类折扣", K::Rate}, C{"jine", "金额", K::Money, F::Sum}},
                   QStringLiteral("id"));
}

void loadStoredGoods(SqlListModel &model, qint64 memberId)
{
    // The inner query sums the member's quantities per product, skipping rows with a negative
    // price, while a missing price counts as 0 and is kept. The outer query keeps only totals
    // above 0: 10 bought and 3 used shows 7, and 10 and 10 hides the product. Products missing
    // from sp are dropped by the inner join.
    model.setQuery(QStringLiteral("SELECT s.id, s.mingcheng, s.danwei, s.guige, s.xinghao, g.tempsl FROM "
                                  "(SELECT spbianhao, SUM(shuliang) AS tempsl FROM chongsp WHERE hybianhao = :id "
                                  "AND COALESCE(danjia, 0) >= 0 GROUP BY spbianhao) g JOIN sp s ON s.id = g.spbianhao WHERE g.tempsl > 0"),
                   {{":id", memberId}},
                   {C{"mingcheng", spCaption("mingcheng", "商品名称"), K::Text, F::Caption, 0, QStringLiteral("合计")},
                    C{"danwei", spCaption("danwei", "单位")}, C{"guige", spCaption("guige", "规格")}, C{"xinghao", spCaption("xinghao", "条形码")},
                    C{"tempsl", "剩余数量", K::Quantity, F::Sum}},
                   QStringLiteral("id"));
}

void loadCountedTopUps(SqlListModel &model, qint64 memberId)
{
    // Only rows described "会员充次" are top-ups. These captions are fixed rather than read from the
    // settings.
    model.setQuery(QStringLiteral("SELECT c.id, s.mingcheng, s.danwei, s.guige, s.xinghao, c.shuliang, c.jine, c.riqi FROM chongsp c "
                                  "LEFT JOIN sp s ON s.id = c.spbianhao WHERE c.hybianhao = :id AND c.shuoming = :k"),
                   {{":id", memberId}, {":k", QStringLiteral("会员充次")}},
                   {C{"mingcheng", "商品名称", K::Text, F::Caption}, C{"danwei", "单位"}, C{"guige", "规格"}, C{"xinghao", "型号"},
                    C{"shuliang", "数量", K::Quantity, F::Sum}, C{"jine", "金额", K::Money, F::Sum}, C{"riqi", "日期", K::Date}},
                   QStringLiteral("id"));
}

void loadCountedUses(SqlListModel &model, qint64 memberId)
{
    // Use rows store negative quantities, so 0 - shuliang shows them as positive. chongspz is
    // joined through pid for its note, and ordering by pid keeps the lines of one use together.
    model.setQuery(QStringLiteral("SELECT c.id, c.pid, s.mingcheng, s.danwei, s.guige, s.xinghao, 0 - c.shuliang AS czsl, c.riqi, z.bz "
                                  "FROM chongsp c LEFT JOIN sp s ON s.id = c.spbianhao LEFT JOIN chongspz z ON z.id = c.pid "
                                  "WHERE c.hybianhao = :id AND c.shuoming = :k"),
                   {{":id", memberId}, {":k", QStringLiteral("会员消费预存商品")}},
                   {C{"mingcheng", spCaption("mingcheng", "商品名称")}, C{"danwei", spCaption("danwei", "单位")},
                    C{"guige", spCaption("guige", "规格")}, C{"xinghao", spCaption("xinghao", "条形码")}, C{"czsl", "数量", K::Quantity},
                    C{"riqi", "日期", K::Date}, C{"bz", "备注"}},
                   QStringLiteral("pid, id"));
}

} // namespace hy
