/*
 * Declares the "会员消费统计" viewer. declaration() fills a ViewerSpec whose query is
 * MemberStatement::query over the chosen dates and the typed card number, with one summed money
 * column per balance or payment figure. The constructor hands that spec to TRecordViewer and sets
 * the starting size, and showEvent places the window once before the base class shows it.
 */
#include "records/ui/frm_hyxf.h"

#include "records/memberstatement.h"

namespace hy {

namespace {

using Kind = SqlListModel::Kind;

QString s(const char *text) { return QString::fromUtf8(text); }

} // namespace

ViewerSpec Tfrm_hyxf::declaration()
{
    ViewerSpec v;
    v.formName = s("frm_hyxf");
    v.caption = s("会员消费统计");
    v.heading = s("----会员消费统计----");
    v.searchBox = true;
    v.searchLabel = s("会员卡号：");
    // The query is rebuilt from the viewer's current dates and search text each time it runs; the
    // text is passed on untouched.
    v.buildQuery = [](const Database &db, const ViewerInputs &in) { return MemberStatement::query(db, in.from, in.to, in.search); };
    v.searchOnShow = false;
    v.workAreaSize = false;
    v.filterRow = FilterRowMenu::None;
    auto money = [](const char *field, const char *caption) { return column(s(field), s(caption), Kind::Money).sum(); };
    v.columns = {column(s("MINGCHENG"), s("会员姓名")).label(),
                 column(s("CARDNO"), s("会员卡号")),
                 column(s("BKRIQI"), s("办卡日期"), Kind::Date),
                 column(s("DIZHI"), s("地址")),
                 column(s("DIANHUA"), s("电话")),
                 money("QICHUYUE", "期初余额"),
                 money("QICHUDAIJINQ", "期初代金券"),
                 money("ZONGXF", "总消费"),
                 money("XIANJINXF", "消费明细|现金"),
                 money("CHUZHIKAXF", "消费明细|储值卡"),
                 money("XINYONGKAXF", "消费明细|银行卡"),
                 money("DAIJINQUANXF", "消费明细|代金券"),
                 money("ZCHONGZHI", "总充值"),
                 money("ZDAIJQ", "总代金券"),
                 money("QIMOYUE", "期末余额"),
                 money("QIMODAIJQ", "期末代金券")};
    v.orderBy = MemberStatement::orderBy();
    return v;
}

Tfrm_hyxf::Tfrm_hyxf(Database &db, QWidget *parent) : TRecordViewer(db, declaration(), parent) { resize(1000, 560); }

void Tfrm_hyxf::showEvent(QShowEvent *event)
{
    // The flag is set on the first show, so a window that is hidden and shown again keeps wherever
    // the user moved it.
    if (!m_placed) {
        m_placed = true;
        if (const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr) {
            const QRect g = owner->frameGeometry();
            // Centres on the owner's frame, e.g. an owner at x 100 and 1400 wide gives 100 + (1400
            // − 1000) / 2 = 300 for the 1000-wide viewer.
            move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
        }
    }
    // The base handler runs after the move, so the window first appears already in place.
    TRecordViewer::showEvent(event);
}

} // namespace hy
