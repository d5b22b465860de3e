#include "core/listmodel.h"

#include "core/money.h"
#include "core/points.h"
#include "core/quantity.h"
#include "core/schema.h"

#include <QRegularExpression>
#include <QDebug>
#include <QSet>
#include <QSqlField>
#include <QSqlRecord>
#include <QTimer>

namespace hy {

namespace {

const QString kAlias = QStringLiteral("hyq");
const QString kFilterParam = QStringLiteral(":hyqf");
const QString kColumnParam = QStringLiteral(":hycf");
const QString kKeyParam = QStringLiteral(":hyk");
const QString kLocateParam = QStringLiteral(":hyloc");
// The placeholders the model adds to a statement (keys, filters, a located value).
const QRegularExpression kModelPlaceholder(QStringLiteral("(:hy(?:k|qf|cf|loc)[0-9]*)(?![A-Za-z0-9_])"));

// An output column of the wrapped SELECT; the names come from the program's own statements.
QString fieldRef(const QString &field)
{
    QString quoted = field;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return kAlias + QStringLiteral(".\"") + quoted + u'"';
}

// Names the schema knows only as date columns: SQLite keeps dates as text, and the quick filter must not
// search them (the list screens' filter looks at text fields only).
bool isSchemaDateName(const QString &field)
{
    static const QSet<QString> dates = [] {
        QSet<QString> dateNames, otherNames;
        for (const schema::Table &t : schema::tables())
            for (const schema::Column &c : t.columns)
                (c.type == schema::Type::DateTime ? dateNames : otherNames).insert(c.name.toLower());
        return dateNames - otherNames;
    }();
    return dates.contains(field.toLower());
}

// Field names as the SELECT spells them; PostgreSQL folds unquoted names to lower case.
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

} // namespace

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

namespace {

QString floatText(double v)
{
    QString s = QString::number(v, 'f', 4);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s == u"-0" ? QStringLiteral("0") : s;
}

} // namespace

SqlListModel::SqlListModel(Database &db, QObject *parent) : QAbstractTableModel(parent), m_db(db)
{
    // After a restore the rows on screen belong to the replaced database.
    connect(&db, &Database::reopened, this, [this] {
        m_detectedSql.clear(); // the tables may have other columns now
        if (m_sql.isEmpty())
            return;
        try {
            reload();
        } catch (const DbError &e) {
            qWarning().noquote() << "list not reloaded after reopening:" << e.message();
        }
    });
}

// Listeners of a reset or an insert may ask for more rows at once; the view asks again when it needs them.
class SqlListModel::ResetScope {
public:
    explicit ResetScope(SqlListModel &m) : m_model(m)
    {
        m_model.m_notifying = true;
        m_model.beginResetModel();
    }
    ~ResetScope()
    {
        m_model.endResetModel();
        m_model.m_notifying = false;
        emit m_model.reloaded();
    }

private:
    SqlListModel &m_model;
};

void SqlListModel::setQuery(const QString &sql, const Params &params, const QVector<ColumnSpec> &columns, const QString &orderBy,
                            const QString &totalsSql, const Params &totalsParams)
{
    // A list loaded is an action of the operator: a restore at another counter since is told now.
    m_db.catchUpWithRestore();
    ResetScope reset(*this);
    m_sql = sql;
    m_params = params;
    m_totalsSql = totalsSql;
    m_totalsParams = totalsParams;
    m_branches = unionBranches(sql);
    m_columns = columns;
    m_orderBy = orderBy;
    m_sortColumn = -1;
    m_filter.clear();
    m_columnFilters.clear();
    try {
        detectFields();
    } catch (...) {
        m_sql.clear();
        m_branches.clear();
        m_fieldNames.clear();
        m_fieldIsString.clear();
        m_columnField.fill(-1, m_columns.size());
        m_order.clear();
        m_keyset = false;
        load();
        throw;
    }
    parseOrder();
    load();
}

void SqlListModel::clear()
{
    ResetScope reset(*this);
    m_sql.clear();
    m_params.clear();
    m_branches.clear();
    m_totalsSql.clear();
    m_totalsParams.clear();
    m_filter.clear();
    m_columnFilters.clear();
    m_fieldNames.clear();
    m_fieldIsString.clear();
    m_columnField.fill(-1, m_columns.size());
    m_order.clear();
    m_keyset = false;
    load();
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
        const bool lastPair = rowValues && i + 2 == m_order.size() && m_order[i + 1].descending == t.descending
                              && !row.value(m_order[i + 1].field).isNull();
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

QVector<QVector<QVariant>> SqlListModel::fetchBeyond(const QVector<QVariant> &row, bool after, int limit) const
{
    QVector<QVector<QVariant>> rows;
    for (const KeyRange &part : keyParts(row, after)) {
        if (rows.size() >= limit)
            break;
        rows += fetchRows(part.condition, part.params, !after, limit - int(rows.size()), 0);
    }
    return rows;
}

void SqlListModel::detectFields()
{
    // The names (and PostgreSQL's types) without reading a row: a LIMIT 1 with a rare filter would read the
    // whole table to find none. SQLite's types of computed columns come from the first page's first row.
    // The values' types take part: a value in the select list may give its column the value's type.
    QString key = m_sql;
    for (auto it = m_params.begin(); it != m_params.end(); ++it)
        key += u'\n' + it.key() + u' ' + QString::number(it.value().typeId());
    if (key != m_detectedSql) {
        m_detectedSql.clear();
        Query q(m_db, QStringLiteral("SELECT * FROM (") + m_sql + QStringLiteral(") ") + kAlias + QStringLiteral(" LIMIT 0"), m_params);
        q.exec();
        const QSqlRecord rec = q.raw().record();
        m_detectedNames.clear();
        m_detectedIsString.clear();
        for (int i = 0; i < rec.count(); ++i) {
            m_detectedNames << rec.fieldName(i);
            m_detectedIsString << (rec.field(i).metaType().id() == QMetaType::QString);
        }
        m_detectedSql = key;
    }
    m_fieldNames = m_detectedNames;
    m_fieldIsString = m_detectedIsString;
    m_columnField.clear();
    for (const ColumnSpec &c : m_columns) {
        m_columnField << fieldIndex(m_fieldNames, c.field);
        if (m_columnField.back() < 0)
            qWarning("SqlListModel: the query has no field %s", qPrintable(c.field));
    }
    m_typesPending = true;
    detectTextFields();
}

void SqlListModel::typesFromFirstRow(const QSqlRecord &rec)
{
    m_typesPending = false;
    if (m_db.backend() != Backend::Sqlite || rec.count() != m_fieldIsString.size())
        return;
    for (int i = 0; i < rec.count(); ++i)
        m_fieldIsString[i] = rec.field(i).metaType().id() == QMetaType::QString;
    detectTextFields();
}

void SqlListModel::detectTextFields()
{
    if (m_textFieldsGiven)
        return;
    m_textFields.clear();
    for (int i = 0; i < m_fieldNames.size(); ++i) {
        const QString &name = m_fieldNames[i];
        const qsizetype shown = m_columnField.indexOf(i);
        if (shown >= 0) {
            if (m_columns[shown].kind == Kind::Text)
                m_textFields << name;
            continue;
        }
        if (m_fieldIsString[i] && !isSchemaDateName(name))
            m_textFields << name;
    }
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

void SqlListModel::sort(int column, Qt::SortOrder order)
{
    const int sortColumn = column >= 0 && column < m_columns.size() ? column : -1;
    if (sortColumn == m_sortColumn && order == m_sortOrder)
        return;
    m_sortColumn = sortColumn;
    m_sortOrder = order;
    parseOrder();
    if (!m_sql.isEmpty())
        reload();
}

void SqlListModel::setColumnFilter(int column, const QString &typed)
{
    const QString text = typed.trimmed();
    if (column < 0 || column >= m_columns.size() || m_columnFilters.value(column) == text)
        return;
    if (text.isEmpty())
        m_columnFilters.remove(column);
    else
        m_columnFilters.insert(column, text);
    reload();
}

void SqlListModel::clearColumnFilters()
{
    if (m_columnFilters.isEmpty())
        return;
    m_columnFilters.clear();
    reload();
}

void SqlListModel::reload()
{
    // After a restore at another counter every open list, this one too, has reloaded on reopened().
    if (m_db.catchUpWithRestore() && !m_sql.isEmpty())
        return;
    ResetScope reset(*this);
    load();
}

void SqlListModel::clearRows()
{
    ++m_generation;
    m_rows.clear();
    m_total = 0;
    m_atEnd = true;
    m_footers.fill(QString(), m_columns.size());
    m_footersDone = m_sql.isEmpty();
}

void SqlListModel::load()
{
    clearRows();
    if (!m_sql.isEmpty())
        fillRows([this] { loadFirstPage(); });
}

void SqlListModel::fillRows(const std::function<void()> &fill)
{
    try {
        fill();
    } catch (...) {
        // A failed load leaves an empty list without footers; the caller tells why.
        m_rows.clear();
        m_atEnd = true;
        m_footersDone = true;
        throw;
    }
    scheduleFooters();
}

void SqlListModel::loadFirstPage()
{
    m_atEnd = false;
    if (m_typesPending) {
        QSqlRecord first;
        m_rows = fetchRows({}, {}, false, m_pageSize, 0, &first);
        m_atEnd = m_rows.size() < m_pageSize;
        if (!m_rows.isEmpty())
            typesFromFirstRow(first);
    } else {
        m_rows = fetchPage();
    }
}

int SqlListModel::reloadAt(const QString &field, const QVariant &value)
{
    const int idx = fieldIndex(m_fieldNames, field);
    if (!m_keyset || m_sql.isEmpty() || idx < 0) {
        // Paged by position, a row's place is only known by fetching every page before it: the first is looked in.
        reload();
        return findRow(field, value);
    }
    // After a restore at another counter the list has reloaded on reopened(): the row is looked for there.
    if (m_db.catchUpWithRestore())
        return locateRow(field, value);
    int position = -1;
    ResetScope reset(*this);
    clearRows();
    fillRows([&] {
        QSqlRecord first;
        const auto found = fetchRows(fieldRef(m_fieldNames[idx]) + QStringLiteral(" = ") + kLocateParam, {{kLocateParam, value}}, false, 1, 0,
                                     m_typesPending ? &first : nullptr);
        if (!found.isEmpty()) {
            if (m_typesPending)
                typesFromFirstRow(first);
            const Placed placed = placeRow(found.front());
            // Within the first page the rows before it are read too (the page a reload shows), nearest first.
            const int wantedBefore = placed.position < m_pageSize ? placed.position : 0;
            const auto before = wantedBefore > 0 ? fetchBeyond(found.front(), false, wantedBefore) : QVector<QVector<QVariant>>();
            if (before.size() == wantedBefore) {
                position = placed.position;
                m_rows.resize(position + 1 + placed.after.size());
                for (qsizetype k = 0; k < before.size(); ++k)
                    m_rows[position - 1 - k] = before[k];
                m_rows[position] = found.front();
                for (qsizetype k = 0; k < placed.after.size(); ++k)
                    m_rows[position + 1 + k] = placed.after[k];
                m_atEnd = placed.after.size() < m_pageSize;
            }
        }
        if (position < 0) {
            // Not in the query (or its rows moved between the statements): the list from its top, as a reload.
            loadFirstPage();
            position = findRow(field, value);
        }
    });
    return position;
}

void SqlListModel::scheduleFooters()
{
    if (!hasFooter())
        return; // counted only when asked (totalRows)
    // After the first screen: the view paints the rows first, the footers follow from the event loop.
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        if (generation != m_generation)
            return;
        ensureFooters();
        emit footersChanged();
    });
}

void SqlListModel::ensureFooters() const
{
    if (m_footersDone)
        return;
    m_footersDone = true;
    try {
        computeFooters();
    } catch (const DbError &e) {
        m_total = 0;
        m_footers.fill(QString(), m_columns.size());
        qWarning("SqlListModel: footers failed: %s", qPrintable(e.message()));
    }
}

int SqlListModel::totalRows() const
{
    ensureFooters();
    return m_total;
}

void SqlListModel::computeFooters() const
{
    // One pass over the whole query gives the row count and every sum.
    QStringList select{QStringLiteral("COUNT(*)")};
    QVector<int> sumAt(m_columns.size(), -1);
    for (int c = 0; c < m_columns.size(); ++c) {
        const ColumnSpec &spec = m_columns[c];
        if (spec.footer != Footer::Sum || m_columnField[c] < 0)
            continue;
        const QString sum = QStringLiteral("SUM(") + fieldRef(m_fieldNames[m_columnField[c]]) + u')';
        sumAt[c] = int(select.size());
        const bool tenThousandths = spec.kind == Kind::Money || spec.kind == Kind::Quantity || spec.kind == Kind::Points || spec.kind == Kind::Rate;
        select << (tenThousandths ? m_db.moneyExpr(sum) : sum);
    }
    // SQLite drops a join nothing reads (a product name beside the summed amounts) from a plain SELECT but not
    // from an aggregate over it: the pass reads only the summed fields in a subquery of its own (LIMIT -1 keeps
    // it from being merged into the aggregate), so a million lines are not each joined for nothing.
    QStringList summed;
    for (int c = 0; c < m_columns.size(); ++c)
        if (sumAt[c] >= 0)
            summed << fieldRef(m_fieldNames[m_columnField[c]]);
    auto pass = [&](const QString &from, const QString &where) {
        if (m_db.backend() != Backend::Sqlite)
            return from + where;
        return QStringLiteral("(SELECT ") + (summed.isEmpty() ? QStringLiteral("1") : summed.join(QStringLiteral(", "))) + QStringLiteral(" FROM ")
               + from + where + QStringLiteral(" LIMIT -1) ") + kAlias;
    };
    Params params = m_params;
    QString sql;
    if (branchCount() > 0 && m_totalsSql.isEmpty()) {
        // Per branch the count and the plain sums; over them the totals, rounded as the whole would be.
        QStringList inner{QStringLiteral("COUNT(*) AS hyn")};
        QStringList outer{QStringLiteral("CAST(SUM(hyt.hyn) AS BIGINT)")};
        for (int c = 0; c < m_columns.size(); ++c) {
            if (sumAt[c] < 0)
                continue;
            const QString name = QStringLiteral("hys") + QString::number(c);
            inner << QStringLiteral("SUM(") + fieldRef(m_fieldNames[m_columnField[c]]) + QStringLiteral(") AS ") + name;
            const QString sum = QStringLiteral("SUM(hyt.") + name + u')';
            outer << (m_columns[c].kind == Kind::Money ? m_db.moneyExpr(sum) : sum);
        }
        params.clear();
        const QString branches = overBranches({}, &params, [&](const QString &from, const QString &where) {
            return QStringLiteral("SELECT ") + inner.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + pass(from, where);
        });
        sql = QStringLiteral("SELECT ") + outer.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + branches + QStringLiteral(") hyt");
    } else {
        if (!m_totalsSql.isEmpty())
            params = m_totalsParams;
        sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
              + pass(u'(' + (m_totalsSql.isEmpty() ? m_sql : m_totalsSql) + QStringLiteral(") ") + kAlias, whereClause(&params));
    }
    Query q(m_db, sql, params);
    q.exec();
    q.next();
    m_total = q.value(0).toInt();
    bool anyFooter = false;
    for (int c = 0; c < m_columns.size(); ++c) {
        const ColumnSpec &spec = m_columns[c];
        switch (spec.footer) {
        case Footer::None:
            break;
        case Footer::Count:
            m_footers[c] = QString::number(m_total);
            break;
        case Footer::Caption:
            m_footers[c] = spec.footerLabel.isEmpty() ? kFooterCaption : spec.footerLabel;
            break;
        case Footer::Sum: {
            const QVariant v = sumAt[c] >= 0 ? q.value(sumAt[c]) : QVariant();
            if (spec.kind == Kind::Money)
                m_footers[c] = Money::fromDb(v).toString(2);
            else if (spec.kind == Kind::Quantity || spec.kind == Kind::Points || spec.kind == Kind::Rate)
                m_footers[c] = Quantity::fromDb(v).toString();
            else if (spec.kind == Kind::Float)
                m_footers[c] = floatText(v.toDouble());
            else
                m_footers[c] = QString::number(v.toLongLong());
            break;
        }
        }
        anyFooter = anyFooter || spec.footer != Footer::None;
    }
    // The grids' convention: the first footer cell names the row, unless a column carries the caption.
    const bool hasCaption = std::any_of(m_columns.begin(), m_columns.end(), [](const ColumnSpec &s) { return s.footer == Footer::Caption; });
    if (anyFooter && !hasCaption && !m_columns.isEmpty() && m_columns[0].footer == Footer::None)
        m_footers[0] = kFooterCaption;
}

QVector<QVector<QVariant>> SqlListModel::fetchRows(const QString &condition, const Params &extra, bool reversed, int limit, int offset,
                                                   QSqlRecord *firstRow) const
{
    Params params = extra;
    QString sql;
    if (branchCount() > 0) {
        // Each branch's first limit + offset rows in the list's order, merged in that order.
        const QString order = orderClause(reversed);
        const QString branchLimit = QStringLiteral(" LIMIT ") + QString::number(limit + offset);
        const QString pages = overBranches(condition, &params, [&](const QString &from, const QString &where) {
            return QStringLiteral("SELECT * FROM (SELECT * FROM ") + from + where + order + branchLimit + QStringLiteral(") ") + kAlias;
        });
        sql = QStringLiteral("SELECT * FROM (") + pages + QStringLiteral(") ") + kAlias + order;
    } else {
        sql = effectiveSql(true, &params, condition, reversed);
    }
    sql += QStringLiteral(" LIMIT ") + QString::number(limit);
    if (offset > 0)
        sql += QStringLiteral(" OFFSET ") + QString::number(offset);
    // The same page statement comes again for another head's lines, the next page, another lookup text.
    Query q(m_db, sql, params, Reuse::Prepared);
    q.raw().setForwardOnly(true);
    q.exec();
    QVector<QVector<QVariant>> rows;
    rows.reserve(limit);
    const int fields = int(m_fieldNames.size());
    while (q.next()) {
        if (firstRow && rows.isEmpty())
            *firstRow = q.raw().record();
        QVector<QVariant> row(fields);
        for (int i = 0; i < fields; ++i)
            row[i] = q.value(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

QVector<QVector<QVariant>> SqlListModel::fetchPage()
{
    QVector<QVector<QVariant>> page;
    if (m_keyset && !m_rows.isEmpty()) {
        page = fetchBeyond(m_rows.last(), true, m_pageSize);
    } else {
        page = fetchRows({}, {}, false, m_pageSize, m_keyset ? 0 : int(m_rows.size()));
    }
    if (page.size() < m_pageSize)
        m_atEnd = true;
    return page;
}

// A row between a located row and the rows before it: fetched with its neighbours, by key from the nearer
// fetched edge, or by position when the view jumped far from both.
void SqlListModel::ensureRow(int row) const
{
    if (row < 0 || row >= m_rows.size() || !m_rows[row].isEmpty())
        return;
    int first = row;
    while (first > 0 && m_rows[first - 1].isEmpty())
        --first;
    int last = row;
    while (last + 1 < m_rows.size() && m_rows[last + 1].isEmpty())
        ++last;
    try {
        if (m_keyset && last + 1 < m_rows.size() && last - row < m_pageSize) {
            // Upwards from the nearer edge only as far as the row asked for (a screen above a located row),
            // with a few rows more, so scrolling up does not ask line by line.
            const int n = qMin(last - first + 1, qMax(last - row + 1, qMax(1, m_pageSize / 8)));
            const auto rows = fetchBeyond(m_rows[last + 1], false, n);
            for (qsizetype k = 0; k < rows.size() && last - k >= first; ++k)
                m_rows[last - k] = rows[k];
        } else if (m_keyset && first > 0 && row - first < m_pageSize) {
            const int n = qMin(m_pageSize, last - first + 1);
            const auto rows = fetchBeyond(m_rows[first - 1], true, n);
            for (qsizetype k = 0; k < rows.size() && first + k <= last; ++k)
                m_rows[first + k] = rows[k];
        } else {
            const int start = qMax(first, row - m_pageSize / 2);
            const int n = qMin(m_pageSize, last - start + 1);
            const auto rows = fetchRows({}, {}, false, n, start);
            for (qsizetype k = 0; k < rows.size(); ++k)
                m_rows[start + k] = rows[k];
        }
    } catch (const DbError &e) {
        qWarning("SqlListModel: fetching rows failed: %s", qPrintable(e.message()));
    }
}

int SqlListModel::fetchedRows() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const QVector<QVariant> &r) { return !r.isEmpty(); }));
}

qint64 SqlListModel::countRows(const QString &condition, const Params &extra, qint64 cap) const
{
    // With a cap each select stops at it: "SELECT 1 ... LIMIT cap", counted.
    auto count = [cap](const QString &from, const QString &where) {
        return cap > 0 ? QStringLiteral("SELECT COUNT(*) AS hyn FROM (SELECT 1 FROM ") + from + where + QStringLiteral(" LIMIT ") + QString::number(cap)
                             + QStringLiteral(") hyc")
                       : QStringLiteral("SELECT COUNT(*) AS hyn FROM ") + from + where;
    };
    Params params = extra;
    QString sql;
    if (branchCount() > 0) {
        sql = QStringLiteral("SELECT CAST(SUM(hyt.hyn) AS BIGINT) FROM (") + overBranches(condition, &params, count) + QStringLiteral(") hyt");
    } else {
        params = m_params;
        for (auto it = extra.begin(); it != extra.end(); ++it)
            params.insert(it.key(), it.value());
        sql = count(u'(' + m_sql + QStringLiteral(") ") + kAlias, whereClause(&params, condition));
    }
    Query q(m_db, sql, params);
    q.exec();
    q.next();
    return q.value(0).toLongLong();
}

int SqlListModel::locateRow(const QString &field, const QVariant &value)
{
    const int fetched = findRow(field, value);
    if (fetched >= 0 || m_sql.isEmpty())
        return fetched;
    const int idx = fieldIndex(m_fieldNames, field);
    if (idx < 0)
        return -1;
    if (!m_keyset) {
        // No key order: the position is only known by fetching the pages before the row.
        while (canFetchMore({})) {
            fetchMore({});
            const int r = findRow(field, value);
            if (r >= 0)
                return r;
        }
        return -1;
    }
    const auto found = fetchRows(fieldRef(m_fieldNames[idx]) + QStringLiteral(" = ") + kLocateParam, {{kLocateParam, value}}, false, 1, 0);
    if (found.isEmpty())
        return -1;
    const QVector<QVariant> &target = found.front();
    const Placed placed = placeRow(target);
    const int position = placed.position;
    if (position < m_rows.size()) {
        m_rows[position] = target;
        emit dataChanged(index(position, 0), index(position, columnCount() - 1));
        return position;
    }
    // Beyond the fetched rows: the row and a page after it; the rows between wait until they are shown.
    const auto &after = placed.after;
    const int first = int(m_rows.size());
    const int last = position + int(after.size());
    m_notifying = true;
    beginInsertRows({}, first, last);
    m_rows.resize(last + 1);
    m_rows[position] = target;
    for (qsizetype k = 0; k < after.size(); ++k)
        m_rows[position + 1 + k] = after[k];
    m_atEnd = after.size() < m_pageSize;
    endInsertRows();
    m_notifying = false;
    return position;
}

SqlListModel::Placed SqlListModel::placeRow(const QVector<QVariant> &target) const
{
    Placed placed;
    // A row near the end (a member just added, sorted last) has few rows after it: its place is then the
    // whole count less those, where counting the rows before it reads nearly every row in a range that may
    // not be the cheapest to read. The page after it, which the view shows anyway, tells when it holds them
    // all; past it only the first few pages after the row are counted to tell.
    placed.after = fetchBeyond(target, true, m_pageSize);
    const qint64 near = 4 * qint64(m_pageSize);
    qint64 following = placed.after.size();
    if (following == m_pageSize) {
        following = 0;
        for (const KeyRange &part : keyParts(target, true)) {
            following += countRows(part.condition, part.params, near - following);
            if (following >= near)
                break;
        }
    }
    qint64 before = 0;
    if (following < near) {
        before = countRows({}, {}, 0) - 1 - following;
    } else {
        for (const KeyRange &range : rangesBefore(target))
            before += countRows(range.condition, range.params, 0);
    }
    placed.position = int(qMax<qint64>(0, before));
    return placed;
}

bool SqlListModel::setQuickFilter(const QString &typed)
{
    const QString text = typed.trimmed();
    m_filter = text;
    if (!text.isEmpty() && !filterCondition().isEmpty()) {
        reload();
        if (!m_rows.isEmpty())
            return true;
    }
    // Blank, or found in no row: the list shows every row rather than none.
    m_filter.clear();
    reload();
    return false;
}

int SqlListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SqlListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString SqlListModel::displayText(const QVariant &raw, Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return raw.isNull() ? QString() : raw.toString();
    case Kind::Integer:
        return raw.isNull() ? QString() : QString::number(raw.toLongLong());
    case Kind::Float:
        return raw.isNull() ? QString() : floatText(raw.toDouble());
    case Kind::Money:
        return Money::fromDb(raw).toString(2);
    case Kind::Quantity:
        return raw.isNull() ? QString() : Quantity::fromDb(raw).toString();
    case Kind::Points:
        return raw.isNull() ? QString() : Points::fromDb(raw).toString();
    case Kind::Rate:
        return raw.isNull() ? QString() : Rate::fromDb(raw).toString();
    case Kind::Date: {
        const QDate d = Database::dateFromDb(raw);
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    }
    case Kind::DateTime: {
        const QDateTime dt = Database::dateTimeFromDb(raw);
        return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
    }
    case Kind::Bool:
        return raw.isNull() ? QString() : raw.toLongLong() != 0 ? QStringLiteral("是") : QStringLiteral("否");
    }
    return {};
}

QVariant SqlListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int field = m_columnField.value(index.column(), -1);
    if (role == Qt::DisplayRole || role == Qt::UserRole)
        ensureRow(index.row());
    const QVector<QVariant> &rowValues = m_rows[index.row()];
    const QVariant raw = field >= 0 ? rowValues.value(field) : QVariant();
    const Kind kind = m_columns[index.column()].kind;
    switch (role) {
    case Qt::DisplayRole:
        return displayText(raw, kind);
    case Qt::UserRole:
        return raw;
    case Qt::TextAlignmentRole:
        if (isNumber(kind))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        if (kind == Kind::Date || kind == Kind::DateTime || kind == Kind::Bool)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant SqlListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns[section].caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

bool SqlListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void SqlListModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_atEnd || m_notifying)
        return;
    QVector<QVector<QVariant>> page = fetchPage();
    if (page.isEmpty())
        return;
    const int before = int(m_rows.size());
    m_notifying = true;
    beginInsertRows({}, before, before + int(page.size()) - 1);
    m_rows += page;
    endInsertRows();
    m_notifying = false;
}

QVariant SqlListModel::value(int row, const QString &field) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const int idx = fieldIndex(m_fieldNames, field);
    if (idx < 0)
        return {};
    ensureRow(row);
    return m_rows[row].value(idx);
}

int SqlListModel::findRow(const QString &field, const QVariant &value) const
{
    const int idx = fieldIndex(m_fieldNames, field);
    if (idx < 0)
        return -1;
    for (int r = 0; r < m_rows.size(); ++r)
        if (!m_rows[r].isEmpty() && m_rows[r][idx] == value)
            return r;
    return -1;
}

QString SqlListModel::footerText(int column) const
{
    ensureFooters();
    return m_footers.value(column);
}

bool SqlListModel::hasFooter() const
{
    return std::any_of(m_columns.begin(), m_columns.end(), [](const ColumnSpec &s) { return s.footer != Footer::None; });
}

void SqlListModel::forEachRow(const std::function<void(const QVariantList &values)> &visit) const
{
    if (m_sql.isEmpty())
        return;
    Params params;
    const QString sql = effectiveSql(true, &params);
    Query q(m_db, sql, params);
    q.raw().setForwardOnly(true);
    q.exec();
    QVariantList values;
    while (q.next()) {
        values.clear();
        for (int c = 0; c < m_columns.size(); ++c)
            values << (m_columnField[c] >= 0 ? q.value(m_columnField[c]) : QVariant());
        visit(values);
    }
}

} // namespace hy
