// Fills a database with a realistic shop for the benchmarks: members, a category tree with products,
// sales with their checkouts and lines, top-ups, counted goods, points grants and gift redemptions, written
// as the program writes them. The same seed gives the same database.
//
//   hy_seed <database file> [--seed N] [--members N] [--products N] [--sales N] [--lines N] [--force]

#include "core/datamodule.h"
#include "core/db.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

// Quantities are stored in ten-thousandths.
constexpr qlonglong kUnits = 10000;

// splitmix64: the same numbers on every machine and library, unlike the standard distributions.
class Random {
public:
    // The whole sequence follows from the seed alone, and each call moves it on. Adding, removing
    // or reordering a random call anywhere in the Seeder therefore changes every row written after
    // that point.
    explicit Random(quint64 seed) : m_state(seed) {}
    // Advances the state by a fixed increment, then scrambles a copy with xor-shifts and
    // multiplications. The state only ever grows by that increment, so no seed can get stuck.
    quint64 next()
    {
        quint64 z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Takes next() modulo the count of values in [lo, hi]. For example, range(1, 100) maps next()
    // % 100, which is 0..99, onto 1..100. Callers must pass hi >= lo.
    qint64 range(qint64 lo, qint64 hi) { return lo + qint64(next() % quint64(hi - lo + 1)); } // inclusive
    // Takes exactly `percent` of the 100 outcomes. For example, chance(70) is true for draws
    // 1..70; chance(0) is never true and chance(100) always is.
    bool chance(int percent) { return range(1, 100) <= percent; }
    template <typename T>
    const T &pick(const QVector<T> &v)
    {
        // The list must not be empty. The result refers into v, so callers that pass a temporary
        // list use it within the same expression.
        return v[qsizetype(next() % quint64(v.size()))];
    }

private:
    // The only state, so two generators with the same seed give the same numbers.
    quint64 m_state;
};

// One character of a name together with the letter that name() appends to the initials written
// beside the name.
struct Char {
    QString ch;
    QChar initial;
};

// Drawn evenly by pick(); together with kGiven it makes every member's and staff member's name.
const QVector<Char> kSurnames = {{"王", 'w'}, {"李", 'l'}, {"张", 'z'}, {"刘", 'l'}, {"陈", 'c'}, {"杨", 'y'}, {"黄", 'h'}, {"赵", 'z'}, {"吴", 'w'},
                                 {"周", 'z'}, {"徐", 'x'}, {"孙", 's'}, {"马", 'm'}, {"朱", 'z'}, {"胡", 'h'}, {"郭", 'g'}, {"何", 'h'}, {"高", 'g'},
                                 {"林", 'l'}, {"罗", 'l'}, {"郑", 'z'}, {"梁", 'l'}, {"谢", 'x'}, {"宋", 's'}, {"唐", 't'}, {"许", 'x'}, {"韩", 'h'},
                                 {"冯", 'f'}, {"邓", 'd'}, {"曹", 'c'}, {"彭", 'p'}, {"曾", 'z'}, {"肖", 'x'}, {"田", 't'}, {"董", 'd'}, {"袁", 'y'},
                                 {"潘", 'p'}, {"于", 'y'}, {"蒋", 'j'}, {"蔡", 'c'}, {"余", 'y'}, {"杜", 'd'}, {"叶", 'y'}, {"程", 'c'}, {"苏", 's'},
                                 {"魏", 'w'}, {"吕", 'l'}, {"丁", 'd'}, {"任", 'r'}, {"沈", 's'}};
// Given-name characters; name() takes one or two of them.
const QVector<Char> kGiven = {{"伟", 'w'}, {"芳", 'f'}, {"娜", 'n'}, {"敏", 'm'}, {"静", 'j'}, {"丽", 'l'}, {"强", 'q'}, {"磊", 'l'}, {"军", 'j'},
                              {"洋", 'y'}, {"勇", 'y'}, {"艳", 'y'}, {"杰", 'j'}, {"娟", 'j'}, {"涛", 't'}, {"明", 'm'}, {"超", 'c'}, {"秀", 'x'},
                              {"霞", 'x'}, {"平", 'p'}, {"刚", 'g'}, {"桂", 'g'}, {"英", 'y'}, {"华", 'h'}, {"玉", 'y'}, {"兰", 'l'}, {"萍", 'p'},
                              {"红", 'h'}, {"鹏", 'p'}, {"辉", 'h'}, {"婷", 't'}, {"雪", 'x'}, {"琳", 'l'}, {"晨", 'c'}, {"欣", 'x'}, {"怡", 'y'},
                              {"佳", 'j'}, {"子", 'z'}, {"浩", 'h'}, {"宇", 'y'}, {"轩", 'x'}, {"梓", 'z'}, {"涵", 'h'}, {"思", 's'}, {"雨", 'y'},
                              {"博", 'b'}, {"文", 'w'}, {"建", 'j'}, {"国", 'g'}, {"海", 'h'}};

// The row id of a card kind and its name, both written on each member row of that kind.
struct CardKind {
    qint64 id;
    QString name;
};
// What later steps need from a member row to write its sales, top-ups, counted goods and points
// without reading the row back.
struct Member {
    qint64 id;
    QString card;
    QString name;
    qint64 kind;
};
// Price in stored money units, 10000 to the whole amount. The service flag decides which products
// countedGoods() can use.
struct Product {
    qint64 id;
    qint64 price;
    bool service;
    QString name;
};

// Defaults for a full-size shop. parse() always overwrites topUps and counted from members.
struct Options {
    QString path;
    // The default seed, so two runs without --seed give the same database.
    quint64 seed = 20240101;
    int members = 100000;
    int products = 2000;
    int sales = 300000;
    int lines = 1000000;
    int topUps = 150000;
    int counted = 50000;
    bool force = false;
};

// Times are UTC here: local times look the zone up on every call, which dominated the run. The stored
// text is the same.
const QDateTime kBase(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC);

// Writes the shop step by step, keeping the ids it inserts so later steps can refer to them. Card
// kinds and staff must come before members, and products and members before sales, top-ups,
// counted goods and points.
class Seeder {
public:
    // The generator starts from the options' seed, so the same options give the same rows.
    Seeder(hy::Database &db, const Options &o) : m_db(db), m_o(o), m_rnd(o.seed) {}

    // Runs the steps in dependency order, each in its own transaction, then prints its own timing
    // for the final maintenance.
    void run()
    {
        // In SQLite a negative cache_size is in kibibytes, so this allows a page cache of about
        // 256 MiB for the bulk inserts.
        exec(QStringLiteral("PRAGMA cache_size=-262144"));
        step("card kinds and staff", [&] {
            cardKinds();
            staff();
        });
        step("categories and products", [&] { products(); });
        step("members", [&] { members(); });
        step("sales, checkouts and lines", [&] { sales(); });
        step("top-ups", [&] { topUps(); });
        step("counted goods", [&] { countedGoods(); });
        step("points grants and redemptions", [&] { pointsHistory(); });
        QElapsedTimer t;
        t.start();
        // ANALYZE stores table statistics for the query planner. The TRUNCATE checkpoint then
        // copies the write-ahead log into the main file and empties the log, so the single file
        // that main() moves holds every row.
        exec(QStringLiteral("ANALYZE"));
        exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        std::printf("  %-28s %8.2f s\n", "analyze and checkpoint", t.nsecsElapsed() / 1e9);
    }

private:
    // One transaction per step. If work throws, commit is never reached and the DbError travels up
    // to main().
    template <typename F>
    void step(const char *what, F work)
    {
        QElapsedTimer t;
        t.start();
        {
            hy::Transaction tx(m_db);
            work();
            tx.commit();
        }
        std::printf("  %-28s %8.2f s\n", what, t.nsecsElapsed() / 1e9);
        // Flushed so the progress line shows at once even when the output goes to a pipe.
        std::fflush(stdout);
    }

    // For statements without values; the error message carries the failing SQL.
    void exec(const QString &sql)
    {
        QSqlQuery q(m_db.connection());
        if (!q.exec(sql))
            throw hy::DbError(q.lastError().text() + QStringLiteral(" [") + sql + u']');
    }

    // One prepared statement run many times with positional values.
    class Insert {
    public:
        // Prepared once, then run for every row, which keeps bulk inserts fast. A statement that
        // fails to prepare throws at once.
        Insert(hy::Database &db, const QString &sql) : m_q(db.connection())
        {
            if (!m_q.prepare(sql))
                throw hy::DbError(m_q.lastError().text() + QStringLiteral(" [") + sql + u']');
        }
        // Binds the next positional placeholder. Each row needs exactly as many values as the
        // statement has question marks, in their order.
        Insert &operator<<(const QVariant &v)
        {
            m_q.bindValue(m_i++, v);
            return *this;
        }
        // Resets the position first, so the next row binds from the first placeholder again. For
        // the UPDATE statements the returned id is ignored.
        qint64 run()
        {
            m_i = 0;
            if (!m_q.exec())
                throw hy::DbError(m_q.lastError().text());
            return m_q.lastInsertId().toLongLong();
        }
        // Rows changed by the last run. pointsHistory() uses it to tell whether a guarded update
        // matched.
        int affected() const { return m_q.numRowsAffected(); }

    private:
        QSqlQuery m_q;
        // The next placeholder index; run() resets it.
        int m_i = 0;
    };

    // Seconds from kBase. A negative offset gives a time before it, as for staff and member
    // joining dates.
    QVariant when(qint64 secondsFromBase) { return m_db.toDb(kBase.addSecs(secondsFromBase)); }
    // Uniform over 730 days of seconds from kBase; the last allowed offset is one second before
    // day 730.
    QVariant saleTime() { return when(m_rnd.range(0, 730LL * 86400 - 1)); } // two years of business
    // Midnight UTC for a valid date. An invalid date passes an empty QDateTime to toDb, which
    // members() uses for members without an expiry date.
    QVariant day(const QDate &d) { return d.isValid() ? m_db.toDb(QDateTime(d, QTime(0, 0), Qt::UTC)) : m_db.toDb(QDateTime()); }
    // Writes the units unchanged; callers compute in stored units.
    static QVariant money(qint64 units) { return QVariant(qlonglong(units)); }
    // Points and rates (whole or with a few decimals here) as their columns hold them: ten-thousandths.
    static QVariant fixed(double value) { return QVariant(qlonglong(std::llround(value * 10000))); }
    // An amount kept to whole cents, halves away from zero, as the program stores commissions.
    static qint64 cents(qint64 units) { return units >= 0 ? (units + 50) / 100 * 100 : -((-units + 50) / 100 * 100); }

    // One surname plus two given characters (70%) or one (30%). The initials are built in the same
    // order, so 王 + 伟 + 芳 gives "wwf".
    QString name(QString *initials)
    {
        const Char &s = m_rnd.pick(kSurnames);
        QString n = s.ch;
        *initials = s.initial;
        const int given = m_rnd.chance(70) ? 2 : 1;
        for (int i = 0; i < given; ++i) {
            const Char &g = m_rnd.pick(kGiven);
            n += g.ch;
            *initials += g.initial;
        }
        return n;
    }

    QString phone()
    {
        // Eleven digits: "1", one of five second digits, then nine zero-padded digits. For
        // example, 3 and 42 give "13000000042".
        return QStringLiteral("1%1%2").arg(m_rnd.pick(QVector<int>{3, 5, 7, 8, 9})).arg(m_rnd.range(0, 999999999), 9, 10, QChar(u'0'));
    }

    // Four kinds with a discount rate and a points range. m_kinds keeps their order, which
    // members() and sales() rely on when they index kinds and match rates.
    void cardKinds()
    {
        Insert ins(m_db, QStringLiteral("INSERT INTO hycard (kaleixing, jifen, jifencz, shuoming, bz, spdz, spdz_jkc, spdzoption, JFXX, JFSX, jffs) "
                                        "VALUES (?, ?, 0, '', '', ?, ?, 1, ?, ?, 0)"));
        // Rates are fractions of the list price. -1 as the top kind's upper points bound is
        // written as -10000 by fixed().
        const struct {
            const char *name;
            double rate;
            double lo;
            double hi;
        } kinds[] = {{"普通卡", 1.0, 0, 999}, {"银卡", 0.95, 1000, 4999}, {"金卡", 0.9, 5000, 19999}, {"钻石卡", 0.85, 20000, -1}};
        for (const auto &k : kinds) {
            // Six values for the six placeholders: name, jifen, both discount columns with the
            // same rate, and the two points bounds. For example, 0.95 is stored as 9500.
            ins << QString::fromUtf8(k.name) << fixed(1.0) << fixed(k.rate) << fixed(k.rate) << fixed(k.lo) << fixed(k.hi);
            m_kinds.push_back({ins.run(), QString::fromUtf8(k.name)});
        }
    }

    // Twenty staff members with names, joining dates up to 1000 days before kBase, and whole
    // commission rates of 0..10 and 0..20.
    void staff()
    {
        Insert ins(m_db, QStringLiteral("INSERT INTO zy (mingcheng, pinyin, xingbie, bumen, shouji, dianhua, riqi, ticheng, zyfwtc, xiaogong) "
                                        "VALUES (?, ?, ?, ?, ?, '', ?, ?, ?, '')"));
        for (int i = 0; i < 20; ++i) {
            QString initials;
            const QString n = name(&initials);
            ins << n << initials << (m_rnd.chance(50) ? QStringLiteral("男") : QStringLiteral("女"))
                << m_rnd.pick(QVector<QString>{QStringLiteral("技师"), QStringLiteral("助理"), QStringLiteral("前台")}) << phone()
                << when(-m_rnd.range(0, 1000) * 86400) << fixed(double(m_rnd.range(0, 10))) << fixed(double(m_rnd.range(0, 20)));
            // The staff id and name are what members, sales, top-ups and counted goods write as
            // their staff fields.
            m_staff.push_back({ins.run(), n});
        }
    }

    // Builds 12 top categories, each with 4 leaf categories, and spreads the products over the 48
    // leaves in turn. The leaves under the first four tops are service.
    void products()
    {
        const QVector<QString> tops = {"洗护", "染烫", "美容", "美甲", "护肤品", "彩妆", "饮品", "零食", "日用品", "礼品", "套餐", "其他"};
        const QVector<QString> subs = {"A类", "B类", "C类", "D类"};
        // Each run inserts a row and returns its new id, so every category key is distinct.
        Insert key(m_db, QStringLiteral("INSERT INTO tceshi (t) VALUES ('1')"));
        Insert cat(m_db,
                   QStringLiteral(
                       "INSERT INTO spfl (keyid, parentid, CataName, zk, bl, isjf, jifenbiaozhun, jifenguize) VALUES (?, ?, ?, 10000, 0, 1, 0, 0)"));
        struct Leaf {
            QString key;
            QString name;
            bool service;
        };
        QVector<Leaf> leaves;
        for (int t = 0; t < tops.size(); ++t) {
            const QString top = QStringLiteral("S") + QString::number(key.run()); // keys come from the row-number generator
            // A top category gets an empty parent value; its leaves name it as their parent.
            cat << top << QString() << tops[t];
            cat.run();
            for (const QString &s : subs) {
                const QString leaf = QStringLiteral("S") + QString::number(key.run());
                cat << leaf << top << tops[t] + s;
                cat.run();
                leaves.push_back({leaf, tops[t] + s, t < 4}); // hair and beauty work is service
            }
        }
        Insert ins(m_db,
                   QStringLiteral("INSERT INTO sp (mingcheng, pinyin, danwei, guige, xinghao, danjia, shuliang, xsjia, hyjia, xhjifen, splx, jztc, "
                                  "sfyinchang, spfl, leixing, notzk, zdxx, sfbjf, jstc, zltc, isjf) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0, 0, 0, 0, 0, 2)"));
        // Product i goes to leaf i % 48. Any product count of at least 1 therefore includes a
        // service product, the first one.
        for (int i = 0; i < m_o.products; ++i) {
            const Leaf &leaf = leaves[i % leaves.size()];
            // Whole amounts from 5 to 800, plus nothing, a half or nine tenths. For example, 12
            // and 9000 give 129000.
            const qint64 price = m_rnd.range(5, 800) * 10000 + m_rnd.pick(QVector<qint64>{0, 5000, 9000});
            // The member price is 80% to 100% of the price, truncated. For example, 129000 * 90 /
            // 100 = 116100.
            const qint64 member = price * m_rnd.range(80, 100) / 100;
            const QString productName = QStringLiteral("%1%2号").arg(leaf.name).arg(i + 1);
            // The cost is 60% of the price. Services carry no stock, and goods start with 0..500
            // whole units scaled by kUnits.
            ins << productName << QStringLiteral("sp%1").arg(i + 1)
                << (leaf.service ? QStringLiteral("次")
                                 : m_rnd.pick(QVector<QString>{QStringLiteral("瓶"), QStringLiteral("盒"), QStringLiteral("件")}))
                << (leaf.service ? QString() : QStringLiteral("%1ml").arg(m_rnd.range(1, 20) * 50))
                << QStringLiteral("69%1").arg(m_rnd.range(0, 99999999999LL), 11, 10, QChar(u'0')) << money(price * 6 / 10)
                << (leaf.service ? qlonglong(0) : qlonglong(m_rnd.range(0, 500)) * kUnits) << money(price) << money(member)
                << fixed(double(m_rnd.range(0, 50) * 100)) << (leaf.service ? QStringLiteral("服务项目") : QStringLiteral("计库存商品"))
                << money(m_rnd.range(0, 20) * 10000) << leaf.key << leaf.name;
            // Only the list price and the service flag are kept for later steps; sales() prices
            // its lines from them.
            m_products.push_back({ins.run(), price, leaf.service, productName});
        }
    }

    // One row per member. The placeholders run in the order of the column list, and the literals
    // fill the rest.
    void members()
    {
        Insert ins(
            m_db,
            QStringLiteral(
                "INSERT INTO hy (mingcheng, pinyin, cardno, cardkind, cardkindno, jifen, bkriqi, mm, dianhua, dizhi, area, buyfirst, ye, sfyinchang, "
                "zyid, zyxm, zytc, iscc, JFFS, CardDJ, yxriqi, LeiJJF, DaiJQ, state, temppid, personsex, curyear) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, '', ?, ?, '', ?, ?, ?, ?, ?, 0, 0, 0, '', ?, ?, ?, 0, 0, ?, 0)"));
        const QVector<QString> streets = {"人民路", "解放路", "中山路", "建设路", "和平路", "新华街", "文化路", "胜利街"};
        for (int i = 0; i < m_o.members; ++i) {
            QString initials;
            const QString n = name(&initials);
            // Kinds follow the index, not the generator: for each ten members, six get the first
            // kind, two the second, one the third and one the fourth.
            const CardKind &kind = m_kinds[i % 10 < 6 ? 0 : i % 10 < 8 ? 1 : i % 10 < 9 ? 2 : 3];
            // "8" plus the zero-padded index plus one, so the first card is "80000001" and card
            // numbers do not repeat.
            const QString card = QStringLiteral("8%1").arg(i + 1, 7, 10, QChar(u'0'));
            const double points = double(m_rnd.range(0, 30000));
            const auto &who = m_rnd.pick(m_staff);
            // The second chance is drawn only when the first fails, so the generator advances once
            // or twice here.
            const int state = m_rnd.chance(1) ? 2 : m_rnd.chance(1) ? 3 : 0;
            // Points are 0..30000, and the cumulative points are those plus 0..5000, so the
            // cumulative figure is never below the current one. Birth days stop at 28 so every
            // month gives a valid date.
            ins << n << initials << card << kind.name << kind.id << fixed(points)
                << when(-m_rnd.range(0, 5 * 365) * 86400 + m_rnd.range(9, 21) * 3600) << phone()
                << m_rnd.pick(streets) + QString::number(m_rnd.range(1, 300)) + QStringLiteral("号")
                << day(QDate(m_rnd.range(1955, 2006), m_rnd.range(1, 12), m_rnd.range(1, 28))) << money(m_rnd.range(0, 200000) * 100) << state
                << who.first << who.second << (m_rnd.chance(10) ? day(QDate(2025, m_rnd.range(1, 12), 1)) : day(QDate()))
                << fixed(points + double(m_rnd.range(0, 5000))) << money(m_rnd.chance(5) ? m_rnd.range(1, 50) * 10000 : 0)
                << (m_rnd.chance(60) ? QStringLiteral("女") : QStringLiteral("男"));
            m_members.push_back({ins.run(), card, n, kind.id});
        }
    }

    // Writes each sale as a head row, one checkout row and its lines, with the lines spread so the
    // total number of lines is exactly the one asked for.
    void sales()
    {
        Insert head(m_db, QStringLiteral("INSERT INTO xs (hycardno, hymingcheng, hybianhao, state, cpbianhao, cpguige, cpxinghao, buyriqi, "
                                         "instalriqi, other1, other2, other3, other4, "
                                         "jine, jifen, yhjine, zyid, zytc, htbh, KeHPJ, YuFJinE, KeHZDH) VALUES (?, ?, ?, '', ?, '', '', ?, ?, ?, "
                                         "'', '', '', ?, ?, 0, ?, 0, '', 0, 0, ?)"));
        Insert checkout(m_db,
                        QStringLiteral(
                            "INSERT INTO xsjiezhang (xsid, hybianhao, hycardno, jzlx, xfjine, gkzhifu, zhaoling, chuzhika, xianjine, daijinequan, "
                            "xinyongka, yhkkh, "
                            "zdingyi1, zdingyi2, zdingyi3, YuFJinE, scye, bcye) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, '', 0, 0, 0, 0, ?, ?)"));
        Insert line(m_db, QStringLiteral("INSERT INTO xsc (pid, spbianhao, danjia, shuliang, zhekou, avgjia, zyid, zytc, zyid2, zytc2, zyid3, zytc3, "
                                         "Flzhekou, DoubleZK, jine, sfbjf) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 10000, 0, ?, 0)"));
        const QVector<QString> kinds = {QStringLiteral("会员卡结账"), QStringLiteral("现金结账"), QStringLiteral("现金结账"),
                                        QStringLiteral("信用卡结账"), QStringLiteral("联合结账")};
        // Counts down to zero; by the last sale it is whatever remains.
        qint64 linesLeft = m_o.lines;
        for (int s = 0; s < m_o.sales; ++s) {
            const int salesLeft = m_o.sales - s;
            // Spread the lines evenly, with some sales larger than others.
            const qint64 even = linesLeft / salesLeft;
            // The even share, moved up or down by two coin flips, kept between 1 and what leaves
            // one line for each remaining sale. For example, 10 lines left over 4 sales gives 2, 3
            // or 1, never more than 7. The last sale takes all that remains.
            int count =
                int(salesLeft == 1 ? linesLeft
                                   : qBound<qint64>(1, even + (m_rnd.chance(50) ? 1 : 0) - (m_rnd.chance(50) ? 1 : 0), linesLeft - (salesLeft - 1)));
            // Keeps at least one line for every later sale.
            if (linesLeft - count < salesLeft - 1)
                count = int(linesLeft - (salesLeft - 1));
            linesLeft -= count;
            const Member &m = m_rnd.pick(m_members);
            // The same rates cardKinds() wrote, matched by kind id in m_kinds order.
            const double rate = m.kind == m_kinds[0].id ? 1.0 : m.kind == m_kinds[1].id ? 0.95 : m.kind == m_kinds[2].id ? 0.9 : 0.85;
            // About 1% of sales are returns. Their quantities, amounts and total are negative.
            const bool isReturn = m_rnd.chance(1);
            const int sign = isReturn ? -1 : 1;
            struct L {
                const Product *p;
                int qty;
                qint64 amount;
                qint64 avg;
            };
            QVector<L> ls;
            qint64 total = 0;
            QString description;
            for (int i = 0; i < count; ++i) {
                const Product &p = m_rnd.pick(m_products);
                const int qty = sign * int(p.service ? 1 : m_rnd.range(1, 3));
                // Member price rounded to the nearest 100 units. For example, 129000 at 0.95 gives
                // 1225.5 + 0.5, truncated to 1226, so 122600.
                const qint64 avg = qint64(double(p.price) * rate / 100.0 + 0.5) * 100; // cut to cents
                ls.push_back({&p, qty, avg * qty, avg});
                total += avg * qty;
                // Appends ids only while the text is under 200 characters, so it can end a little
                // past that.
                if (description.size() < 200)
                    description += QString::number(p.id) + u',';
            }
            const QVariant at = saleTime();
            const auto &who = m_rnd.pick(m_staff);
            // The head carries the product ids text, the same time twice, the return mark on
            // returns, and the total. jifen is the whole part of the total, so 259000 gives 25 and
            // -259000 gives -25. Sale numbers run "XS00000001" upward.
            head << m.card << m.name << m.id << description << at << at << (isReturn ? QStringLiteral("退货") : QString()) << money(total)
                 << fixed(double(total / 10000)) << who.first << QStringLiteral("XS%1").arg(s + 1, 8, 10, QChar(u'0'));
            const qint64 saleId = head.run();
            // The cash entry appears twice in the list, so cash is drawn in two of five sales.
            const QString &kind = m_rnd.pick(kinds);
            const bool card = kind == kinds[0];
            // For card sales the balance before includes the total, so the balance after never
            // goes below the random part. For example, 300000 plus 122600 gives 422600 before and
            // 300000 after. A return adds 0 here and then raises the balance.
            const qint64 before = m_rnd.range(0, 500000) * 100 + (card ? qMax<qint64>(total, 0) : 0);
            // The card, cash and credit columns each take the total only for their own kind;
            // comparing by text makes both cash entries match kinds[1]. A combined checkout fills
            // only the amount and balance columns.
            checkout << saleId << m.id << m.card << kind << money(total) << money(total) << money(0) << money(card ? total : 0)
                     << money(kind == kinds[1] ? total : 0) << money(kind == kinds[3] ? total : 0) << money(before)
                     << money(card ? before - total : before);
            checkout.run();
            for (const L &l : ls) {
                // The commission is 1% of the line amount, kept to whole cents. For example,
                // 245200 becomes 2452 and then 2500, and -245200 becomes -2500.
                line << saleId << l.p->id << money(l.p->price) << qlonglong(l.qty) * kUnits << fixed(rate) << money(l.avg) << who.first
                     << money(cents(l.amount / 100)) << money(l.amount);
                line.run();
            }
        }
    }

    // Top-ups of six fixed amounts. Those of 500 or more whole units get a 10% bonus, stated in
    // the description, and the staff commission is 1% of the paid amount in whole cents.
    void topUps()
    {
        Insert ins(m_db,
                   QStringLiteral(
                       "INSERT INTO hychongmoney (hybianhao, hycardno, cardkindno, riqi, sfmoney, czmoney, shuoming, bz, fkfangshi, zyid, zytc, "
                       "JingBR, DaiJQ) VALUES (?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?, 0)"));
        for (int i = 0; i < m_o.topUps; ++i) {
            const Member &m = m_rnd.pick(m_members);
            const qint64 paid = m_rnd.pick(QVector<qint64>{100, 200, 300, 500, 1000, 2000}) * 10000;
            const qint64 bonus = paid >= 5000000 ? paid / 10 : 0;
            const auto &who = m_rnd.pick(m_staff);
            ins << m.id << m.card << m.kind << saleTime() << money(paid) << money(paid + bonus)
                << (bonus ? QStringLiteral("充%1送%2").arg(paid / 10000).arg(bonus / 10000) : QString())
                << m_rnd.pick(QVector<QString>{QStringLiteral("现金付款"), QStringLiteral("银行卡结账")}) << who.first << money(cents(paid / 100))
                << who.first;
            ins.run();
        }
    }

    // For each counted-goods purchase, writes one later use of it under its own consumption head.
    void countedGoods()
    {
        Insert headIns(m_db, QStringLiteral("INSERT INTO chongspz (bz, riqi, zsl) VALUES ('', ?, ?)"));
        Insert ins(m_db,
                   QStringLiteral(
                       "INSERT INTO chongsp (hybianhao, shuoming, spbianhao, shuliang, riqi, jine, pid, zyid, zytc, zyid2, zytc2, zyid3, zytc3, "
                       "danjia, JingBR, XfLx, Dq_riqi) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, ?, ?, ?, ?)"));
        // Never empty, because products() always makes the first product a service.
        QVector<const Product *> services;
        for (const Product &p : m_products)
            if (p.service)
                services << &p;
        // A far-future end date, so no purchase expires.
        const QVariant never = day(QDate(3000, 1, 1));
        for (int i = 0; i < m_o.counted; ++i) {
            const Member &m = m_rnd.pick(m_members);
            const Product &p = *m_rnd.pick(services);
            const int bought = int(m_rnd.range(5, 20));
            const auto &who = m_rnd.pick(m_staff);
            // A counted service costs 80% of the list price per use, truncated.
            const qint64 unit = p.price * 8 / 10;
            // The purchase row has positive quantity and head 0.
            ins << m.id << QStringLiteral("会员充次") << p.id << qlonglong(bought) * kUnits << saleTime() << money(unit * bought) << 0 << who.first
                << money(unit) << who.first << QStringLiteral("按次数消费") << never;
            ins.run();
            // One use of what was bought, under its own consumption head.
            const int used = int(m_rnd.range(1, bought));
            const QVariant at = saleTime();
            // The head's quantity equals the use written under it.
            headIns << at << qlonglong(used) * kUnits;
            const qint64 headId = headIns.run();
            // The use row has negative quantity and points to the head just made, with the amount
            // for the units used.
            ins << m.id << QStringLiteral("会员消费预存商品") << p.id << qlonglong(-used) * kUnits << at << money(unit * used) << headId << who.first
                << money(unit) << who.first << QStringLiteral("按次数消费") << never;
            ins.run();
        }
    }

    // Points granted by hand (增加积分) and gifts redeemed for points (兑换赠品), as their windows write them:
    // the ledger row and the member's points moved with it.
    void pointsHistory()
    {
        // Grants run before redemptions, so redemptions can spend granted points.
        Insert grant(m_db, QStringLiteral("INSERT INTO addjf (hycardno, hymingcheng, hybianhao, bz, jifen, riqi) VALUES (?, ?, ?, ?, ?, ?)"));
        Insert redeem(m_db, QStringLiteral("INSERT INTO dhsp (hycardno, hymingcheng, hybianhao, xhjifen, riqi, bz, spbianhao, spmingcheng) "
                                           "VALUES (?, ?, ?, ?, ?, '', ?, ?)"));
        // COALESCE lets a grant add to a member whose points are null.
        Insert points(m_db, QStringLiteral("UPDATE hy SET jifen = COALESCE(jifen, 0) + ? WHERE id = ?"));
        // The guard in WHERE leaves the row unchanged when the member holds fewer points than the
        // gift needs.
        Insert spend(m_db, QStringLiteral("UPDATE hy SET jifen = jifen - ? WHERE id = ? AND jifen >= ?"));
        const QVector<QString> reasons = {QStringLiteral("生日赠送"), QStringLiteral("活动赠送"), QStringLiteral("推荐新会员"), QString()};
        for (int i = 0; i < m_o.members / 5; ++i) {
            const Member &m = m_rnd.pick(m_members);
            // Grants from 10 to 500 in steps of 10.
            const double added = double(m_rnd.range(1, 50) * 10);
            grant << m.card << m.name << m.id << m_rnd.pick(reasons) << fixed(added) << saleTime();
            grant.run();
            points << fixed(added) << m.id;
            points.run();
        }
        for (int i = 0; i < m_o.members / 10; ++i) {
            const Member &m = m_rnd.pick(m_members);
            const Product &gift = m_rnd.pick(m_products);
            // Redemptions cost 50 to 1000 in steps of 50.
            const double used = double(m_rnd.range(1, 20) * 50);
            const QVariant at = saleTime();
            // Only points the member holds, as the redemption checks.
            spend << fixed(used) << m.id << fixed(used);
            spend.run();
            // When the guarded update did not match, no redemption row is written, so ledger and
            // member stay in step.
            if (spend.affected() != 1)
                continue;
            redeem << m.card << m.name << m.id << fixed(used) << at << gift.id << gift.name;
            redeem.run();
        }
    }

    // The rows the steps insert are kept here in memory, so a full-size run holds every member and
    // product in memory until it ends.
    hy::Database &m_db;
    Options m_o;
    Random m_rnd;
    QVector<CardKind> m_kinds;
    QVector<QPair<qint64, QString>> m_staff;
    QVector<Product> m_products;
    QVector<Member> m_members;
};

// Returns false on an unknown flag, a second positional argument, or a number that is missing, not
// numeric or negative.
bool parse(const QStringList &args, Options *o)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // Stores the converted value even when it is rejected, so the caller must stop on false.
        // The value is cast to the target's own type.
        auto number = [&](auto *target) {
            if (i + 1 >= args.size())
                return false;
            bool ok = false;
            const qlonglong v = args[++i].toLongLong(&ok);
            *target = std::remove_pointer_t<decltype(target)>(v);
            return ok && v >= 0;
        };
        bool ok = true;
        if (a == u"--seed")
            ok = number(&o->seed);
        else if (a == u"--members")
            ok = number(&o->members);
        else if (a == u"--products")
            ok = number(&o->products);
        else if (a == u"--sales")
            ok = number(&o->sales);
        else if (a == u"--lines")
            ok = number(&o->lines);
        else if (a == u"--force")
            o->force = true;
        else if (!a.startsWith(u'-') && o->path.isEmpty())
            o->path = a;
        else
            ok = false;
        if (!ok)
            return false;
    }
    // The derived counts follow --members, so the default of 100000 members gives 150000 top-ups
    // and 50000 counted goods.
    o->topUps = o->members * 3 / 2;
    o->counted = o->members / 2;
    // At least as many lines as sales, so sales() can give each sale at least one line.
    return !o->path.isEmpty() && o->members > 0 && o->products > 0 && o->lines >= o->sales;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Options o;
    if (!parse(app.arguments(), &o)) {
        std::fprintf(stderr, "usage: hy_seed <database file> [--seed N] [--members N] [--products N] [--sales N] [--lines N] [--force]\n");
        return 2;
    }
    // Absolute, so the folder beside it and the final move agree on one place.
    const QString target = QFileInfo(o.path).absoluteFilePath();
    // An existing file is replaced only with --force.
    if (QFileInfo::exists(target) && !o.force) {
        std::fprintf(stderr, "hy_seed: %s exists (--force replaces it)\n", qPrintable(target));
        return 2;
    }
    // The parent folder must exist before the scratch folder can be made inside it.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The program's own start creates the database in a program folder beside the target, so the schema is
    // exactly what a first start makes; the filled file is then moved into place.
    QTemporaryDir program(QFileInfo(target).absolutePath() + QStringLiteral("/.hy_seed-XXXXXX"));
    // Fails when the folder beside the target cannot be written.
    if (!program.isValid()) {
        std::fprintf(stderr, "hy_seed: no temporary folder beside %s\n", qPrintable(target));
        return 1;
    }
    QElapsedTimer total;
    total.start();
    std::printf("seeding %s (seed %llu): %d members, %d products, %d sales with %d lines, %d top-ups, %d counted goods\n", qPrintable(target),
                static_cast<unsigned long long>(o.seed), o.members, o.products, o.sales, o.lines, o.topUps, o.counted);
    {
        // The block ends the module's lifetime before the file is moved.
        hy::Tdm module(program.path());
        QString error;
        if (module.DataModuleCreate(&error) != hy::Tdm::StartResult::Ok) {
            std::fprintf(stderr, "hy_seed: the data module did not start: %s\n", qPrintable(error));
            return 1;
        }
        // Any failed statement ends the run. QTemporaryDir removes the scratch folder and the
        // partly filled file on return.
        try {
            Seeder(module.db(), o).run();
        } catch (const hy::DbError &e) {
            std::fprintf(stderr, "hy_seed: %s\n", qPrintable(e.message()));
            return 1;
        }
    }
    // Where the data module's start placed the database inside the scratch folder.
    const QString made = program.filePath(QStringLiteral("data/dizozivivovi.db"));
    // Removes the old target and its log and shared-memory files, so none of them is left beside
    // the new database.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(target + QLatin1String(suffix));
    // The scratch folder sits beside the target, so the move stays within the target's folder.
    if (!QFile::rename(made, target)) {
        std::fprintf(stderr, "hy_seed: cannot move the database to %s\n", qPrintable(target));
        return 1;
    }
    // The size is in mebibytes.
    std::printf("done in %.2f s, %.1f MB\n", total.nsecsElapsed() / 1e9, QFileInfo(target).size() / 1048576.0);
    return 0;
}
