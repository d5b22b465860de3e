#pragma once

#include "core/db.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QSqlRecord>
#include <QStringList>
#include <QVector>

#include <functional>

namespace hy {

// The model behind every record list: a SELECT with bound values, fetched lazily, with the quick filter of
// the list screens and footer sums over the whole query. Widget-free, so rules tests can use it.
//
// Pages are fetched by key (WHERE the sort key comes after the last fetched row's ORDER BY ... LIMIT n), so
// page n costs what page 1 costs and an index on the sort column serves it: the rows after a row are asked for
// as a few plain index ranges one after the other (the rest of its run of equal keys, the keys beyond, the
// NULLs where they come last), never one OR of them, which would read the index from its top. Locating a row by key
// (locateRow) asks the database for its position and fetches the rows around it only; the rows between stay
// unfetched until they are shown. A reload that returns to a row (reloadAt, after an add or an edit) does the
// same without reading the first page. Footers (counts, sums) are computed after the first screen, off its path.
//
// The SELECT is wrapped as a subquery ("SELECT * FROM (<sql>) hyq ..."), so its output columns need distinct
// names (alias duplicates such as two "id" columns), and orderBy names output columns, not table columns
// ("buyriqi DESC, id DESC"). A list whose SELECT has an "id" column gets it as the last sort key when orderBy
// lacks it, so pages never overlap (the id is taken to be unique and never NULL); an orderBy that is not a plain list of output columns, or a list
// without
// one, pages by position (OFFSET) instead.
//
// A SELECT that is a UNION ALL of SELECTs, paged by key, runs each page per branch: every branch gets the
// conditions, the order and the limit of its own, and the engine merges the branches' pages in the list's
// order; footers and the count that locates a row add up per branch. An index of each branch's tables then
// serves its order and range, where over the whole union the first page would sort every row.
class SqlListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct ColumnSpec {
        QString field;   // column name in the SELECT
        QString caption; // title shown ("会员卡号")
        // Money, Quantity, Points and Rate: ten-thousandths, shown as the amount ("12.50"), the quantity ("1.5"),
        // the points ("0.8") and the rate ("0.85").
        enum class Kind { Text, Integer, Float, Money, Quantity, Date, DateTime, Bool, Points, Rate } kind = Kind::Text;
        // Sum: total over all rows of the query (money exact); Count: the number of rows; Caption: the
        // static text footerLabel ("合计：" when empty).
        enum class Footer { None, Sum, Count, Caption } footer = Footer::None;
        int width = 0;         // designed width in pixels; 0 fits the column to its content
        QString footerLabel{}; // text of a Caption footer
    };
    using Kind = ColumnSpec::Kind;
    using Footer = ColumnSpec::Footer;

    static constexpr int kDefaultPageSize = 256;
    // A pick list's page: its panel shows a few rows, and a lookup at each search reads a few screens of them,
    // not a grid's page, so a common text costs what a rare one does.
    static constexpr int kPickListPageSize = 64;
    static inline const QString kFooterCaption = QStringLiteral("合计：");

    SqlListModel(Database &db, QObject *parent = nullptr);

    // Sets the query (no ORDER BY inside sql: give orderBy) and reloads. Column specs name the shown columns.
    // Clears the quick filter. Throws DbError when the statement fails.
    // totalsSql, when given, is the same rows written for one pass over all of them (the same output
    // columns): the footers and the row count are read from it instead of sql, for a statement whose page
    // reads a few rows cheaply where a whole pass over it would cost more than the other's.
    void setQuery(const QString &sql, const Params &params, const QVector<ColumnSpec> &columns, const QString &orderBy = {},
                  const QString &totalsSql = {}, const Params &totalsParams = {});
    // Drops the query: no rows, no columns' filters, no footers.
    void clear();
    // Runs the same query again (after a delete or a search); the quick filter stays.
    void reload();

    // ApplyQuickFilter: the trimmed text is matched literally, without letter case, anywhere in any text
    // column; blank removes the filter; a text found in no row leaves the list unfiltered. Returns whether a
    // filter is now applied.
    bool setQuickFilter(const QString &typed);
    QString quickFilter() const { return m_filter; }
    // The text columns the quick filter searches: by default every text column of the SELECT (shown or
    // not; Date, Money and other non-text kinds of the column specs and date columns of the schema left
    // out). A caller may name them instead.
    QStringList textFields() const { return m_textFields; }
    void setTextFields(const QStringList &fields)
    {
        m_textFields = fields;
        m_textFieldsGiven = true;
    }

    // The grid's filter row: per column, rows whose shown value contains the typed text (literal, letter case
    // ignored; money columns: the amount typed; dates: the day as shown). Unlike the quick filter, a text found
    // in no row shows no row. Columns' filters combine with AND, and with the quick filter.
    void setColumnFilter(int column, const QString &typed);
    QString columnFilter(int column) const { return m_columnFilters.value(column); }
    void clearColumnFilters();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // DisplayRole: the shown text; Qt::UserRole: the raw value; TextAlignmentRole: numbers to the right.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Sorting by a title: that column's field first, then the query's own order (so pages never overlap);
    // a column out of range returns to the query's order. setQuery clears it.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    void setPageSize(int rows) { m_pageSize = qMax(1, rows); }
    int pageSize() const { return m_pageSize; }

    // The raw value of a row's field (any field of the SELECT, shown or not), e.g. "id".
    QVariant value(int row, const QString &field) const;
    // The first fetched row whose field equals value, -1 when none (returning to a row after a reload).
    int findRow(const QString &field, const QVariant &value) const;
    // The row whose field equals value in the whole query, fetched if need be, -1 when none: its position
    // comes from the database (a count of the rows before it), not from fetching the pages before it, and
    // only the rows around it are fetched. Throws DbError when the statement fails.
    int locateRow(const QString &field, const QVariant &value);
    // reload() and locateRow() in one: the query run again at the row whose field equals value, its place
    // from the database and only the rows around it read (with the rows before it when it lies within the
    // first page), not the first page first. Returns the row, -1 when the query lacks it (the list then
    // starts at its top, as after a reload). A list paged by position reloads and looks in its first page
    // only. Throws DbError when the statement fails.
    int reloadAt(const QString &field, const QVariant &value);
    // Whether the rows fetch by key (see the class note); false: by position.
    bool pagesByKey() const { return m_keyset; }
    // The SELECTs of a statement that is a UNION ALL of SELECTs at its top level, each paged on its own;
    // empty for one SELECT or anything else there (WITH, UNION, INTERSECT, EXCEPT, an ORDER BY or LIMIT
    // over the whole).
    static QStringList unionBranches(const QString &sql);
    // The number of UNION ALL branches each page runs over on its own (see the class note); 0: the SELECT
    // pages as one.
    int branchCount() const { return m_keyset ? int(m_branches.size()) : 0; }
    // Number of rows held in memory (rows between a located row and the first page are not).
    int fetchedRows() const;
    // Whether a row's values are held: asking data() of one that is not fetches it and its neighbours.
    bool isRowFetched(int row) const { return row >= 0 && row < m_rows.size() && !m_rows[row].isEmpty(); }
    const QVector<ColumnSpec> &columns() const { return m_columns; }
    // Footer text of a column over all rows of the current query (not only the fetched ones): "合计：" style
    // sums for Sum columns, counts for Count columns, empty otherwise. Computed when first asked for, or
    // from the event loop after a (re)load, whichever comes first.
    QString footerText(int column) const;
    // Whether the footers (and totalRows) of the current query are computed; a grid paints them only then,
    // and footersChanged tells it when they are.
    bool footersReady() const { return m_footersDone; }
    // Whether any column has a footer (the grid shows its footer row only then).
    bool hasFooter() const;
    // Total number of rows of the current (filtered) query.
    int totalRows() const;

    // The shown text of a raw value of a column kind (Money in ten-thousandths as "12.50").
    static QString displayText(const QVariant &raw, Kind kind);
    // Whether a kind is a number (shown to the right, written to sheets as a number).
    static bool isNumber(Kind kind)
    {
        return kind == Kind::Integer || kind == Kind::Float || kind == Kind::Money || kind == Kind::Quantity || kind == Kind::Points
               || kind == Kind::Rate;
    }
    // Every row of the current (filtered, ordered) query, fetched in one pass outside the pages: the raw
    // values of the shown columns in column order (export writes all rows, not only the fetched ones).
    void forEachRow(const std::function<void(const QVariantList &values)> &visit) const;

signals:
    void reloaded();
    // The footers of the current query are computed (after a reload, from the event loop).
    void footersChanged();

private:
    struct OrderTerm {
        int field;
        bool descending;
    };
    QString effectiveSql(bool withOrder, Params *params, const QString &extra = {}, bool reversed = false) const;
    QString orderClause(bool reversed) const;
    int sortFieldIndex() const; // the field index of the column sorted by, -1 when none
    struct KeyRange {
        QString condition;
        Params params;
    };
    QVector<KeyRange> keyParts(const QVector<QVariant> &row, bool after) const;
    // Up to limit rows after (or before, nearest first) a row, part after part of keyParts.
    QVector<QVector<QVariant>> fetchBeyond(const QVector<QVariant> &row, bool after, int limit) const;
    QString isNull(const QString &col) const;
    QVector<KeyRange> rangesBefore(const QVector<QVariant> &row) const;
    // A row's place in the whole query, by counts, with the page of rows after it.
    struct Placed {
        int position = 0;
        QVector<QVector<QVariant>> after;
    };
    Placed placeRow(const QVector<QVariant> &target) const;
    // The rows of the list that meet a condition (every row when it is empty), counted up to cap (0: all);
    // over the branches of a union, each counted up to cap. Throws DbError.
    qint64 countRows(const QString &condition, const Params &extra, qint64 cap) const;
    void parseOrder();
    QVector<QVector<QVariant>> fetchRows(const QString &condition, const Params &extra, bool reversed, int limit, int offset,
                                         QSqlRecord *firstRow = nullptr) const;
    void detectTextFields();
    void typesFromFirstRow(const QSqlRecord &record);
    void ensureRow(int row) const;
    void ensureFooters() const;
    void scheduleFooters();
    QString whereClause(Params *params, const QString &extra = {}) const;
    QString overBranches(const QString &extra, Params *params, const std::function<QString(const QString &from, const QString &where)> &select) const;
    QString filterCondition() const;
    QString columnFilterCondition(Params *params) const;
    QString fieldText(int fieldIdx) const;
    void detectFields();
    void computeFooters() const;
    QVector<QVector<QVariant>> fetchPage();
    void clearRows();
    void load();
    void loadFirstPage();
    void fillRows(const std::function<void()> &fill);
    class ResetScope;

    Database &m_db;
    QString m_sql;
    Params m_params;
    QStringList m_branches; // of a top-level UNION ALL; empty for one SELECT
    QString m_totalsSql;    // the footers' statement; empty: m_sql
    Params m_totalsParams;
    QString m_orderBy;
    QVector<ColumnSpec> m_columns;
    QString m_filter;
    QMap<int, QString> m_columnFilters;
    QStringList m_textFields;
    bool m_textFieldsGiven = false;
    // Fetched rows; an empty row is one not fetched yet (between a located row and the rows before it).
    mutable QVector<QVector<QVariant>> m_rows;
    QVector<OrderTerm> m_order;
    bool m_keyset = false;
    bool m_typesPending = false; // SQLite: the first page's first row gives the types of computed columns
    quint64 m_generation = 0;
    QStringList m_fieldNames;
    QVector<bool> m_fieldIsString;
    // The fields as the statement text last showed them: setting the same text again (another head's lines,
    // another lookup) reads them from here instead of asking the engine first.
    QString m_detectedSql;
    QStringList m_detectedNames;
    QVector<bool> m_detectedIsString;
    QVector<int> m_columnField; // field index of each shown column, -1 when the SELECT lacks it
    mutable int m_total = 0;
    mutable bool m_footersDone = false;
    bool m_atEnd = true;
    bool m_notifying = false; // inside a reset or insert notification: fetchMore waits
    int m_pageSize = kDefaultPageSize;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    mutable QStringList m_footers;
};

} // namespace hy
