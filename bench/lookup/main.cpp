// The desk's member lookup on a seeded shop (100 000 members): a whole card number (of a member with a longer
// name and of one with a two-character name), a phone, pinyin initials, a name, a whole two-character name, a
// name's first two characters, its first character, a text of about 2 000 hits, two digits, one digit and an
// empty Enter, through the desk's own code path (the lookup query, the pick list's model filled to its first
// screen, the first member read) and, by hand, the desk's own statement with the same first screen and member
// read, the sides alternated; min and median of each, the paired ratio (median of the per-pair ratios), and
// whether the desk's statement seeks an index or scans. Then the same on PostgreSQL (the seeded members copied
// to a database on the test server) when one is reachable. With --grown, the same texts on a larger seeded
// shop (300 000 members), each case's median against its median on the first.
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
            {"two digits", QStringLiteral("13")},
            {"one digit", QStringLiteral("5")},
            {"empty Enter", QString()}};
}

// The desk: the lookup query paged by the list model (first screen), and the first member read whole.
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
    const QString plan = db.queryPlan(lookup.sql + QStringLiteral(" ORDER BY id LIMIT 256"), lookup.params);
    if (qEnvironmentVariableIsSet("HY_BENCH_PLANS"))
        std::printf("%s\n", qPrintable(plan));
    if (plan.contains(u"hy_fts") || plan.contains(u"ix_hy_trgm"))
        return QStringLiteral("seeks the trigram index");
    if (plan.contains(u"hy_pieces"))
        return QStringLiteral("seeks the piece index");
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

// Each case's median through the desk, in the order of the cases.
std::vector<double> run(const char *engine, Database &db, int runs, const QVector<Case> &texts)
{
    std::printf("\n%s, %lld members\n", engine, memberCount(db));
    SqlListModel model(db);
    std::vector<double> medians;
    for (const Case &c : texts) {
        std::vector<double> desk, hand;
        int hits = 0;
        for (int i = 0; i < runs; ++i)
            bench::timePair(
                i, [&] { hits = throughDesk(db, model, c.text); }, [&] { byHand(db, c.text, SqlListModel::kDefaultPageSize); }, desk, hand);
        const MemberLookupQuery all = memberLookupQuery(db, c.text, QStringLiteral("COUNT(*)"));
        Query count(db, all.sql, all.params);
        count.exec();
        count.next();
        const bench::Figures d = bench::summarise(desk);
        const bench::Figures h = bench::summarise(hand);
        const double ratio = bench::pairedRatio(desk, hand);
        medians.push_back(d.medianMs);
        std::printf("  %-18s %-14s %6d hits (%3d shown)  desk min %7.2f med %7.2f ms | by hand min %7.2f med %7.2f ms | "
                    "paired ratio %.2f | %s; target %s %s\n",
                    c.label, qPrintable(c.text.isEmpty() ? QStringLiteral("\"\"") : c.text), count.value(0).toInt(), hits, d.minMs,
                    d.medianMs, h.minMs, h.medianMs, ratio, qPrintable(seekOrScan(db, c.text)),
                    qPrintable(c.targetMs > 0 ? QStringLiteral("<= %1 ms").arg(c.targetMs) : QStringLiteral("<= %1 x by hand").arg(kWideRatio)),
                    (c.targetMs > 0 ? d.medianMs <= c.targetMs : ratio <= kWideRatio) ? "met" : "NOT met");
    }
    return medians;
}

// The larger shop's medians against the first one's, case by case.
void printGrowth(const char *engine, const QVector<Case> &texts, const std::vector<double> &first, const std::vector<double> &grown)
{
    std::printf("\n%s, the larger shop against the first (median through the desk)\n", engine);
    for (int i = 0; i < texts.size() && i < int(first.size()) && i < int(grown.size()); ++i) {
        const double growth = first[size_t(i)] > 0 ? grown[size_t(i)] / first[size_t(i)] : 0;
        std::printf("  %-18s %7.2f ms -> %7.2f ms  x %.2f; target <= %.1f x %s\n", texts[i].label, first[size_t(i)], grown[size_t(i)], growth,
                    kGrowthTarget, growth <= kGrowthTarget ? "met" : "NOT met");
    }
}

// The seeded members on a database of the test server, or nothing.
std::unique_ptr<bench::Shop> serverShop(const bench::ServerDatabase &server, const QString &seeded)
{
    QString error;
    auto shop = bench::Shop::start(server.url, &error);
    if (!shop) {
        std::fprintf(stderr, "bench_lookup: PostgreSQL: %s\n", qPrintable(error));
        return nullptr;
    }
    if (bench::copyMembers(seeded, shop->db()) <= 0) {
        std::fprintf(stderr, "bench_lookup: the members were not copied\n");
        return nullptr;
    }
    // The copy's writes flushed before the timing, so the lookups are not timed against the server writing
    // out the copy (a shop's members and their pieces, gigabytes of WAL for the larger shop).
    try {
        exec(shop->db(), QStringLiteral("CHECKPOINT"));
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_lookup: no checkpoint after the copy: %s\n", qPrintable(e.message()));
    }
    return shop;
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
    std::vector<double> first;
    {
        auto shop = bench::Shop::start(seeded, &error);
        if (!shop) {
            std::fprintf(stderr, "bench_lookup: %s\n", qPrintable(error));
            return 1;
        }
        texts = cases(shop->db());
        first = run("SQLite", shop->db(), runs, texts);
    }
    if (!grown.isEmpty()) {
        auto shop = bench::Shop::start(grown, &error);
        if (!shop) {
            std::fprintf(stderr, "bench_lookup: %s\n", qPrintable(error));
            return 1;
        }
        printGrowth("SQLite", texts, first, run("SQLite, larger shop", shop->db(), runs, texts));
    }
    if (!pg)
        return 0;
    std::vector<double> pgFirst;
    {
        auto server = bench::serverDatabase();
        if (!server) {
            std::printf("\nPostgreSQL: no server (eval \"$(scripts/pg-test-server start)\" first)\n");
            return 0;
        }
        auto shop = serverShop(*server, seeded);
        if (!shop)
            return 1;
        pgFirst = run("PostgreSQL", shop->db(), runs, texts);
    }
    if (!grown.isEmpty()) {
        auto server = bench::serverDatabase();
        auto shop = server ? serverShop(*server, grown) : nullptr;
        if (!shop)
            return 1;
        printGrowth("PostgreSQL", texts, pgFirst, run("PostgreSQL, larger shop", shop->db(), runs, texts));
    }
    return 0;
}
