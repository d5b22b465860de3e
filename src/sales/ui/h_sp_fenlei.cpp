/*
 * Builds the category picker: a CategoryTree loaded from the database, a CategoryActions helper
 * whose changed signal sets m_changed, and an OK/cancel row. 确认 or a double-click both reach
 * accept, which records the current key and name before closing. What accept takes depends on the
 * purpose given at construction.
 */
#include "sales/ui/h_sp_fenlei.h"

#include "core/prompter.h"
#include "core/ui/okcancelrow.h"
#include "sales/ui/categoryactions.h"
#include "sales/ui/categorytree.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

Th_sp_fenlei::Th_sp_fenlei(Database &db, Purpose purpose, QWidget *parent) : QDialog(parent), m_db(db), m_purpose(purpose)
{
    setObjectName(QStringLiteral("h_sp_fenlei"));
    setWindowTitle(QStringLiteral("商品分类"));
    resize(320, 420);
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("鼠标右键新增，点“确认”选择。"), this);
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(hint);
    m_tree = new CategoryTree(this);
    m_tree->setObjectName(QStringLiteral("tv"));
    layout->addWidget(m_tree, 1);
    const auto [ok, cancel] =
        addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::AsQt, "btnCancel", QStringLiteral("确认"), QStringLiteral("放弃"));

    m_actions = new CategoryActions(db, m_tree, CategoryStore::NameOnly, this);
    // The menu is built only for ChooseCategory; the parent chooser gets none from here.
    if (purpose == Purpose::ChooseCategory)
        m_actions->createMenu(false);
    connect(m_actions, &CategoryActions::changed, this, [this] { m_changed = true; });
    connect(ok, &QPushButton::clicked, this, &Th_sp_fenlei::accept);
    connect(cancel, &QPushButton::clicked, this, &Th_sp_fenlei::reject);
    // A double-click goes through the same checks in accept as 确认.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &Th_sp_fenlei::accept);
    m_tree->LoadCategoryTree(db);
}

void Th_sp_fenlei::accept()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    // A parent may be any node, the root included; the only case refused is having no current
    // item, and it is refused without a message.
    if (m_purpose == Purpose::ChooseParent) {
        if (!item)
            return;
        m_key = m_tree->currentKey();
        m_name = item->text(0);
        QDialog::accept();
        return;
    }
    // A category must be a leaf. The root and any node with children get a message, and the dialog
    // stays open.
    if (!item || m_tree->isRoot(item) || item->childCount() > 0) {
        prompt(QStringLiteral("不能选择\"全部分类\"或者有下层的分类，请选择其中的一类"));
        return;
    }
    m_key = m_tree->currentKey();
    m_name = item->text(0);
    QDialog::accept();
}

} // namespace hy
