#pragma once
// What the benchmarks on a seeded shop share: figures of alternated runs, a program folder started on a
// database (the seeded SQLite file, or a database on the PostgreSQL test server), and the seeded members
// copied to the server. Header only: each benchmark is one program.

#include "core/datamodule.h"
#include "core/pgaddress.h"
#include "core/session.h"
#include "benchrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace hy::bench {

struct Figures {
    double minMs = 0;
    double medianMs = 0;
};

inline Figures summarise(std::vector<double> ms)
{
    const Spread s = spread(std::move(ms));
    return {s.min, s.median};
}

// Resident memory of this process, in MiB.
inline double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// A program folder whose settings name the database, with the data module started as the program starts
// it and the administrator logged in.
class Shop {
public:
    // location: an SQLite file, or a "postgresql://" address.
    static std::unique_ptr<Shop> start(const QString &location, QString *error)
    {
        auto shop = std::unique_ptr<Shop>(new Shop);
        QDir(shop->m_dir.path()).mkpath(QStringLiteral("data"));
        QFile ini(shop->m_dir.filePath(QStringLiteral("data/sys.ini")));
        if (!ini.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write the settings");
            return nullptr;
        }
        ini.write(QStringLiteral("[databaseinfo]\r\npathinfo=%1\r\n").arg(location).toUtf8());
        ini.close();
        shop->m_dm = std::make_unique<Tdm>(shop->m_dir.path());
        if (shop->m_dm->DataModuleCreate(error) != Tdm::StartResult::Ok)
            return nullptr;
        if (login(shop->m_dm->db(), QStringLiteral("admin"), QString()) != LoginResult::Ok) {
            *error = QStringLiteral("admin cannot log in");
            return nullptr;
        }
        return shop;
    }
    Database &db() { return m_dm->db(); }
    Tdm &module() { return *m_dm; }

private:
    Shop() = default;
    QTemporaryDir m_dir;
    std::unique_ptr<Tdm> m_dm;
};

// A database on the test server of scripts/pg-test-server for this run (or HY_BENCH_PGURL as it is),
// dropped with the object; kept (its name printed) with HY_BENCH_KEEP_PG=1, so its plans and buffer reads can
// be looked at on the server after the run.
struct ServerDatabase {
    QString url;
    QString name;
    QString adminConnection; // one per database, so two may be alive at once
    ~ServerDatabase()
    {
        if (name.isEmpty())
            return;
        if (qEnvironmentVariableIsSet("HY_BENCH_KEEP_PG")) {
            std::printf("kept the server database %s\n", qPrintable(name));
            QSqlDatabase::database(adminConnection).close();
            QSqlDatabase::removeDatabase(adminConnection);
            return;
        }
        {
            QSqlDatabase admin = QSqlDatabase::database(adminConnection);
            QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
            admin.close();
        }
        QSqlDatabase::removeDatabase(adminConnection);
    }
};

inline std::unique_ptr<ServerDatabase> serverDatabase()
{
    auto db = std::make_unique<ServerDatabase>();
    db->url = qEnvironmentVariable("HY_BENCH_PGURL");
    if (!db->url.isEmpty())
        return db;
    const QString host = qEnvironmentVariable("HY_TEST_PGHOST");
    if (host.isEmpty())
        return nullptr;
    PgAddress a;
    a.host = host;
    a.port = qEnvironmentVariable("HY_TEST_PGPORT", QStringLiteral("5432")).toInt();
    a.user = qEnvironmentVariable("HY_TEST_PGUSER", QStringLiteral("postgres"));
    a.database = QStringLiteral("hy_bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    db->adminConnection = QStringLiteral("bench_admin_") + a.database;
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), db->adminConnection);
    admin.setHostName(a.host);
    admin.setPort(a.port);
    admin.setUserName(a.user);
    admin.setDatabaseName(QStringLiteral("postgres"));
    if (!admin.open()) {
        std::printf("PostgreSQL  cannot reach the test server: %s\n", qPrintable(admin.lastError().text()));
        return nullptr;
    }
    if (!QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE ") + a.database + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0"))) {
        std::printf("PostgreSQL  cannot create a database\n");
        return nullptr;
    }
    db->name = a.database;
    db->url = a.toUrl();
    return db;
}

// Copies the rows of a table of a seeded SQLite file (those matching where, when given) into a started
// database of the program (the server's), 200 at a time, and brings the id counter past them. Returns the
// number of rows copied.
inline int copyRows(const QString &seededFile, Database &to, const QString &table, const QString &where = {})
{
    int copied = 0;
    {
        QSqlDatabase from = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_seed_source"));
        from.setDatabaseName(seededFile);
        from.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!from.open())
            return -1;
        const QStringList columns = to.columns(table);
        QStringList wanted;
        const QSqlRecord source = from.record(table);
        for (const QString &c : columns)
            if (source.indexOf(c) >= 0)
                wanted << c;
        QSqlQuery read(from);
        read.setForwardOnly(true);
        read.exec(QStringLiteral("SELECT ") + wanted.join(u',') + QStringLiteral(" FROM ") + table
                  + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) + QStringLiteral(" ORDER BY id"));
        runInTransaction(to, [&] {
            QVector<QVariantList> batch;
            auto flush = [&] {
                if (batch.isEmpty())
                    return;
                QStringList rows;
                Params params;
                for (int r = 0; r < batch.size(); ++r) {
                    QStringList names;
                    for (int c = 0; c < wanted.size(); ++c) {
                        const QString p = QStringLiteral(":v%1_%2").arg(r).arg(c);
                        names << p;
                        // Dates arrive as SQLite's text, which the server reads as its timestamps.
                        params.insert(p, batch[r][c]);
                    }
                    rows << u'(' + names.join(u',') + u')';
                }
                exec(to,
                     QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + wanted.join(u',')
                         + QStringLiteral(") OVERRIDING SYSTEM VALUE VALUES ") + rows.join(u','),
                     params);
                batch.clear();
            };
            while (read.next()) {
                QVariantList row;
                for (int c = 0; c < wanted.size(); ++c)
                    row << read.value(c);
                batch << row;
                ++copied;
                if (batch.size() == 200)
                    flush();
            }
            flush();
            exec(to, QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), (SELECT MAX(id) FROM %1))").arg(table));
        });
        from.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_seed_source"));
    exec(to, QStringLiteral("ANALYZE ") + table);
    return copied;
}

// The seeded members, copied as copyRows does.
inline int copyMembers(const QString &seededFile, Database &to) { return copyRows(seededFile, to, QStringLiteral("hy")); }

// Copied rows as a shop's server holds them: vacuumed long since by autovacuum, so its visibility map is set and
// a count can read an index alone. The test server commits asynchronously, and VACUUM marks no page whose rows'
// commit is not yet flushed: the statistics' commit, made synchronous, flushes the copy's first. TABLES names
// the tables (all of them when empty).
inline void vacuumAsAShopServer(Database &db, const QString &tables = {})
{
    exec(db, QStringLiteral("SET synchronous_commit = on"));
    exec(db, QStringLiteral("ANALYZE ") + tables);
    exec(db, QStringLiteral("VACUUM ") + tables);
    exec(db, QStringLiteral("RESET synchronous_commit"));
}

// A seeded database given on the command line, or a message and false.
inline bool seededFileArgument(const QString &path, const char *usage)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        std::fprintf(stderr, "usage: %s   (make the database with build/bench/seed/hy_seed)\n", usage);
        return false;
    }
    return true;
}

} // namespace hy::bench
