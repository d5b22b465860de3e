#pragma once

#include "core/db.h"
#include "core/money.h"
#include "core/points.h"
#include "core/rate.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace hy {

class IniStore;
class Tdm;

// --- card kinds (table hycard) ---

// The rounding choices of a card kind's points rule (hycard.jifencz), in index order.
QStringList cardKindRoundingTexts();
// The price benefit choices (hycard.spdzoption).
QString priceOptionText(int option);

// What the card kind dialog holds.
struct CardKindInput {
    QString name;
    QString pointsRule = QStringLiteral("100"); // yuan that earn one point
    int rounding = 1;
    int priceOption = 0;              // 0 discount factors, 1 member price
    Rate serviceFactor = Rate::one(); // spdz
    Rate stockFactor = Rate::one();   // spdz_jkc
    QString lower;
    QString upper;
};

struct CardKindRow {
    qint64 id = 0;
    QString name;
    Rate pointsRule;
    int rounding = 1;
    int priceOption = 0;
    Rate serviceFactor = Rate::one();
    Rate stockFactor = Rate::one();
    Points lower;
    Points upper = Points::fromWhole(-1);
};

std::optional<CardKindRow> loadCardKind(const Database &db, qint64 id);

// The checks of "确定" in their order; empty when the kind may be saved. editing is the stored kind in edit mode.
QString checkCardKind(const Database &db, const CardKindInput &input, const CardKindRow *editing);
// Appends the kind and its operation-log row. Returns the new id.
qint64 addCardKind(Database &db, const CardKindInput &input);
// Saves the kind, carries its name to every member holding it and writes the operation-log row, in one
// transaction. Throws DbError after the rollback.
void updateCardKind(Database &db, qint64 id, const CardKindInput &input);
// The message for a save the database refused: "会员类型不能重复" when another counter saved the name
// meanwhile (the unique index refused it), else the given text.
QString cardKindSaveFailure(const Database &db, const QString &name, qint64 exceptId, const QString &otherwise);

// "会员中存在该类型的会员卡，不能删除" while members hold the kind, else empty.
QString cardKindDeleteRefusal(const Database &db, qint64 id);
// Deletes the kind with its operation-log row in one transaction; its top-up rules stay.
void deleteCardKind(Database &db, qint64 id, const QString &name);

// --- member grades (table DJJF) ---

struct GradeInput {
    QString name;
    QString lower;
    QString upper;
    QString minSpend = QStringLiteral("0");   // XFDX
    QString spendRate = QStringLiteral("1");  // XFZK
    QString minTopUp = QStringLiteral("0");   // CZDX
    QString topUpBonus = QStringLiteral("0"); // CZZK
};

struct GradeRow {
    qint64 id = 0;
    QString name;
    Points lower;
    Points upper = Points::fromWhole(-1);
    Money minSpend;
    Rate spendRate = Rate::one();
    Money minTopUp;
    Rate topUpBonus;
};

std::optional<GradeRow> loadGrade(const Database &db, qint64 id);
// The values of a grade as its boxes show them (shortest decimal text).
GradeInput gradeInputOf(const GradeRow &row);

QString checkGrade(const Database &db, const GradeInput &input, const GradeRow *editing);
qint64 addGrade(Database &db, const GradeInput &input);
// Saves the grade and, when its name changed, carries the new name to the members holding the old one,
// in one transaction. Throws DbError after the rollback.
void updateGrade(Database &db, const GradeRow &old, const GradeInput &input);
void deleteGrade(Database &db, qint64 id);

// --- card options (section HyCark) and points options (section option) ---

struct CardOptions {
    bool autoUpgrade = false; // autoUdp
    bool inputCard = true;    // IsInputCard
};
CardOptions loadCardOptions(const IniStore &settings);
// Stores both options; the automatic card-kind change takes the new value at once.
bool saveCardOptions(IniStore &settings, const CardOptions &options);

struct PointsOptions {
    int mode = 1;                     // JiFenFangShi: 0 by card kind, 1 by goods category
    bool discountEarnsPoints = false; // YouHuiJiFen
};
// As the points-mode dialog shows them (its own default for the mode is 1).
PointsOptions loadPointsOptions(const IniStore &settings);
// Stores both and hands them to the running system.
bool savePointsOptions(Tdm &module, const PointsOptions &options);

// Figures as the boxes show a stored value: the shortest decimal ("100", "0.8", "-1").
QString shortNumber(Points value);
QString shortNumber(Rate value);
QString shortNumber(Money value);

} // namespace hy
