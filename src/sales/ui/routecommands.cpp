#include "sales/ui/routecommands.h"

#include "core/clock.h"
#include "core/datamodule.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/ui/commandregistry.h"
#include "core/ui/hygrid.h"
#include "members/ui/mainwindowhost.h"
#include "members/ui/memberhandover.h"
#include "sales/quickcheckout.h"
#include "sales/ui/frm_quickjz.h"
#include "sales/ui/khth_frm.h"
#include "sales/ui/khth_xx_frm.h"
#include "sales/ui/xs_zp_frm.h"

#include <QAction>
#include <QStatusBar>

namespace hy {

DialogRunner &routeScreenRunner()
{
    static DialogRunner runner;
    return runner;
}

namespace {

void quickCheckout(MainWindowHost *window)
{
    const std::optional<MemberRecord> &member = window->selectedMember();
    if (const auto refusal = quickCheckoutRefusal(dm().db(), member ? &*member : nullptr, Clock::today())) {
        prompt(*refusal);
        return;
    }
    // The stored value and the vouchers pay: the member's password guards them, as on every card payment.
    if (!askMemberPassword(window, *member))
        return;
    // The dialog books the sale; a failure keeps it open with its text.
    Tfrm_QuickJZ dialog(dm().db(), *member, window);
    if (runDialog(routeScreenRunner(), dialog) != QDialog::Accepted)
        return;
    const SaleOutcome &out = dialog.outcome();
    // The sale is stored: a receipt that fails is only reported.
    const IniStore &s = dm().settings();
    if (s.readBool(QStringLiteral("option"), QStringLiteral("xsprint"), true))
        window->printSaleReceipt(out.result.saleId,
                                 s.readString(QStringLiteral("option"), QStringLiteral("pos_setting"), QStringLiteral("POS58 Printer")));
    window->clearDesk();
}

} // namespace

void installRouteCommands(MainWindowHost &w)
{
    MainWindowHost *window = &w;
    w.commands().setHandler(QStringLiteral("会员退货"), [window] {
        window->handOver(false, false, [window](const MemberRecord &member) {
            Tkhth_frm form(dm().db(), window);
            form.takeMember(member);
            form.dialogRunner = routeScreenRunner();
            return runDialog(routeScreenRunner(), form) == QDialog::Accepted;
        });
    });
    w.commands().setHandler(QStringLiteral("兑换赠品(F4)"), [window] {
        window->handOver(true, true, [window](const MemberRecord &member) {
            Txs_zp_frm form(dm().db(), window);
            form.takeMember(member);
            form.dialogRunner = routeScreenRunner();
            return runDialog(routeScreenRunner(), form) == QDialog::Accepted;
        });
    });
    w.commands().setHandler(QStringLiteral("快速结账(F8)"), [window] { quickCheckout(window); });

    // "查看明细" of the sale list: a stored return opens its detail view.
    if (auto *sales = w.findChild<HyGrid *>(QStringLiteral("DBGrideh1"))) {
        auto *detail = new QAction(QStringLiteral("查看明细"), sales);
        detail->setObjectName(QStringLiteral("actSaleDetail"));
        sales->addPopupAction(detail);
        QObject::connect(detail, &QAction::triggered, sales, [window, sales] {
            SqlListModel *model = sales->listModel();
            if (!model || model->rowCount() == 0)
                return;
            const int row = sales->currentIndex().isValid() ? sales->currentIndex().row() : 0;
            if (model->value(row, QStringLiteral("other1")).toString().isEmpty())
                return; // the sale detail belongs to the sales records
            Tkhth_xx_frm view(dm().db(), model->value(row, QStringLiteral("id")).toLongLong(), window);
            runDialog(routeScreenRunner(), view);
        });
    }
}

} // namespace hy
