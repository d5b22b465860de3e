#pragma once

#include "core/db.h"
#include "core/money.h"
#include "core/points.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <optional>

namespace hy {

// A member row as the desk and the business forms see it.
struct MemberRecord {
    qint64 id = 0;
    QString cardno;
    QString mingcheng;
    QString pinyin;
    QString cardkind;
    qint64 cardkindno = 0;
    Points jifen;
    QDateTime bkriqi;
    QString mm; // stored password (hash), empty = none
    QString dianhua;
    QString dizhi;
    QString area;
    QDateTime buyfirst;
    QDate yxriqi; // invalid = never expires
    Money ye;
    Money DaiJQ;
    int sfyinchang = 0;
    qint64 zyid = 0;
    QString CardDJ;
    Points LeiJJF;
    // The rest of the row, for the member add and edit dialog and the member list.
    QString zyxm;
    bool iscc = false;
    int state = 0;
    qint64 temppid = 0;
    QString personsex;
    QString nlbirthday;

    // "正常", "暂停" or "停用", as the desk's state text shows the card.
    QString stateText() const;
};

// The desk's lookup: members whose name, card number, pinyin initials or phone contain the typed text
// (literally, without letter case), leaving out temporary customers and refunded cards; an empty text finds
// every such member. A SELECT of the given columns of hy without ORDER BY (the desk orders by id), for a list
// model to page. Texts of one or two characters are looked up in the piece table (each member's short pieces,
// kept by triggers on both engines, walked in id order so the first screen stops early however many members
// hold the text), and so are texts of three on PostgreSQL, whose piece table holds three-character pieces too;
// texts of three on SQLite in its FTS5 trigram table; texts of four or more in the tail table (each member's
// tails, kept by triggers, read as a prefix range), except on SQLite a text with many tails, which walks the
// FTS5 table in id order. Each is checked with the same contains condition, so the members found are the same
// whatever the plan.
struct MemberLookupQuery {
    QString sql;
    Params params;
    // An index narrows the rows: the piece, trigram or tail table, by the text's length.
    bool indexed = false;
};
// Which members a search may find and how the text meets the columns. The other counter screens search the
// same way over their own members (the front desk's free customers, the quick sale's usable cards).
struct MemberSearchScope {
    QString columns = QStringLiteral("id, cardno, mingcheng, pinyin");
    // A fixed condition from code, never typed text.
    QString members = QStringLiteral("state <> 2 AND COALESCE(sfyinchang, 0) <> 3");
    // Name, card number and pinyin meet the text without its surrounding blanks, the phone meets it as typed.
    bool trimmedExceptPhone = false;
    // The text is a number read from a card: only the members whose card number is that number (letter case
    // and the leading "0"s a card pads with aside) meet it, so a card never shows another member whose number
    // merely contains it.
    bool cardRead = false;
};
MemberLookupQuery memberLookupQuery(const Database &db, const QString &typed, const MemberSearchScope &scope);
MemberLookupQuery memberLookupQuery(const Database &db, const QString &typed,
                                    const QString &columns = QStringLiteral("id, cardno, mingcheng, pinyin"));
// The same members as whole records, ordered by id (a few hits; the desk pages the list model instead).
QVector<MemberRecord> findMembers(const Database &db, const QString &typed);
std::optional<MemberRecord> memberById(const Database &db, qint64 id);
// The member columns a reader selects, in the order memberFromQuery reads them by position.
const QString &memberColumnList();
// A member from the current row of a query whose first columns are memberColumnList().
MemberRecord memberFromQuery(const Query &q);
// A stored valid-until date; NULL, empty and the zero date of earlier versions (1899-12-30 or before) mean
// "never expires" and read as an invalid date.
QDate cardValidUntil(const QVariant &stored);
// The zero date as the lists compare it ("yyyy-MM-dd").
QString zeroValidUntilText();
// The one valid-until rule: a card is usable through its valid-until day and expired from the day after;
// no date (validUntil as cardValidUntil reads it, so also the zero date) never expires.
bool cardExpired(const QDate &validUntil, const QDate &today);
// The same rule over a stored valid-until column, as a condition of a query: valid on today (or expired,
// when expired is true). Binds :vu_today and :vu_zero into params.
QString cardValiditySql(const Database &db, const QString &column, const QDate &today, Params &params, bool expired = false);

// "card number equals :c without letter case", with the unique index's own condition stated (a card number
// is unique among the non-empty ones), so both engines seek the index instead of reading every member. An
// empty number is compared plainly.
QString cardNumberCondition(const Database &db, const QString &cardno, const QString &param = QStringLiteral(":c"));

// A member's non-empty card number in column (of hy) equal to param without letter case, with the unique
// index's condition stated, so both engines seek the index (every lookup of one card by its number).
QString cardNumberEquals(const Database &db, const QString &column, const QString &param);

// The guards of every card operation and hand-over, in their order; the refusal text, or nothing.
// requireCard: the operation needs a card kind ("无卡会员不能进行该操作").
std::optional<QString> cardStateRefusal(const MemberRecord &member, bool requireCard, const QDate &today);

// The desk's total "合计金额：": the member's sales plus counted top-ups.
Money memberSpendingTotal(const Database &db, qint64 memberId);

} // namespace hy
