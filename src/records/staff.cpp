/*
 * Checks, saves, reads and deletes staff rows in table zy for the staff editor. save validates the
 * name, the text lengths and both commission rates before anything is written, then inserts or
 * updates in one transaction with an operation-log row. find turns stored rates back into text for
 * the boxes. remove checks the delete permission, then refuses while linked records exist, and
 * otherwise logs and deletes in one transaction.
 */
#include "records/staff.h"

#include "core/helpers.h"
#include "core/money.h"
#include "core/rate.h"
#include "core/rate.h"
#include "core/session.h"

#include <QLocale>

namespace hy {

namespace {

// A commission rate as the editor's boxes take it: 0.08 is eight per cent, so beyond 1 is no rate.
std::optional<Rate> staffRate(const QString &typed)
{
    // An empty or all-blank box becomes a default Rate, which save stores like any other rate.
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return Rate();
    const auto rate = Rate::parse(t, 4, false);
    // A parse failure or anything above one is refused: "0.08" passes, and "1.5" gives nullopt.
    if (!rate || *rate > Rate::one())
        return std::nullopt;
    return rate;
}

} // namespace

StaffService::SaveResult StaffService::save(StaffRecord &r, QString *refusal)
{
    const QString name = r.name.trimmed();
    if (name.isEmpty())
        return SaveResult::NameMissing;
    // Each text is checked against its own zy column in this order, and the first refusal is
    // returned. The name is checked in its trimmed form.
    const struct {
        const char *caption;
        const QString &text;
        const char *column;
    } texts[] = {{"姓名", name, "mingcheng"},
                 {"简拼", r.pinyin, "pinyin"},
                 {"部门", r.department, "bumen"},
                 {"手机", r.mobile, "shouji"},
                 {"电话", r.phone, "dianhua"}};
    for (const auto &t : texts) {
        const QString why = textEntryRefusal(QString::fromUtf8(t.caption), t.text, QStringLiteral("zy"), QString::fromLatin1(t.column));
        if (!why.isEmpty()) {
            if (refusal)
                *refusal = why;
            return SaveResult::TextRefused;
        }
    }
    const struct {
        const char *caption;
        const QString &typed;
    } rates[] = {{"计库存商品提成比率", r.stockedRate}, {"不计库存商品提成比率", r.serviceRate}};
    // Both rates are parsed before any write, so a bad second rate leaves the database untouched.
    Rate rateValues[2];
    for (int i = 0; i < 2; ++i) {
        const auto rate = staffRate(rates[i].typed);
        if (!rate) {
            if (refusal)
                *refusal = QString::fromUtf8(rates[i].caption) + QStringLiteral("填写不正确，请填写0到1之间的数字（最多四位小数）");
            return SaveResult::RateRefused;
        }
        rateValues[i] = *rate;
    }
    const Params values{{":mingcheng", name},
                        {":pinyin", r.pinyin},
                        {":xingbie", r.sex},
                        {":bumen", r.department},
                        {":shouji", r.mobile},
                        {":dianhua", r.phone},
                        {":riqi", m_db.toDb(r.hired)},
                        {":ticheng", rateValues[0].toDb()},
                        {":zyfwtc", rateValues[1].toDb()},
                        {":xiaogong", r.apprentice ? QStringLiteral("小工") : QString()}};
    // The new id goes to the caller's record only after the transaction returns. If it throws, the
    // record keeps id 0 and its untrimmed name.
    qint64 id = r.id;
    runInTransaction(m_db, [&] {
        if (r.id == 0) {
            id = insertReturningId(m_db,
                                   QStringLiteral(
                                       "INSERT INTO zy (mingcheng, pinyin, xingbie, bumen, shouji, dianhua, riqi, ticheng, zyfwtc, xiaogong) "
                                       "VALUES (:mingcheng, :pinyin, :xingbie, :bumen, :shouji, :dianhua, :riqi, :ticheng, :zyfwtc, :xiaogong)"),
                                   values);
            WriteOperationLog(m_db, QStringLiteral("基本操作"), QStringLiteral("新增了职员信息：") + name);
        } else {
            // The update reuses the insert's parameters and adds only :id.
            Params p = values;
            p.insert(QStringLiteral(":id"), r.id);
            exec(m_db,
                 QStringLiteral("UPDATE zy SET mingcheng = :mingcheng, pinyin = :pinyin, xingbie = :xingbie, bumen = :bumen, "
                                "shouji = :shouji, dianhua = :dianhua, riqi = :riqi, ticheng = :ticheng, zyfwtc = :zyfwtc, "
                                "xiaogong = :xiaogong WHERE id = :id"),
                 p);
            WriteOperationLog(m_db, QStringLiteral("基本操作"), QStringLiteral("修改了职员信息：") + name);
        }
    });
    r.id = id;
    r.name = name;
    return SaveResult::Saved;
}

std::optional<StaffRecord> StaffService::find(qint64 id) const
{
    Query q(m_db, QStringLiteral("SELECT mingcheng, pinyin, xingbie, bumen, shouji, dianhua, riqi, ticheng, zyfwtc, xiaogong FROM zy WHERE id = :id"),
            {{":id", id}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    StaffRecord r;
    r.id = id;
    r.name = q.value(0).toString();
    r.pinyin = q.value(1).toString();
    r.sex = q.value(2).toString();
    r.department = q.value(3).toString();
    r.mobile = q.value(4).toString();
    r.phone = q.value(5).toString();
    r.hired = Database::dateFromDb(q.value(6));
    // A NULL rate becomes empty text, so the box shows blank rather than 0.
    r.stockedRate = q.value(7).isNull() ? QString() : Rate::fromDb(q.value(7)).toString();
    r.serviceRate = q.value(8).isNull() ? QString() : Rate::fromDb(q.value(8)).toString();
    r.apprentice = q.value(9).toString().trimmed() == u"小工";
    return r;
}

QStringList StaffService::departments() const
{
    QStringList list;
    Query q(m_db, QStringLiteral("SELECT DISTINCT bumen FROM zy ORDER BY bumen"));
    q.exec();
    while (q.next()) {
        // NULL and '' are the same empty department.
        const QString d = q.value(0).toString();
        // DISTINCT can return both NULL and '', and both read as an empty string. The contains
        // check keeps just one of them.
        if (!list.contains(d))
            list << d;
    }
    return list;
}

StaffService::DeleteResult StaffService::remove(qint64 id)
{
    // The permission check comes before any query, so a refused user causes no transaction.
    if (!canDelete())
        return {false, QStringLiteral("您没有对数据进行删除的权限")};
    // Table names from this fixed list only.
    static const struct {
        const char *table;
        const char *refusal;
    } refs[] = {
        {"chongsp", "在会员充次中存在记录，不能删除"},
        {"hychongmoney", "在会员充值中存在记录，不能删除"},
        {"hy", "在会员信息中存在记录，不能删除"},
        {"xs", "在商品销售中存在记录，不能删除"},
    };
    DeleteResult result;
    runInTransaction(m_db, [&] {
        // Each run of the body starts from a cleared result, so a refusal or deleted flag left
        // from an earlier run cannot carry over.
        result = {};
        for (const auto &ref : refs) {
            Query q(m_db, QStringLiteral("SELECT 1 FROM ") + QLatin1String(ref.table) + QStringLiteral(" WHERE zyid = :id LIMIT 1"), {{":id", id}});
            q.exec();
            // Returning from the lambda ends the body with nothing written. The result then
            // carries the first table's refusal in the listed order.
            if (q.next()) {
                result.refusal = QString::fromUtf8(ref.refusal);
                return;
            }
        }
        // The name is read before the delete, because the log row needs it and the row is gone
        // afterwards.
        const QString name = ScalarText(m_db, QStringLiteral("SELECT mingcheng FROM zy WHERE id = :id"), {{":id", id}});
        WriteOperationLog(m_db, QStringLiteral("基本操作"), QStringLiteral("删除了职员信息：") + name);
        exec(m_db, QStringLiteral("DELETE FROM zy WHERE id = :id"), {{":id", id}});
        result.deleted = true;
    });
    return result;
}

} // namespace hy
