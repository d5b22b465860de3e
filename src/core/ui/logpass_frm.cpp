/*
 * Builds the "权限管理" window: a flat list of operators loaded from OperatorStore beside modify, add
 * and delete buttons, with each row's id and role held in its item data. Every action reads the
 * current row's id, runs a modal edit dialog or a removal, then refills the list from the database
 * so it shows the stored state. openOperators checks the operators right and the role "a" before
 * building the window.
 */
#include "core/dbfailure.h"
#include "core/ui/logpass_frm.h"

#include "core/operators.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/logpass_edit_frm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace hy {

Tlogpass_frm::Tlogpass_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("logpass_frm"));
    setWindowTitle(QStringLiteral("权限管理"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("tvOperators"));
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setMinimumSize(220, 300);
    m_modify = new QPushButton(QStringLiteral("修改用户"), this);
    m_modify->setObjectName(QStringLiteral("btnModify"));
    m_add = new QPushButton(QStringLiteral("增加用户"), this);
    m_add->setObjectName(QStringLiteral("btnAdd"));
    m_delete = new QPushButton(QStringLiteral("删除用户"), this);
    m_delete->setObjectName(QStringLiteral("btnDelete"));
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_modify);
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    auto *main = new QHBoxLayout(this);
    main->addWidget(m_list, 1);
    main->addLayout(buttons);
    setFixedSize(sizeHint());

    connect(m_list, &QTreeWidget::currentItemChanged, this, &Tlogpass_frm::updateButtons);
    connect(m_modify, &QPushButton::clicked, this, &Tlogpass_frm::modifyClick);
    connect(m_add, &QPushButton::clicked, this, &Tlogpass_frm::addClick);
    connect(m_delete, &QPushButton::clicked, this, &Tlogpass_frm::deleteClick);
    refill();
}

// Clears and reloads the list; a DbError is shown and leaves the list empty. The current row is
// clamped into range: with 3 operators, selectRow 5 selects row 2.
void Tlogpass_frm::refill(int selectRow)
{
    m_list->clear();
    QVector<OperatorRow> rows;
    try {
        rows = OperatorStore(m_db).list();
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    for (const OperatorRow &row : rows) {
        auto *item = new QTreeWidgetItem(m_list, {row.name});
        item->setData(0, Qt::UserRole, row.id);
        item->setData(0, Qt::UserRole + 1, row.role);
    }
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(qBound(0, selectRow, m_list->topLevelItemCount() - 1)));
    updateButtons();
}

void Tlogpass_frm::updateButtons()
{
    QTreeWidgetItem *item = m_list->currentItem();
    m_modify->setEnabled(item);
    // Delete stays disabled for role "a", the value modifyClick passes as the administrator flag;
    // modify needs any current row, and add is never disabled.
    m_delete->setEnabled(item && item->data(0, Qt::UserRole + 1).toString() != u"a");
}

qint64 Tlogpass_frm::selectedId() const
{
    QTreeWidgetItem *item = m_list->currentItem();
    // 0 stands for no current row, and modifyClick and deleteClick check for it first.
    return item ? item->data(0, Qt::UserRole).toLongLong() : 0;
}

void Tlogpass_frm::addClick()
{
    Tlogpass_add_frm dialog(m_db, this);
    dialog.exec();
    // The list is refilled whatever the dialog's result, and the selection goes back to the first
    // row.
    refill();
}

void Tlogpass_frm::modifyClick()
{
    const qint64 id = selectedId();
    if (id == 0)
        return;
    // The row position is kept before the dialog because refill clears the list and deletes its
    // items; refill(row) then selects the same place again.
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    std::optional<OperatorRow> op;
    try {
        // The role is read fresh from the store, not from the item's data; an operator that is no
        // longer found ends the click without a message.
        op = OperatorStore(m_db).find(id);
    } catch (const DbError &e) {
        showDbFailure(e);
        return;
    }
    if (!op)
        return;
    Tlogpass_modf_frm dialog(m_db, id, op->role == u"a", this);
    dialog.exec();
    refill(row);
}

void Tlogpass_frm::deleteClick()
{
    const qint64 id = selectedId();
    if (id == 0) {
        prompt(QStringLiteral("请选择要删除的操作员"));
        return;
    }
    // Every outcome is followed by a refill, so a failed removal still reloads the list.
    switch (OperatorStore(m_db).remove(id)) {
    case OperatorStore::DeleteResult::Deleted:
        break;
    case OperatorStore::DeleteResult::Administrator:
        prompt(QStringLiteral("管理员不能删除"));
        break;
    case OperatorStore::DeleteResult::Failed:
        prompt(QStringLiteral("删除失败"));
        break;
    }
    refill();
}

bool openOperators(Database &db, QWidget *parent)
{
    if (!checkRight(Right::Operators))
        return false;
    const Tlog *op = CurrentOperator();
    if (!op || op->Role != u"a") {
        prompt(QStringLiteral("您没有权限操作此选项"));
        return false;
    }
    Tlogpass_frm window(db, parent);
    window.exec();
    return true;
}

} // namespace hy
