#pragma once

#include "core/datamodule.h"

#include <QTemporaryDir>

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

    // Starts the data module again on the same folder (a second program start).
    Tdm::StartResult restart();

    static QString backendName();

private:
    void prepareServerDatabase();

    QTemporaryDir m_dir;
    std::unique_ptr<Tdm> m_dm;
    QString m_serverDb;
};

} // namespace hy::test
