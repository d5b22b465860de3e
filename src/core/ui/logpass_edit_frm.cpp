/*
 * Provides the operator add and edit dialogs over a shared LogpassForm that lays out the name,
 * password, memo, staff link, a delete-right choice and a checkable tree of rights groups loaded
 * from RightsCatalog. Each rights item carries its compass number under kCompassRole; tickFrom and
 * tickAllAndLock set the ticks, and rightsFromTree turns them back into a rights string built on a
 * stored one. Tlogpass_add_frm and Tlogpass_modf_frm fill the staff combo from OperatorStore and,
 * in confirm, gather input(), save through m_store and report refusals, duplicate names and
 * database or hashing errors while keeping the dialog open.
 */
#include "core/dbfailure.h"
#include "core/ui/logpass_edit_frm.h"

#include "core/password.h"
#include "core/prompter.h"
#include "core/ui/entermoveson.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace hy {

namespace {
// The item data role that holds each rights item's compass number; group rows hold 0.
constexpr int kCompassRole = Qt::UserRole;
}

// The store works on the same database; buildTree runs last, once every widget exists.
LogpassForm::LogpassForm(Database &db, const QString &caption, const QString &objectName, QWidget *parent) : QDialog(parent), m_db(db), m_store(db)
{
    setObjectName(objectName);
    setWindowTitle(caption);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("pname"));
    // Name and memo are limited by limitToColumn against the log table's columns.
    limitToColumn(m_name, QStringLiteral("log"), QStringLiteral("name"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("pass"));
    m_password->setEchoMode(QLineEdit::Password);
    m_memo = new QLineEdit(this);
    m_memo->setObjectName(QStringLiteral("beizhu"));
    limitToColumn(m_memo, QStringLiteral("log"), QStringLiteral("memo"));
    m_staff = new QComboBox(this);
    m_staff->setObjectName(QStringLiteral("cbbywy"));
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("用户名："), m_name);
    fields->addRow(QStringLiteral("密码："), m_password);
    fields->addRow(QStringLiteral("备注："), m_memo);
    fields->addRow(QStringLiteral("关联业务员："), m_staff);

    m_deleteChoice = new QWidget(this);
    m_deleteChoice->setObjectName(QStringLiteral("grpDelete"));
    m_canDelete = new QRadioButton(QStringLiteral("可以对数据进行删除操作"), m_deleteChoice);
    m_canDelete->setObjectName(QStringLiteral("rbCanDelete"));
    // New operators may delete data unless the other choice is picked.
    m_canDelete->setChecked(true);
    m_noDelete = new QRadioButton(QStringLiteral("不可以对数据进行删除操作"), m_deleteChoice);
    m_noDelete->setObjectName(QStringLiteral("rbNoDelete"));
    auto *choice = new QVBoxLayout(m_deleteChoice);
    choice->setContentsMargins(0, 0, 0, 0);
    choice->addWidget(m_canDelete);
    choice->addWidget(m_noDelete);

    auto *rights = new QGroupBox(QStringLiteral("分配用户权限"), this);
    m_tree = new QTreeWidget(rights);
    m_tree->setObjectName(QStringLiteral("tvRights"));
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumSize(280, 360);
    auto *rl = new QVBoxLayout(rights);
    rl->addWidget(m_tree);

    auto *buttons = new QHBoxLayout;
    const auto [ok, cancel] = addOkCancelButtons(this, buttons, "btnOK", OkCancelRow::Enter::Neither);

    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(m_deleteChoice);
    left->addStretch();
    auto *body = new QHBoxLayout;
    body->addLayout(left);
    body->addWidget(rights, 1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(body);
    main->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buildTree();
}

void LogpassForm::buildTree()
{
    m_tree->clear();
    try {
        // A database error leaves an empty catalog, so the tree stays empty instead of the dialog
        // failing.
        m_catalog = RightsCatalog::load(m_db);
    } catch (const DbError &) {
        m_catalog = RightsCatalog();
    }
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon leaf = style()->standardIcon(QStyle::SP_FileIcon);
    for (const RightsCatalog::Group &group : m_catalog.groups()) {
        auto *g = new QTreeWidgetItem(m_tree, {group.name});
        g->setData(0, kCompassRole, 0);
        // A group without items shows the leaf icon instead of the folder.
        g->setIcon(0, group.items.isEmpty() ? leaf : folder);
        // Auto-tristate makes a group's tick follow its items, and ticking the group ticks all of
        // them.
        g->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        g->setCheckState(0, Qt::Unchecked);
        for (const RightsCatalog::Item &item : group.items) {
            auto *i = new QTreeWidgetItem(g, {item.name});
            i->setData(0, kCompassRole, item.compass);
            i->setIcon(0, leaf);
            i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            i->setCheckState(0, Qt::Unchecked);
        }
    }
    m_tree->expandAll();
    // An incomplete catalog is still shown, after its message.
    if (!m_catalog.complete())
        prompt(RightsCatalog::orderMessage());
}

void LogpassForm::tickFrom(const RightsString &rights)
{
    // Items only: each group then shows ticked, unticked or partly ticked from its items.
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = m_tree->topLevelItem(g);
        for (int c = 0; c < group->childCount(); ++c) {
            QTreeWidgetItem *item = group->child(c);
            item->setCheckState(0, rights.isTicked(item->data(0, kCompassRole).toInt()) ? Qt::Checked : Qt::Unchecked);
        }
    }
}

// Every group and item is ticked, then loses its user-checkable flag so that clicks cannot untick
// it.
void LogpassForm::tickAllAndLock()
{
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = m_tree->topLevelItem(g);
        group->setCheckState(0, Qt::Checked);
        group->setFlags(group->flags() & ~Qt::ItemIsUserCheckable);
        for (int c = 0; c < group->childCount(); ++c) {
            QTreeWidgetItem *item = group->child(c);
            item->setCheckState(0, Qt::Checked);
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        }
    }
}

// Only items with a nonzero compass count; the stored string, the compasses the tree shows and
// those it ticks go to RightsString::fromTree together.
QString LogpassForm::rightsFromTree(const RightsString &stored) const
{
    QSet<int> shown;
    QSet<int> ticked;
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem *group = m_tree->topLevelItem(g);
        for (int c = 0; c < group->childCount(); ++c) {
            const QTreeWidgetItem *item = group->child(c);
            const int compass = item->data(0, kCompassRole).toInt();
            if (compass == 0)
                continue;
            shown.insert(compass);
            if (item->checkState(0) == Qt::Checked)
                ticked.insert(compass);
        }
    }
    return RightsString::fromTree(stored, shown, ticked).text();
}

OperatorInput LogpassForm::input() const
{
    OperatorInput in;
    // The name is trimmed but the password is taken exactly as typed.
    in.name = m_name->text().trimmed();
    in.password = m_password->text();
    in.memo = m_memo->text();
    // "1" marks an operator who may not delete and "0" one who may; the edit form replaces it with
    // "a" for an administrator.
    in.role = m_noDelete->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return in;
}

void LogpassForm::keyPressEvent(QKeyEvent *event)
{
    // Enter moves to the next field, as at every counter form (on a button the application's keyboard flow
    // presses it).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (QWidget *box = focusWidget())
            moveFocusOn(box);
        return;
    }
    QDialog::keyPressEvent(event);
}

Tlogpass_add_frm::Tlogpass_add_frm(Database &db, QWidget *parent)
    : LogpassForm(db, QStringLiteral("添加登陆用户"), QStringLiteral("logpass_add_frm"), parent)
{
    // A failed staff lookup leaves the combo empty instead of closing the form.
    try {
        for (const StaffChoice &s : m_store.unlinkedStaff())
            m_staff->addItem(s.name, s.id);
    } catch (const DbError &) {
    }
    // No staff member is preselected, so a new operator has no link unless one is picked.
    m_staff->setCurrentIndex(-1);
}

void Tlogpass_add_frm::confirm()
{
    OperatorInput in = input();
    // A new operator has no stored rights, so the tree alone gives them.
    in.rights = rightsFromTree(RightsString());
    if (m_staff->currentIndex() >= 0)
        in.staff = StaffChoice{m_staff->currentData().toLongLong(), m_staff->currentText()};
    try {
        const OperatorStore::SaveResult saved = m_store.add(in);
        // A refused text or a duplicate name keeps the dialog open with its entries, the latter
        // with focus back on the name.
        if (saved == OperatorStore::SaveResult::TextRefused)
            return prompt(OperatorStore::refusal(in));
        if (saved == OperatorStore::SaveResult::DuplicateName) {
            prompt(OperatorStore::duplicateMessage());
            m_name->setFocus();
            return;
        }
    } catch (const DbError &e) {
        showDbFailure(e, QStringLiteral("添加失败"));
        return;
    } catch (const PasswordHashError &e) {
        Prompter::instance().error(QString::fromUtf8(e.what()));
        return;
    }
    prompt(QStringLiteral("添加成功"));
    accept();
}

Tlogpass_modf_frm::Tlogpass_modf_frm(Database &db, qint64 operatorId, bool administrator, QWidget *parent)
    : LogpassForm(db, QStringLiteral("修改登陆用户"), QStringLiteral("logpass_modf_frm"), parent), m_id(operatorId), m_administrator(administrator)
{
    // A lookup error leaves row empty, and the form then opens with blank fields.
    std::optional<OperatorRow> row;
    QVector<StaffChoice> unlinked;
    try {
        row = m_store.find(operatorId);
        unlinked = m_store.unlinkedStaff();
    } catch (const DbError &) {
    }
    if (row) {
        m_name->setText(row->name);
        m_memo->setText(row->memo);
        m_stored = RightsString(row->rights);
        // The first entry is the current link (possibly none) and keeps it.
        m_staff->addItem(row->staffName, row->staffId);
        (row->role == u"1" ? m_noDelete : m_canDelete)->setChecked(true);
    }
    for (const StaffChoice &s : unlinked)
        m_staff->addItem(s.name, s.id);
    // Entry 0 is the operator's current link when the row was found, otherwise the first unlinked
    // staff member.
    m_staff->setCurrentIndex(m_staff->count() > 0 ? 0 : -1);
    // An administrator keeps every right, locked, and the delete choice is hidden; confirm saves
    // the role as "a".
    if (m_administrator) {
        tickAllAndLock();
        m_deleteChoice->hide();
    } else {
        tickFrom(m_stored);
    }
}

void Tlogpass_modf_frm::confirm()
{
    OperatorInput in = input();
    if (m_administrator)
        in.role = QStringLiteral("a");
    // The stored rights are the base, so the tree's ticks are combined with what the operator
    // already had.
    in.rights = rightsFromTree(m_stored);
    // Unlike the add form's test (>= 0), entry 0 is the current link, so in.staff is set only when
    // a different entry is picked.
    if (m_staff->currentIndex() > 0)
        in.staff = StaffChoice{m_staff->currentData().toLongLong(), m_staff->currentText()};
    try {
        const OperatorStore::SaveResult saved = m_store.update(m_id, in);
        if (saved == OperatorStore::SaveResult::TextRefused)
            return prompt(OperatorStore::refusal(in));
        if (saved == OperatorStore::SaveResult::DuplicateName) {
            prompt(OperatorStore::duplicateMessage());
            m_name->setFocus();
            return;
        }
    } catch (const DbError &e) {
        showDbFailure(e, QStringLiteral("修改失败"));
        return;
    } catch (const PasswordHashError &e) {
        Prompter::instance().error(QString::fromUtf8(e.what()));
        return;
    }
    prompt(QStringLiteral("修改成功"));
    accept();
}

} // namespace hy
