/*
 * Serves both company other income and other expenses with one class: OtherFinanceKind supplies
 * each kind's table, item column and captions, and OtherFinance builds every statement from its
 * m_kind. An entry goes through refusal before store inserts it; the list and the voucher share
 * listSelect and listFrom, and voucherValues turns one row into the voucher's named values. Writes
 * run inside runOperation.
 */
#include "records/otherfinance.h"

#include "core/chinesecapitals.h"
#include "core/dbfailure.h"
#include "core/helpers.h"

namespace hy {

const OtherFinanceKind &OtherFinanceKind::income()
{
    // A function-local static, built once on first use; callers keep the returned reference.
    static const OtherFinanceKind k{QStringLiteral("gsqtsr"),           QStringLiteral("srxm"),
                                    QStringLiteral("gsqtsr_frm"),       QStringLiteral("公司其它收入"),
                                    QStringLiteral("----其它收入----"), QStringLiteral("收入项目"),
                                    QStringLiteral("经办职员："),       QStringLiteral("gsqtsrlb_frm"),
                                    QStringLiteral("其它收入列表"),     QStringLiteral("公司其他收入"),
                                    QStringLiteral("公司其他收入列表"), QStringLiteral("公司名称")};
    return k;
}

const OtherFinanceKind &OtherFinanceKind::expense()
{
    static const OtherFinanceKind k{QStringLiteral("gsqtzc"),           QStringLiteral("zcxm"),
                                    QStringLiteral("gsqtzc_frm"),       QStringLiteral("公司其它支出"),
                                    QStringLiteral("----其它支出----"), QStringLiteral("支出项目"),
                                    QStringLiteral("　经办人："),       QStringLiteral("gsqtzclb_frm"),
                                    QStringLiteral("其它支出列表"),     QStringLiteral("公司其他支出"),
                                    QStringLiteral("公司其他支出列表"), QStringLiteral("业务员名称")};
    return k;
}

QString OtherFinance::refusal(const OtherFinanceEntry &e) const
{
    // Checks run in order and the first failing one's message is returned; an empty string means
    // the entry may be stored.
    if (!e.staffId)
        return QStringLiteral("请填写经办职员");
    if (e.item.isEmpty())
        return QStringLiteral("请添加公司收支项目");
    if (e.amountText.isEmpty())
        return QStringLiteral("请添加公司收支金额");
    // An amount booked as 0 from a typing slip would be a record of nothing.
    const TypedFigure amount = readTypedFigure(e.amountText, 2, false);
    // An amount too large is reported apart from one that cannot be read, so the message says out
    // of range rather than wrong.
    if (amount.tooLarge)
        return QStringLiteral("收支金额超出范围，请填写正确的收支金额");
    // A text that does not read as a figure leaves value empty and gets the same message as zero.
    if (!amount.value || amount.value->isZero())
        return QStringLiteral("请填写正确的收支金额");
    // text refers into e, so the array lives only within this call; each text is checked against
    // its own table column.
    const struct {
        QString caption;
        const QString &text;
        QString column;
    } texts[] = {{QStringLiteral("公司名称"), e.company, QStringLiteral("gsmc")},
                 {m_kind.itemCaption, e.item, m_kind.itemColumn},
                 {QStringLiteral("摘要"), e.memo, QStringLiteral("bz")}};
    for (const auto &t : texts)
        if (QString r = textEntryRefusal(t.caption, t.text, m_kind.table, t.column); !r.isEmpty())
            return r;
    return {};
}

// Parses with the same two decimals as refusal; an unreadable text gives a zero Money, so callers
// pass only entries refusal accepted.
Money OtherFinance::amountOf(const OtherFinanceEntry &e) { return Money::parse(e.amountText, 2, false).value_or(Money()); }

qint64 OtherFinance::store(Database &db, const OtherFinanceEntry &e) const
{
    qint64 id = 0;
    runOperation(db, [&] {
        // The table and item column come from m_kind and are pasted into the SQL, while the
        // entry's values are bound; a missing staff id is stored as 0.
        id = insertReturningId(db,
                               QStringLiteral("INSERT INTO %1 (%2, gsmc, jine, bz, ywybh, rq) VALUES (:xm, :gs, :j, :bz, :zy, :rq)")
                                   .arg(m_kind.table, m_kind.itemColumn),
                               {{":xm", e.item},
                                {":gs", e.company},
                                {":j", amountOf(e).toDb()},
                                {":bz", e.memo},
                                {":zy", e.staffId.value_or(0)},
                                {":rq", db.toDb(e.date)}});
    });
    return id;
}

QStringList OtherFinance::items(const Database &db) const
{
    // Distinct non-empty items in sorted order, read from this kind's own table only.
    Query q(db, QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL AND %1 <> '' ORDER BY %1").arg(m_kind.itemColumn, m_kind.table));
    q.exec();
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

void OtherFinance::remove(Database &db, qint64 id) const
{
    runOperation(db, [&] {
        // Any count other than one is refused, so an entry already deleted elsewhere is reported
        // instead of passing silently.
        if (exec(db, QStringLiteral("DELETE FROM %1 WHERE id = :id").arg(m_kind.table), {{":id", id}}) != 1)
            throw DbError::refused(deletedElsewhereText());
    });
}

QString OtherFinance::listSelect() const
{
    // voucherValues reads these columns by position 0 to 6, so reordering them means changing its
    // indexes too.
    return QStringLiteral("t.id, t.%1, t.jine, zy.mingcheng AS ywymc, t.bz, t.gsmc, t.rq").arg(m_kind.itemColumn);
}

// The LEFT JOIN keeps entries whose ywybh matches no zy row, with ywymc NULL.
QString OtherFinance::listFrom() const { return m_kind.table + QStringLiteral(" t LEFT JOIN zy ON zy.id = t.ywybh"); }

QHash<QString, QString> OtherFinance::voucherValues(const Database &db, qint64 id) const
{
    Query q(db, QStringLiteral("SELECT ") + listSelect() + QStringLiteral(" FROM ") + listFrom() + QStringLiteral(" WHERE t.id = :id"),
            {{":id", id}});
    q.exec();
    // An unknown id gives an empty hash.
    if (!q.next())
        return {};
    // The amount is read once and feeds both the two-decimal jine and the capitals text dxjine.
    const Money amount = Money::fromDb(q.value(2));
    return {{QStringLiteral("id"), q.value(0).toString()},
            {m_kind.itemColumn, q.value(1).toString()},
            {QStringLiteral("jine"), amount.toString(2)},
            {QStringLiteral("ywymc"), q.value(3).toString()},
            {QStringLiteral("bz"), q.value(4).toString()},
            {QStringLiteral("gsmc"), q.value(5).toString()},
            {QStringLiteral("rq"), Database::dateFromDb(q.value(6)).toString(QStringLiteral("yyyy-MM-dd"))},
            {QStringLiteral("dxjine"), MoneyToChineseCapitals(amount)}};
}

} // namespace hy
