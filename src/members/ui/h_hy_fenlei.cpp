/*
 * Shows a one-level tree of card kinds under a root item and lets the operator confirm one of
 * them. The constructor puts a fixed walk-in entry with id 0 under the root, then each hycard row
 * ordered by id, and stores every id in Qt::UserRole. On OK, accept validates the current item and
 * only then records its id and text for cardKindId and cardKindName.
 */
#include "members/ui/h_hy_fenlei.h"

#include "core/db.h"
#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/ui/okcancelrow.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace hy {

Th_hy_fenlei::Th_hy_fenlei(Database &db, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("h_hy_fenlei"));
    setWindowTitle(QStringLiteral("卡类型"));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("请选择要导入会员的卡类型"), this);
    header->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(header);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tv"));
    m_tree->setHeaderHidden(true);
    layout->addWidget(m_tree, 1);
    const auto [ok, cancel] =
        addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::AsQt, "btnCancel", QStringLiteral("确认"), QStringLiteral("放弃"));
    connect(ok, &QPushButton::clicked, this, &Th_hy_fenlei::accept);
    connect(cancel, &QPushButton::clicked, this, &Th_hy_fenlei::reject);

    auto *root = new QTreeWidgetItem(m_tree, {QStringLiteral("卡类型")});
    auto *walkIn = new QTreeWidgetItem(root, {QStringLiteral("非会员散客")});
    walkIn->setData(0, Qt::UserRole, 0);
    // A failed query is reported and leaves the tree with only the root and the walk-in entry, so
    // the dialog still opens.
    try {
        Query q(db, QStringLiteral("SELECT id, kaleixing FROM hycard ORDER BY id"));
        q.exec();
        while (q.next()) {
            auto *item = new QTreeWidgetItem(root, {q.value(1).toString()});
            item->setData(0, Qt::UserRole, q.value(0).toLongLong());
        }
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    m_tree->expandAll();
    // Starting on the root means that pressing OK without making a choice is turned away by
    // accept.
    m_tree->setCurrentItem(root);
    resize(320, 400);
}

void Th_hy_fenlei::accept()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    // The root has no parent and has children, so both tests reject it; only leaf items under it
    // get past this check.
    if (!item || !item->parent() || item->childCount() > 0) {
        prompt(QStringLiteral("不能选择\"全部分类\"或者有下层的分类，请选择其中的一类"));
        return;
    }
    bool ok = false;
    const qint64 id = item->data(0, Qt::UserRole).toLongLong(&ok);
    // The walk-in entry stores 0, so it fails id <= 0 and gets the unknown-data message rather
    // than the first one. Only a hycard row with a positive id is accepted.
    if (!ok || id <= 0) {
        prompt(QStringLiteral("出现未知数据异常错误"));
        return;
    }
    // m_id and m_name are set only here, so after a cancel cardKindId() still returns 0.
    m_id = id;
    m_name = item->text(0);
    QDialog::accept();
}

} // namespace hy
