#pragma once

#include "core/datamodule.h"
#include "core/pgaddress.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <memory>

namespace hy::test {

// A temporary program folder (data/, report/) with a fresh database of the back end the test run names
// (HY_TEST_BACKEND: "sqlite" by default, or "postgres" with a server from scripts/pg-test-server).
// The data module is created and started as the program starts it; the operator "admin" is logged in
// unless login is false.
class TestDatabase {
public:
    explicit TestDatabase(bool login = true);
    ~TestDatabase();

    Tdm &module() { return *m_dm; }
    Database &db() { return m_dm->db(); }
    QString programDir() const { return m_dir.path(); }
    QString path(const QString &relative) const { return m_dir.path() + u'/' + relative; }
    Backend backend() const;

    // Starts the data module again on the same folder (a second program start); start, when given, runs the
    // new module's start in place of DataModuleCreate().
    Tdm::StartResult restart();
    Tdm::StartResult restart(const std::function<Tdm::StartResult(Tdm &)> &start);

    static QString backendName();

    // The test server of the run (HY_TEST_PGHOST, HY_TEST_PGPORT, HY_TEST_PGUSER), as an address of database;
    // false when the run has none.
    static bool hasServer();
    static PgAddress serverAddress(const QString &database);

    // A new empty database of the fixture's back end, removed with the fixture: an SQLite file name in the
    // program folder (not created), or the address of an empty database on the test server.
    QString createEmptyDatabase();
    // A new database on the test server, removed with the fixture; its name.
    QString createServerDatabase();

private:
    void prepareServerDatabase();

    QTemporaryDir m_dir;
    std::unique_ptr<Tdm> m_dm;
    QString m_serverDb;
    QStringList m_extraServerDbs;
    int m_extraFiles = 0;
};

// Every row of the named tables, a line "table:value|value|…" each, in id order: compared before and after an
// operation, it shows that nothing was written.
QStringList tableRows(const Database &db, std::initializer_list<const char *> tables);

} // namespace hy::test
