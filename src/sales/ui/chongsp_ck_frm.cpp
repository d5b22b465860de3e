/*
 * Shows the goods a member still holds and offers print, print design and close buttons. It runs
 * the ledger's held-by-goods query with the member id and the refunded kind as parameters. Both
 * print buttons rebuild the report data from the model's loaded rows on every click, so the
 * printout follows the list as it stands. A database error while opening the query is shown, and
 * the dialog is still built.
 */
#include "sales/ui/chongsp_ck_frm.h"

#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/ui/hygrid.h"
#include "core/ui/reportactions.h"
#include "sales/ui/countedreceipts.h"
#include "sales/countedgoods.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

Tchongsp_ck_frm::Tchongsp_ck_frm(const MemberRecord &member, QWidget *parent)
    : CountedRecordBase(member, "chongsp_ck_frm", QStringLiteral("会员存储商品"), parent)
{
    using C = SqlListModel::ColumnSpec;
    using K = SqlListModel::Kind;
    try {
        // The five column specs fix the order that reportData reads by position: 0 name, 1 unit, 2
        // spec, 3 barcode, 4 remaining quantity; changing this list means changing reportData too.
        m_model->setQuery(CountedGoodsLedger::heldByGoodsSql(dm().db()), {{":id", member.id}, {":k", kCountedRefunded}},
                          {C{"mingcheng", spCaption("mingcheng", "商品名称")}, C{"danwei", spCaption("danwei", "单位")},
                           C{"guige", spCaption("guige", "规格")}, C{"xinghao", spCaption("xinghao", "条形码")},
                           C{"tempsl", QStringLiteral("剩余数量"), K::Quantity}},
                          QStringLiteral("id"));
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    auto *buttons = new QHBoxLayout;
    auto *print = new QPushButton(QStringLiteral("打印"), this);
    print->setObjectName(QStringLiteral("btnPrint"));
    auto *design = new QPushButton(QStringLiteral("打印设计"), this);
    design->setObjectName(QStringLiteral("btnDesign"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(design);
    buttons->addWidget(close);
    m_layout->addLayout(buttons);
    connect(print, &QPushButton::clicked, this, [this] { ReportPreview(kStoredGoodsReport, reportData(), this); });
    connect(design, &QPushButton::clicked, this, [this] { ReportDesign(kStoredGoodsReport, reportData(), this); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

ReportData Tchongsp_ck_frm::reportData() const
{
    QList<QHash<QString, QString>> rows;
    m_model->forEachRow([&](const QVariantList &v) {
        // Values are taken by index, matching the setQuery column order. The barcode column is
        // printed under 型号, and the remaining quantity goes through Quantity::fromDb and
        // quantityText, so it reads as the grid's quantity column does.
        rows << QHash<QString, QString>{{QStringLiteral("商品名称"), v.value(0).toString()},
                                        {QStringLiteral("单位"), v.value(1).toString()},
                                        {QStringLiteral("规格"), v.value(2).toString()},
                                        {QStringLiteral("型号"), v.value(3).toString()},
                                        {QStringLiteral("剩余数量"), quantityText(Quantity::fromDb(v.value(4)))}};
    });
    // The member's name and card number become report variables beside the rows.
    return countedReportData({{QStringLiteral("会员姓名"), m_member.mingcheng}, {QStringLiteral("会员卡号"), m_member.cardno}}, rows);
}

} // namespace hy
