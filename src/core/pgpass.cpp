/*
 * Keeps the user's libpq password file. filePath() finds it and escapeField() writes its fields.
 * store() reads the file into lines and scans them for the first line naming exactly this address,
 * later copies of it, and the first wildcard line that would answer for it. It then rebuilds the
 * lines with the new entry in the right place and writes the whole file through QSaveFile with
 * owner-only mode.
 */
#include "core/pgpass.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

namespace hy::pgpass {

namespace {

// libpq looks a connection through its default socket folder up as "localhost".
const QString kDefaultSocketFolder = QStringLiteral("/var/run/postgresql");

// An address whose host is the default socket folder is written and matched under "localhost"; any
// other host is kept as given.
QString hostField(const PgAddress &a) { return a.host == kDefaultSocketFolder ? QStringLiteral("localhost") : a.host; }

// The fields of a line, escapes removed; the fifth holds the rest of the line (the password).
QStringList splitLine(const QString &line)
{
    QStringList fields;
    QString current;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // A backslash takes the next character literally, so "a\:b" reads as "a:b"; a lone
        // backslash at the end of the line is kept as itself.
        if (c == u'\\' && i + 1 < line.size()) {
            current += line.at(++i);
        } else if (c == u':' && fields.size() < 4) {
            fields << current;
            current.clear();
        } else {
            current += c;
        }
    }
    fields << current;
    return fields;
}

// A "*" field accepts any value, as libpq's wildcard does.
bool fieldMatches(const QString &pattern, const QString &value) { return pattern == u"*" || pattern == value; }

} // namespace

QString filePath()
{
    // An empty PGPASSFILE counts as unset and falls back to the home folder.
    const QString configured = qEnvironmentVariable("PGPASSFILE");
    if (!configured.isEmpty())
        return configured;
    return QDir::homePath() + QStringLiteral("/.pgpass");
}

QString escapeField(const QString &field)
{
    QString out;
    out.reserve(field.size());
    for (QChar c : field) {
        if (c == u'\\' || c == u':')
            out += u'\\';
        out += c;
    }
    return out;
}

bool store(const PgAddress &address, const QString &password, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // A line break would split the entry over two lines of the file.
    if (password.contains(u'\n') || password.contains(u'\r'))
        return fail(QStringLiteral("密码不能包含换行"));

    const QString host = hostField(address);
    const QString port = QString::number(address.port);
    // Host "h", port 5432, database "d", user "u" and password "a:b" give "h:5432:d:u:a\:b"; the
    // port is digits only and needs no escape.
    const QString entry =
        QStringList{escapeField(host), port, escapeField(address.database), escapeField(address.user), escapeField(password)}.join(u':');

    const QString path = filePath();
    QStringList lines;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("无法读取密码文件 ") + path);
        const QString text = QString::fromUtf8(existing.readAll());
        lines = text.split(u'\n');
        // "a\nb\n" splits into "a", "b", ""; without dropping the empty tail, every store would
        // add a blank line.
        if (text.endsWith(u'\n'))
            lines.removeLast();
    }

    qsizetype exact = -1;
    qsizetype firstWildcard = -1;
    QSet<qsizetype> dropped;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // The "\r" is removed only for matching; an untouched line is written back with it.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList f = splitLine(line);
        if (f.size() < 5)
            continue;
        // Fields are compared with their escapes removed against the raw address values, so
        // escaped colons still match.
        if (f[0] == host && f[1] == port && f[2] == address.database && f[3] == address.user) {
            if (exact < 0)
                exact = i;
            else
                dropped.insert(i); // a later copy could never answer
        } else if (firstWildcard < 0 && fieldMatches(f[0], host) && fieldMatches(f[1], port) && fieldMatches(f[2], address.database)
                   && fieldMatches(f[3], address.user)) {
            firstWildcard = i;
        }
    }
    QStringList out;
    // Blank lines, comments and short lines are never matched but are still copied through in
    // their place.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == exact) {
            out << entry;
            continue;
        }
        // Without an exact line, the entry goes just before the first matching wildcard line,
        // which stays. libpq takes the first line that matches, so the new password wins.
        if (exact < 0 && i == firstWildcard)
            out << entry;
        if (dropped.contains(i))
            continue;
        out << lines.at(i);
    }
    if (exact < 0 && firstWildcard < 0)
        out << entry;

    // Unbuffered and checked: a full disk fails the write and the old file stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("无法写入密码文件 ") + path);
    // Owner only before a byte is written: libpq ignores a password file others can read.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = (out.join(u'\n') + u'\n').toUtf8();
    // A short write cancels the save, so the old file at the path stays as it was.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return fail(QStringLiteral("无法写入密码文件 ") + path);
    }
    if (!file.commit())
        return fail(QStringLiteral("无法写入密码文件 ") + path);
    // The commit put the new file at the path, so the owner-only mode is set again on that name.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace hy::pgpass
