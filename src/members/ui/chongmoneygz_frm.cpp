/*
 * Runs the top-up rule settings dialog: two grids, one per bonus table, each backed by its own
 * SqlListModel. Their add, edit and delete buttons open the rule dialog through a replaceable
 * runner and then write with the top-up rule functions. Every attempted write, failed or not, is
 * followed by a reload that tries to keep the operator's row. A 500 ms timer runs only while the
 * window is shown and reloads both lists; database errors on those ticks are ignored. The radios
 * pick which table top-ups use, but only OK stores that choice, and it leaves the window open.
 */
#include "members/ui/chongmoneygz_frm.h"

#include "core/dbfailure.h"
#include "core/session.h"

#include "core/datamodule.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/ui/hygrid.h"
#include "core/ui/okcancelrow.h"
#include "members/ui/chongmoneygz_xz_frm.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace hy {

namespace {

using Spec = SqlListModel::ColumnSpec;
using Kind = SqlListModel::Kind;

Spec column(const char *field, const char *caption, Kind kind, int width)
{
    // Field names are ASCII, while captions are UTF-8 so the Chinese literals come through. No
    // column gets a footer.
    return Spec{QString::fromLatin1(field), QString::fromUtf8(caption), kind, SqlListModel::Footer::None, width};
}

QVector<Spec> columnsOf(TopUpBonusTable table)
{
    // The ratio table has an extra leading bianhao column, hidden later, and its bound field names
    // differ in case from the fixed table's.
    if (table == TopUpBonusTable::Ratio)
        return {column("bianhao", "编号", Kind::Text, 60), column("kaleixing", "卡类型", Kind::Text, 160),
                column("XiaXian", "下线", Kind::Money, 130), column("ShangXian", "上线", Kind::Money, 130),
                column("zsbl", "充值比率", Kind::Rate, 120)};
    return {column("kaleixing", "卡类型", Kind::Text, 160), column("xiaxian", "下限", Kind::Money, 130),
            column("shangxian", "上限", Kind::Money, 130), column("zengsong", "赠送金额", Kind::Money, 120)};
}

// With autoDefault off, a focused list button never becomes the default, so Enter cannot press it.
QPushButton *button(QWidget *parent, const QString &text, const QString &name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

Tchongmoneygz_frm::Tchongmoneygz_frm(QWidget *parent) : QDialog(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("chongmoneygz_frm"));
    setWindowTitle(QStringLiteral("充值规则设置"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The default runner is a modal exec; setDialogRunner replaces it.
    m_runDialog = [](QDialog &d) { return d.exec(); };
    auto *outer = new QVBoxLayout(this);
    auto *radios = new QHBoxLayout;
    m_fixed = new QRadioButton(QStringLiteral("满多少送多少"), this);
    m_fixed->setObjectName(QStringLiteral("rbFixed"));
    m_ratio = new QRadioButton(QStringLiteral("按充值比率"), this);
    m_ratio->setObjectName(QStringLiteral("rbRatio"));
    m_fixed->setChecked(true);
    radios->addWidget(m_fixed);
    radios->addWidget(m_ratio);
    radios->addStretch();
    outer->addLayout(radios);

    // Builds one group per table and returns its grid. The slots capture the table, so the same
    // handlers serve both lists.
    auto section = [&](TopUpBonusTable table, const QString &title, const QString &explanation, const QString &prefix) {
        auto *box = new QGroupBox(title, this);
        auto *l = new QVBoxLayout(box);
        auto *grid = new HyGrid(box);
        grid->setObjectName(prefix + QStringLiteral("List"));
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        auto *listModel = new SqlListModel(dm().db(), grid);
        listModel->setQuery(topUpRuleListSql(table), {}, columnsOf(table), QStringLiteral("id"));
        grid->setListModel(listModel);
        // Each table gets its own layout key, so the two grids keep separate saved layouts.
        SetupGrid(grid, objectName() + (table == TopUpBonusTable::Fixed ? QStringLiteral("DBGridEh1") : QStringLiteral("DBGridEh2")));
        if (!QFileInfo(HyGrid::layoutFile()).isFile())
            grid->applyDesignedWidths(); // the lists are short: their designed widths read better than fitted ones
        if (table == TopUpBonusTable::Ratio)
            grid->setColumnHidden(0, true); // the rule number is not shown
        l->addWidget(grid);
        auto *bl = new QHBoxLayout;
        auto *add = button(box, QStringLiteral("添加"), prefix + QStringLiteral("Add"));
        auto *edit = button(box, QStringLiteral("修改"), prefix + QStringLiteral("Edit"));
        auto *del = button(box, QStringLiteral("删除"), prefix + QStringLiteral("Delete"));
        bl->addWidget(add);
        bl->addWidget(edit);
        bl->addWidget(del);
        bl->addStretch();
        l->addLayout(bl);
        auto *text = new QLabel(explanation, box);
        text->setWordWrap(true);
        l->addWidget(text);
        outer->addWidget(box);
        connect(add, &QPushButton::clicked, this, [this, table] { addRule(table); });
        connect(edit, &QPushButton::clicked, this, [this, table] { editRule(table); });
        connect(del, &QPushButton::clicked, this, [this, table] { deleteRule(table); });
        return grid;
    };
    m_fixedList = section(TopUpBonusTable::Fixed, QStringLiteral("满多少送多少"),
                          QStringLiteral("会员在店充值，一次充多少金额，店家按一定金额赠送给会员多少金额到会员的卡内，以鼓励会员多充值。"
                                         "如充1000元-3000元之间，店家赠送400元给会员，充3000元-5000元，店家赠送1000元给改会员。"),
                          QStringLiteral("fixed"));
    m_ratioList = section(TopUpBonusTable::Ratio, QStringLiteral("按充值比率"), QStringLiteral("按会员充值的百分比给会员返赠储值金额。"),
                          QStringLiteral("ratio"));

    // Neither: Enter presses neither OK nor Cancel.
    const auto [ok, cancel] = addOkCancelRow(this, outer, "btnOk", OkCancelRow::Enter::Neither);
    connect(ok, &QPushButton::clicked, this, &Tchongmoneygz_frm::saveSwitch);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_fixedModel = m_fixedList->listModel();
    m_ratioModel = m_ratioList->listModel();
    // The window shows the mode the top-up uses.
    (readTopUpBonusTable(dm().db()) == TopUpBonusTable::Ratio ? m_ratio : m_fixed)->setChecked(true);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &Tchongmoneygz_frm::refreshLists);
    // The lists scroll within the window's size: their preferred height would push it off a 768 px screen.
    setFixedSize(minimumSizeHint().expandedTo(QSize(640, 620)));
}

void Tchongmoneygz_frm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_timer->start();
}

void Tchongmoneygz_frm::hideEvent(QHideEvent *event)
{
    // Stopped before the base hide, so a hidden window issues no more queries.
    m_timer->stop();
    QDialog::hideEvent(event);
}

HyGrid *Tchongmoneygz_frm::list(TopUpBonusTable table) const { return table == TopUpBonusTable::Ratio ? m_ratioList : m_fixedList; }

SqlListModel *Tchongmoneygz_frm::model(TopUpBonusTable table) const { return table == TopUpBonusTable::Ratio ? m_ratioModel : m_fixedModel; }

// Example: the operator is on row 5 and the reload returns 3 rows, so row 2 is selected. With no
// current row, or an empty list, nothing is selected.
void Tchongmoneygz_frm::reload(TopUpBonusTable table)
{
    // Back to the row number the operator was on, as far as the list still reaches.
    HyGrid *grid = list(table);
    const int row = grid->currentIndex().row();
    model(table)->reload();
    const int rows = model(table)->rowCount();
    if (row >= 0 && rows > 0)
        grid->setCurrentIndex(model(table)->index(qMin(row, rows - 1), 1));
}

void Tchongmoneygz_frm::refreshLists()
{
    // Each table is reloaded on its own, so a failure on one does not stop the other.
    for (TopUpBonusTable table : {TopUpBonusTable::Fixed, TopUpBonusTable::Ratio}) {
        try {
            reload(table);
        } catch (const DbError &) {
            // the next tick tries again
        }
    }
}

qint64 Tchongmoneygz_frm::currentId(TopUpBonusTable table) const
{
    SqlListModel *m = model(table);
    if (m->rowCount() == 0)
        return -1;
    // Without a current row, row 0 is used, so edit and delete act on the first rule. Only an
    // empty list gives -1.
    const int row = qMax(0, list(table)->currentIndex().row());
    return m->value(row, QStringLiteral("id")).toLongLong();
}

void Tchongmoneygz_frm::addRule(TopUpBonusTable table)
{
    Tchongmoneygz_xz_frm dialog(table, -1, this);
    // Cancel leaves the list untouched.
    if (m_runDialog(dialog) != QDialog::Accepted)
        return;
    try {
        insertTopUpRule(dm().db(), table, dialog.rule());
    } catch (const DbError &e) {
        showDbFailure(e, QStringLiteral("保存失败"));
    }
    // Reloads even after a failed insert, so the list shows what the database holds.
    reload(table);
}

void Tchongmoneygz_frm::editRule(TopUpBonusTable table)
{
    const qint64 id = currentId(table);
    // An empty list returns before any dialog opens.
    if (id < 0)
        return;
    Tchongmoneygz_xz_frm dialog(table, id, this);
    if (m_runDialog(dialog) != QDialog::Accepted)
        return;
    try {
        updateTopUpRule(dm().db(), table, id, dialog.rule());
    } catch (const DbError &e) {
        showDbFailure(e, QStringLiteral("保存失败"));
    }
    reload(table);
}

void Tchongmoneygz_frm::deleteRule(TopUpBonusTable table)
{
    const qint64 id = currentId(table);
    // Both an empty list and a refused checkDelete return before any write.
    if (id < 0 || !checkDelete())
        return;
    try {
        deleteTopUpRule(dm().db(), table, id);
    } catch (const DbError &e) {
        showDbFailure(e, QStringLiteral("删除失败"));
    }
    reload(table);
}

void Tchongmoneygz_frm::saveSwitch()
{
    try {
        // Anything other than the fixed radio counts as ratio.
        saveTopUpBonusTable(dm().db(), m_fixed->isChecked() ? TopUpBonusTable::Fixed : TopUpBonusTable::Ratio);
        prompt(QStringLiteral("修改成功"));
    } catch (const DbError &e) {
        showDbFailure(e, QStringLiteral("修改失败"));
    }
}

} // namespace hy
