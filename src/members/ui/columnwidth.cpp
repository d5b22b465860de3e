/*
 * Looks the column up in the schema. An unknown table or column, a non-text column, or a width of
 * zero or less leaves the box unlimited.
 */
#include "members/ui/columnwidth.h"

#include "core/schema.h"

#include <QLineEdit>

namespace hy {

void limitToColumn(QLineEdit *edit, const QString &table, const QString &column)
{
    const schema::Table *t = schema::findTable(table);
    const schema::Column *c = t ? schema::findColumn(*t, column) : nullptr;
    if (c && c->type == schema::Type::Text && c->width > 0)
        edit->setMaxLength(c->width);
}

} // namespace hy
