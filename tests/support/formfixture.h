#pragma once

// What the window tests share: a window's child found by its object name, and a figure counted in the
// program's database.
#include "core/datamodule.h"
#include "core/db.h"

#include <QLineEdit>
#include <QObject>
#include <QWidget>

namespace hy::test {

// The named child; a missing one ends the test run at once (the window lost an object name).
template <typename T = QLineEdit>
T *child(QObject *parent, const char *name)
{
    T *w = parent->findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

template <typename T = QLineEdit>
T *child(QWidget &parent, const char *name)
{
    return child<T>(static_cast<QObject *>(&parent), name);
}

// The first column of the first row of a query on the program's database; -1 when it returns no row.
inline qint64 count(const QString &sql, const Params &params = {})
{
    Query q(dm().db(), sql, params);
    q.exec();
    return q.next() ? q.value(0).toLongLong() : -1;
}

} // namespace hy::test
