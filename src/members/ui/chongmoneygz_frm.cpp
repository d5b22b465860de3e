#include "members/ui/chongmoneygz_frm.h"

#include "core/datamodule.h"
#include "core/prompter.h"
#include "members/ui/chongmoneygz_xz_frm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace hy {

namespace {

struct ListColumn { const char *field; const char *caption; bool money; };
const ListColumn kFixedColumns[] = {{"kaleixing", "卡类型", false}, {"xiaxian", "下限", true}, {"shangxian", "上限", true},
                                     {"zengsong", "赠送金额", true}};
const ListColumn kRatioColumns[] = {{"bianhao", "编号", false}, {"kaleixing", "卡类型", false}, {"XiaXian", "下线", true},
                                     {"ShangXian", "上线", true}, {"zsbl", "充值比率", false}};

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

    auto section = [&](TopUpBonusTable table, const QString &title, const QString &explanation, const QString &prefix) {
        auto *box = new QGroupBox(title, this);
        auto *l = new QVBoxLayout(box);
        auto *grid = new QTableWidget(box);
        grid->setObjectName(prefix + QStringLiteral("List"));
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setAlternatingRowColors(true);
        grid->verticalHeader()->hide();
        grid->horizontalHeader()->setStretchLastSection(true);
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

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto *ok = button(this, QStringLiteral("确定"), QStringLiteral("btnOk"));
    auto *cancel = button(this, QStringLiteral("取消"), QStringLiteral("btnCancel"));
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    outer->addLayout(bottom);
    connect(ok, &QPushButton::clicked, this, &Tchongmoneygz_frm::saveSwitch);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    reload(TopUpBonusTable::Fixed);
    reload(TopUpBonusTable::Ratio);
    // The window shows the mode the top-up uses.
    (readTopUpBonusTable(dm().db()) == TopUpBonusTable::Ratio ? m_ratio : m_fixed)->setChecked(true);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &Tchongmoneygz_frm::refreshLists);
    resize(640, 620);
    setFixedSize(sizeHint().expandedTo(QSize(640, 620)));
}

void Tchongmoneygz_frm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_timer->start();
}

void Tchongmoneygz_frm::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QDialog::hideEvent(event);
}

QTableWidget *Tchongmoneygz_frm::list(TopUpBonusTable table) const
{
    return table == TopUpBonusTable::Ratio ? m_ratioList : m_fixedList;
}

void Tchongmoneygz_frm::reload(TopUpBonusTable table)
{
    QTableWidget *grid = list(table);
    const bool ratio = table == TopUpBonusTable::Ratio;
    const ListColumn *columns = ratio ? kRatioColumns : kFixedColumns;
    const int count = ratio ? int(std::size(kRatioColumns)) : int(std::size(kFixedColumns));
    Query q(dm().db(), QStringLiteral("SELECT * FROM (") + topUpRuleListSql(table) + QStringLiteral(") r ORDER BY id"));
    q.exec();
    QVector<QStringList> rows;
    QVector<qint64> ids;
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < count; ++c) {
            const QVariant v = q.value(QString::fromLatin1(columns[c].field));
            cells << (columns[c].money ? plainMoneyText(Money::fromDb(v)) : (v.typeId() == QMetaType::Double ? QString::number(v.toDouble()) : v.toString()));
        }
        rows << cells;
        ids << q.value(QStringLiteral("id")).toLongLong();
    }
    grid->setColumnCount(count);
    QStringList captions;
    for (int c = 0; c < count; ++c)
        captions << QString::fromUtf8(columns[c].caption);
    grid->setHorizontalHeaderLabels(captions);
    if (ratio)
        grid->setColumnHidden(0, true); // the rule number is not shown
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < count; ++c) {
            auto *item = new QTableWidgetItem(rows[r][c]);
            item->setData(Qt::UserRole, ids[r]);
            grid->setItem(r, c, item);
        }
}

void Tchongmoneygz_frm::refreshLists()
{
    for (TopUpBonusTable table : {TopUpBonusTable::Fixed, TopUpBonusTable::Ratio}) {
        QTableWidget *grid = list(table);
        const int row = grid->currentRow();
        try {
            reload(table);
        } catch (const DbError &) {
            continue; // the next tick tries again
        }
        if (row >= 0 && grid->rowCount() > 0)
            grid->setCurrentCell(qMin(row, grid->rowCount() - 1), 1);
    }
}

qint64 Tchongmoneygz_frm::currentId(TopUpBonusTable table) const
{
    QTableWidget *grid = list(table);
    if (grid->rowCount() == 0)
        return -1;
    const int row = grid->currentRow() < 0 ? 0 : grid->currentRow();
    return grid->item(row, 1)->data(Qt::UserRole).toLongLong();
}

void Tchongmoneygz_frm::addRule(TopUpBonusTable table)
{
    Tchongmoneygz_xz_frm dialog(table, -1, this);
    if (m_runDialog(dialog) != QDialog::Accepted)
        return;
    try {
        insertTopUpRule(dm().db(), table, dialog.rule());
    } catch (const DbError &e) {
        Prompter::instance().error(QStringLiteral("保存失败：") + e.message());
    }
    reload(table);
}

void Tchongmoneygz_frm::editRule(TopUpBonusTable table)
{
    const qint64 id = currentId(table);
    if (id < 0)
        return;
    const int row = list(table)->currentRow();
    Tchongmoneygz_xz_frm dialog(table, id, this);
    if (m_runDialog(dialog) != QDialog::Accepted)
        return;
    try {
        updateTopUpRule(dm().db(), table, id, dialog.rule());
    } catch (const DbError &e) {
        Prompter::instance().error(QStringLiteral("保存失败：") + e.message());
    }
    reload(table);
    if (row >= 0 && row < list(table)->rowCount())
        list(table)->setCurrentCell(row, 1);
}

void Tchongmoneygz_frm::deleteRule(TopUpBonusTable table)
{
    const qint64 id = currentId(table);
    if (id < 0)
        return;
    try {
        deleteTopUpRule(dm().db(), table, id);
    } catch (const DbError &e) {
        Prompter::instance().error(QStringLiteral("删除失败：") + e.message());
    }
    reload(table);
}

void Tchongmoneygz_frm::saveSwitch()
{
    try {
        saveTopUpBonusTable(dm().db(), m_fixed->isChecked() ? TopUpBonusTable::Fixed : TopUpBonusTable::Ratio);
        prompt(QStringLiteral("修改成功"));
    } catch (const DbError &e) {
        Prompter::instance().error(QStringLiteral("修改失败：") + e.message());
    }
}

} // namespace hy
