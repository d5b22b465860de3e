/*
 * Writes a whole byte array to a file through an unbuffered QSaveFile, checking each write and
 * committing only complete data.
 */
#include "platform/savefile.h"

#include <QSaveFile>

namespace hy {

bool saveFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        // Both 0 and negative count as failure; a write of 0 would otherwise repeat forever.
        if (n <= 0) {
            if (error)
                *error = file.errorString();
            file.cancelWriting();
            return false;
        }
        done += n;
    }
    // The rename over the old file happens here; if it fails, the old file is kept.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace hy
