// The desk's member lookup on a seeded shop (100 000 members): a whole card number (of a member with a longer
// name and of one with a two-character name), a phone, pinyin initials, a name, a whole two-character name, a
// name's first two characters, its first character, a text of about 2 000 hits, a card's first four digits
// (about 10 000 hits), two digits, one digit and an empty Enter, through the desk's own code path (the lookup
// query, the pick list's model filled to its first page of 64 rows, the first member read) and, by hand, the
// desk's own statement with the same first screen and member read, the sides alternated; min and median of
// each, the paired ratio (median of the per-pair ratios), and whether the desk's statement seeks an index or
// scans. Then the same on PostgreSQL (the seeded members copied to a database on the test server) when one is
// reachable. With --grown, the same texts on a larger seeded shop (300 000 members) too, its pairs interleaved
// with the first shop's (a pair on one, then on the other), and each case's time there against its time on the
// first: the medians, and the median of the pairs' ratios.
//
//   bench_lookup <seeded database> [--grown <larger seeded database>] [--runs N] [--no-pg]
//
// Targets: every case's first screen <= 5 ms through the desk (about 2 000 hits: <= 2 x by hand); on the larger
// shop within 1.5 x its time on the first.
#include "../support/benchshop.h"

#include "core/listmodel.h"
#include "members/memberdesk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace hy;

namespace {

constexpr double kTargetMs = 5;
constexpr double kWideRatio = 2; // a text of about 2 000 hits against its statement by hand

struct Case {
    const char *label;
    QString text;
    // The first screen's target through the desk; 0: a ratio to by hand instead.
    double targetMs = kTargetMs;
};
constexpr double kGrowthTarget = 1.5;

// The members' own texts make the cases, so they hit on any seed.
QVector<Case> cases(Database &db)
{
    Query q(db, QStringLiteral("SELECT cardno, dianhua, pinyin, mingcheng FROM hy WHERE state <> 2 AND cardno <> '' AND "
                               "length(mingcheng) >= 3 ORDER BY id LIMIT 1 OFFSET 50000"));
    q.exec();
    q.next();
    const QString card = q.value(0).toString();
    const QString phone = q.value(1).toString();
    const QString pinyin = q.value(2).toString();
    const QString name = q.value(3).toString();
    // A text near 2 000 hits: the first four digits of the card numbers around the middle.
    QString wide;
    int best = 0;
    for (int len = 3; len <= 6 && wide.isEmpty(); ++len) {
        for (const QString &candidate : {card.left(len), phone.left(len), card.mid(card.size() - len)}) {
            const MemberLookupQuery l = memberLookupQuery(db, candidate, QStringLiteral("COUNT(*)"));
            Query c(db, l.sql, l.params);
            c.exec();
            c.next();
            const int n = c.value(0).toInt();
            if (n >= 800 && n <= 6000 && std::abs(n - 2000) < std::abs(best - 2000)) {
                best = n;
                wide = candidate;
            }
        }
    }
    if (wide.isEmpty())
        wide = phone.left(5);
    // A whole two-character name (common among the seeded members), with its member's card, and a name's
    // first two characters.
    Query two(db, QStringLiteral("SELECT mingcheng, cardno FROM hy WHERE state <> 2 AND cardno <> '' AND length(mingcheng) = 2 "
                                 "ORDER BY id LIMIT 1 OFFSET 20000"));
    two.exec();
    const bool hasTwo = two.next();
    const QString twoName = hasTwo ? two.value(0).toString() : name.left(2);
    const QString twoCard = hasTwo ? two.value(1).toString() : card;
    return {{"whole card number", card},
            {"card, 2-char name", twoCard},
            {"phone", phone},
            {"pinyin initials", pinyin},
            {"name", name},
            {"two-character name", twoName},
            {"name's first two", name.left(2)},
            {"one character", name.left(1)},
            {"about 2 000 hits", wide, 0},
            {"card's first four", card.left(4)},
            {"two digits", QStringLiteral("13")},
            {"one digit", QStringLiteral("5")},
            {"empty Enter", QString()}};
}

// The desk: the lookup query paged by the list model as the pick list pages it (its first page), and the first
// member read whole.
int throughDesk(Database &db, SqlListModel &model, const QString &typed)
{
    using Spec = SqlListModel::ColumnSpec;
    static const QVector<Spec> columns = {{QStringLiteral("cardno"), QStringLiteral("会员卡号")},
                                          {QStringLiteral("mingcheng"), QStringLiteral("会员姓名")},
                                          {QStringLiteral("pinyin"), QStringLiteral("首拼")}};
    const MemberLookupQuery lookup = memberLookupQuery(db, typed);
    model.setQuery(lookup.sql, lookup.params, columns, QStringLiteral("id"));
    if (model.rowCount() > 0)
        memberById(db, model.value(0, QStringLiteral("id")).toLongLong());
    return model.rowCount();
}

// By hand: the desk's own statement, its first screen read, and the first member read whole.
int byHand(Database &db, const QString &typed, int screen)
{
    const MemberLookupQuery lookup = memberLookupQuery(db, typed, QStringLiteral("id, cardno, mingcheng, pinyin"));
    Query q(db, lookup.sql + QStringLiteral(" ORDER BY id LIMIT ") + QString::number(screen), lookup.params, Reuse::Prepared);
    q.raw().setForwardOnly(true);
    q.exec();
    int n = 0;
    qint64 first = -1;
    while (q.next()) {
        if (first < 0)
            first = q.value(0).toLongLong();
        for (int i = 0; i < 4; ++i)
            q.value(i);
        ++n;
    }
    if (first >= 0)
        memberById(db, first);
    return n;
}

QString seekOrScan(Database &db, const QString &typed)
{
    const MemberLookupQuery lookup = memberLookupQuery(db, typed);
    const QString plan =
        db.queryPlan(lookup.sql + QStringLiteral(" ORDER BY id LIMIT ") + QString::number(SqlListModel::kPickListPageSize), lookup.params);
    if (qEnvironmentVariableIsSet("HY_BENCH_PLANS"))
        std::printf("%s\n", qPrintable(plan));
    if (plan.contains(u"hy_fts") || plan.contains(u"ix_hy_trgm"))
        return QStringLiteral("seeks the trigram index");
    if (plan.contains(u"hy_pieces"))
        return QStringLiteral("seeks the piece index");
    if (plan.contains(u"hy_tails"))
        return QStringLiteral("seeks the tail index");
    if (plan.contains(u"hy_pkey") || plan.contains(u"ix_hy_order_id") || plan.contains(u"INTEGER PRIMARY KEY"))
        return QStringLiteral("walks the id order");
    return QStringLiteral("scans");
}

qint64 memberCount(Database &db)
{
    Query q(db, QStringLiteral("SELECT COUNT(*) FROM hy"));
    q.exec();
    q.next();
    return q.value(0).toLongLong();
}

// The server's own account of the desk's statement with its first screen (PostgreSQL's EXPLAIN ANALYZE, taken
// right after the case's pairs on that shop): the median planning and execution times of a few runs, and the
// pages the first of them found in shared buffers and had to read from outside them, as the timed runs did.
struct ServerFigures {
    bool known = false;
    double planMs = 0, execMs = 0;
    qint64 hit = 0, read = 0;
};

ServerFigures onServer(Database &db, const QString &typed)
{
    ServerFigures f;
    if (db.backend() != Backend::Postgres)
        return f;
    const MemberLookupQuery lookup = memberLookupQuery(db, typed, QStringLiteral("id, cardno, mingcheng, pinyin"));
    const QString sql = lookup.sql + QStringLiteral(" ORDER BY id LIMIT ") + QString::number(SqlListModel::kPickListPageSize);
    std::vector<double> plan, exec;
    for (int i = 0; i < 5; ++i) {
        const QString json = db.queryPlan(sql, lookup.params, QStringLiteral("ANALYZE, BUFFERS, TIMING OFF, FORMAT JSON"));
        const QJsonObject top = QJsonDocument::fromJson(json.toUtf8()).array().at(0).toObject();
        plan.push_back(top.value(u"Planning Time").toDouble());
        exec.push_back(top.value(u"Execution Time").toDouble());
        if (i == 0) {
            const QJsonObject root = top.value(u"Plan").toObject();
            f.hit = root.value(u"Shared Hit Blocks").toInteger();
            f.read = root.value(u"Shared Read Blocks").toInteger();
        }
    }
    f.planMs = bench::median(plan);
    f.execMs = bench::median(exec);
    f.known = true;
    return f;
}

// A shop's figures of one case.
struct CaseFigures {
    std::vector<double> desk, hand;
    int hits = 0;
    ServerFigures server;
};

// A shop being timed: its connection and the desk's list model on it.
struct TimedShop {
    Database &db;
    SqlListModel model;
    std::vector<CaseFigures> figures;
    explicit TimedShop(Database &shop) : db(shop), model(shop) { model.setPageSize(SqlListModel::kPickListPageSize); }
    void pair(int i, const QString &text, CaseFigures &f)
    {
        bench::timePair(
            i, [&] { f.hits = throughDesk(db, model, text); }, [&] { byHand(db, text, SqlListModel::kPickListPageSize); }, f.desk, f.hand);
    }
};

void printShop(const char *engine, TimedShop &shop, const QVector<Case> &texts)
{
    std::printf("\n%s, %lld members\n", engine, memberCount(shop.db));
    for (int i = 0; i < texts.size(); ++i) {
        const Case &c = texts[i];
        const CaseFigures &f = shop.figures[size_t(i)];
        const MemberLookupQuery all = memberLookupQuery(shop.db, c.text, QStringLiteral("COUNT(*)"));
        Query count(shop.db, all.sql, all.params);
        count.exec();
        count.next();
        const bench::Figures d = bench::summarise(f.desk);
        const bench::Figures h = bench::summarise(f.hand);
        const double ratio = bench::pairedRatio(f.desk, f.hand);
        std::printf("  %-18s %-14s %6d hits (%3d shown)  desk min %7.2f med %7.2f ms | by hand min %7.2f med %7.2f ms | "
                    "paired ratio %.2f | %s; target %s %s\n",
                    c.label, qPrintable(c.text.isEmpty() ? QStringLiteral("\"\"") : c.text), count.value(0).toInt(), f.hits, d.minMs, d.medianMs,
                    h.minMs, h.medianMs, ratio, qPrintable(seekOrScan(shop.db, c.text)),
                    qPrintable(c.targetMs > 0 ? QStringLiteral("<= %1 ms").arg(c.targetMs) : QStringLiteral("<= %1 x by hand").arg(kWideRatio)),
                    (c.targetMs > 0 ? d.medianMs <= c.targetMs : ratio <= kWideRatio) ? "met" : "NOT met");
        if (f.server.known)
            std::printf("  %-18s on the server: planning %.3f ms, execution %.3f ms, pages %lld in shared buffers, %lld read\n", "", f.server.planMs,
                        f.server.execMs, f.server.hit, f.server.read);
    }
}

// The larger shop's desk times against the first one's, case by case: the medians, and the median of the ratios
// of the pairs timed one after the other (the target's figure).
void printGrowth(const char *engine, const QVector<Case> &texts, const TimedShop &first, const TimedShop &grown)
{
    std::printf("\n%s, the larger shop against the first (through the desk; pairs of the two shops interleaved)\n", engine);
    for (int i = 0; i < texts.size(); ++i) {
        const CaseFigures &a = first.figures[size_t(i)];
        const CaseFigures &b = grown.figures[size_t(i)];
        const double from = bench::summarise(a.desk).medianMs;
        const double to = bench::summarise(b.desk).medianMs;
        const double growth = bench::pairedRatio(b.desk, a.desk);
        std::printf("  %-18s median %7.2f ms -> %7.2f ms (x %.2f) | paired ratio x %.2f; target <= %.1f x %s", texts[i].label, from, to,
                    from > 0 ? to / from : 0, growth, kGrowthTarget, growth <= kGrowthTarget ? "met" : "NOT met");
        if (a.server.known && b.server.known)
            std::printf(" | on the server %.3f -> %.3f ms, %d -> %d rows", a.server.planMs + a.server.execMs, b.server.planMs + b.server.execMs,
                        a.hits, b.hits);
        std::printf("\n");
    }
}

// Each case on the first shop and, when given, on the larger one: a pair (desk and by hand) on one shop, then
// a pair on the other, which goes first alternating, so a change in the machine's load meets both shops alike.
// The first run after the other shop's pair is slower (its connection's server process wakes from idling, its
// memory gone cold in the caches: two to seven tenths of a millisecond on a loaded machine), so which side goes
// first in a pair changes every second pair and that run falls to each shop's desk and by-hand side in turn.
// Changed with every pair, as the shops' order is, it fell to the larger shop's desk and the first shop's
// by-hand side every time, and the larger shop's desk came out up to twice the first's.
void run(const char *engine, Database &first, Database *grown, int runs, const QVector<Case> &texts)
{
    TimedShop a(first);
    std::unique_ptr<TimedShop> b = grown ? std::make_unique<TimedShop>(*grown) : nullptr;
    for (const Case &c : texts) {
        const bool grownFirst = b && a.figures.size() % 2 == 1;
        CaseFigures fa, fb;
        for (int i = 0; i < runs; ++i) {
            const int sides = b ? i / 2 : i;
            if (b && i % 2 == 1)
                b->pair(sides, c.text, fb);
            a.pair(sides, c.text, fa);
            if (b && i % 2 == 0)
                b->pair(sides, c.text, fb);
        }
        // The server's account on each shop, the first shop alternating as the pairs did.
        if (grownFirst)
            fb.server = onServer(b->db, c.text);
        fa.server = onServer(a.db, c.text);
        if (b && !grownFirst)
            fb.server = onServer(b->db, c.text);
        a.figures.push_back(fa);
        if (b)
            b->figures.push_back(fb);
    }
    printShop(engine, a, texts);
    if (!b)
        return;
    printShop((QByteArray(engine) + ", larger shop").constData(), *b, texts);
    printGrowth(engine, texts, a, *b);
}

// The seeded members copied to a database of the test server (the program's schema made there by its data
// module, closed after); false when that failed.
bool copiedToServer(const bench::ServerDatabase &server, const QString &seeded)
{
    QString error;
    auto shop = bench::Shop::start(server.url, &error);
    if (!shop) {
        std::fprintf(stderr, "bench_lookup: PostgreSQL: %s\n", qPrintable(error));
        return false;
    }
    if (bench::copyMembers(seeded, shop->db()) <= 0) {
        std::fprintf(stderr, "bench_lookup: the members were not copied\n");
        return false;
    }
    // The copy's writes flushed before the timing, so the lookups are not timed against the server writing
    // out the copy (a shop's members and their pieces, gigabytes of WAL for the larger shop). Then vacuumed as
    // a shop's server long since is: else autovacuum reads the fresh piece table while the lookups are timed,
    // and the walks of the piece table read its rows to learn what the visibility map would tell.
    try {
        exec(shop->db(), QStringLiteral("CHECKPOINT"));
        bench::vacuumAsAShopServer(shop->db());
        Query size(shop->db(), QStringLiteral("SELECT pg_total_relation_size('hy_pieces')"));
        size.exec();
        if (size.next())
            std::printf("\npiece table with its key: %.0f MB\n", size.value(0).toDouble() / (1024 * 1024));
        Query tails(shop->db(), QStringLiteral("SELECT pg_total_relation_size('hy_tails')"));
        tails.exec();
        if (tails.next())
            std::printf("tail table with its key: %.0f MB\n", tails.value(0).toDouble() / (1024 * 1024));
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_lookup: the copy not settled: %s\n", qPrintable(e.message()));
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 15;
    bool pg = true;
    QString seeded, grown;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--runs" && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
        else if (args[i] == u"--grown" && i + 1 < args.size())
            grown = QFileInfo(args[++i]).absoluteFilePath();
        else if (args[i] == u"--no-pg")
            pg = false;
        else
            seeded = QFileInfo(args[i]).absoluteFilePath();
    }
    const char *usage = "bench_lookup <seeded database> [--grown <larger seeded database>] [--runs N] [--no-pg]";
    if (!bench::seededFileArgument(seeded, usage) || (!grown.isEmpty() && !bench::seededFileArgument(grown, usage)))
        return 2;
    QString error;
    std::printf("desk member lookup, %d alternated pairs per case\n", runs);
    QVector<Case> texts;
    {
        // The seeded files only read, through connections of their own: a data module's start and login
        // would write the login's row into them.
        Database first(QStringLiteral("bench_lookup_first"));
        Database larger(QStringLiteral("bench_lookup_larger"));
        if (!first.openSqlite(seeded, false, &error) || (!grown.isEmpty() && !larger.openSqlite(grown, false, &error))) {
            std::fprintf(stderr, "bench_lookup: %s\n", qPrintable(error));
            return 1;
        }
        texts = cases(first);
        run("SQLite", first, grown.isEmpty() ? nullptr : &larger, runs, texts);
    }
    if (!pg)
        return 0;
    // Each shop copied by a data module of its own (one per run), and both timed through connections of
    // their own, opened alike: a shop timed on the data module's connection and the other on another would
    // differ by more than their sizes (the same shop on both differed by up to half).
    std::unique_ptr<bench::ServerDatabase> largerServer;
    if (!grown.isEmpty()) {
        largerServer = bench::serverDatabase();
        if (largerServer && !copiedToServer(*largerServer, grown))
            return 1;
    }
    auto server = bench::serverDatabase();
    if (!server) {
        std::printf("\nPostgreSQL: no server (eval \"$(scripts/pg-test-server start)\" first)\n");
        return 0;
    }
    if (!copiedToServer(*server, seeded))
        return 1;
    Database first(QStringLiteral("bench_lookup_first_pg"));
    Database larger(QStringLiteral("bench_lookup_larger_pg"));
    if (!first.openPostgres(server->url, &error) || (largerServer && !larger.openPostgres(largerServer->url, &error))) {
        std::fprintf(stderr, "bench_lookup: PostgreSQL: %s\n", qPrintable(error));
        return 1;
    }
    run("PostgreSQL", first, largerServer ? &larger : nullptr, runs, texts);
    return 0;
}
