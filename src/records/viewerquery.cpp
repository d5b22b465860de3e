/*
 * Turns a viewer's declared SELECTs and the window's inputs into one statement with bound values.
 * SqlConditions collects the conditions of one SELECT, joined with AND, and names each bound value
 * as its prefix plus a running counter. buildViewerQuery gives each SELECT its own prefix, v0_,
 * v1_ and so on, so the parts of a UNION ALL never share a name and their params merge into one
 * map.
 */
#include "records/viewerquery.h"

namespace hy {

// For prefix v0_ the names run :v0_0, :v0_1 and so on; the counter only grows, so one
// SqlConditions never reuses a name.
QString SqlConditions::param() { return u':' + m_prefix + QString::number(m_next++); }

void SqlConditions::add(const QString &condition)
{
    // Empty conditions are dropped; the rest are wrapped in parentheses so an OR inside them can't
    // spread across the AND join.
    if (!condition.isEmpty())
        m_conditions << u'(' + condition + u')';
}

void SqlConditions::dateRange(const QString &column, const QDate &from, const QDate &to)
{
    const QString a = param();
    const QString b = param();
    // The upper bound is exclusive and one day past to: a range from day A to day B gives column
    // >= A and column < the day after B, which covers all of day B.
    m_conditions << column + QStringLiteral(" >= ") + a + QStringLiteral(" AND ") + column + QStringLiteral(" < ") + b;
    m_params.insert(a, m_db.toDb(from));
    m_params.insert(b, m_db.toDb(to.addDays(1)));
}

void SqlConditions::containsAny(const QStringList &columns, const QString &text)
{
    // With no columns there is no condition and no bound value.
    if (columns.isEmpty())
        return;
    QStringList any;
    // The pattern is built once and bound separately to each column's parameter.
    const QString pattern = Database::containsPattern(text);
    for (const QString &c : columns) {
        const QString p = param();
        any << m_db.containsCondition(c, p);
        m_params.insert(p, pattern);
    }
    m_conditions << u'(' + any.join(QStringLiteral(" OR ")) + u')';
}

void SqlConditions::equalsNoCase(const QString &column, const QString &text)
{
    const QString p = param();
    // A NULL card number reads as empty text, so Enter on an empty box finds the rows without one.
    m_conditions << m_db.equalsNoCase(QStringLiteral("COALESCE(") + column + QStringLiteral(", '')"), p);
    m_params.insert(p, text);
}

void SqlConditions::equals(const QString &column, const QVariant &value)
{
    const QString p = param();
    m_conditions << column + QStringLiteral(" = ") + p;
    m_params.insert(p, value);
}

QString SqlConditions::where() const
{
    return m_conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_conditions.join(QStringLiteral(" AND "));
}

BuiltQuery buildViewerQuery(const Database &db, const ViewerQuerySpec &spec, const ViewerInputs &inputs)
{
    // With Search or None, Enter behaves like 查找: enter stays false and the contains search is
    // used instead.
    const bool enter = inputs.mode == ViewerInputs::Mode::Enter && spec.enter != EnterAction::Search && spec.enter != EnterAction::None;
    const QString text = spec.searchText == SearchText::AsTyped ? inputs.search : inputs.search.trimmed();
    // Emptiness is judged on the trimmed text, even when AsTyped keeps the spaces in the pattern.
    const bool hasText = !inputs.search.trimmed().isEmpty();
    BuiltQuery built;
    QStringList parts;
    for (int i = 0; i < spec.selects.size(); ++i) {
        const ViewerSelect &s = spec.selects[i];
        SqlConditions c(db, QStringLiteral("v%1_").arg(i));
        // In Enter mode, enterWhere replaces where when it is set.
        c.add(enter && !s.enterWhere.isEmpty() ? s.enterWhere : s.where);
        if (!s.dateColumn.isEmpty())
            c.dateRange(s.dateColumn, inputs.from, inputs.to);
        if (enter) {
            // ExactCardAlways compares even empty text, which matches rows with no card; ExactCard
            // skips the comparison in that case.
            if (!s.cardColumn.isEmpty() && (spec.enter == EnterAction::ExactCardAlways || hasText))
                c.equalsNoCase(s.cardColumn, inputs.search);
        } else if (hasText) {
            c.containsAny(s.searchColumns, text);
        }
        // Choices beyond the select's columns, invalid values and empty column names add nothing.
        for (int k = 0; k < s.choiceColumns.size() && k < inputs.choices.size(); ++k)
            if (inputs.choices[k].isValid() && !s.choiceColumns[k].isEmpty())
                c.equals(s.choiceColumns[k], inputs.choices[k]);
        parts << QStringLiteral("SELECT ") + s.select + QStringLiteral(" FROM ") + s.from + c.where();
        // Prefixes differ per part, so merging into one map loses no value.
        for (auto it = c.params().begin(); it != c.params().end(); ++it)
            built.params.insert(it.key(), it.value());
    }
    built.sql = parts.join(QStringLiteral(" UNION ALL "));
    return built;
}

} // namespace hy
