#pragma once

#include "core/db.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace hy {

// A staff member (table `zy`) as the staff editor shows it; the rates as typed.
struct StaffRecord {
    qint64 id = 0; // 0 for a new one
    QString name;
    QString pinyin;
    QString sex = QStringLiteral("男");
    QString department;
    QString mobile;
    QString phone;
    QDate hired;
    QString stockedRate; // ticheng: 0.08 is eight per cent
    QString serviceRate; // zyfwtc
    bool apprentice = false;
};

// The staff rules: save and delete, each with its operation-log row in one transaction.
class StaffService {
public:
    enum class SaveResult { Saved, NameMissing, TextRefused, RateRefused };
    struct DeleteResult {
        bool deleted = false;
        QString refusal; // why not, when not deleted
    };

    explicit StaffService(Database &db) : m_db(db) {}

    // Adds (id 0, which then holds the new id) or updates the row, with "新增了职员信息：" / "修改了职员信息："
    // + name in the operation log; a rate is a plain decimal from 0 to 1 (at most four decimals), an empty box
    // 0. Throws DbError; nothing is kept then. A text longer than its column or with control characters is
    // TextRefused, the form's message ("姓名不能超过50个字符") in *refusal; a rate outside that is RateRefused
    // ("计库存商品提成比率填写不正确，…").
    SaveResult save(StaffRecord &record, QString *refusal = nullptr);
    std::optional<StaffRecord> find(qint64 id) const;
    // Each department once, an empty one included when some staff have none.
    QStringList departments() const;
    // The delete role first, then the records that point to the staff member, in a fixed order. Sale lines,
    // handling-staff columns and operator links do not prevent it. Throws DbError.
    DeleteResult remove(qint64 id);

private:
    Database &m_db;
};

} // namespace hy
