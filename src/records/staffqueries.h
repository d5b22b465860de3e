#pragma once

#include "core/precision.h"
#include "records/viewerquery.h"

#include <QDate>

namespace hy {

class Database;

// The staff commission and staff sales lists, without widgets. A staff id of 0 means all staff. Dates are
// whole days; a start after the end lists nothing. Every chosen or typed value is bound.

// The slot a staff member must hold on a line of "会员消费提成" ("职务："): any of the three, the
// technician's, the assistant's or the apprentice's.
enum class StaffRole { Any, Technician, Assistant, Apprentice };

class CommissionQuery {
public:
    // "总提成": one row per commission that is not empty and not 0, from sale lines (three slots), counted
    // top-ups (two), counted uses (three), top-ups (refunds never) and introduced members (by card-issue
    // date). Fields: src (1..10 in that order), id (the source row), zyid, zymc, zytc, shuoming, table_name,
    // field_name, riqi, KeHZDH. Order: riqi, src, id.
    static BuiltQuery total(const Database &db, const QDate &from, const QDate &to, qint64 staffId);
    // "会员消费提成": sale lines (payment kind from the checkout) and counted uses ("计次消费"), with the
    // three slots' names and commissions; memberText (trimmed, literal) must be in the member's name or
    // card number. Fields: src, id, kehzdh, spmc, hymc, hycardno, riqi, jzlx, jine, jsmc, jstc, zlmc, zltc,
    // xgmc, xgtc. Order: riqi, src, id.
    static BuiltQuery lines(const Database &db, const PrecisionSetting &truncation, const QDate &from, const QDate &to, qint64 staffId,
                            StaffRole role, const QString &memberText);
    static QString orderBy() { return QStringLiteral("riqi, src, id"); }
};

class StaffSalesQuery {
public:
    // Sale lines credited to the sale head's staff ("销售消费") and counted uses credited to their handling
    // staff ("计次消费", the used quantity counted positive). Gross profit: the amount less cost × quantity.
    // Fields: src, id, kehzdh, xflx, spmc, danwei, guige, danjia, shuliang, zhekou, xjjine, spml, riqi,
    // jbzy, hymc, hycardno. Order: riqi, src, id.
    static BuiltQuery run(const Database &db, const PrecisionSetting &truncation, const QDate &from, const QDate &to, qint64 staffId);
    static QString orderBy() { return QStringLiteral("riqi, src, id"); }
};

} // namespace hy
