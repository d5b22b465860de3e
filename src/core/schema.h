#pragma once

#include "core/db.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace hy::schema {

// Money, Quantity, Points and Rate hold a count of ten-thousandths (an amount of yuan; stock, line and counted
// quantities; points; discount factors, commission rates and bonus ratios). Float is only what earlier
// versions kept in floating point, for the upgrade to convert.
enum class Type { Counter, Integer, Float, Money, Quantity, DateTime, Bit, Text, LongText, Image, Points, Rate };
// A column of the integer count of ten-thousandths.
constexpr bool holdsTenThousandths(Type type) { return type == Type::Money || type == Type::Quantity || type == Type::Points || type == Type::Rate; }

struct Column {
    QString name;
    Type type;
    int width = 0;        // Text only
    bool upgrade = false; // added by the schema upgrade when missing, not by the installed database
    bool noCase = false;  // compared without letter case
    QString defaultSql{}; // portable default literal ("0", "1", "'3000-01-01 00:00:00'")
    bool primaryKey = false;
};

struct Table {
    QString name;
    bool installed; // one of the twenty tables of the installed empty database
    QVector<Column> columns;
};

// The 37 tables of the program, in the order the upgrade creates the missing ones.
const QVector<Table> &tables();
const Table *findTable(const QString &name);
const Column *findColumn(const Table &table, const QString &column);

// SQL type text of a column on a back end (for CREATE TABLE and ALTER TABLE ... ADD COLUMN).
QString columnDefinition(const Column &column, Backend backend, bool forAlter = false);
// CREATE TABLE for a table; upgrade columns only when withUpgradeColumns.
QString createTableSql(const Table &table, Backend backend, bool withUpgradeColumns);
// An object the upgrade makes when any of its names is missing from the catalog (tables, indexes, triggers,
// extensions, letter case ignored): on an up-to-date database it issues no DDL at all. An optional one may
// fail (an engine without the feature); its statements then roll back together and the program goes on
// without it. dependsOn: a name that must exist first (else the object is skipped).
struct AuxiliaryObject {
    QStringList names;
    QStringList sql;
    bool optional = false;
    QString dependsOn{};
    QString availableSql{}; // a query that returns a row when the object can be made here; empty: always
};
// The members the member list shows. Its statement carries this condition word for word, and PostgreSQL's
// indexes of the list's orders hold only those members; other statements say "state <> 2", which keeps
// those indexes out of their plans.
inline constexpr const char *kListedMembers = "COALESCE(state, 2) <> 2";
// PostgreSQL's piece table's key, named for what the table holds (pieces of up to three characters): the desk
// walks the table for a three-character text only where this key stands.
inline constexpr const char *kPiecesKey = "hy_pieces_upto3";
// The tails of the searched texts the desk finds a text of four characters or more by: each from a position on,
// at least this long, and kept to at most kTailLength characters (a longer text is found by its first ones).
inline constexpr int kShortestTail = 4;
inline constexpr int kTailLength = 10;
// The tail table's key, by whose name PostgreSQL's desk tells that the table stands.
inline constexpr const char *kTailsKey = "hy_tails_key";
// The member columns the desk's contains search looks in.
inline constexpr const char *kMemberSearchColumns[] = {"mingcheng", "cardno", "pinyin", "dianhua"};
QVector<AuxiliaryObject> auxiliaryObjects(Backend backend);
// Names of the tables, indexes, triggers and extensions the database holds, lower-cased, read in one go.
QStringList catalogNames(const Database &db);

// Indexes for the lookups (card number, phone, pinyin, lines by head, ledgers by member), unique keys and
// the document-number counter table; each statement is harmless when its object exists.
QStringList auxiliarySql(Backend backend);

// Creates the installed empty database: the twenty installed tables with their unmarked columns and the
// administrator "admin" (role "a", empty password). Does nothing when an installed table exists by the time it
// gets the schema lock (another counter created them).
void createInstalledDatabase(Database &db);

} // namespace hy::schema
