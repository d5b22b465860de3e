#pragma once

#include "core/db.h"
#include "core/money.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <initializer_list>
#include <optional>

namespace hy {

// Card states of hy.sfyinchang (an empty value reads as 0).
enum class CardState { Normal = 0, Stopped = 2, Refunded = 3 };

// One row of table hy as the member screens use it.
struct MemberRow {
    qint64 id = 0;
    QString cardno;
    QString mingcheng;
    QString pinyin;
    QString cardkind;
    qint64 cardkindno = 0;
    double jifen = 0;
    QDateTime bkriqi;
    QString mm;
    QString dianhua;
    QString dizhi;
    QString area;
    QDate buyfirst;
    Money ye;
    Money daiJQ;
    int sfyinchang = 0;
    qint64 zyid = 0;
    QString zyxm;
    QDate yxriqi; // invalid: never expires
    bool iscc = false;
    int state = 0;
    qint64 temppid = 0;
    QString personsex;
    QString nlbirthday;
    QString cardDJ;
};

// Reads a member by id; nothing when there is no such row.
std::optional<MemberRow> loadMember(const Database &db, qint64 id);

// A card is expired when today is later than its valid-until date; on that day itself it is still usable.
bool isExpired(const MemberRow &member, const QDate &today);

// The tests a card operation runs on a member, in the order the caller lists them.
enum class MemberGuard { NoCard, Stopped, Refunded, Expired };

// The refusal of the first guard that fails ("无卡会员不能进行该操作", "该会员卡暂停使用，不能进行操作",
// "该会员已退卡，不能进行操作", "该会员卡已过有效期，不能进行操作"), or empty when all pass.
QString guardRefusal(const MemberRow &member, std::initializer_list<MemberGuard> guards, const QDate &today);

} // namespace hy
