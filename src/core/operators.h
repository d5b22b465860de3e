#pragma once

#include "core/db.h"

#include <QString>
#include <QVector>

#include <optional>

namespace hy {

// The operators who may log in (table `log`), kept by administrators. Changes take effect at the operator's
// next login; the running session is never touched.
struct OperatorRow {
    qint64 id = 0;
    QString name;
    QString memo;
    QString role;   // qx: "a", "0" or "1"
    QString rights; // qxext as stored
    QString staffName;
    qint64 staffId = 0; // ywyid, 0 when none
};

struct StaffChoice {
    qint64 id = 0;
    QString name;
};

// What the add and edit dialogs save. An empty password on edit keeps the stored hash.
struct OperatorInput {
    QString name;
    QString password;
    QString memo;
    QString role;
    QString rights;
    std::optional<StaffChoice> staff; // add: the link (none when empty); edit: a new link (none keeps the current one)
};

class OperatorStore {
public:
    enum class SaveResult { Saved, DuplicateName, TextRefused };
    enum class DeleteResult { Deleted, Administrator, Failed };

    explicit OperatorStore(Database &db) : m_db(db) {}

    // In id order. Throws DbError.
    QVector<OperatorRow> list() const;
    std::optional<OperatorRow> find(qint64 id) const;
    // The staff not linked to any operator, in id order (a NULL link counts as none).
    QVector<StaffChoice> unlinkedStaff() const;
    // True when another operator (not exceptId) has this name, letter case ignored.
    bool nameTaken(const QString &name, qint64 exceptId = 0) const;

    // "登陆账号不能重复" on a taken name; TextRefused (nothing written) when refusal() has a message; throws
    // DbError on a database failure.
    SaveResult add(const OperatorInput &input);
    SaveResult update(qint64 id, const OperatorInput &input);
    // Administrators are never deleted; a database failure rolls back and reports Failed.
    DeleteResult remove(qint64 id);

    // A name or memo longer than its column or with control characters: "用户名不能超过50个字符".
    static QString refusal(const OperatorInput &input);
    static QString duplicateMessage() { return QStringLiteral("登陆账号不能重复"); }

private:
    Database &m_db;
};

} // namespace hy
