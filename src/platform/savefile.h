#pragma once

#include <QByteArray>
#include <QString>

namespace hy {

// Rewrites a whole file atomically: the bytes go to a temporary file beside it, unbuffered and with every
// write checked (a buffered QSaveFile's commit() in Qt 6.4 reports success after a flush that failed on a
// full disk), and only a complete copy is renamed over the old file; on any failure the old file stays as
// it was and false comes back, with the reason in *error.
bool saveFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace hy
