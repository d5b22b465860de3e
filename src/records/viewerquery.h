#pragma once

#include "core/db.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace hy {

// The query half of a record viewer, without widgets: what the viewer selects, and how its date range,
// search box, Enter key and drop-downs become conditions. Every typed or chosen value is a bound value;
// statement text comes only from the declaration.

// One SELECT of a viewer. A viewer has one; a list made of several (a UNION ALL) has one per part, each
// with its own date column and search columns.
struct ViewerSelect {
    QString select;            // output columns: "xs.id, hy.mingcheng AS czhymc, ..." (distinct names)
    QString from;              // "xs LEFT JOIN hy ON hy.id = xs.hybianhao"
    QString where;             // a fixed condition of the list, or empty
    QString enterWhere;        // the fixed condition of the Enter list when it differs from where
    QString dateColumn;        // compared as riqi >= :from AND riqi < :dayAfterTo; empty: no date range
    QStringList searchColumns; // "查找": contains the text, any of them (empty: the box adds nothing)
    QString cardColumn;        // Enter: equal to the text, letter case ignored
    QStringList choiceColumns; // per drop-down of the viewer: the column its value is compared with
};

// How the search box's text goes into the contains pattern.
enum class SearchText { Trimmed, AsTyped };

// What Enter in the search box does.
enum class EnterAction {
    None,            // nothing
    Search,          // the same as "查找"
    ExactCard,       // the date range, plus the card equal to the text when the trimmed text is not empty
    ExactCardAlways, // the date range and the card equal to the text, also when it is empty
};

struct ViewerQuerySpec {
    QVector<ViewerSelect> selects; // one, or the parts of a UNION ALL
    SearchText searchText = SearchText::Trimmed;
    EnterAction enter = EnterAction::None;
};

// What the window holds when it searches.
struct ViewerInputs {
    enum class Mode { Search, Enter };
    QDate from;
    QDate to;
    QString search; // the search box as typed
    Mode mode = Mode::Search;
    QVector<QVariant> choices; // per drop-down: the chosen value; an invalid one ("全部", "所有") adds nothing
};

struct BuiltQuery {
    QString sql;
    Params params;
    // The same rows written for one pass over all of them, which the footers read; empty: sql.
    QString totalsSql{};
    Params totalsParams{};
};

// The viewer's statement for these inputs (no ORDER BY: the list model orders the rows).
BuiltQuery buildViewerQuery(const Database &db, const ViewerQuerySpec &spec, const ViewerInputs &inputs);

// Conditions joined with AND, each with its own bound values.
class SqlConditions {
public:
    SqlConditions(const Database &db, QString prefix) : m_db(db), m_prefix(std::move(prefix)) {}

    void add(const QString &condition);
    // column >= the day's start AND column < the next day's start: both days whole, the time of day included.
    void dateRange(const QString &column, const QDate &from, const QDate &to);
    // Any of the columns contains the text literally (%, _ and \ match themselves), letter case ignored.
    void containsAny(const QStringList &columns, const QString &text);
    // column equals the value, letter case ignored for text.
    void equalsNoCase(const QString &column, const QString &text);
    void equals(const QString &column, const QVariant &value);

    // " WHERE a AND b", or empty.
    QString where() const;
    const Params &params() const { return m_params; }

private:
    QString param();

    const Database &m_db;
    QString m_prefix;
    QStringList m_conditions;
    Params m_params;
    int m_next = 0;
};

} // namespace hy
