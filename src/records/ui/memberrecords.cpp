/*
 * Declares the member record viewers as ViewerSpec values that TRecordViewer runs: each one sets a
 * form name, a caption, one or more SQL selects with their date, search and choice columns,
 * columns with footer sums or counts and settings keys for their captions, an order, a report
 * name, and optional delete, detail or activation callbacks. Shared helpers build the recurring
 * pieces: memberRecordSelect and countedSelect give the select of a member-keyed table,
 * memberColumns and countedColumns give the leading columns, and cardRecordViewer gives a whole
 * viewer for records kept with the card number as recorded. Member names come from LEFT JOINs or
 * scalar subqueries, so a record whose member row is gone is still listed, with an empty name.
 */
#include "records/ui/memberrecords.h"

#include "core/helpers.h"
#include "sales/ui/hytkinfo_frm.h"
#include "records/reversals.h"
#include "records/ui/xs_ck_frm.h"
#include "sales/cardrefund.h"

#include <QColor>

namespace hy {

namespace {

using Kind = SqlListModel::Kind;

QString s(const char *text) { return QString::fromUtf8(text); }

// The settings key lets the caption come from the stored field names; callers whose select uses
// other aliases pass the field.
ViewerColumn name(const char *field = "hymc") { return column(s(field), s("会员姓名")).setting(s("hy/mingcheng")); }
ViewerColumn card(const char *field = "hycardno") { return column(s(field), s("会员卡号")).setting(s("hy/cardno")); }

// The leading columns of a member's records: the name beside the footer's caption, the card numbers counted.
QVector<ViewerColumn> memberColumns() { return {name().label(), card().count()}; }

// The select of a table of member records (id, hybianhao, hycardno as recorded, riqi): the member's name
// joined as hymc, then the given fields; searched by name, card number or pinyin, dated by riqi, and the
// card number as recorded for Enter.
ViewerSelect memberRecordSelect(const char *table, const char *fields, const char *joins = "")
{
    const QString t = s(table);
    ViewerSelect q;
    // hycardno is read from the record table, not from hy, so the list shows the number the record
    // was made with even after the member changes cards.
    q.select = t + s(".id, hy.mingcheng AS hymc, ") + t + s(".hycardno, ") + s(fields);
    // joins is appended directly after the hy join, so callers start it with a space, as " LEFT
    // JOIN ...".
    q.from = t + s(" LEFT JOIN hy ON hy.id = ") + t + s(".hybianhao") + s(joins);
    q.dateColumn = t + s(".riqi");
    // Pinyin is searched although it is not selected, so typing the initials of a name finds the
    // member.
    q.searchColumns = {s("hy.mingcheng"), t + s(".hycardno"), s("hy.pinyin")};
    q.cardColumn = t + s(".hycardno");
    return q;
}

} // namespace

QString maskedCardNumberSql(const QString &c)
{
    // Keeps only the last four characters when there are more than four; e.g. a 16-character
    // number gives substr(c, 13), its characters 13 to 16. Strings of four or fewer are shown
    // whole.
    return QStringLiteral("CASE WHEN length(%1) > 4 THEN substr(%1, length(%1) - 3) ELSE %1 END").arg(c);
}

ViewerSpec Tjz_ck_frm::declaration(Database &)
{
    ViewerSpec v;
    v.formName = s("jz_ck_frm");
    v.caption = s("会员消费查看");
    v.heading = s("----会员消费查看----");
    v.fromLabel = s("购买日期  从：");
    ViewerSelect q;
    // Names are looked up per row, not joined, so the footer's aggregate touches only the bills and heads.
    const QString member = s("(SELECT hy.%1 FROM hy WHERE hy.id = xsjiezhang.hybianhao)");
    // The member template's %1 names the hy column, so one text serves the name here and both
    // search expressions below.
    q.select = s("xsjiezhang.id, ") + member.arg(s("mingcheng"))
               + s(" AS hymc, xsjiezhang.hycardno, xs.cpbianhao, xs.buyriqi, xsjiezhang.jzlx, xs.KeHZDH, "
                   "xsjiezhang.gkzhifu, xsjiezhang.xianjine, xsjiezhang.zhaoling, xsjiezhang.chuzhika, xsjiezhang.daijinequan, "
                   "xsjiezhang.xinyongka, ")
               + maskedCardNumberSql(s("xsjiezhang.yhkkh"))
               + s(" AS yhkkh, xsjiezhang.zdingyi1, xsjiezhang.zdingyi2, xsjiezhang.zdingyi3, xs.jine, xs.jifen, xsjiezhang.xsid, xs.other1");
    q.from = s("xsjiezhang LEFT JOIN xs ON xs.id = xsjiezhang.xsid");
    q.dateColumn = s("xs.buyriqi"); // a bill without its head has no date and is never listed
    // The search uses the same subqueries, so a name or pinyin match needs no join either.
    q.searchColumns = {member.arg(s("mingcheng")), s("xsjiezhang.hycardno"), member.arg(s("pinyin"))};
    // The 结账方式 choice filters on the stored checkout kind.
    q.choiceColumns = {s("xsjiezhang.jzlx")};
    v.query.selects = {q};
    v.query.enter = EnterAction::Search;
    v.quickFilter = true;
    ViewerChoice kind{s("结账方式："), s("cmbJieZFS"), {}};
    for (const char *k : {"全部", "现金结账", "会员卡结账", "信用卡结账", "联合结账"})
        kind.items.append({s(k), s(k)});
    v.choices = {kind};
    v.columns = {column(s("hymc"), s("会员姓名")).label(s("合计")),
                 column(s("hycardno"), s("会员卡号")),
                 column(s("cpbianhao"), s("消费描述")),
                 column(s("buyriqi"), s("消费日期"), Kind::DateTime),
                 column(s("jzlx"), s("结账方式")),
                 column(s("KeHZDH"), s("客户账单号")),
                 column(s("gkzhifu"), s("顾客支付"), Kind::Money).sum(),
                 column(s("xianjine"), s("现金"), Kind::Money).sum(),
                 column(s("zhaoling"), s("找零"), Kind::Money).sum(),
                 column(s("chuzhika"), s("储值卡"), Kind::Money).sum(),
                 column(s("daijinequan"), s("代金券"), Kind::Money).sum(),
                 column(s("xinyongka"), s("信用卡"), Kind::Money).sum(),
                 column(s("yhkkh"), s("信用卡号")).hide(),
                 column(s("zdingyi1"), s("自定义1"), Kind::Money).sum().setting(s("jzsz/zdingyi1")),
                 column(s("zdingyi2"), s("自定义2"), Kind::Money).sum().setting(s("jzsz/zdingyi2")),
                 column(s("zdingyi3"), s("自定义3"), Kind::Money).sum().setting(s("jzsz/zdingyi3")),
                 column(s("jine"), s("金额"), Kind::Money).sum(),
                 column(s("jifen"), s("积分"), Kind::Points).sum()};
    // Bills of the same moment are ordered by their id, so the order stays the same between runs.
    v.orderBy = s("buyriqi, id");
    v.report = {s("5_会员消费查看")};
    // The detail opens the sale head by xsid, not by the bill's own id.
    v.actions = {{s("查看明细"), s("actDetail"),
                  [](TRecordViewer &w, const ViewerRow &row) { openSaleDetail(w.db(), row.id(s("xsid")), {}, &w, w.dialogRunner); }}};
    ViewerDelete del;
    del.menuText = s("删除账单");
    del.question = [](const ViewerRow &row) { return s("您确定要删除 ") + row.text(s("hymc")) + s(" 的账单吗？"); };
    del.failureText = [](const ViewerRow &row) { return s("删除 ") + row.text(s("hymc")) + s(" 的账单失败。"); };
    // The delete goes by the bill id (row.id()) through deleteBill.
    del.apply = [](Database &db, const ViewerRow &row) { deleteBill(db, row.id()); };
    v.remove = del;
    return v;
}

ViewerSpec Tchongmoneyck_frm::declaration(Database &)
{
    ViewerSpec v;
    v.formName = s("chongmoneyck_frm");
    v.caption = s("会员充值查询");
    ViewerSelect q;
    const QString member = s("(SELECT hy.%1 FROM hy WHERE hy.id = hychongmoney.hybianhao)");
    // The card kind and the handling staff name are scalar subqueries too, so an unknown card kind
    // or staff id leaves the cell empty without dropping the row.
    q.select = s("hychongmoney.id, ") + member.arg(s("mingcheng"))
               + s(" AS hymc, hychongmoney.hycardno, (SELECT hycard.kaleixing FROM hycard WHERE hycard.id = hychongmoney.cardkindno) AS kaleixing, "
                   "hychongmoney.sfmoney, hychongmoney.czmoney, hychongmoney.DaiJQ AS daijq, hychongmoney.shuoming, hychongmoney.riqi, "
                   "(SELECT zy.mingcheng FROM zy WHERE zy.id = hychongmoney.JingBR) AS JBR, hychongmoney.bz, hychongmoney.fkfangshi");
    q.from = s("hychongmoney");
    // A description never written (NULL) counts as empty text.
    q.where = s("COALESCE(hychongmoney.shuoming, '') NOT IN ('会员退卡', '套餐充值')");
    q.enterWhere = s("COALESCE(hychongmoney.shuoming, '') NOT IN ('会员期初金额', '会员退卡')");
    q.dateColumn = s("hychongmoney.riqi");
    q.searchColumns = {member.arg(s("mingcheng")), s("hychongmoney.hycardno"), member.arg(s("pinyin"))};
    q.cardColumn = s("hychongmoney.hycardno");
    v.query.selects = {q};
    v.query.searchText = SearchText::AsTyped;
    v.query.enter = EnterAction::ExactCardAlways;
    v.columns = memberColumns();
    // 充入代金券 is the only money column here with no footer sum.
    v.columns << column(s("kaleixing"), s("卡类型")).setting(s("hy/cardkind")) << column(s("sfmoney"), s("实付金额"), Kind::Money).sum()
              << column(s("czmoney"), s("充值金额"), Kind::Money).sum() << column(s("daijq"), s("充入代金券"), Kind::Money)
              << column(s("shuoming"), s("充值说明")) << column(s("riqi"), s("兑换日期"), Kind::DateTime) << column(s("JBR"), s("经办人"))
              << column(s("bz"), s("备注")) << column(s("fkfangshi"), s("付款方式"));
    v.orderBy = s("riqi, id");
    v.report = {s("7_会员充值查询")};
    ViewerDelete del;
    // Rows are deleted by their hychongmoney id through deleteTopUp, and the success text is shown
    // afterwards.
    del.apply = [](Database &db, const ViewerRow &row) { deleteTopUp(db, row.id()); };
    del.successText = s("删除成功");
    v.remove = del;
    return v;
}

ViewerSpec Thyk_chushije_frm::declaration(Database &)
{
    ViewerSpec v;
    v.formName = s("hyk_chushije_frm");
    v.caption = s("会员初始金额");
    // The card kind comes from the top-up's own cardkindno, the card-issue date from the member
    // row.
    ViewerSelect q = memberRecordSelect("hychongmoney",
                                        "hycard.kaleixing, hy.bkriqi, hychongmoney.sfmoney, hychongmoney.DaiJQ AS daijq, "
                                        "hychongmoney.shuoming, hychongmoney.fkfangshi",
                                        " LEFT JOIN hycard ON hycard.id = hychongmoney.cardkindno");
    // Only opening-balance rows are listed; since this is an exact match, a NULL description never
    // matches.
    q.where = s("hychongmoney.shuoming = '会员期初金额'");
    v.query.selects = {q};
    v.query.enter = EnterAction::Search; // the card number as recorded stays unused
    v.columns = memberColumns();
    v.columns << column(s("kaleixing"), s("卡类型")).setting(s("hy/cardkind"))
              << column(s("bkriqi"), s("办卡日期"), Kind::Date).setting(s("hy/bkriqi")) << column(s("sfmoney"), s("初始金额"), Kind::Money).sum()
              << column(s("daijq"), s("初始代金券"), Kind::Money).sum() << column(s("shuoming"), s("说明")) << column(s("fkfangshi"), s("付款方式"));
    // Ordered by id alone, so rows stand in the order they were written, whatever their dates.
    v.orderBy = s("id");
    v.report = {s("6_会员初始金额")};
    return v;
}

ViewerSpec Tck_cardoperate_frm::declaration(Database &)
{
    ViewerSpec v;
    v.formName = s("ck_cardoperate_frm");
    v.caption = s("会员卡操作");
    v.heading = s("----会员转账查看----");
    ViewerSelect q;
    // hy is joined twice, as f for the paying member and t for the receiving one, so both names
    // and card kinds share one row.
    q.select = s("changehymoney.id, f.mingcheng AS fmc, changehymoney.fcardno, f.cardkind AS fkind, t.mingcheng AS tmc, changehymoney.tcardno, "
                 "t.cardkind AS tkind, changehymoney.riqi, changehymoney.jine, changehymoney.DaiJQ AS daijq, changehymoney.bz");
    q.from = s("changehymoney LEFT JOIN hy f ON f.id = changehymoney.fkhbh LEFT JOIN hy t ON t.id = changehymoney.tkhbh");
    q.dateColumn = s("changehymoney.riqi");
    // The search covers both sides, so typed text finds a transfer by either member's name, card
    // number or pinyin.
    q.searchColumns = {s("f.mingcheng"), s("changehymoney.fcardno"), s("f.pinyin"), s("t.mingcheng"), s("changehymoney.tcardno"), s("t.pinyin")};
    v.query.selects = {q};
    v.query.enter = EnterAction::Search;
    v.columns = {column(s("fmc"), s("转出会员|会员姓名")).label(s("合计")),
                 column(s("fcardno"), s("转出会员|会员卡号")),
                 column(s("fkind"), s("转出会员|卡号类型")),
                 column(s("tmc"), s("转入会员|会员姓名")),
                 column(s("tcardno"), s("转入会员|会员卡号")),
                 column(s("tkind"), s("转入会员|卡号类型")),
                 column(s("riqi"), s("转账日期"), Kind::DateTime),
                 column(s("jine"), s("转账金额"), Kind::Money).sum(),
                 column(s("daijq"), s("代金券转账"), Kind::Money),
                 column(s("bz"), s("说明"))};
    v.orderBy = s("riqi, id");
    v.report = {s("9_会员转账查看"), true};
    return v;
}

namespace {

// The member and product columns of the counted-goods viewers, captions from the settings.
QVector<ViewerColumn> countedColumns(const QString &footer)
{
    return {name().label(footer),
            card(),
            column(s("cardkind"), s("卡类型")).setting(s("hy/cardkind")),
            column(s("spmc"), s("商品名称")).setting(s("sp/mingcheng")),
            column(s("danwei"), s("单位")).setting(s("sp/danwei")),
            column(s("guige"), s("规格")).setting(s("sp/guige")),
            column(s("xinghao"), s("条形码")).setting(s("sp/xinghao"))};
}

// extra follows a comma in the select, so it must not be empty; kind is put between quotes in the
// condition, and callers pass only fixed texts.
ViewerSelect countedSelect(const QString &extra, const QString &joins, const QString &kind)
{
    ViewerSelect q;
    // Unlike memberRecordSelect, the card number is the member's current hy.cardno.
    q.select = s("chongsp.id, chongsp.pid, hy.mingcheng AS hymc, hy.cardno AS hycardno, hy.cardkind, sp.mingcheng AS spmc, sp.danwei, sp.guige, "
                 "sp.xinghao, chongsp.jine, chongsp.riqi, ")
               + extra;
    q.from = s("chongsp LEFT JOIN sp ON sp.id = chongsp.spbianhao LEFT JOIN hy ON hy.id = chongsp.hybianhao") + joins;
    q.where = s("chongsp.shuoming = '") + kind + u'\'';
    q.dateColumn = s("chongsp.riqi");
    q.searchColumns = {s("hy.mingcheng"), s("hy.cardno"), s("hy.pinyin")};
    return q;
}

} // namespace

ViewerSpec Tchongsp_xsck_frm::declaration(Database &)
{
    ViewerSpec v;
    v.formName = s("chongsp_xsck_frm");
    v.caption = s("会员计次消费查看");
    // A use is stored with a negative quantity, so 0 − shuliang lists it as positive: a stored −2
    // shows as 2.
    v.query.selects = {countedSelect(s("0 - chongsp.shuliang AS sl, sp.danjia AS spdanjia, chongspz.bz"),
                                     s(" LEFT JOIN chongspz ON chongspz.id = chongsp.pid"), s("会员消费预存商品"))};
    v.columns = countedColumns(SqlListModel::kFooterCaption);
    // Only the amount (合价) is summed; quantities of different products are not added up here.
    v.columns << column(s("sl"), s("数量"), Kind::Quantity) << column(s("spdanjia"), s("单价"), Kind::Money)
              << column(s("jine"), s("合价"), Kind::Money).sum() << column(s("riqi"), s("日期"), Kind::DateTime) << column(s("bz"), s("备注"));
    // pid groups the uses of one consumption and id keeps their written order within it.
    v.orderBy = s("pid, id"); // the uses of one consumption stand together
    v.filterRow = FilterRowMenu::None;
    v.report = {s("11_会员计次消费查看")};
    return v;
}

ViewerSpec Tchongsp_xxck_frm::declaration(Database &)
{
    ViewerSpec v;
    v.formName = s("chongsp_xxck_frm");
    v.caption = s("会员充次查看");
    // The handler's name is joined through JingBR, and the rows are the top-ups ("会员充次") of
    // counted goods.
    v.query.selects = {countedSelect(s("chongsp.shuliang, zy.mingcheng AS jbr"), s(" LEFT JOIN zy ON zy.id = chongsp.JingBR"), s("会员充次"))};
    v.columns = countedColumns(s("合计"));
    v.columns << column(s("shuliang"), s("数量"), Kind::Quantity).sum() << column(s("jine"), s("金额"), Kind::Money).sum()
              << column(s("jbr"), s("经办人")) << column(s("riqi"), s("日期"), Kind::DateTime);
    v.orderBy = s("id");
    v.filterRow = FilterRowMenu::None;
    v.report = {s("10_会员充次查看")};
    return v;
}

ViewerSpec Thy_ck_frm::declaration(Database &db)
{
    ViewerSpec v;
    v.formName = s("hy_ck_frm");
    v.caption = s("会员办卡日期查询信息");
    ViewerSelect q;
    // Only hy is read, so the column names need no table prefix; sfyinchang is selected just for
    // the row colour.
    q.select = s("id, cardno, mingcheng, cardkind, jifen, bkriqi, dianhua, dizhi, area, buyfirst, ye, sfyinchang");
    q.from = s("hy"); // temporary customers too
    q.dateColumn = s("bkriqi");
    // The 经办人 choice filters on hy.zyid.
    q.choiceColumns = {s("zyid")};
    v.query.selects = {q};
    // The first entry, "所有", carries a null value.
    ViewerChoice staff{s("经办人："), s("cmbJBR"), {{s("所有"), QVariant()}}};
    // The staff list is loaded when the spec is declared, so staff added later appear only in a
    // viewer opened afterwards.
    const TStaffList list = LoadStaffList(db);
    for (int i = 0; i < list.Ids.size(); ++i)
        staff.items.append({list.Names[i], list.Ids[i].toLongLong()});
    v.choices = {staff};
    // Every column's caption setting is "hy/" followed by its field name, e.g. "hy/cardno".
    auto c = [](const char *key, const char *caption, Kind kind = Kind::Text) { return column(s(key), s(caption), kind).setting(s("hy/") + s(key)); };
    v.columns = {c("cardno", "会员卡号").label(),
                 c("mingcheng", "会员姓名").count(),
                 c("cardkind", "卡类型"),
                 c("jifen", "积分", Kind::Points).sum(),
                 c("bkriqi", "办卡日期", Kind::DateTime),
                 c("dianhua", "电话"),
                 c("dizhi", "地址"),
                 c("area", "描述"),
                 c("buyfirst", "会员生日", Kind::Date),
                 c("ye", "会员卡初始金额", Kind::Money)};
    v.orderBy = s("bkriqi, id");
    v.filterRow = FilterRowMenu::None;
    v.report = {s("12_会员办卡日期查询信息")};
    // The row colour follows sfyinchang; any other value keeps the default colour.
    v.foreground = [](const ViewerRow &row) -> QVariant {
        switch (row.value(s("sfyinchang")).toInt()) {
        case 2:
            return QColor(255, 128, 0); // stopped
        case 3:
            return QColor(Qt::red); // refunded
        default:
            return {};
        }
    };
    return v;
}

namespace {

// A viewer of one kind of a member's records kept with the card number as recorded (memberRecordSelect):
// the search as typed, Enter finding the typed card number exactly, name and card leading the columns,
// oldest first, the short filter row, and removal through remove.
ViewerSpec cardRecordViewer(const char *form, const char *caption, const ViewerSelect &select, const char *report, void (*remove)(Database &, qint64))
{
    ViewerSpec v;
    v.formName = s(form);
    v.caption = s(caption);
    v.query.selects = {select};
    v.query.searchText = SearchText::AsTyped;
    // The search text is passed as typed, and Enter looks for the exact card number as it was
    // recorded.
    v.query.enter = EnterAction::ExactCard;
    v.columns = memberColumns();
    v.orderBy = s("riqi, id");
    // Callers append their own columns after the name and card columns set here.
    v.filterRow = FilterRowMenu::Short;
    v.report = {s(report)};
    ViewerDelete del;
    // The function pointer is captured by value and called with the row's id, the record's own id
    // from memberRecordSelect.
    del.apply = [remove](Database &d, const ViewerRow &row) { remove(d, row.id()); };
    v.remove = del;
    return v;
}

} // namespace

ViewerSpec Tdhsp_ck_frm::declaration(Database &)
{
    // Redemptions are read from dhsp with the product joined by spbianhao; the unit price and the
    // points spent are both summed.
    ViewerSpec v = cardRecordViewer("dhsp_ck_frm", "兑换积分查看",
                                    memberRecordSelect("dhsp",
                                                       "sp.mingcheng AS spmc, sp.danwei, sp.guige, sp.xinghao, sp.danjia AS spdanjia, "
                                                       "dhsp.xhjifen, dhsp.riqi, dhsp.bz",
                                                       " LEFT JOIN sp ON sp.id = dhsp.spbianhao"),
                                    "4_兑换积分查看", deleteRedemption);
    v.columns << column(s("spmc"), s("商品名称")).setting(s("sp/mingcheng")) << column(s("danwei"), s("单位")).setting(s("sp/danwei"))
              << column(s("guige"), s("规格")).setting(s("sp/guige")) << column(s("xinghao"), s("条形码")).setting(s("sp/xinghao"))
              << column(s("spdanjia"), s("单价"), Kind::Money).sum() << column(s("xhjifen"), s("消耗积分"), Kind::Points).sum()
              << column(s("riqi"), s("兑换日期"), Kind::DateTime) << column(s("bz"), s("兑换说明"));
    return v;
}

ViewerSpec Taddjf_ck_frm::declaration(Database &)
{
    ViewerSpec v =
        cardRecordViewer("addjf_ck_frm", "赠送积分查看", memberRecordSelect("addjf", "hy.dianhua, hy.dizhi, addjf.jifen, addjf.bz, addjf.riqi"),
                         "2_赠送积分详情", deleteGrant);
    v.columns << column(s("dianhua"), s("电话")).setting(s("hy/dianhua")) << column(s("dizhi"), s("地址")).setting(s("hy/dizhi"))
              << column(s("jifen"), s("赠送积分"), Kind::Points).sum() << column(s("bz"), s("赠送事由"))
              << column(s("riqi"), s("日期"), Kind::DateTime);
    return v;
}

ViewerSpec Thytk_frm::declaration(Database &)
{
    ViewerSpec v;
    v.formName = s("hytk_frm");
    v.caption = s("会员退卡记录");
    v.dateLabel = s("退卡日期：");
    // Only the select, the source and the date column of the refund records query are used; its
    // rows keep their own field names (cardno, mingcheng, tuikrq).
    const CardRefundRecordsQuery refunds = cardRefundRecordsQuery();
    ViewerSelect q;
    q.select = refunds.select;
    q.from = refunds.from;
    q.dateColumn = refunds.dateColumn;
    v.query.selects = {q};
    // "查找条件：" narrows the listed refunds by their texts, as the list's quick filter does.
    v.quickFilter = true;
    v.quickFilterLabel = s("查找条件：");
    v.exportable = true;
    v.filterRow = FilterRowMenu::None;
    v.columns = {column(s("cardno"), s("会员卡号")),
                 column(s("mingcheng"), s("会员名称")),
                 column(s("sfkanye"), s("退充值金额"), Kind::Money),
                 column(s("sfcongcye"), s("退充次金额"), Kind::Money),
                 column(s("sfzongje"), s("总金额"), Kind::Money),
                 column(s("tuikrq"), s("退卡日期"), Kind::Date),
                 column(s("zyxm"), s("经办人")),
                 column(s("bz"), s("备注"))};
    v.orderBy = s("tuikrq, id");
    // Activating a row fills a CardRefundShown from that row's values and opens THyTKInfo_Frm
    // through the viewer's dialog runner.
    v.activated = [](TRecordViewer &w, const ViewerRow &row) {
        CardRefundShown shown;
        // hyid is read from the row though no column shows it, so the refund query's select must
        // keep it.
        shown.memberId = row.id(s("hyid"));
        // The date and the amounts are converted from the database's stored forms before the
        // dialog shows them.
        shown.date = Database::dateFromDb(row.value(s("tuikrq")));
        shown.storedRefund = Money::fromDb(row.value(s("sfkanye")));
        shown.total = Money::fromDb(row.value(s("sfzongje")));
        shown.remark = row.text(s("bz"));
        shown.staffName = row.text(s("zyxm"));
        THyTKInfo_Frm info(w.db(), shown, &w);
        runDialog(w.dialogRunner, info);
    };
    return v;
}

} // namespace hy
