#include "members/memberdesk.h"

#include "core/points.h"
#include "core/schema.h"
#include "members/memberguards.h"

namespace hy {

QString MemberRecord::stateText() const
{
    if (sfyinchang == 2)
        return QStringLiteral("暂停");
    if (sfyinchang == 3)
        return QStringLiteral("停用");
    return QStringLiteral("正常");
}

namespace {

// Read by position: one column list, built once, and no field looked up by name per row.
enum MemberCol {
    FId,
    FCardno,
    FMingcheng,
    FPinyin,
    FCardkind,
    FCardkindno,
    FJifen,
    FBkriqi,
    FMm,
    FDianhua,
    FDizhi,
    FArea,
    FBuyfirst,
    FYxriqi,
    FYe,
    FDaiJQ,
    FSfyinchang,
    FZyid,
    FCardDJ,
    FLeiJJF,
    FZyxm,
    FIscc,
    FState,
    FTemppid,
    FPersonsex,
    FNlbirthday
};

} // namespace

const QString &memberColumnList()
{
    static const QString list = QStringLiteral("id, cardno, mingcheng, pinyin, cardkind, cardkindno, jifen, bkriqi, mm, dianhua, dizhi, "
                                               "area, buyfirst, yxriqi, ye, DaiJQ, sfyinchang, zyid, CardDJ, LeiJJF, zyxm, iscc, state, "
                                               "temppid, personsex, nlbirthday");
    return list;
}

QString zeroValidUntilText() { return QStringLiteral("1899-12-30"); }

bool cardExpired(const QDate &validUntil, const QDate &today)
{
    return validUntil.isValid() && validUntil > QDate(1899, 12, 30) && today > validUntil;
}

QString cardValiditySql(const Database &db, const QString &column, const QDate &today, Params &params, bool expired)
{
    params.insert(QStringLiteral(":vu_today"), today.toString(QStringLiteral("yyyy-MM-dd")));
    params.insert(QStringLiteral(":vu_zero"), zeroValidUntilText());
    const QString day = db.dayText(column);
    if (expired)
        return QStringLiteral("(%1 IS NOT NULL AND %2 < :vu_today AND %2 > :vu_zero)").arg(column, day);
    return QStringLiteral("(%1 IS NULL OR %2 >= :vu_today OR %2 <= :vu_zero)").arg(column, day);
}

QDate cardValidUntil(const QVariant &stored)
{
    const QDate d = Database::dateFromDb(stored);
    if (!d.isValid() || d <= QDate(1899, 12, 30))
        return {};
    return d;
}

MemberRecord memberFromQuery(const Query &q)
{
    MemberRecord m;
    m.id = q.value(FId).toLongLong();
    m.cardno = q.value(FCardno).toString();
    m.mingcheng = q.value(FMingcheng).toString();
    m.pinyin = q.value(FPinyin).toString();
    m.cardkind = q.value(FCardkind).toString();
    m.cardkindno = q.value(FCardkindno).toLongLong();
    m.jifen = Points::fromDb(q.value(FJifen));
    m.bkriqi = Database::dateTimeFromDb(q.value(FBkriqi));
    m.mm = q.value(FMm).toString();
    m.dianhua = q.value(FDianhua).toString();
    m.dizhi = q.value(FDizhi).toString();
    m.area = q.value(FArea).toString();
    m.buyfirst = Database::dateTimeFromDb(q.value(FBuyfirst));
    m.yxriqi = cardValidUntil(q.value(FYxriqi));
    m.ye = Money::fromDb(q.value(FYe));
    m.DaiJQ = Money::fromDb(q.value(FDaiJQ));
    m.sfyinchang = q.value(FSfyinchang).toInt();
    m.zyid = q.value(FZyid).toLongLong();
    m.CardDJ = q.value(FCardDJ).toString();
    m.LeiJJF = Points::fromDb(q.value(FLeiJJF));
    m.zyxm = q.value(FZyxm).toString();
    m.iscc = q.value(FIscc).toInt() != 0; // Jet kept "yes" as -1
    m.state = q.value(FState).toInt();
    m.temppid = q.value(FTemppid).toLongLong();
    m.personsex = q.value(FPersonsex).toString();
    m.nlbirthday = q.value(FNlbirthday).toString();
    return m;
}

namespace {

// Whether the database holds an object of this name (PostgreSQL's key of a table, say): one catalog read of the
// name, not the list of every table.
bool catalogHolds(const Database &db, const char *name)
{
    Query q(db, QStringLiteral("SELECT to_regclass(:name) IS NOT NULL"), {{":name", QString::fromLatin1(name)}}, Reuse::Prepared);
    q.exec();
    return q.next() && q.value(0).toBool();
}

// The tails that begin with the text (its first kTailLength characters, lower case as the tails are): a range of
// the tail table's key, bound as ":tail" and ":beyond".
const QString kTailRange = QStringLiteral("tail >= lower(CAST(:tail AS text)) AND tail < lower(CAST(:tail AS text)) || CAST(:beyond AS text)");

void bindTailRange(Params &params, const QString &text)
{
    // Its first kTailLength code points (a character outside the basic plane is two UTF-16 units).
    qsizetype end = 0;
    for (int n = 0; n < schema::kTailLength && end < text.size(); ++n)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    params.insert(QStringLiteral(":tail"), text.left(end));
    // The last code point: every text that begins with the tail sorts below the tail followed by it.
    static const char32_t last = 0x10FFFF;
    params.insert(QStringLiteral(":beyond"), QString::fromUcs4(&last, 1));
}

// SQLite: a text whose tails are few reads them; a common one walks the FTS5 table in id order and stops at
// the first screen, where its tails would have to be gathered whole first. Counted only up to the bound.
constexpr int kFewTails = 1000;

bool fewTails(const Database &db, const QString &text)
{
    Params params{{":cap", kFewTails + 1}};
    bindTailRange(params, text);
    Query q(db, QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM hy_tails WHERE ") + kTailRange + QStringLiteral(" LIMIT :cap)"), params,
            Reuse::Prepared);
    q.exec();
    return q.next() && q.value(0).toInt() <= kFewTails;
}

} // namespace

MemberLookupQuery memberLookupQuery(const Database &db, const QString &typed, const MemberSearchScope &scope)
{
    MemberLookupQuery out;
    if (scope.cardRead) {
        // Both sides without their leading zeros: the card's padding and the member's own are the same here.
        QString number = typed.trimmed();
        while (number.startsWith(u'0'))
            number.remove(0, 1);
        out.params.insert(QStringLiteral(":card"), number);
        out.sql = QStringLiteral("SELECT ") + scope.columns + QStringLiteral(" FROM hy WHERE cardno <> '' AND ")
                  + db.equalsNoCase(QStringLiteral("ltrim(cardno, '0')"), QStringLiteral(":card")) + QStringLiteral(" AND ") + scope.members;
        return out;
    }
    const QString text = scope.trimmedExceptPhone ? typed.trimmed() : typed;
    const QString p = QStringLiteral(":p");
    const QString phone = scope.trimmedExceptPhone ? QStringLiteral(":phone") : p;
    QStringList contains;
    for (const char *col : schema::kMemberSearchColumns) {
        const QString column = QString::fromLatin1(col);
        contains << db.containsCondition(column, column == u"dianhua" ? phone : p);
    }
    QString where = u'(' + contains.join(QStringLiteral(" OR ")) + u')';
    out.params.insert(p, Database::containsPattern(text));
    if (phone != p)
        out.params.insert(phone, Database::containsPattern(typed));
    // A trigram needs three characters (code points, as the indexes and the pieces count them). The text as
    // typed holds the trimmed one, so the rows of either index for the trimmed text hold every member either
    // condition finds.
    const qsizetype length = text.toUcs4().size();
    const bool pg = db.backend() == Backend::Postgres;
    // PostgreSQL's piece table holds three-character pieces too: a common three-character text walks it and
    // stops at the first screen, where the trigram indexes would read every member holding it. One look at the
    // catalog by the key's name (an earlier version's table, left by an upgrade that could not make the new one,
    // holds up to two).
    const bool piecesUpToThree = pg && length >= 1 && length <= 3 && catalogHolds(db, schema::kPiecesKey);
    const bool byPieces = piecesUpToThree || ((length == 1 || length == 2) && db.tableExists(QStringLiteral("hy_pieces")));
    // Four characters or more: the tail table, on SQLite only when the text's tails are few (a common text walks
    // the FTS5 table there, which stops at the first screen).
    const bool byTails = length >= schema::kShortestTail && (pg ? catalogHolds(db, schema::kTailsKey) : db.tableExists(QStringLiteral("hy_tails")))
                         && (pg || fewTails(db, text));
    const bool longEnough = length >= 3 && !byPieces && !byTails;
    QString from = QStringLiteral("hy");
    if (db.backend() == Backend::Sqlite && longEnough && db.tableExists(QStringLiteral("hy_fts"))) {
        // The phrase matches the text as a substring of one column; its letter case folding is wider than
        // LIKE's, and the contains condition after it keeps exactly LIKE's members. Its members are walked in
        // id order (the table gives its hits by rowid) and joined by id, as the pieces are: the first screen of a
        // common text stops early, where "id IN (its hits)" would gather every hit first.
        QString phrase = text;
        phrase.replace(u'"', QStringLiteral("\"\""));
        out.params.insert(QStringLiteral(":fts"), u'"' + phrase + u'"');
        from = QStringLiteral("(SELECT rowid AS id FROM hy_fts WHERE hy_fts MATCH :fts) hy_hits JOIN hy USING (id)");
        out.indexed = true;
    }
    // The members to read, walked in id order; "id" is the holders' own column, so the caller's columns and the
    // list's order name it as before.
    QString holders;
    if (byPieces) {
        // The members holding the piece, in the table's key order: the first screen stops early for a common
        // text and reads only the few holders of a rare one, however large the shop.
        out.params.insert(QStringLiteral(":piece"), text);
        holders = QStringLiteral("SELECT member AS id FROM hy_pieces WHERE piece = lower(CAST(:piece AS text))");
    } else if (byTails) {
        // The members holding a tail that begins with the text (more when the text is longer than a tail: the
        // contains check keeps exactly its members), few for a rare text however large the shop.
        bindTailRange(out.params, text);
        out.indexed = true;
        if (pg) {
            // Their ids sorted (a member may hold the text at several places), then their rows read in order.
            holders = QStringLiteral("SELECT DISTINCT member AS id FROM hy_tails WHERE ") + kTailRange + QStringLiteral(" ORDER BY 1");
        } else {
            // SQLite reads them by id from the list of their ids, in its order (a join would read them all and
            // sort them).
            where += QStringLiteral(" AND id IN (SELECT member FROM hy_tails WHERE ") + kTailRange + u')';
        }
    }
    if (!holders.isEmpty()) {
        from = u'(' + holders + QStringLiteral(") hy_holders ");
        if (pg) {
            // PostgreSQL must be kept to that plan. Each holder's member row is read on its own, in a lateral
            // subquery it cannot merge (its id, hy's first column, renamed: "id" is the holder's, whose order
            // the planner knows); and the contains check is one it takes to pass nearly every holder, as it
            // does (a holder contains the text). By its own estimate of a short pattern, a few members in ten
            // thousand, it would read the members first, or every holder, and sort them.
            from += QStringLiteral("CROSS JOIN LATERAL (SELECT * FROM hy WHERE hy.id = hy_holders.id OFFSET 0) hy (member_id)");
            where = QStringLiteral("(CASE WHEN ") + where + QStringLiteral(" THEN 1 END) IS NOT NULL");
        } else {
            from += QStringLiteral("JOIN hy USING (id)");
        }
        out.indexed = true;
    }
    out.sql = QStringLiteral("SELECT ") + scope.columns + QStringLiteral(" FROM ") + from + QStringLiteral(" WHERE ") + where
              + QStringLiteral(" AND ") + scope.members;
    if (pg && longEnough) {
        // Planned on its own (OFFSET 0 keeps it from being merged into the list's ORDER BY id LIMIT): the
        // trigram indexes find the few hits, where the merged plan would walk the whole table in id order.
        out.sql = QStringLiteral("SELECT * FROM (") + out.sql + QStringLiteral(" OFFSET 0) hits");
        out.indexed = true;
    }
    return out;
}

MemberLookupQuery memberLookupQuery(const Database &db, const QString &typed, const QString &columns)
{
    MemberSearchScope scope;
    scope.columns = columns;
    return memberLookupQuery(db, typed, scope);
}

QVector<MemberRecord> findMembers(const Database &db, const QString &typed)
{
    const MemberLookupQuery lookup = memberLookupQuery(db, typed, memberColumnList());
    Query q(db, lookup.sql + QStringLiteral(" ORDER BY id"), lookup.params);
    q.raw().setForwardOnly(true);
    q.exec();
    QVector<MemberRecord> rows;
    while (q.next())
        rows.append(memberFromQuery(q));
    return rows;
}

std::optional<MemberRecord> memberById(const Database &db, qint64 id)
{
    // Read per sale, per top-up and per desk pick: the statement is kept prepared.
    static const QString sql = QStringLiteral("SELECT ") + memberColumnList() + QStringLiteral(" FROM hy WHERE id = :id");
    Query q(db, sql, {{":id", id}}, Reuse::Prepared);
    q.raw().setForwardOnly(true);
    q.exec();
    if (!q.next())
        return std::nullopt;
    return memberFromQuery(q);
}

QString cardNumberCondition(const Database &db, const QString &cardno, const QString &param)
{
    return cardno.isEmpty() ? db.equalsNoCase(QStringLiteral("cardno"), param) : cardNumberEquals(db, QStringLiteral("cardno"), param);
}

QString cardNumberEquals(const Database &db, const QString &column, const QString &param)
{
    return db.equalsNoCase(column, param) + QStringLiteral(" AND ") + column + QStringLiteral(" <> ''");
}

std::optional<QString> cardStateRefusal(const MemberRecord &member, bool requireCard, const QDate &today)
{
    if (requireCard && member.cardkindno == 0)
        return QStringLiteral("无卡会员不能进行该操作");
    if (member.sfyinchang == 2)
        return QStringLiteral("该会员卡暂停使用，不能进行操作");
    if (member.sfyinchang == 3)
        return QStringLiteral("该会员已退卡，不能进行操作");
    if (cardExpired(member.yxriqi, today))
        return QStringLiteral("该会员卡已过有效期，不能进行操作");
    return std::nullopt;
}

Money memberSpendingTotal(const Database &db, qint64 memberId)
{
    Query sales(db, QStringLiteral("SELECT COALESCE(SUM(jine), 0) FROM xs WHERE hybianhao = :id"), {{":id", memberId}});
    sales.exec();
    Money total = sales.next() ? Money::fromDb(sales.value(0)) : Money();
    Query counted(db, QStringLiteral("SELECT COALESCE(SUM(jine), 0) FROM chongsp WHERE hybianhao = :id AND shuoming = :k"),
                  {{":id", memberId}, {":k", QStringLiteral("会员充次")}});
    counted.exec();
    if (counted.next())
        total += Money::fromDb(counted.value(0));
    return total;
}

} // namespace hy
