#pragma once

#include "core/db.h"

#include <QSet>
#include <QString>
#include <QVector>

namespace hy {

// The permission items of table `pass` as the rights tree shows them: groups (`pid` 0) in table order, each
// with the items that follow it. An item whose group was not read before it stops the build; what was read
// stays, and the message tells the operator.
class RightsCatalog {
public:
    struct Item {
        qint64 id = 0;
        QString name;
        int compass = 0;
    };
    struct Group {
        qint64 id = 0;
        QString name;
        QVector<Item> items;
    };
    struct Row {
        qint64 id = 0;
        qint64 pid = 0;
        QString name;
        int compass = 0;
    };

    RightsCatalog() = default;
    explicit RightsCatalog(const QVector<Row> &rowsInIdOrder);
    // "select * from pass order by id". Throws DbError.
    static RightsCatalog load(const Database &db);

    const QVector<Group> &groups() const { return m_groups; }
    // False when an item's group was not read before it (the build stopped there).
    bool complete() const { return m_complete; }
    static QString orderMessage() { return QStringLiteral("错误的权限排序，请联系开发商。。。。"); }
    // The compass numbers that have an item in the catalog.
    QSet<int> compasses() const;

private:
    QVector<Group> m_groups;
    bool m_complete = true;
};

// An operator's rights string (`log.qxext`): 244 characters "0"/"1"; position p grants the item whose compass
// is p + 1. A shorter stored string reads as padded with "0".
class RightsString {
public:
    static constexpr int Length = 244;

    explicit RightsString(const QString &stored = {});
    // 244 "0" with "1" at compass - 1 of every ticked compass; compass 0 (groups) and numbers out of range count for nothing.
    static RightsString fromTicked(const QSet<int> &tickedCompasses);
    // The string a rights tree saves: the shown compasses as ticked or not, every other position as stored,
    // so an incomplete tree never clears a right it does not show.
    static RightsString fromTree(const RightsString &stored, const QSet<int> &shownCompasses, const QSet<int> &tickedCompasses);

    bool granted(int position) const;
    bool isTicked(int compass) const { return granted(compass - 1); }
    void set(int position, bool granted);
    QString text() const { return m_text; }

private:
    QString m_text;
};

} // namespace hy
