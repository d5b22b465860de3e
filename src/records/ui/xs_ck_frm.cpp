/*
 * Declares two record viewers and routes the "查看明细" action. Txs_ck_frm's declaration lists sale
 * heads, with a delete that calls deleteSale on the row id and a detail list of the selected
 * head's lines. Txs_xiangqing_frm's lists sale detail rows with quick filter, a date range, export
 * and summed money and commission columns. openSaleDetail chooses between an opener registered
 * through setReturnDetailOpener and a modal Txs_xx_frm. Both declarations read the precision
 * setting when they are built, that is at each construction.
 */
#include "records/ui/xs_ck_frm.h"

#include "core/datamodule.h"
#include "records/reversals.h"
#include "records/salerecords.h"
#include "records/ui/xs_xx_frm.h"

namespace hy {

namespace {

using Kind = SqlListModel::Kind;

// A function-local static, created on first use; one registration holds for the whole program, a
// new one replaces it and an empty function clears it.
ReturnDetailOpener &returnDetailOpener()
{
    static ReturnDetailOpener opener;
    return opener;
}

} // namespace

void setReturnDetailOpener(ReturnDetailOpener opener) { returnDetailOpener() = std::move(opener); }

void openSaleDetail(Database &db, qint64 saleId, const QString &other1, QWidget *parent, const DialogRunner &runner)
{
    // A return head is recognised by a non-empty other1; it goes to the registered return detail
    // only if one is set, otherwise it falls through to the ordinary sale detail.
    if (!other1.isEmpty() && returnDetailOpener()) {
        returnDetailOpener()(parent, saleId, runner);
        return;
    }
    // SaleId is set before the dialog runs because Txs_xx_frm loads its content on its first show.
    Txs_xx_frm detail(db, parent);
    detail.SaleId = saleId;
    runDialog(runner, detail);
}

ViewerSpec Txs_ck_frm::declaration(Database &db)
{
    // Read once per declaration: the lines' SQL is built with the truncation setting of that
    // moment.
    const PrecisionSetting truncation = PrecisionSetting::read(dm().settings());
    ViewerSpec s;
    s.formName = QStringLiteral("xs_ck_frm");
    s.caption = QStringLiteral("会员消费查看");
    s.query = saleHeadsQuery();
    // The first column's label "合计" captions the footer row, where only jine is summed.
    s.columns = {
        column(QStringLiteral("czhymc"), QStringLiteral("会员姓名")).label(QStringLiteral("合计")),
        column(QStringLiteral("hycardno"), QStringLiteral("会员卡号")),
        column(QStringLiteral("buyriqi"), QStringLiteral("消费日期"), Kind::DateTime),
        column(QStringLiteral("KeHZDH"), QStringLiteral("客户账单")),
        column(QStringLiteral("area"), QStringLiteral("描述")),
        column(QStringLiteral("dianhua"), QStringLiteral("电话")),
        column(QStringLiteral("dizhi"), QStringLiteral("地址")),
        column(QStringLiteral("cpbianhao"), QStringLiteral("消费描述")),
        column(QStringLiteral("jine"), QStringLiteral("金额"), Kind::Money).sum(),
        column(QStringLiteral("jifen"), QStringLiteral("积分"), Kind::Points),
        column(QStringLiteral("bkriqi"), QStringLiteral("办卡日期"), Kind::Date),
        column(QStringLiteral("zymc"), QStringLiteral("经办人")),
    };
    // Heads are ordered by purchase time, with id keeping heads of the same time in a stable
    // order.
    s.orderBy = QStringLiteral("buyriqi, id");
    s.report = {QStringLiteral("3_会员消费查看")};
    // other1 is read from the row by field name; it is not among the listed columns.
    s.actions = {{QStringLiteral("查看明细"), QStringLiteral("actDetail"), [](TRecordViewer &w, const ViewerRow &row) {
                      openSaleDetail(w.db(), row.id(), row.text(QStringLiteral("other1")), &w, w.dialogRunner);
                  }}};
    ViewerDelete del;
    del.apply = [](Database &d, const ViewerRow &row) { deleteSale(d, row.id()); };
    s.remove = del;
    ViewerDetail lines;
    // The detail lines use the same saleLinesSql as the sale detail dialog, so both show the same
    // line figures.
    lines.sql = saleLinesSql(db, truncation);
    lines.columns = {
        column(QStringLiteral("spbianhao"), QStringLiteral("商品编号"), Kind::Integer).label(QStringLiteral("合计")),
        column(QStringLiteral("spmc"), QStringLiteral("商品名称")),
        column(QStringLiteral("xinghao"), QStringLiteral("型号")),
        column(QStringLiteral("danwei"), QStringLiteral("单位")),
        column(QStringLiteral("guige"), QStringLiteral("规格")),
        column(QStringLiteral("danjia"), QStringLiteral("单价"), Kind::Money),
        column(QStringLiteral("shuliang"), QStringLiteral("数量"), Kind::Quantity).sum(),
        column(QStringLiteral("jine"), QStringLiteral("金额"), Kind::Money).sum(),
        column(QStringLiteral("zhekou"), QStringLiteral("折扣"), Kind::Rate),
        column(QStringLiteral("Flzhekou"), QStringLiteral("分类折扣"), Kind::Rate),
    };
    lines.orderBy = QStringLiteral("id");
    s.detail = lines;
    return s;
}

Txs_ck_frm::Txs_ck_frm(Database &db, QWidget *parent) : TRecordViewer(db, declaration(db), parent) {}

ViewerSpec Txs_xiangqing_frm::declaration(Database &db)
{
    ViewerSpec s;
    s.formName = QStringLiteral("xs_xiangqing_frm");
    s.caption = QStringLiteral("销售详情");
    // Built with the precision setting read now; unlike the heads list this viewer has a quick
    // filter, a month-back date range and export.
    s.query = saleDetailQuery(db, PrecisionSetting::read(dm().settings()));
    s.quickFilter = true;
    s.dates = ViewerSpec::Dates::MonthBack;
    s.exportable = true;
    s.columns = {
        column(QStringLiteral("kehzdh"), QStringLiteral("客户账单号")).label(),
        column(QStringLiteral("spmc"), QStringLiteral("商品名称")).setting(QStringLiteral("sp/mingcheng")),
        column(QStringLiteral("danwei"), QStringLiteral("单位")).setting(QStringLiteral("sp/danwei")),
        column(QStringLiteral("guige"), QStringLiteral("规格")).setting(QStringLiteral("sp/guige")),
        column(QStringLiteral("danjia"), QStringLiteral("单价"), Kind::Money),
        column(QStringLiteral("shuliang"), QStringLiteral("数量"), Kind::Quantity),
        column(QStringLiteral("zhekou"), QStringLiteral("折扣"), Kind::Rate),
        column(QStringLiteral("jine"), QStringLiteral("金额"), Kind::Money).sum(),
        column(QStringLiteral("spml"), QStringLiteral("商品毛利"), Kind::Money).sum(),
        column(QStringLiteral("riqi"), QStringLiteral("日期"), Kind::Date),
        column(QStringLiteral("xflx"), QStringLiteral("销售类型")),
        column(QStringLiteral("hymc"), QStringLiteral("会员姓名")).setting(QStringLiteral("hy/mingcheng")),
        column(QStringLiteral("hycardno"), QStringLiteral("会员卡号")).setting(QStringLiteral("hy/cardno")),
        column(QStringLiteral("jsmc"), QStringLiteral("技师|姓名")),
        column(QStringLiteral("jstc"), QStringLiteral("技师|提成"), Kind::Money).sum(),
        column(QStringLiteral("zlmc"), QStringLiteral("助理|姓名")),
        column(QStringLiteral("zltc"), QStringLiteral("助理|提成"), Kind::Money).sum(),
        column(QStringLiteral("xgmc"), QStringLiteral("小工|姓名")),
        column(QStringLiteral("xgtc"), QStringLiteral("小工|提成"), Kind::Money).sum(),
    };
    // Within one date, rows are ordered by src before id.
    s.orderBy = QStringLiteral("riqi, src, id");
    s.report = {QStringLiteral("1_会员消费详情")};
    return s;
}

Txs_xiangqing_frm::Txs_xiangqing_frm(Database &db, QWidget *parent) : TRecordViewer(db, declaration(db), parent) {}

} // namespace hy
