#pragma once

#include <QDate>
#include <QString>

namespace hy {

class Database;

// A member's new card: the replacement "补/换卡" keeps the member record and gives it a new card number
// and password, recorded in changehycardno.
struct CardReplacement {
    qint64 memberId = 0;
    QString memberName; // hymingcheng
    QString oldCardNo;  // cardno
    QString newCardNo;  // newcardno
    QString password;   // the new member password; empty removes it
    QDate date;         // riqi
    QString remark;     // bz
};

// The dialog's checks in their order: "请填写会员卡号" (nothing but blanks counts as empty), then
// "密码和确认密码不一致，请从新填写密码". Empty when the input is accepted.
QString cardReplacementInputRefusal(const QString &newCardNo, const QString &password, const QString &confirm);

// The refusal of a new number that another member already holds (card numbers stay unique without letter
// case): "会员卡号：\n<number>\n已存在，不能重复使用".
QString cardNumberTakenText(const QString &cardNo);

// One transaction: the changehycardno row, then hy.cardno and hy.mm (hashed; empty for none) of the
// member. Returns the refusal text when another member holds the new number or a text breaks its column
// ("备注不能超过50个字符"; nothing written), "" when done.
// Throws DbError when the transaction failed (rolled back: "添加失败").
QString replaceCard(Database &db, const CardReplacement &replacement);

// The records window's query: rows of changehycardno whose day lies from..to (both included), with
// :from bound to the first day and :dayAfterTo to the day after the last.
QString cardReplacementRecordsSql(const Database &db);

} // namespace hy
