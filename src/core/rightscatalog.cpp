/*
 * Builds the rights tree from `pass` rows read in id order, attaching each item to the group whose
 * id equals its pid. It also converts an operator's stored rights text to and from ticked compass
 * numbers, where compass c sits at position c - 1. `load` feeds the constructor; `fromTree` starts
 * from the stored string and rewrites only the shown compasses.
 */
#include "core/rightscatalog.h"

namespace hy {

RightsCatalog::RightsCatalog(const QVector<Row> &rowsInIdOrder)
{
    for (const Row &row : rowsInIdOrder) {
        if (row.pid == 0) {
            m_groups.append(Group{row.id, row.name, {}});
            continue;
        }
        // When several groups share one id, the last group read takes the item.
        Group *group = nullptr;
        for (Group &g : m_groups)
            if (g.id == row.pid)
                group = &g;
        // The first orphan item ends the build: the groups and items built so far stay, and later
        // rows are skipped.
        if (!group) {
            m_complete = false;
            return;
        }
        group->items.append(Item{row.id, row.name, row.compass});
    }
}

RightsCatalog RightsCatalog::load(const Database &db)
{
    QVector<Row> rows;
    Query q(db, QStringLiteral("SELECT id, pid, name, compass FROM pass ORDER BY id"));
    q.exec();
    while (q.next())
        rows.append(Row{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toInt()});
    return RightsCatalog(rows);
}

QSet<int> RightsCatalog::compasses() const
{
    QSet<int> all;
    for (const Group &g : m_groups)
        for (const Item &item : g.items)
            if (item.compass != 0)
                all.insert(item.compass);
    return all;
}

// A longer stored text is cut to 244 characters and a shorter one is padded with '0'; for example,
// "101" gains 241 zeros.
RightsString::RightsString(const QString &stored) : m_text(stored.leftJustified(Length, u'0', true)) {}

RightsString RightsString::fromTicked(const QSet<int> &tickedCompasses)
{
    RightsString s;
    for (int compass : tickedCompasses)
        s.set(compass - 1, true);
    return s;
}

RightsString RightsString::fromTree(const RightsString &stored, const QSet<int> &shownCompasses, const QSet<int> &tickedCompasses)
{
    RightsString s = stored;
    // Compass 5 ticked sets position 4 to '1', and shown but unticked sets it to '0'.
    for (int compass : shownCompasses)
        s.set(compass - 1, tickedCompasses.contains(compass));
    return s;
}

bool RightsString::granted(int position) const { return position >= 0 && position < Length && m_text.at(position) == u'1'; }

void RightsString::set(int position, bool granted)
{
    if (position >= 0 && position < Length)
        m_text[position] = granted ? u'1' : u'0';
}

} // namespace hy
