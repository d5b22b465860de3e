#pragma once

#include "core/db.h"
#include "core/money.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace hy {

// What tells other income from other expense: the twins differ only in these.
struct OtherFinanceKind {
    QString table;             // "gsqtsr" / "gsqtzc"
    QString itemColumn;        // "srxm" / "zcxm"
    QString entryForm;         // "gsqtsr_frm"
    QString entryCaption;      // "公司其它收入"
    QString heading;           // "----其它收入----"
    QString itemCaption;       // "收入项目"
    QString staffCaption;      // "经办职员：" / "　经办人："
    QString listForm;          // "gsqtsrlb_frm"
    QString listCaption;       // "其它收入列表"
    QString voucherStem;       // report/公司其他收入.html
    QString listStem;          // report/公司其他收入列表.html
    QString thirdListVariable; // "公司名称" / "业务员名称", empty in the list report

    static const OtherFinanceKind &income();
    static const OtherFinanceKind &expense();
};

// One entry as typed.
struct OtherFinanceEntry {
    QString company;               // gsmc
    QString item;                  // srxm / zcxm
    QString amountText;            // "金额小写："
    QString memo;                  // bz
    QDate date;                    // rq, the day only
    std::optional<qint64> staffId; // ywybh; none chosen yet
};

// The records of other income and expense: checks, the booking, the list's statement, the delete and the
// voucher's values. Every statement names its table and item column from the kind only.
class OtherFinance {
public:
    explicit OtherFinance(const OtherFinanceKind &kind) : m_kind(kind) {}
    const OtherFinanceKind &kind() const { return m_kind; }

    // The refusal of an entry, checked in this order: "请填写经办职员", "请添加公司收支项目",
    // "请添加公司收支金额", and an amount that is no number, 0, below 0 or with more than two decimals
    // "请填写正确的收支金额", then each text against its column ("摘要不能超过200个字符"); empty when the
    // entry may be stored.
    QString refusal(const OtherFinanceEntry &entry) const;
    // The amount of a checked entry.
    static Money amountOf(const OtherFinanceEntry &entry);

    // Stores a checked entry in one transaction and returns the new row's id; throws DbError (nothing stored).
    qint64 store(Database &db, const OtherFinanceEntry &entry) const;
    // The items stored so far, each once, in order.
    QStringList items(const Database &db) const;
    // Deletes one row in one transaction; throws DbError when it fails or the row is gone.
    void remove(Database &db, qint64 id) const;

    // The list's columns and FROM (output columns: id, the item column, jine, ywymc, bz, gsmc, rq), its date rq.
    QString listSelect() const;
    QString listFrom() const;
    QString listDateColumn() const { return QStringLiteral("t.rq"); }

    // The voucher's values of a stored row: its fields by the list's names as texts, "ywymc" the staff name and
    // "dxjine" the amount in Chinese capitals. Empty when the row is gone.
    QHash<QString, QString> voucherValues(const Database &db, qint64 id) const;

private:
    const OtherFinanceKind &m_kind;
};

} // namespace hy
