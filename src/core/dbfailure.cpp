/*
 * Turns a database failure, or any exception reaching a window, into the operator's text: the
 * program's own texts pass unchanged, while engine words go to the log and the form's message or a
 * default is shown instead.
 */
#include "core/dbfailure.h"

#include "core/db.h"
#include "core/prompter.h"

#include <QtDebug>

namespace hy {

namespace {

// The engine's texts and statements are written in Latin letters; the program's own messages never are.
bool isOwnText(const QString &text)
{
    // Blank text does not count as the program's own, so an empty message falls back to the form's
    // text.
    if (text.trimmed().isEmpty())
        return false;
    for (const QChar c : text)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            return false;
    return true;
}

} // namespace

QString dbFailureText(const DbError &e, const QString &formMessage)
{
    // Every kind but Other shows its message as it stands; an Other does so only when the message
    // has no Latin letter.
    if (e.kind() != DbError::Kind::Other || isOwnText(e.message()))
        return e.message();
    qWarning().noquote() << "database failure:" << e.message() << (e.nativeCode().isEmpty() ? QString() : u'(' + e.nativeCode() + u')');
    return formMessage.isEmpty() ? QStringLiteral("数据库操作失败") : formMessage;
}

QString failureText(const std::exception &e, const QString &formMessage)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return dbFailureText(*db, formMessage);
    const QString text = QString::fromUtf8(e.what());
    if (isOwnText(text))
        return text;
    qWarning().noquote() << "failure:" << text;
    return formMessage.isEmpty() ? QStringLiteral("程序出现错误，操作没有完成") : formMessage;
}

void showDbFailure(const DbError &e, const QString &formMessage)
{
    const QString text = dbFailureText(e, formMessage);
    if (text == Database::kRestoredElsewhereText)
        Database::noteRestoreToldByFailure();
    Prompter::instance().error(text);
}

} // namespace hy
