#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QAction;

namespace hy {

class Database;

// Every menu item, page tile, left-bar button and F-key of the main window runs through one command: its
// rights position is tested (with its own refusal text) before its handler runs. A command whose screen is
// not available yet stays registered and disabled.
class CommandRegistry : public QObject {
    Q_OBJECT
public:
    struct Command {
        QString id;      // the caption, unique ("商品设置")
        int right = -1;  // 0-based rights position, -1 for none
        QString refusal; // empty: "您没有权限操作此选项"
        std::function<void()> handler;
        QAction *action = nullptr;
    };

    explicit CommandRegistry(QObject *parent = nullptr);

    // The connection the commands work on: before each command it learns of a restore at another counter
    // (Database::catchUpWithRestore), so the operator is told at the next command even when it saves nothing.
    void watchRestoresOn(Database *db) { m_db = db; }

    QAction *add(const QString &id, int right, const QString &refusal = {});
    void setHandler(const QString &id, std::function<void()> handler);
    QAction *action(const QString &id) const;
    bool isAvailable(const QString &id) const;
    // Tests the right and runs the handler; false when refused or unavailable.
    bool run(const QString &id, bool quietRefusal = false);
    QStringList ids() const { return m_order; }

private:
    QHash<QString, Command> m_commands;
    QStringList m_order;
    Database *m_db = nullptr;
};

} // namespace hy
