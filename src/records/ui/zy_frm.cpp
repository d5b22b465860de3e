/*
 * Shows the staff table zy in a sortable grid, with buttons to add, edit, delete and filter. Add
 * and edit open Tzy_add_frm and, when it is accepted, reload the list and reselect the affected
 * row by id. Delete asks StaffService to remove the current row and reloads without a selection,
 * or shows the service's refusal if it declined. currentId reads the id column of the grid's
 * current row, and each action that needs a row does nothing when that id is 0.
 */
#include "records/ui/zy_frm.h"

#include "core/dbfailure.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/hygrid.h"
#include "core/ui/textlimit.h"
#include "records/staff.h"
#include "records/ui/zy_add_frm.h"
#include "core/ui/workarea.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

namespace {

// Grid columns in display order; the id that the query also selects is not shown, and the date and
// both rates carry their own kinds.
QVector<SqlListModel::ColumnSpec> staffColumns()
{
    using K = SqlListModel::Kind;
    return {{"mingcheng", QStringLiteral("姓名")},
            {"pinyin", QStringLiteral("简拼")},
            {"xingbie", QStringLiteral("性别")},
            {"bumen", QStringLiteral("部门")},
            {"shouji", QStringLiteral("手机")},
            {"dianhua", QStringLiteral("电话")},
            {"riqi", QStringLiteral("入职日期"), K::Date},
            {"ticheng", QStringLiteral("计库存商品提成"), K::Rate},
            {"zyfwtc", QStringLiteral("不计库存商品提成"), K::Rate},
            {"xiaogong", QStringLiteral("是否小工")}};
}

} // namespace

Tzy_frm::Tzy_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("zy_frm"));
    setWindowTitle(QStringLiteral("职员信息"));
    auto *bar = new QHBoxLayout;
    // Every bar button is non-auto-default, so Enter in the find box goes to returnPressed rather
    // than to a button.
    auto button = [&](const char *name, const QString &text, void (Tzy_frm::*slot)()) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
    };
    button("btnAdd", QStringLiteral("新增"), &Tzy_frm::addClick);
    button("btnEdit", QStringLiteral("修改"), &Tzy_frm::editClick);
    button("btnDelete", QStringLiteral("删除"), &Tzy_frm::deleteClick);
    bar->addSpacing(20);
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("edtFind"));
    keepSingleLine(m_find);
    m_find->setMaximumWidth(240);
    bar->addWidget(m_find);
    button("btnFind", QStringLiteral("查找"), &Tzy_frm::findClick);
    bar->addStretch();
    connect(m_find, &QLineEdit::returnPressed, this, &Tzy_frm::findClick);

    m_model = new SqlListModel(db, this);
    m_grid = new HyGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setListModel(m_model);
    auto *main = new QVBoxLayout(this);
    main->addLayout(bar);
    main->addWidget(m_grid, 1);

    try {
        // id is selected so currentId can read it, and it is named as the model's key column.
        m_model->setQuery(QStringLiteral("SELECT id, mingcheng, pinyin, xingbie, bumen, shouji, dianhua, riqi, ticheng, zyfwtc, xiaogong FROM zy"),
                          {}, staffColumns(), QStringLiteral("id"));
    } catch (const DbError &e) {
        // A failed query leaves the grid empty, but the window still opens.
        showDbFailure(e);
    }
    SetupGrid(m_grid, objectName());
    // Sorting starts from the table's order; a click on a title sorts by that column.
    m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->setSortingEnabled(true);
    // Activating a row opens it for editing, the same as 修改.
    connect(m_grid, &HyGrid::rowActivated, this, [this](int) { editClick(); });
    sizeToWorkArea(this);
}

qint64 Tzy_frm::currentId() const
{
    // row is -1 when nothing is current, and 0 is then returned so callers can treat it as no
    // selection.
    const int row = m_grid->currentIndex().row();
    return row < 0 ? 0 : m_model->value(row, QStringLiteral("id")).toLongLong();
}

void Tzy_frm::reloadAt(qint64 id)
{
    int row = -1;
    try {
        // A non-zero id reloads and asks for that row's position; id 0 reloads without choosing a
        // row, and any negative row leaves the selection alone.
        if (id)
            row = m_model->reloadAt(QStringLiteral("id"), id);
        else
            m_model->reload();
    } catch (const DbError &e) {
        showDbFailure(e);
        return;
    }
    if (row >= 0)
        m_grid->selectRow(row);
}

void Tzy_frm::addClick()
{
    // After acceptance the editor's record id picks the row to select; if that id is 0, the list
    // reloads without selecting anything.
    Tzy_add_frm editor(m_db, this);
    editor.InitStaffEditor(0);
    if (editor.exec() == QDialog::Accepted)
        reloadAt(editor.record().id);
}

void Tzy_frm::editClick()
{
    const qint64 id = currentId();
    if (id == 0)
        return;
    std::optional<StaffRecord> record;
    try {
        record = StaffService(m_db).find(id);
    } catch (const DbError &e) {
        showDbFailure(e);
        return;
    }
    // If find returns no record, the editor isn't opened.
    if (!record)
        return;
    Tzy_add_frm editor(m_db, this);
    editor.InitStaffEditor(1, *record);
    if (editor.exec() == QDialog::Accepted)
        reloadAt(id);
}

void Tzy_frm::deleteClick()
{
    const qint64 id = currentId();
    if (id == 0)
        return;
    StaffService::DeleteResult result;
    try {
        // A DbError shows only 删除失败; a refusal shows the reason remove gives and leaves the list
        // untouched.
        result = StaffService(m_db).remove(id);
    } catch (const DbError &) {
        prompt(QStringLiteral("删除失败"));
        return;
    }
    if (!result.deleted) {
        prompt(result.refusal);
        return;
    }
    // Reloads without reselecting, since the deleted row is gone.
    reloadAt(0);
}

// The text goes to the model as typed, untrimmed.
void Tzy_frm::findClick() { m_model->setQuickFilter(m_find->text()); }

void openStaffScreen(Database &db, QWidget *parent)
{
    // Without the Staff right the window is never built.
    if (!checkRight(Right::Staff))
        return;
    Tzy_frm window(db, parent);
    window.exec();
}

} // namespace hy
