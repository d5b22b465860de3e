#pragma once
// The operation key the transaction runner writes with every booked operation (runOperation): a random
// 128-bit key made before the transaction, inserted with its rows by the runner's own statement, kept prepared.

#include "core/db.h"

#include <QRandomGenerator>

namespace hy::bench {

inline QString newOperationKey()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

inline void insertOperationKey(Database &db, const QString &key)
{
    exec(db, QStringLiteral("INSERT INTO hy_opkey (opkey) VALUES (:key)"), {{":key", key}}, Reuse::Prepared);
}

} // namespace hy::bench
