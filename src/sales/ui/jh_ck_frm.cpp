/*
 * Lists purchase vouchers of the chosen kind between two dates in an upper grid, and the lines of
 * the current voucher in a lower grid. search reruns the voucher query, makes the first row
 * current and then calls showLines, so the lower grid follows it; clicking a voucher also calls
 * showLines. The pop-up delete removes the current voucher through deleteVoucher and then searches
 * again. Grid layouts are applied once, on the first show.
 */
#include "sales/ui/jh_ck_frm.h"

#include "core/ui/datebox.h"
#include "core/ui/savefailure.h"
#include "core/clock.h"
#include "core/dbfailure.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/ui/hygrid.h"
#include "sales/purchase.h"
#include "sales/refusal.h"
#include "core/ui/workarea.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace hy {

namespace {

QDateEdit *dateEdit(QWidget *parent, const char *name)
{
    // Both ends of the range start at today, so the first search covers a single day.
    auto *d = new QDateEdit(Clock::today(), parent);
    acceptWrittenDates(d);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

} // namespace

Tjh_ck_frm::Tjh_ck_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("jh_ck_frm"));
    setWindowTitle(QStringLiteral("进货查看"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("从："), this));
    m_from = dateEdit(this, "dtpFrom");
    bar->addWidget(m_from);
    bar->addWidget(new QLabel(QStringLiteral("到："), this));
    m_to = dateEdit(this, "dtpTo");
    bar->addWidget(m_to);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cbbjth"));
    m_kind->addItems({kPurchase, kPurchaseReturn, kAllVouchers});
    bar->addWidget(m_kind);
    auto *find = new QPushButton(QStringLiteral("查找"), this);
    find->setObjectName(QStringLiteral("btnFind"));
    find->setAutoDefault(false);
    bar->addWidget(find);
    bar->addStretch();
    layout->addLayout(bar);

    auto *split = new QSplitter(Qt::Vertical, this);
    m_voucherModel = new SqlListModel(db, this);
    m_vouchers = new HyGrid(split);
    m_vouchers->setObjectName(QStringLiteral("DBGridEh1"));
    // The layout section joins the window's object name and the grid's, for example
    // "jh_ck_frmDBGridEh1", which is why setObjectName must run before this line; each grid keeps
    // its own saved layout.
    m_vouchers->setLayoutSection(objectName() + QStringLiteral("DBGridEh1"));
    m_vouchers->setListModel(m_voucherModel);
    m_lineModel = new SqlListModel(db, this);
    m_lines = new HyGrid(split);
    m_lines->setObjectName(QStringLiteral("DBGridEh2"));
    m_lines->setLayoutSection(objectName() + QStringLiteral("DBGridEh2"));
    m_lines->setListModel(m_lineModel);
    split->addWidget(m_vouchers);
    split->addWidget(m_lines);
    layout->addWidget(split, 1);

    auto *remove = new QAction(QStringLiteral("删除"), m_vouchers);
    remove->setObjectName(QStringLiteral("N1"));
    m_vouchers->addPopupAction(remove);

    connect(find, &QPushButton::clicked, this, &Tjh_ck_frm::search);
    // Changing the kind reruns the search at once, while date changes wait for "查找".
    connect(m_kind, &QComboBox::currentIndexChanged, this, &Tjh_ck_frm::search);
    connect(m_vouchers, &QAbstractItemView::clicked, this, &Tjh_ck_frm::showLines);
    connect(remove, &QAction::triggered, this, &Tjh_ck_frm::deleteCurrent);
    // The constructor searches once, so the window opens showing today's vouchers.
    search();
}

void Tjh_ck_frm::showEvent(QShowEvent *event)
{
    // m_sized lets the sizing and SetupGrid run on the first show only, so later shows keep
    // whatever the user has changed since.
    if (!m_sized) {
        m_sized = true;
        sizeToWorkArea(this);
        SetupGrid(m_vouchers, m_vouchers->layoutSection());
        SetupGrid(m_lines, m_lines->layoutSection());
    }
    QDialog::showEvent(event);
}

void Tjh_ck_frm::search()
{
    using Spec = SqlListModel::ColumnSpec;
    const QVector<Spec> columns = {{QStringLiteral("bianhao"), QStringLiteral("进货单号")},
                                   {QStringLiteral("zyxm"), QStringLiteral("职员")},
                                   {QStringLiteral("riqi"), QStringLiteral("日期"), Spec::Kind::Date},
                                   {QStringLiteral("zje"), QStringLiteral("总金额"), Spec::Kind::Money},
                                   {QStringLiteral("zsl"), QStringLiteral("总数量"), Spec::Kind::Quantity},
                                   {QStringLiteral("jth"), QStringLiteral("类型")}};
    // The kind is passed to the query as the combo's display text, together with both dates as
    // they stand now.
    const SqlText q = voucherListQuery(m_db, m_from->date(), m_to->date(), m_kind->currentText());
    // On failure the error is shown and the code goes on with whatever the model then holds.
    try {
        m_voucherModel->setQuery(q.sql, q.params, columns, QStringLiteral("bianhao"));
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    // The first voucher becomes current so showLines has a row to read; with no rows, showLines
    // checks the row against the count itself.
    if (m_voucherModel->rowCount() > 0)
        m_vouchers->setCurrentIndex(m_voucherModel->index(0, 0));
    showLines();
}

void Tjh_ck_frm::showLines()
{
    using Spec = SqlListModel::ColumnSpec;
    const QVector<Spec> columns = {{QStringLiteral("spmingcheng"), QStringLiteral("商品名称")},
                                   {QStringLiteral("danwei"), QStringLiteral("单位")},
                                   {QStringLiteral("guige"), QStringLiteral("规格")},
                                   {QStringLiteral("danjia"), QStringLiteral("单价"), Spec::Kind::Money},
                                   {QStringLiteral("shuliang"), QStringLiteral("数量"), Spec::Kind::Quantity},
                                   {QStringLiteral("jine"), QStringLiteral("金额"), Spec::Kind::Money}};
    const int row = m_vouchers->currentIndex().row();
    // An empty voucher list shows no lines.
    const QString number =
        row >= 0 && row < m_voucherModel->rowCount() ? m_voucherModel->value(row, QStringLiteral("bianhao")).toString() : QString();
    const SqlText q = voucherLinesQuery(number);
    try {
        m_lineModel->setQuery(q.sql, q.params, columns, QStringLiteral("id"));
    } catch (const DbError &e) {
        showDbFailure(e);
    }
}

void Tjh_ck_frm::deleteCurrent()
{
    const int row = m_vouchers->currentIndex().row();
    // With no current voucher, row is -1 or out of range and nothing is deleted.
    if (row < 0 || row >= m_voucherModel->rowCount())
        return;
    try {
        deleteVoucher(m_db, m_voucherModel->value(row, QStringLiteral("bianhao")).toString());
    } catch (const Refusal &r) {
        prompt(r.message());
        return;
    } catch (const DbError &e) {
        showSaveFailure(e, QStringLiteral("删除失败"), nullptr, FailureBox::Error);
        return;
    }
    // Only a successful delete reloads the list, and that reload also moves the lines grid to the
    // new first voucher.
    search();
}

} // namespace hy
