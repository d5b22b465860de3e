/*
 * Seeds the rows that top-up tests read (card kinds, members, staff, fixed and ratio bonus rules,
 * the top-up mode setting) and reads back balances, voucher amounts and ledger row counts. Every
 * write goes through insertReturningId or exec with named parameters, so values reach the SQL as
 * bound values. Money amounts pass through Money::parse and toDb, and ratios pass through Rate.
 * Two helpers install triggers that make later updates of one member row, or inserts into the
 * message queue, raise an error, with one SQL form for Postgres and another for the other back
 * end. Tests call them after the schema exists and before running the code under test.
 */
#pragma once

#include "core/db.h"
#include "core/money.h"
#include "core/rate.h"
#include "support/testdatabase.h"

#include <QDate>
#include <QString>

// Rows the top-up tests need: card kinds, members, staff and bonus rules, and a way to make one member's
// balance update fail inside the database on either back end.
namespace hy::test::topup {

inline qint64 addCardKind(Database &db, const QString &name)
{
    // Returns the id of the new hycard row; only kaleixing is given, so every other column takes
    // whatever default the schema has.
    return insertReturningId(db, QStringLiteral("INSERT INTO hycard (kaleixing) VALUES (:n)"), {{":n", name}});
}

// Defaults describe one ordinary member; tests change only the fields a case needs, such as an
// empty ye to store NULL instead of 100.
struct MemberRow {
    QString name = QStringLiteral("张三");
    QString card = QStringLiteral("8001");
    qint64 kind = 1;
    QString ye = QStringLiteral("100"); // empty: NULL
    QString vouchers;                   // empty: NULL
    int sfyinchang = 0;
    // A default-constructed, invalid date stores NULL in yxriqi instead of a date.
    QDate validUntil;
    QString phone = QStringLiteral("13800000001");
    // Stored as given in zyid; 0 is written as 0, not as NULL.
    qint64 staffId = 0;
};

inline qint64 addMember(Database &db, const MemberRow &m)
{
    // A null QVariant typed as a 64-bit integer, so the driver binds a NULL of that type for an
    // empty balance or voucher amount.
    const QVariant nullMoney(QMetaType::fromType<qlonglong>());
    // ye and vouchers must be empty or text that Money::parse accepts, because its result is
    // dereferenced without a check. Address and area are fixed texts and state is always 0.
    return insertReturningId(db,
                             QStringLiteral(
                                 "INSERT INTO hy (mingcheng, cardno, cardkindno, ye, DaiJQ, sfyinchang, yxriqi, dianhua, dizhi, area, zyid, state) "
                                 "VALUES (:n, :c, :k, :ye, :dj, :s, :y, :p, :addr, :area, :zy, 0)"),
                             {{":n", m.name},
                              {":c", m.card},
                              {":k", m.kind},
                              {":ye", m.ye.isEmpty() ? nullMoney : Money::parse(m.ye)->toDb()},
                              {":dj", m.vouchers.isEmpty() ? nullMoney : Money::parse(m.vouchers)->toDb()},
                              {":s", m.sfyinchang},
                              {":y", m.validUntil.isValid() ? db.toDb(m.validUntil) : QVariant(QMetaType::fromType<QString>())},
                              {":p", m.phone},
                              {":addr", QStringLiteral("人民路1号")},
                              {":area", QStringLiteral("老顾客")},
                              {":zy", m.staffId}});
}

inline qint64 addStaff(Database &db, const QString &name)
{
    return insertReturningId(db, QStringLiteral("INSERT INTO zy (mingcheng) VALUES (:n)"), {{":n", name}});
}

// Bounds and gift are Latin-1 literals such as "100", "500" and "20", each parsed to Money and
// stored in its database form; bianhao is always an empty string.
inline void addFixedRule(Database &db, qint64 kind, const char *lower, const char *upper, const char *gift)
{
    exec(db, QStringLiteral("INSERT INTO chongmoneygz (xiaxian, shangxian, zengsong, cardkindno, bianhao) VALUES (:l, :u, :g, :k, '')"),
         {{":l", Money::parse(QString::fromLatin1(lower))->toDb()},
          {":u", Money::parse(QString::fromLatin1(upper))->toDb()},
          {":g", Money::parse(QString::fromLatin1(gift))->toDb()},
          {":k", kind}});
}

// The ratio is stored through Rate::fromDouble; the bounds are stored as Money, like the fixed
// rules.
inline void addRatioRule(Database &db, qint64 kind, const char *lower, const char *upper, double ratio)
{
    exec(db, QStringLiteral("INSERT INTO chongmoneybl (XiaXian, ShangXian, zsbl, cardkindno, bianhao) VALUES (:l, :u, :r, :k, '')"),
         {{":l", Money::parse(QString::fromLatin1(lower))->toDb()},
          {":u", Money::parse(QString::fromLatin1(upper))->toDb()},
          {":r", Rate::fromDouble(ratio).toDb()},
          {":k", kind}});
}

// Deleting first leaves at most one 充值方式 row. A null QString leaves the setting absent, while an
// empty but non-null string stores an empty value.
inline void setMode(Database &db, const QString &value)
{
    exec(db, QStringLiteral("DELETE FROM xtsz WHERE szname = '充值方式'"));
    if (!value.isNull())
        exec(db, QStringLiteral("INSERT INTO xtsz (szname, szvalue) VALUES ('充值方式', :v)"), {{":v", value}});
}

// Every update of the member's hy row fails from now on, as a broken disk or a lock would make it.
inline void breakMemberUpdates(Database &db, qint64 memberId)
{
    // The trigger name carries the member id, so several members can be broken at once, but
    // calling this twice for the same member would reuse the name.
    const QString id = QString::number(memberId);
    // Postgres needs a trigger function first; CREATE OR REPLACE lets later calls reuse that one
    // function for other members.
    if (db.backend() == Backend::Postgres) {
        exec(db, QStringLiteral("CREATE OR REPLACE FUNCTION hy_fail_update() RETURNS trigger AS $$ BEGIN "
                                "RAISE EXCEPTION 'update refused'; END; $$ LANGUAGE plpgsql"));
        exec(db, QStringLiteral("CREATE TRIGGER hy_fail_%1 BEFORE UPDATE ON hy FOR EACH ROW WHEN (OLD.id = %1) "
                                "EXECUTE FUNCTION hy_fail_update()")
                     .arg(id));
    } else {
        // This branch covers every back end other than Postgres; RAISE(ABORT) aborts the UPDATE
        // statement, so the row keeps its old values.
        exec(db, QStringLiteral("CREATE TRIGGER hy_fail_%1 BEFORE UPDATE ON hy FOR EACH ROW WHEN OLD.id = %1 "
                                "BEGIN SELECT RAISE(ABORT, 'update refused'); END")
                     .arg(id));
    }
}

// Inserts into the message queue fail from now on.
inline void breakSmsQueue(Database &db)
{
    // Unlike the member trigger, this one has a fixed name and no row condition: every insert into
    // sendSMS fails, for all members.
    if (db.backend() == Backend::Postgres) {
        exec(db, QStringLiteral("CREATE OR REPLACE FUNCTION sms_fail_insert() RETURNS trigger AS $$ BEGIN "
                                "RAISE EXCEPTION 'queue refused'; END; $$ LANGUAGE plpgsql"));
        exec(db, QStringLiteral("CREATE TRIGGER sms_fail BEFORE INSERT ON sendSMS FOR EACH ROW EXECUTE FUNCTION sms_fail_insert()"));
    } else {
        exec(db, QStringLiteral("CREATE TRIGGER sms_fail BEFORE INSERT ON sendSMS BEGIN SELECT RAISE(ABORT, 'queue refused'); END"));
    }
}

// Expects sql to bind :id and read one money column. A missing row gives a default Money() rather
// than an error.
inline Money moneyOf(Database &db, const QString &sql, qint64 id)
{
    Query q(db, sql, {{":id", id}});
    q.exec();
    return q.next() ? Money::fromDb(q.value(0)) : Money();
}
inline Money balanceOf(Database &db, qint64 id) { return moneyOf(db, QStringLiteral("SELECT ye FROM hy WHERE id = :id"), id); }
inline Money vouchersOf(Database &db, qint64 id) { return moneyOf(db, QStringLiteral("SELECT DaiJQ FROM hy WHERE id = :id"), id); }
// The default of -1, like any negative id, counts every hychongmoney row; a member id counts only
// the rows whose hybianhao matches it.
inline qint64 ledgerRows(Database &db, qint64 memberId = -1)
{
    Query q(db,
            memberId < 0 ? QStringLiteral("SELECT COUNT(*) FROM hychongmoney")
                         : QStringLiteral("SELECT COUNT(*) FROM hychongmoney WHERE hybianhao = :id"),
            memberId < 0 ? Params{} : Params{{":id", memberId}});
    q.exec();
    // COUNT(*) always yields exactly one row, so the result of next() is not checked.
    q.next();
    return q.value(0).toLongLong();
}

// Short form for a money literal in checks, such as m("100"); the text must parse, since the
// result is dereferenced.
inline Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

} // namespace hy::test::topup
