// The member list on a seeded shop (100 000 members), as the list window drives its model: open (the
// list's query and its first screen), re-select a member added last (after the add, the list reloads at the
// new member, who sorts last), the same on the list sorted by name and by card number, and
// the process's resident memory after each. The older way of re-selecting, fetching page after page until
// the member turns up, runs once for comparison. Then the same re-select through the list window itself
// (Thy_frm shown at 1366 × 700, offscreen: the reload at the member, made current and scrolled to, and
// the grid painted; the footers come after, from the event loop, off that path), in its own order and sorted by each column both ways by clicks on
// the titles, with the
// rows the model then holds.
//
//   bench_memberlist <seeded database> [--runs N] [--window-runs N]
//
// Targets: re-selecting in the model ≤ 200 ms, through the window ≤ 50 ms in every order without fetching the
// rows before the member; memory bounded (a few MiB over the open list, not a page per screen).
#include "../support/benchshop.h"

#include "core/clock.h"
#include "core/listmodel.h"
#include "core/ui/hygrid.h"
#include "members/memberlist.h"
#include "members/ui/hy_frm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>

using namespace hy;

namespace {

QVector<SqlListModel::ColumnSpec> columns()
{
    using K = SqlListModel::Kind;
    using F = SqlListModel::Footer;
    return {{QStringLiteral("cardno"), QStringLiteral("会员卡号"), K::Text, F::Count},
            {QStringLiteral("mingcheng"), QStringLiteral("会员姓名")},
            {QStringLiteral("cardkind"), QStringLiteral("会员卡类型")},
            {QStringLiteral("jifen"), QStringLiteral("积分"), K::Points, F::Sum},
            {QStringLiteral("bkriqi"), QStringLiteral("办卡日期"), K::Date},
            {QStringLiteral("dianhua"), QStringLiteral("电话")},
            {QStringLiteral("ye"), QStringLiteral("余额"), K::Money, F::Sum},
            {QStringLiteral("yxriqi"), QStringLiteral("有效期"), K::Date}};
}

void open(Database &db, SqlListModel &model, const QString &orderBy)
{
    const MemberListQuery q = memberListQuery(db, ValidityFilter::All, Clock::today());
    model.setQuery(q.sql, q.params, columns(), orderBy);
}

// Re-selecting a member just added, on the list sorted by each of its columns both ways, the window's way
// ("<column> ASC, id ASC" / "<column> DESC, id DESC"), and by the list's own order (id).
void reselectEveryOrder(QApplication &app, Database &db, SqlListModel &model, int runs, int &added, double before)
{
    QStringList orders{QStringLiteral("id")};
    for (const SqlListModel::ColumnSpec &c : columns())
        for (const char *dir : {" ASC", " DESC"})
            orders << c.field + QLatin1String(dir) + QStringLiteral(", id") + QLatin1String(dir);
    double worst = 0;
    QString worstOrder;
    for (const QString &orderBy : orders) {
        std::vector<double> opens, reselects;
        int position = -1;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            open(db, model, orderBy);
            model.rowCount();
            opens.push_back(t.nsecsElapsed() / 1e6);
            app.processEvents(); // the footers, after the first screen
            // The add dialog's new member.
            const qint64 id = insertReturningId(db,
                                                QStringLiteral("INSERT INTO hy (mingcheng, cardno, pinyin, state, cardkindno, ye, jifen) "
                                                               "VALUES (:n, :c, 'zz', 0, 0, 0, 0)"),
                                                {{":n", QStringLiteral("龥龥新会员%1").arg(added)}, {":c", QStringLiteral("0%1").arg(added)}});
            ++added;
            t.restart();
            position = model.reloadAt(QStringLiteral("id"), id);
            model.data(model.index(position, 1)); // the row the grid shows selected
            reselects.push_back(t.nsecsElapsed() / 1e6);
        }
        const bench::Figures o = bench::summarise(opens);
        const bench::Figures r = bench::summarise(reselects);
        if (r.medianMs > worst) {
            worst = r.medianMs;
            worstOrder = orderBy;
        }
        std::printf("  order %-26s open + first screen med %6.1f ms | re-select (row %6d) min %6.1f med %6.1f ms %s | rows held %d | "
                    "resident %.1f MiB (+%.1f)\n",
                    qPrintable(orderBy), o.medianMs, position, r.minMs, r.medianMs, r.medianMs <= 200 ? "ok  " : "OVER", model.fetchedRows(),
                    bench::residentMiB(), bench::residentMiB() - before);
    }
    std::printf("  slowest re-select: %.1f ms (%s), target <= 200 ms: %s\n", worst, qPrintable(worstOrder), worst <= 200 ? "met" : "NOT met");
}

// The window's own way: a member added, then the window's reload that keeps it selected, painted; in the
// window's own order and after clicks on each title (ascending, then descending).
void reselectThroughWindow(QApplication &app, Database &db, int runs, int &added)
{
    Thy_frm window(MemberListRole::Page);
    window.resize(1366, 700);
    window.show();
    app.processEvents();
    SqlListModel &model = *window.model();
    QHeaderView *titles = window.grid()->horizontalHeader();
    double worst = 0;
    QString worstOrder;
    bool allSelected = true;
    auto measure = [&](const QString &order) {
        std::vector<double> times;
        int position = -1, held = 0;
        bool selected = true;
        for (int i = 0; i < runs; ++i) {
            const qint64 id = insertReturningId(db,
                                                QStringLiteral("INSERT INTO hy (mingcheng, cardno, pinyin, state, cardkindno, ye, jifen) "
                                                               "VALUES (:n, :c, 'zz', 0, 0, 0, 0)"),
                                                {{":n", QStringLiteral("龥龥新会员%1").arg(added)}, {":c", QStringLiteral("0%1").arg(added)}});
            ++added;
            QElapsedTimer t;
            t.start();
            window.reloadKeeping(id);
            window.grid()->viewport()->repaint();
            times.push_back(t.nsecsElapsed() / 1e6);
            position = window.currentRow();
            held = model.fetchedRows();
            selected = selected && model.value(position, QStringLiteral("id")).toLongLong() == id;
            app.processEvents(); // the footers, off the re-select's path
        }
        const bench::Figures f = bench::summarise(times);
        if (f.medianMs > worst) {
            worst = f.medianMs;
            worstOrder = order;
        }
        allSelected = allSelected && selected;
        std::printf("  order %-26s re-select (row %6d) min %6.1f med %6.1f ms %s | rows held %6d | %s\n", qPrintable(order), position, f.minMs,
                    f.medianMs, f.medianMs <= 50 ? "ok  " : "OVER", held, selected ? "member selected" : "MEMBER NOT SELECTED");
    };
    measure(QStringLiteral("id (the window's own)"));
    for (int c = 0; c < model.columnCount(); ++c)
        for (const char *dir : {" ASC", " DESC"}) {
            emit titles->sectionClicked(c);
            app.processEvents();
            measure(model.columns().at(c).field + QLatin1String(dir));
        }
    std::printf("  slowest re-select through the window: %.1f ms (%s), target <= 50 ms: %s%s\n", worst, qPrintable(worstOrder),
                worst <= 50 ? "met" : "NOT met", allSelected ? "" : "; a member was NOT selected");
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    int windowRuns = 3;
    if (const qsizetype at = args.indexOf(QStringLiteral("--window-runs")); at > 0 && at + 1 < args.size()) {
        windowRuns = qMax(1, args[at + 1].toInt());
        args.remove(at, 2);
    }
    const bench::SeededArgs given = bench::seededArgs(args, "--runs", 10);
    const int runs = qMax(1, given.count);
    QString seeded = given.seeded.isEmpty() ? QString() : QFileInfo(given.seeded).absoluteFilePath();
    if (!bench::seededFileArgument(seeded, "bench_memberlist <seeded database> [--runs N]"))
        return 2;
    // A scratch copy: the benchmark adds members.
    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("shop.db"));
    if (!QFile::copy(seeded, file)) {
        std::fprintf(stderr, "bench_memberlist: cannot copy the database\n");
        return 1;
    }
    QString error;
    auto shop = bench::Shop::start(file, &error);
    if (!shop) {
        std::fprintf(stderr, "bench_memberlist: %s\n", qPrintable(error));
        return 1;
    }
    Database &db = shop->db();
    const double before = bench::residentMiB();
    std::printf("member list, %d runs (SQLite)\n", runs);
    SqlListModel model(db);
    int added = 0; // card numbers are unique: every added member gets its own
    reselectEveryOrder(app, db, model, runs, added, before);
    // The older way, once: fetch pages until the member turns up (what the list did before it asked for the
    // member's position).
    open(db, model, QStringLiteral("id"));
    const qint64 last = insertReturningId(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, state, cardkindno) VALUES ('末位', 'last', 0, 0)"));
    QElapsedTimer t;
    t.start();
    model.reload();
    int row = model.findRow(QStringLiteral("id"), last);
    while (row < 0 && model.canFetchMore({})) {
        model.fetchMore({});
        row = model.findRow(QStringLiteral("id"), last);
    }
    std::printf("  for comparison, fetching page after page (by key) to row %d: %.1f ms, resident %.1f MiB (+%.1f)\n", row, t.nsecsElapsed() / 1e6,
                bench::residentMiB(), bench::residentMiB() - before);
    model.clear();
    std::printf("member list window, %d runs per order (SQLite)\n", windowRuns);
    reselectThroughWindow(app, db, windowRuns, added);

    // The same on PostgreSQL, the seeded members copied to a database on the test server; the SQLite list
    // and shop go first, so nothing of theirs runs from the event loop on the other connection.
    model.clear();
    app.processEvents();
    shop.reset();
    auto server = bench::serverDatabase();
    if (!server) {
        std::printf("PostgreSQL  skipped (no test server: eval \"$(scripts/pg-test-server start)\")\n");
        return 0;
    }
    auto pg = bench::Shop::start(server->url, &error);
    // Without the vacuum the counts would read the table where a shop's server, whose members were added long
    // ago, reads the index alone.
    if (!pg || bench::copyMembers(seeded, pg->db()) <= 0) {
        std::printf("PostgreSQL  cannot copy the members: %s\n", qPrintable(error));
        return 1;
    }
    bench::vacuumAsAShopServer(pg->db(), QStringLiteral("hy"));
    std::printf("member list, %d runs (PostgreSQL)\n", runs);
    SqlListModel pgModel(pg->db());
    reselectEveryOrder(app, pg->db(), pgModel, runs, added, bench::residentMiB());
    pgModel.clear();
    std::printf("member list window, %d runs per order (PostgreSQL)\n", windowRuns);
    reselectThroughWindow(app, pg->db(), windowRuns, added);
    return 0;
}
