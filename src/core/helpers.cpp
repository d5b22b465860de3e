/*
 * Small helpers over the query layer: reading one value or a list of display and value pairs,
 * drawing ids from a counter table, handing out document numbers per prefix and day, writing
 * operation log rows, loading the staff list, and checking typed text before it is stored. Text
 * checks refuse control characters and texts longer than the schema's width for their column. That
 * width comes from a table built once from the schema and shared by every call.
 */
#include "core/helpers.h"

#include "core/clock.h"
#include "core/schema.h"
#include "core/session.h"

#include <algorithm>

#include <QHash>
#include <QRegularExpression>

namespace hy {

namespace {

QVariant firstValue(const Database &db, const QString &sql, const Params &params)
{
    // Runs the statement and takes column 0 of the first row; no row gives a null value, which
    // ScalarText turns into empty text and ScalarInteger into 0.
    Query q(db, sql, params);
    q.exec();
    return q.next() ? q.value(0) : QVariant();
}

} // namespace

QString ScalarText(const Database &db, const QString &sql, const Params &params)
{
    const QVariant v = firstValue(db, sql, params);
    return v.isNull() ? QString() : v.toString();
}

qint64 ScalarInteger(const Database &db, const QString &sql, const Params &params)
{
    const QVariant v = firstValue(db, sql, params);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    return qint64(v.toDouble());
}

QVector<QPair<QString, QString>> FillListsFromQuery(const Database &db, const QString &sql, const QString &displayColumn, const QString &valueColumn,
                                                    const Params &params)
{
    QVector<QPair<QString, QString>> pairs;
    Query q(db, sql, params);
    q.exec();
    while (q.next())
        pairs.append({q.value(displayColumn).toString().trimmed(), q.value(valueColumn).toString().trimmed()});
    return pairs;
}

// Each call inserts a row and returns the id the insert hands back, so the id is new for every
// call.
qint64 NextRowId(Database &db) { return insertReturningId(db, QStringLiteral("INSERT INTO tceshi (t) VALUES ('1')")); }

// Prefix "A" with id 57 gives "A57".
QString NextRowKey(Database &db, const QString &prefix) { return prefix + QString::number(NextRowId(db)); }

bool isPlainIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

QString NextDocumentNo(Database &db, const QString &column, const QString &table, const QString &prefix)
{
    Q_ASSERT(isPlainIdentifier(column) && isPlainIdentifier(table));
    // Column and table are spliced into the SQL text, so only plain names get through; the assert
    // stops debug builds and the throw covers the rest.
    if (!isPlainIdentifier(column) || !isPlainIdentifier(table))
        throw DbError(QStringLiteral("bad document column"));
    const QString stem = prefix + Clock::today().toString(QStringLiteral("yyMMdd"));
    const QString pattern = Database::containsPattern(stem);
    // The highest number already stored, and a counter row per prefix and day that hands out each number
    // once, so two counters asking at the same moment never get the same one.
    const QString highest =
        ScalarText(db, QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %3").arg(column, table, db.containsCondition(column, QStringLiteral(":p"))),
                   {{":p", pattern}});
    // The number is the last four characters of the highest stored value: one ending in "0042"
    // gives 42, and a tail that is not a number gives 0.
    const int stored = highest.isEmpty() ? 0 : highest.right(4).toInt();
    // The counter row takes the larger of its own last plus one and the stored number plus one:
    // last 42 with stored 40 gives 43, and last 10 with stored 42 also gives 43. A counter row
    // lagging behind numbers already stored therefore never hands one of them out again.
    Query q(db,
            QStringLiteral("INSERT INTO docseq (stem, last) VALUES (:s, :n) "
                           "ON CONFLICT (stem) DO UPDATE SET last = CASE WHEN docseq.last + 1 > excluded.last "
                           "THEN docseq.last + 1 ELSE excluded.last END RETURNING last"),
            {{":s", stem}, {":n", stored + 1}});
    q.exec();
    // Falls back to stored plus one when the insert returns no row.
    const int next = q.next() ? q.value(0).toInt() : stored + 1;
    // Padded to four digits: 7 becomes "0007".
    return stem + QString::number(next).rightJustified(4, u'0');
}

void WriteOperationLog(Database &db, const QString &kind, const QString &content)
{
    // Without a current operator the row is written with id 0 and an empty name.
    const Tlog *op = CurrentOperator();
    exec(db, QStringLiteral("INSERT INTO record (zybh, zymc, content, leixing, riqi, bz1, bz2) VALUES (:id, :name, :c, :k, :d, '', '')"),
         {{":id", op ? op->OperatorId : 0},
          {":name", op ? op->OperatorName : QString()},
          {":c", content},
          {":k", kind},
          {":d", db.toDb(Clock::today())}});
}

TStaffList LoadStaffList(const Database &db)
{
    TStaffList list;
    Query q(db, QStringLiteral("SELECT id, mingcheng FROM zy ORDER BY id"));
    q.exec();
    while (q.next()) {
        list.Ids << q.value(0).toString();
        list.Names << q.value(1).toString();
    }
    return list;
}

bool isControlCharacter(QChar c, bool multiLine)
{
    const char16_t u = c.unicode();
    // Multi-line text may hold tab, CR and LF; every other code below 0x20, and DEL, counts as a
    // control character.
    if (multiLine && (u == u'\t' || u == u'\r' || u == u'\n'))
        return false;
    return u < 0x20 || u == 0x7f;
}

bool hasControlCharacters(const QString &text, bool multiLine)
{
    return std::any_of(text.begin(), text.end(), [multiLine](QChar c) { return isControlCharacter(c, multiLine); });
}

int textColumnWidth(const QString &table, const QString &column)
{
    // Asked per typed text and per imported cell: the widths by table and column, built once, under the
    // schema's spelling and in lower case, so a lookup in either spelling allocates nothing.
    using Widths = QHash<QString, QHash<QString, int>>;
    static const Widths widths = [] {
        Widths w;
        for (const schema::Table &t : schema::tables())
            for (const schema::Column &c : t.columns) {
                const int width = c.type == schema::Type::Text ? c.width : 0;
                for (const QString &name : {t.name, t.name.toLower()}) {
                    w[name].insert(c.name, width);
                    w[name].insert(c.name.toLower(), width);
                }
            }
        return w;
    }();
    // Lookup by the given spelling first; any other mixed case falls back to searching the schema.
    // A width of 0 means the column is not text or is unknown, so no limit applies.
    if (const auto t = widths.constFind(table); t != widths.cend())
        if (const auto c = t->constFind(column); c != t->cend())
            return *c;
    const schema::Table *t = schema::findTable(table);
    const schema::Column *c = t ? schema::findColumn(*t, column) : nullptr;
    return c && c->type == schema::Type::Text ? c->width : 0;
}

QString textEntryRefusal(const QString &caption, const QString &text, const QString &table, const QString &column, bool multiLine)
{
    if (hasControlCharacters(text, multiLine))
        return caption + QStringLiteral("不能包含控制字符");
    const int width = textColumnWidth(table, column);
    // A text of no more code units than the width has no more characters either.
    if (width > 0 && text.size() > width && characterCount(text) > width)
        return caption + QStringLiteral("不能超过%1个字符").arg(width);
    return {};
}

} // namespace hy
