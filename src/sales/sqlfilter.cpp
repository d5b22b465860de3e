/*
 * Joins two WHERE conditions with AND, wrapping each in parentheses so an OR inside either side
 * cannot bind across the AND. An empty side returns the other unchanged, with its params.
 */
#include "sales/sqlfilter.h"

namespace hy {

SqlFilter SqlFilter::operator&&(const SqlFilter &other) const
{
    if (isEmpty())
        return other;
    if (other.isEmpty())
        return *this;
    SqlFilter f;
    f.condition = u'(' + condition + QStringLiteral(") AND (") + other.condition + u')';
    f.params = params;
    // The result starts with this filter's params and then inserts the other's, so both sides'
    // bound values reach the query.
    for (auto it = other.params.cbegin(); it != other.params.cend(); ++it)
        f.params.insert(it.key(), it.value());
    return f;
}

} // namespace hy
