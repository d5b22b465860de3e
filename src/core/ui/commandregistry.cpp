/*
 * Maps each command caption to one QAction, whose trigger calls run. run catches up with restores,
 * tests the right and then calls the handler. add creates a command disabled, and setHandler
 * enables it once a non-empty handler is given. m_order keeps the captions in the order they were
 * first added.
 */
#include "core/ui/commandregistry.h"

#include "core/db.h"
#include "core/session.h"

#include <QAction>

namespace hy {

CommandRegistry::CommandRegistry(QObject *parent) : QObject(parent) {}

QAction *CommandRegistry::add(const QString &id, int right, const QString &refusal)
{
    // A repeated id returns the first action and ignores the new right and refusal.
    auto it = m_commands.find(id);
    if (it != m_commands.end())
        return it->action;
    Command c;
    c.id = id;
    c.right = right;
    c.refusal = refusal;
    c.action = new QAction(id, this);
    c.action->setObjectName(QStringLiteral("cmd_") + id);
    c.action->setEnabled(false);
    c.action->setToolTip(QStringLiteral("此功能尚未提供"));
    connect(c.action, &QAction::triggered, this, [this, id] { run(id); });
    m_commands.insert(id, c);
    m_order << id;
    return c.action;
}

void CommandRegistry::setHandler(const QString &id, std::function<void()> handler)
{
    auto it = m_commands.find(id);
    Q_ASSERT_X(it != m_commands.end(), "CommandRegistry", "unknown command");
    if (it == m_commands.end())
        return;
    it->handler = std::move(handler);
    // An empty handler leaves the action disabled, but the tooltip is cleared either way.
    it->action->setEnabled(bool(it->handler));
    it->action->setToolTip(QString());
}

QAction *CommandRegistry::action(const QString &id) const
{
    auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->action;
}

bool CommandRegistry::isAvailable(const QString &id) const
{
    auto it = m_commands.find(id);
    return it != m_commands.end() && bool(it->handler);
}

bool CommandRegistry::run(const QString &id, bool quietRefusal)
{
    auto it = m_commands.find(id);
    if (it == m_commands.end() || !it->handler)
        return false;
    // The restore catch-up happens before the rights test, so it runs even for a command that is
    // then refused.
    if (m_db)
        m_db->catchUpWithRestore();
    if (it->right >= 0) {
        const bool allowed = quietRefusal ? hasRight(it->right) : checkRight(it->right, it->refusal);
        if (!allowed)
            return false;
    }
    // The handler is copied because it may add commands. A rehash of m_commands would invalidate
    // the iterator and the function it points to.
    auto handler = it->handler; // the handler may change the registry
    handler();
    return true;
}

} // namespace hy
