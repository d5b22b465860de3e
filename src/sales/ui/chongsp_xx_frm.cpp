/*
 * Two member record dialogs built on the shared counted-record base. One lists purchases of uses,
 * with quantity and amount summed in the footer; the other lists consumed uses, ordered by pid
 * then id. Each adds a pop-up action that deletes the current row through one helper. The helper
 * checks the delete role, runs the given rule on the database and shows any refusal or failure,
 * and the dialog then reloads the list at that id.
 */
#include "sales/ui/chongsp_xx_frm.h"

#include "core/ui/savefailure.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/hygrid.h"
#include "sales/countedgoods.h"

#include <QAction>

namespace hy {

namespace {

using C = SqlListModel::ColumnSpec;
using K = SqlListModel::Kind;
using F = SqlListModel::Footer;

// Both deletes: the delete role first, then the rule; a refusal or a failure is shown.
void runDelete(qint64 id, const std::function<CountedOutcome(Database &, qint64)> &rule)
{
    // An id of 0 means no current row. The role check comes first, so a user without the delete
    // role causes no database work.
    if (!id || !checkDelete())
        return;
    const CountedOutcome out = rule(dm().db(), id);
    if (!out.ok())
        showSaveFailure(out, nullptr);
}

} // namespace

Tchongsp_xx_frm::Tchongsp_xx_frm(const MemberRecord &member, QWidget *parent)
    : CountedRecordBase(member, "chongsp_xx_frm", QStringLiteral("会员冲次记录"), parent)
{
    try {
        // The name column carries the footer caption while shuliang and jine are summed in the
        // footer; the last argument orders the rows by id.
        m_model->setQuery(countedPurchaseRecordsSql(), {{":id", member.id}, {":k", kCountedBought}},
                          {C{"mingcheng", spCaption("mingcheng", "商品名称"), K::Text, F::Caption}, C{"danwei", spCaption("danwei", "单位")},
                           C{"guige", spCaption("guige", "规格")}, C{"xinghao", spCaption("xinghao", "条形码")},
                           C{"shuliang", QStringLiteral("数量"), K::Quantity, F::Sum}, C{"jine", QStringLiteral("金额"), K::Money, F::Sum},
                           C{"riqi", QStringLiteral("日期"), K::Date}},
                          QStringLiteral("id"));
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    auto *remove = new QAction(QStringLiteral("删除"), this);
    remove->setObjectName(QStringLiteral("N1"));
    m_grid->addPopupAction(remove);
    connect(remove, &QAction::triggered, this, &Tchongsp_xx_frm::deleteCurrent);
}

void Tchongsp_xx_frm::deleteCurrent()
{
    const qint64 id = currentId();
    runDelete(id, deleteCountedPurchase);
    // Reloads whatever the outcome; when the deleted row is gone, reloadKeeping falls back to the
    // first row.
    reloadKeeping(id);
}

Tchongsp_xsxx_frm::Tchongsp_xsxx_frm(const MemberRecord &member, QWidget *parent)
    : CountedRecordBase(member, "chongsp_xsxx_frm", QStringLiteral("会员冲次消费"), parent)
{
    try {
        // Ordered by pid then id, unlike the purchase list's id alone, so rows sharing a pid stay
        // together.
        m_model->setQuery(consumptionRecordsSql(), {{":id", member.id}, {":k", kCountedConsumed}},
                          {C{"mingcheng", spCaption("mingcheng", "商品名称")}, C{"danwei", spCaption("danwei", "单位")},
                           C{"guige", spCaption("guige", "规格")}, C{"xinghao", spCaption("xinghao", "条形码")},
                           C{"czsl", QStringLiteral("数量"), K::Quantity}, C{"riqi", QStringLiteral("日期"), K::Date},
                           C{"bz", QStringLiteral("备注")}},
                          QStringLiteral("pid, id"));
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    auto *remove = new QAction(QStringLiteral("删除商品"), this);
    remove->setObjectName(QStringLiteral("N1"));
    m_grid->addPopupAction(remove);
    connect(remove, &QAction::triggered, this, &Tchongsp_xsxx_frm::deleteCurrent);
}

void Tchongsp_xsxx_frm::deleteCurrent()
{
    const qint64 id = currentId();
    runDelete(id, deleteConsumptionRow);
    reloadKeeping(id);
}

} // namespace hy
