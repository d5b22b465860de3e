#pragma once

#include "core/db.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

namespace hy {

// The model behind every record list: a SELECT with bound values, fetched lazily (a screenful at a time),
// with the quick filter of the list screens and footer sums. Widget-free, so rules tests can use it.
class SqlListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct ColumnSpec {
        QString field;   // column name in the SELECT
        QString caption; // title shown ("会员卡号")
        enum class Kind { Text, Integer, Float, Money, Date, DateTime, Bool } kind = Kind::Text;
        enum class Footer { None, Sum, Count } footer = Footer::None;
    };

    SqlListModel(Database &db, QObject *parent = nullptr);

    // Sets the query (no ORDER BY inside sql: give orderBy) and reloads. Column specs name the shown columns.
    void setQuery(const QString &sql, const Params &params, const QVector<ColumnSpec> &columns, const QString &orderBy = {});
    void reload();

    // ApplyQuickFilter: the trimmed text is matched literally, without letter case, anywhere in any text
    // column; blank removes the filter; a text found in no row leaves the list unfiltered. Returns whether a
    // filter is now applied.
    bool setQuickFilter(const QString &typed);
    QString quickFilter() const { return m_filter; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The raw value of a row's field (any field of the SELECT, shown or not), e.g. "id".
    QVariant value(int row, const QString &field) const;
    const QVector<ColumnSpec> &columns() const { return m_columns; }
    // Footer text of a column over all rows of the current query (not only the fetched ones): "合计：" style
    // sums for Sum columns, counts for Count columns, empty otherwise.
    QString footerText(int column) const;
    // Total number of rows of the current (filtered) query.
    int totalRows() const { return m_total; }

signals:
    void reloaded();

private:
    QString effectiveSql(bool withOrder) const;
    Params effectiveParams() const;
    void computeFooters();

    Database &m_db;
    QString m_sql;
    Params m_params;
    QString m_orderBy;
    QVector<ColumnSpec> m_columns;
    QString m_filter;
    QStringList m_textFields;
    QVector<QVector<QVariant>> m_rows;
    QStringList m_fieldNames;
    int m_total = 0;
    QStringList m_footers;
};

} // namespace hy
