#pragma once

#include "core/db.h"
#include "core/money.h"
#include "members/memberrules.h"

#include <QPair>
#include <QString>
#include <QVector>

#include <optional>

namespace hy {

// The top-up bonus rules as their window edits them: fixed gifts by amount range (chongmoneygz) and bonus
// ratios by amount range (chongmoneybl), each rule belonging to one card kind, and the switch "充值方式".

struct TopUpRule {
    qint64 id = 0;
    QString bianhao; // kept as stored, never shown
    Money lower;
    Money upper; // -1: unbounded
    Money gift;  // fixed table
    Rate ratio;  // ratio table
    qint64 cardKindId = 0;
};

// The rule's value as the rule dialog shows it: the gift ("400") or the ratio ("0.1").
QString topUpRuleValueText(TopUpBonusTable table, const TopUpRule &rule);

// The card kinds of the dialog's list: (name, id) of "select KaLeiXing,ID from HYCard order by ID".
QVector<QPair<QString, qint64>> loadCardKindChoices(const Database &db);

std::optional<TopUpRule> topUpRuleById(const Database &db, TopUpBonusTable table, qint64 id);

// The rule dialog's "确定": the texts checked in the dialog's order (card kind, numbers, upper above lower or
// "-1", no overlap with the card kind's other rules of the table). Values are kept with two decimals.
struct TopUpRuleEntry {
    QString lowerText;
    QString upperText;
    QString valueText;
    std::optional<qint64> cardKindId;
};
struct TopUpRuleCheck {
    QString refusal; // empty: accepted
    TopUpRule rule;  // the values to store (id and bianhao not set)
    bool accepted() const { return refusal.isEmpty(); }
};
// editedId: the rule being edited (left out of the overlap test), nothing for a new rule. Never throws: a
// database failure gives "数据库打开错误，数据保存失败！".
TopUpRuleCheck checkTopUpRule(const Database &db, TopUpBonusTable table, const TopUpRuleEntry &entry, std::optional<qint64> editedId);

// Writes a checked rule; a new rule gets an empty rule number, an edited one keeps its own. Throw DbError.
qint64 insertTopUpRule(Database &db, TopUpBonusTable table, const TopUpRule &rule);
void updateTopUpRule(Database &db, TopUpBonusTable table, qint64 id, const TopUpRule &rule);
void deleteTopUpRule(Database &db, TopUpBonusTable table, qint64 id);

// The switch "充值方式": 1 for the fixed table, -1 for the ratio table; the row is inserted when missing.
void saveTopUpBonusTable(Database &db, TopUpBonusTable table);

// The list queries of the rule window (rule rows with the card kind's name as kaleixing).
QString topUpRuleListSql(TopUpBonusTable table);

} // namespace hy
