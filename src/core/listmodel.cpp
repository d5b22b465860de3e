#include "core/listmodel.h"

#include "core/listmodeldetail.h"
#include "core/money.h"
#include "core/points.h"
#include "core/quantity.h"
#include "core/schema.h"

#include <QDebug>
#include <QSet>
#include <QSqlField>
#include <QSqlRecord>
#include <QTimer>

namespace hy {

namespace {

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

} // namespace

using listmodeldetail::fieldIndex;
using listmodeldetail::fieldRef;
using listmodeldetail::kAlias;
using listmodeldetail::kLocateParam;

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
        return cap > 0 ? QStringLiteral("SELECT COUNT(*) AS hyn FROM (SELECT 1 FROM ") + from + where + QStringLiteral(" LIMIT ")
                             + QString::number(cap) + QStringLiteral(") hyc")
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

int SqlListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int SqlListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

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

bool SqlListModel::canFetchMore(const QModelIndex &parent) const { return !parent.isValid() && !m_atEnd; }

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
