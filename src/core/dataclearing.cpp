/*
 * Empties the tables named by a clearing's fixed list. clearData runs ClearTables and writes the
 * operation-log row inside one runInTransaction call, and turns a thrown DbError into false plus
 * the error text.
 */
#include "core/dataclearing.h"

#include "core/helpers.h"

#include <QSet>

namespace hy {

namespace {

// Names are joined by "@". kAll holds every kBusiness name and adds hy, hycard, sp, spfl, zy and
// xtsz.
const QString kBusiness = QStringLiteral("addjf@changehycardno@changehymoney@chongmoneybl@chongmoneygz@chongsp@chongspz@dhsp@gsqtsr@"
                                         "gsqtzc@xs@xsc@hychongmoney@jh@log@ohterhytixing@tceshi@xsjiezhang");
const QString kAll = QStringLiteral("addjf@changehycardno@changehymoney@chongmoneybl@chongmoneygz@chongsp@chongspz@dhsp@gsqtsr@gsqtzc@"
                                    "xs@xsc@hy@hycard@hychongmoney@jh@log@ohterhytixing@sp@spfl@tceshi@zy@xtsz@xsjiezhang");

} // namespace

QString clearingList(ClearScope scope) { return scope == ClearScope::Business ? kBusiness : kAll; }

void ClearTables(Database &db, const QString &list)
{
    // Table names go into the statements, so only the two fixed lists' names are taken.
    static const QSet<QString> allowed = [] {
        // Built once from kAll, which contains every name of both lists.
        const QStringList names = kAll.split(u'@');
        return QSet<QString>(names.begin(), names.end());
    }();
    // SkipEmptyParts drops empty pieces, so an empty list deletes nothing and still succeeds.
    const QStringList names = list.split(u'@', Qt::SkipEmptyParts);
    // Every name is checked before any deletion, so an unknown name throws before a single row is
    // removed.
    for (const QString &name : names) {
        if (!allowed.contains(name))
            throw DbError(QStringLiteral("not a table of the clearing lists: ") + name);
    }
    for (const QString &name : names) {
        if (name == u"log")
            exec(db, QStringLiteral("DELETE FROM log WHERE qx <> 'a'")); // the administrators stay, with their passwords
        else
            exec(db, QStringLiteral("DELETE FROM ") + name);
    }
}

bool clearData(Database &db, ClearScope scope, QString *error)
{
    try {
        // The deletions and the log row are run together, so they stand or fail as one.
        runInTransaction(db, [&] {
            ClearTables(db, clearingList(scope));
            WriteOperationLog(db, QStringLiteral("基本操作"),
                              scope == ClearScope::Business ? QStringLiteral("清除业务数据") : QStringLiteral("清除所有数据"));
        });
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

} // namespace hy
