#include "records/ui/recordcommands.h"

#include "core/datamodule.h"
#include "core/ui/commandregistry.h"
#include "core/ui/mainform_frm.h"
#include "records/ui/xs_ck_frm.h"

namespace hy {

namespace {

template <typename Viewer>
void setViewer(TMainForm_frm &w, const char *command)
{
    TMainForm_frm *window = &w;
    w.commands().setHandler(QString::fromUtf8(command), [window] {
        Viewer viewer(dm().db(), window);
        viewer.exec();
    });
}

} // namespace

void installRecordCommands(TMainForm_frm &w)
{
    setViewer<Txs_ck_frm>(w, "会员消费查看");
    setViewer<Txs_xiangqing_frm>(w, "销售详情");
}

} // namespace hy
