/*
 * Registers each record viewer and entry window as a main-window command. Each handler builds a
 * new window on the data module's database, with the main window as parent, and runs it modally
 * with exec, so no state is kept between uses.
 */
#include "records/ui/recordcommands.h"

#include "core/datamodule.h"
#include "core/ui/commandregistry.h"
#include "members/ui/mainwindowhost.h"
#include "records/ui/frm_hyxf.h"
#include "records/ui/memberrecords.h"
#include "records/ui/otherfinance_frm.h"
#include "records/ui/record_frm.h"
#include "records/ui/staffqueries_frm.h"
#include "records/ui/tj_cw_frm.h"
#include "records/ui/xs_ck_frm.h"

namespace hy {

namespace {

// Viewer must be constructible from a Database and the host as a parent widget.
template <typename Viewer>
void setViewer(MainWindowHost &w, const char *command)
{
    // The handler holds a pointer to the host, so the host must outlive its command registry.
    MainWindowHost *window = &w;
    w.commands().setHandler(QString::fromUtf8(command), [window] {
        // The viewer lives on the stack and is destroyed when exec returns.
        Viewer viewer(dm().db(), window);
        viewer.exec();
    });
}

} // namespace

void installRecordCommands(MainWindowHost &w)
{
    // The first argument is the command's name in the registry; each name maps to exactly one
    // window type.
    setViewer<Txs_ck_frm>(w, "会员消费查看");
    setViewer<Txs_xiangqing_frm>(w, "销售详情");
    setViewer<Tjz_ck_frm>(w, "会员结账单");
    setViewer<Tchongmoneyck_frm>(w, "会员充值查看");
    setViewer<Thyk_chushije_frm>(w, "会员初始金额");
    setViewer<Tck_cardoperate_frm>(w, "会员转账查看");
    setViewer<Tchongsp_xsck_frm>(w, "会员计次消费");
    setViewer<Tchongsp_xxck_frm>(w, "会员充次查看");
    setViewer<Thy_ck_frm>(w, "办卡时间查询");
    setViewer<Tdhsp_ck_frm>(w, "兑换赠品查看");
    setViewer<Taddjf_ck_frm>(w, "积分赠送查看");
    setViewer<Tygtc_ck_frm>(w, "员工提成查询");
    setViewer<Tzy_xsck_frm>(w, "员工销售查询");
    setViewer<Trecord_frm>(w, "操作日志");
    setViewer<Tfrm_hyxf>(w, "会员消费统计");
    setViewer<Thytk_frm>(w, "会员退卡记录");
    setViewer<Ttj_cw_frm>(w, "营业汇总");
    setViewer<Tgsqtsr_frm>(w, "公司其它收入");
    setViewer<Tgsqtzc_frm>(w, "公司其它支出");
    setViewer<Tgsqtsrlb_frm>(w, "公司其它收入列表");
    setViewer<Tgsqtzclb_frm>(w, "公司其它支出列表");
}

} // namespace hy
