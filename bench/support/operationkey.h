#pragma once
// The operation key the transaction runner writes with every booked operation (runOperation): made before the
// transaction by the runner's own newOperationKey (core/db.h), inserted with its rows by the runner's own
// statement, kept prepared.

#include "core/db.h"

namespace hy::bench {

inline void insertOperationKey(Database &db, const QString &key)
{
    exec(db, QStringLiteral("INSERT INTO hy_opkey (opkey) VALUES (:key)"), {{":key", key}}, Reuse::Prepared);
}

} // namespace hy::bench
