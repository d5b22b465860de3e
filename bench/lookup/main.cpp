// The desk's member lookup on a seeded shop (100 000 members): a whole card number, a phone, pinyin
// initials, a name, a whole two-character name and a name's first two characters, a text of about 2 000 hits,
// one digit and an empty Enter, through the desk's own code path (the lookup query, the pick list's model
// filled to its first screen, the first member read) and, by hand, the desk's own statement with the same
// first screen and member read, the sides alternated; min and median of each, the paired ratio (median of
// the per-pair ratios), and whether the desk's statement seeks an index or scans. Then the same on
// PostgreSQL (the seeded members copied to a database on the test server) when one is reachable.
//
//   bench_lookup <seeded database> [--runs N] [--no-pg]
//
// Targets: a whole card number ≤ 5 ms; two characters: the first screen ≤ 50 ms; one digit or an empty
// Enter: the first screen ≤ 200 ms; about 2 000 hits ≤ 2 × by hand.
// The members' own texts make the cases, so they hit on any seed.
#include "../support/benchshop.h"

#include "core/listmodel.h"
#include "members/memberdesk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>

using namespace hy;

namespace {

struct Case {
    const char *label;
    QString text;
    const char *target;
};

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
    // A whole two-character name (common among the seeded members) and a name's first two characters.
    Query two(db, QStringLiteral("SELECT mingcheng FROM hy WHERE state <> 2 AND length(mingcheng) = 2 ORDER BY id LIMIT 1 OFFSET 20000"));
    two.exec();
    const QString twoName = two.next() ? two.value(0).toString() : name.left(2);
    return {{"whole card number", card, "<= 5 ms"},
            {"phone", phone, ""},
            {"pinyin initials", pinyin, ""},
            {"name", name, ""},
            {"two-character name", twoName, "first screen <= 50 ms"},
            {"name's first two", name.left(2), "first screen <= 50 ms"},
            {"about 2 000 hits", wide, "<= 2 x by hand"},
            {"one digit", QStringLiteral("5"), "first screen <= 200 ms"},
            {"empty Enter", QString(), "first screen <= 200 ms"}};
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
    if (plan.contains(u"ix_hy_search_pairs"))
        return QStringLiteral("seeks the pair index");
    return QStringLiteral("scans");
}

qint64 memberCount(Database &db)
{
    Query q(db, QStringLiteral("SELECT COUNT(*) FROM hy"));
    q.exec();
    q.next();
    return q.value(0).toLongLong();
}

void run(const char *engine, Database &db, int runs)
{
    std::printf("\n%s, %lld members\n", engine, memberCount(db));
    SqlListModel model(db);
    for (const Case &c : cases(db)) {
        std::vector<double> desk, hand, ratios;
        int hits = 0;
        for (int i = 0; i < runs; ++i) {
            // The sides alternate which goes first.
            QElapsedTimer t;
            double d = 0, h = 0;
            for (int side = 0; side < 2; ++side) {
                t.start();
                if ((side == 0) == (i % 2 == 0)) {
                    hits = throughDesk(db, model, c.text);
                    d = t.nsecsElapsed() / 1e6;
                } else {
                    byHand(db, c.text, SqlListModel::kDefaultPageSize);
                    h = t.nsecsElapsed() / 1e6;
                }
            }
            desk.push_back(d);
            hand.push_back(h);
            ratios.push_back(d / h);
        }
        const MemberLookupQuery all = memberLookupQuery(db, c.text, QStringLiteral("COUNT(*)"));
        Query count(db, all.sql, all.params);
        count.exec();
        count.next();
        const bench::Figures d = bench::summarise(desk);
        const bench::Figures h = bench::summarise(hand);
        std::sort(ratios.begin(), ratios.end());
        const double ratio = ratios[ratios.size() / 2];
        // The target's verdict: a time in ms, or a ratio to by hand.
        QString verdict;
        const QString target = QString::fromLatin1(c.target);
        static const QRegularExpression limit(QStringLiteral("<= ([0-9.]+) (ms|x)"));
        const QRegularExpressionMatch m = limit.match(target);
        if (m.hasMatch())
            verdict = (m.captured(2) == u"ms" ? d.medianMs : ratio) <= m.captured(1).toDouble() ? QStringLiteral(" met") : QStringLiteral(" NOT met");
        std::printf("  %-18s %-14s %6d hits (%3d shown)  desk min %7.2f med %7.2f ms | by hand min %7.2f med %7.2f ms | "
                    "paired ratio %.2f | %s%s%s%s\n",
                    c.label, qPrintable(c.text.isEmpty() ? QStringLiteral("\"\"") : c.text), count.value(0).toInt(), hits, d.minMs,
                    d.medianMs, h.minMs, h.medianMs, ratio, qPrintable(seekOrScan(db, c.text)), *c.target ? "; target " : "", c.target,
                    qPrintable(verdict));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 15;
    bool pg = true;
    QString seeded;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--runs" && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
        else if (args[i] == u"--no-pg")
            pg = false;
        else
            seeded = QFileInfo(args[i]).absoluteFilePath();
    }
    if (!bench::seededFileArgument(seeded, "bench_lookup <seeded database> [--runs N] [--no-pg]"))
        return 2;
    QString error;
    std::printf("desk member lookup, %d alternated runs per side\n", runs);
    {
        auto shop = bench::Shop::start(seeded, &error);
        if (!shop) {
            std::fprintf(stderr, "bench_lookup: %s\n", qPrintable(error));
            return 1;
        }
        run("SQLite", shop->db(), runs);
    }
    if (!pg)
        return 0;
    auto server = bench::serverDatabase();
    if (!server) {
        std::printf("\nPostgreSQL: no server (eval \"$(scripts/pg-test-server start)\" first)\n");
        return 0;
    }
    auto shop = bench::Shop::start(server->url, &error);
    if (!shop) {
        std::fprintf(stderr, "bench_lookup: PostgreSQL: %s\n", qPrintable(error));
        return 1;
    }
    if (bench::copyMembers(seeded, shop->db()) <= 0) {
        std::fprintf(stderr, "bench_lookup: the members were not copied\n");
        return 1;
    }
    run("PostgreSQL", shop->db(), runs);
    return 0;
}
