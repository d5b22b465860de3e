#include "core/listmodel.h"

#include "core/listmodeldetail.h"
#include "core/money.h"

#include <QRegularExpression>

// How the list model writes its statements: the wrapped SELECT with its filters, its order, the key ranges that
// page it and the branches of a union. The Qt model and its loading are in listmodel.cpp.

namespace hy {

namespace listmodeldetail {

QString fieldRef(const QString &field)
{
    QString quoted = field;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return kAlias + QStringLiteral(".\"") + quoted + u'"';
}

int fieldIndex(const QStringList &names, const QString &field)
{
    const int exact = int(names.indexOf(field));
    if (exact >= 0)
        return exact;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace listmodeldetail

namespace {

const QString kFilterParam = QStringLiteral(":hyqf");
const QString kColumnParam = QStringLiteral(":hycf");
const QString kKeyParam = QStringLiteral(":hyk");
// The placeholders the model adds to a statement (keys, filters, a located value).
const QRegularExpression kModelPlaceholder(QStringLiteral("(:hy(?:k|qf|cf|loc)[0-9]*)(?![A-Za-z0-9_])"));

} // namespace

using listmodeldetail::fieldIndex;
using listmodeldetail::fieldRef;
using listmodeldetail::kAlias;
using listmodeldetail::kLocateParam;

QStringList SqlListModel::unionBranches(const QString &sql)
{
    QStringList branches;
    int depth = 0;
    qsizetype start = 0;
    QChar quote;
    auto wordAt = [&sql](qsizetype i, QLatin1StringView word) {
        const qsizetype end = i + word.size();
        auto isName = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
        return (i == 0 || !isName(sql[i - 1])) && end <= sql.size() && QStringView(sql).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0
               && (end == sql.size() || !isName(sql[end]));
    };
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && c.isLetter()) {
            for (const char *other : {"WITH", "INTERSECT", "EXCEPT", "ORDER", "LIMIT"})
                if (wordAt(i, QLatin1StringView(other)))
                    return {};
            if (wordAt(i, QLatin1StringView("UNION"))) {
                qsizetype next = i + 5;
                while (next < sql.size() && sql[next].isSpace())
                    ++next;
                if (!wordAt(next, QLatin1StringView("ALL")))
                    return {};
                branches << sql.mid(start, i - start).trimmed();
                start = next + 3;
                i = start - 1;
            }
        }
    }
    if (branches.isEmpty())
        return {};
    branches << sql.mid(start).trimmed();
    return branches;
}

// A key's NULLs, as a condition the engine seeks in an index on the key. SQLite's statistics count no NULLs
// (a column whose rows all hold one value looks as if every row met it), so it would rather read the table in id
// order and skip the rows that are not NULL; told that few rows meet it, it reads the index range.
QString SqlListModel::isNull(const QString &col) const
{
    const QString test = col + QStringLiteral(" IS NULL");
    return m_db.backend() == Backend::Sqlite ? QStringLiteral("unlikely(") + test + u')' : test;
}

// The list's order: the column the operator sorted by (a click on its title) first, then the declared order,
// then the id. Keyset paging needs every term to be a plain field of the SELECT.
QVector<SqlListModel::KeyRange> SqlListModel::rangesBefore(const QVector<QVariant> &row) const
{
    // The rows before a row in the list's order, as disjoint ranges each counted on its own: the leading sort
    // keys equal and the next one before. Each is a plain range over an index on the sort columns; one OR of
    // them all is not, and makes the count read the whole list. On PostgreSQL the last two keys, running the
    // same way, go as one row value, (mingcheng, id) < (:m, :id), which its index scan starts at; SQLite
    // starts such a scan at the first key's value only and reads that key's whole run of equal values, so
    // there the run is a range of its own. The id, the list's unique key, is never NULL.
    const bool nullsSmallest = m_db.backend() == Backend::Sqlite;
    const bool rowValues = m_db.backend() == Backend::Postgres;
    const int idField = fieldIndex(m_fieldNames, QStringLiteral("id"));
    QVector<KeyRange> ranges;
    QStringList equal;
    Params equalParams;
    int n = 0;
    auto param = [&n](Params &params, const QVariant &v) {
        const QString p = kKeyParam + QString::number(n++);
        params.insert(p, v);
        return p;
    };
    auto range = [&](const QString &condition, const Params &own) {
        KeyRange r{(equal + QStringList{condition}).join(QStringLiteral(" AND ")), equalParams};
        for (auto it = own.begin(); it != own.end(); ++it)
            r.params.insert(it.key(), it.value());
        ranges << r;
    };
    for (qsizetype i = 0; i < m_order.size(); ++i) {
        const OrderTerm &t = m_order[i];
        const QString col = fieldRef(m_fieldNames[t.field]);
        const QVariant v = row.value(t.field);
        const bool nullFirst = t.descending != nullsSmallest;
        const QString op = t.descending ? QStringLiteral(" > ") : QStringLiteral(" < ");
        if (v.isNull()) {
            if (!nullFirst)
                range(col + QStringLiteral(" IS NOT NULL"), {});
            equal << isNull(col);
            continue;
        }
        if (nullFirst && t.field != idField)
            range(isNull(col), {});
        const bool lastPair =
            rowValues && i + 2 == m_order.size() && m_order[i + 1].descending == t.descending && !row.value(m_order[i + 1].field).isNull();
        Params own;
        if (lastPair) {
            const OrderTerm &u = m_order[i + 1];
            const QString a = param(own, v);
            const QString b = param(own, row.value(u.field));
            range(u'(' + col + QStringLiteral(", ") + fieldRef(m_fieldNames[u.field]) + u')' + op + u'(' + a + QStringLiteral(", ") + b + u')', own);
            break;
        }
        range(col + op + param(own, v), own);
        equal << col + QStringLiteral(" = ") + param(equalParams, v);
    }
    return ranges;
}

void SqlListModel::parseOrder()
{
    m_order.clear();
    m_keyset = false;
    QVector<OrderTerm> order;
    const int sortField = sortFieldIndex();
    if (sortField >= 0)
        order << OrderTerm{sortField, m_sortOrder == Qt::DescendingOrder};
    if (m_orderBy.trimmed().isEmpty() && sortField < 0)
        return;
    static const QRegularExpression term(QStringLiteral(R"re(^\s*"?([A-Za-z_][A-Za-z0-9_]*)"?(?:\s+(ASC|DESC))?\s*$)re"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!m_orderBy.trimmed().isEmpty()) {
        for (const QString &part : m_orderBy.split(u',')) {
            const QRegularExpressionMatch m = term.match(part);
            const int idx = m.hasMatch() ? fieldIndex(m_fieldNames, m.captured(1)) : -1;
            if (idx < 0)
                return; // an expression or a name the SELECT lacks: pages by position
            if (idx != sortField)
                order << OrderTerm{idx, m.captured(2).compare(QStringLiteral("DESC"), Qt::CaseInsensitive) == 0};
        }
    }
    const int id = fieldIndex(m_fieldNames, QStringLiteral("id"));
    if (id < 0)
        return; // no key known to be unique: rows with equal sort keys could fall between two pages
    if (std::none_of(order.begin(), order.end(), [id](const OrderTerm &t) { return t.field == id; }))
        order << OrderTerm{id, false};
    m_order = order;
    m_keyset = true;
}

int SqlListModel::sortFieldIndex() const
{
    if (m_sortColumn < 0 || m_sortColumn >= m_columnField.size())
        return -1;
    return m_columnField[m_sortColumn];
}

QString SqlListModel::orderClause(bool reversed) const
{
    if (!m_keyset) {
        QStringList terms;
        if (const int f = sortFieldIndex(); f >= 0)
            terms << fieldRef(m_fieldNames[f]) + (m_sortOrder == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        if (!m_orderBy.isEmpty())
            terms << m_orderBy;
        return terms.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }
    QStringList terms;
    for (const OrderTerm &t : m_order)
        terms << fieldRef(m_fieldNames[t.field]) + ((t.descending != reversed) ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

// The rows strictly after (or before) a row in the list's order, as conditions whose rows follow one another
// in that order, each a plain range over an index on the sort columns: the rows that share the row's first sort
// key and come after it by the keys that follow, then the rows beyond that key, then that key's NULLs when they
// lie ahead in the walk. Each engine keeps its own place for NULL (SQLite: the smallest value, PostgreSQL: the
// largest), and the conditions follow it, so a key that is NULL neither loses nor repeats rows. One OR of the
// parts would make the engine read the index from its top and skip every row up to the one given.
QVector<SqlListModel::KeyRange> SqlListModel::keyParts(const QVector<QVariant> &row, bool after) const
{
    const bool nullsSmallest = m_db.backend() == Backend::Sqlite;
    const int idField = fieldIndex(m_fieldNames, QStringLiteral("id"));
    int n = 0;
    auto param = [&n](Params &params, const QVariant &v) {
        const QString p = kKeyParam + QString::number(n++);
        params.insert(p, v);
        return p;
    };
    struct Term {
        QString col;
        QVariant value;
        bool nullAhead; // the key's NULLs come after its values in this walk
        bool neverNull; // the id, the list's unique key
        QString op;
    };
    auto term = [&](const OrderTerm &t) {
        // NULL comes first in this walk when it is the smallest and the walk goes up, or the largest and down.
        const bool nullFirst = (t.descending != nullsSmallest) == after;
        const bool greater = after != t.descending;
        return Term{fieldRef(m_fieldNames[t.field]), row.value(t.field), !nullFirst, t.field == idField,
                    greater ? QStringLiteral(" > ") : QStringLiteral(" < ")};
    };
    if (m_order.isEmpty())
        return {};
    // The keys after the first, inside the run of rows equal to the row's first key: a filter on that run.
    QString rest;
    Params restParams;
    for (qsizetype i = m_order.size() - 1; i >= 1; --i) {
        const Term t = term(m_order[i]);
        QString beyond;
        QString equal;
        if (t.value.isNull()) {
            beyond = t.nullAhead ? QString() : t.col + QStringLiteral(" IS NOT NULL");
            equal = isNull(t.col);
        } else {
            beyond = t.col + t.op + param(restParams, t.value);
            if (t.nullAhead && !t.neverNull)
                beyond = u'(' + beyond + QStringLiteral(" OR ") + t.col + QStringLiteral(" IS NULL)");
            equal = t.col + QStringLiteral(" = ") + param(restParams, t.value);
        }
        if (rest.isEmpty())
            rest = beyond.isEmpty() ? QStringLiteral("1 = 0") : beyond;
        else
            rest = u'(' + (beyond.isEmpty() ? QString() : beyond + QStringLiteral(" OR ")) + u'(' + equal + QStringLiteral(" AND ") + rest
                   + QStringLiteral("))");
    }
    const Term first = term(m_order[0]);
    QVector<KeyRange> parts;
    if (first.value.isNull()) {
        const QString run = isNull(first.col);
        if (!rest.isEmpty())
            parts << KeyRange{run + QStringLiteral(" AND ") + rest, restParams};
        if (!first.nullAhead)
            parts << KeyRange{first.col + QStringLiteral(" IS NOT NULL"), {}};
        return parts;
    }
    if (!rest.isEmpty()) {
        KeyRange run{{}, restParams};
        run.condition = first.col + QStringLiteral(" = ") + param(run.params, first.value) + QStringLiteral(" AND ") + rest;
        parts << run;
    }
    KeyRange beyond;
    beyond.condition = first.col + first.op + param(beyond.params, first.value);
    parts << beyond;
    if (first.nullAhead && !first.neverNull)
        parts << KeyRange{isNull(first.col), {}};
    return parts;
}

QString SqlListModel::filterCondition() const
{
    if (m_filter.isEmpty() || m_textFields.isEmpty())
        return {};
    QStringList conditions;
    for (int i = 0; i < m_textFields.size(); ++i) {
        const int idx = fieldIndex(m_fieldNames, m_textFields[i]);
        if (idx < 0)
            continue;
        // Numbers shown as text are searched by their text, the same on both back ends.
        conditions << m_db.containsCondition(fieldText(idx), kFilterParam + QString::number(i));
    }
    if (conditions.isEmpty())
        return {};
    return u'(' + conditions.join(QStringLiteral(" OR ")) + u')';
}

QString SqlListModel::fieldText(int fieldIdx) const
{
    const QString ref = fieldRef(m_fieldNames[fieldIdx]);
    return m_fieldIsString[fieldIdx] ? ref : QStringLiteral("CAST(") + ref + QStringLiteral(" AS TEXT)");
}

QString SqlListModel::columnFilterCondition(Params *params) const
{
    QStringList conditions;
    for (auto it = m_columnFilters.begin(); it != m_columnFilters.end(); ++it) {
        const int column = it.key();
        const int idx = m_columnField.value(column, -1);
        if (idx < 0 || it.value().isEmpty())
            continue;
        const QString param = kColumnParam + QString::number(column);
        const QString &typed = it.value();
        switch (m_columns[column].kind) {
        case Kind::Text:
        case Kind::Integer:
        case Kind::Float:
            conditions << m_db.containsCondition(fieldText(idx), param);
            params->insert(param, Database::containsPattern(typed));
            break;
        case Kind::Date:
        case Kind::DateTime:
            // The day as shown ("2024-05" finds May); the time of day is not searched.
            conditions << m_db.containsCondition(m_db.dayText(fieldRef(m_fieldNames[idx])), param);
            params->insert(param, Database::containsPattern(typed));
            break;
        case Kind::Quantity:
        case Kind::Points:
        case Kind::Rate:
        case Kind::Money:
            if (const auto amount = Money::parse(typed)) {
                conditions << fieldRef(m_fieldNames[idx]) + QStringLiteral(" = ") + param;
                params->insert(param, amount->toDb());
            } else {
                conditions << QStringLiteral("1 = 0"); // not an amount: no row has it
            }
            break;
        case Kind::Bool:
            if (typed == u"是")
                conditions << fieldRef(m_fieldNames[idx]) + QStringLiteral(" <> 0");
            else if (typed == u"否")
                conditions << QStringLiteral("COALESCE(") + fieldRef(m_fieldNames[idx]) + QStringLiteral(", 0) = 0");
            else
                conditions << QStringLiteral("1 = 0");
            break;
        }
    }
    return conditions.join(QStringLiteral(" AND "));
}

QString SqlListModel::whereClause(Params *params, const QString &extra) const
{
    QStringList parts;
    if (!extra.isEmpty())
        parts << extra;
    const QString quick = filterCondition();
    if (!quick.isEmpty()) {
        parts << quick;
        const QString pattern = Database::containsPattern(m_filter);
        for (int i = 0; i < m_textFields.size(); ++i)
            params->insert(kFilterParam + QString::number(i), pattern);
    }
    const QString columns = columnFilterCondition(params);
    if (!columns.isEmpty())
        parts << columns;
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

QString SqlListModel::effectiveSql(bool withOrder, Params *params, const QString &extra, bool reversed) const
{
    const Params given = *params;
    *params = m_params;
    for (auto it = given.begin(); it != given.end(); ++it)
        params->insert(it.key(), it.value());
    QString sql = QStringLiteral("SELECT * FROM (") + m_sql + QStringLiteral(") ") + kAlias + whereClause(params, extra);
    if (withOrder)
        sql += orderClause(reversed);
    return sql;
}

// One select per branch of the union, joined by UNION ALL: each over its branch ("(<branch>) hyq") with the
// model's conditions and extra (whose values params holds) under names of its own, since each placeholder
// is bound once. params returns the statement's values and every branch's.
QString SqlListModel::overBranches(const QString &extra, Params *params,
                                   const std::function<QString(const QString &from, const QString &where)> &select) const
{
    Params model = *params;
    const QString where = whereClause(&model, extra);
    *params = m_params;
    QStringList selects;
    for (int b = 0; b < m_branches.size(); ++b) {
        const QString suffix = QStringLiteral("b") + QString::number(b);
        QString own = where;
        own.replace(kModelPlaceholder, QStringLiteral("\\1") + suffix);
        for (auto it = model.begin(); it != model.end(); ++it)
            params->insert(it.key() + suffix, it.value());
        selects << select(u'(' + m_branches[b] + QStringLiteral(") ") + kAlias, own);
    }
    return selects.join(QStringLiteral(" UNION ALL "));
}

} // namespace hy
