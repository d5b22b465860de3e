// The product picker's search as the operator types: 2 000 products with names, pinyin initials and barcodes
// in a fresh database; each keystroke sets the picker list's query for the text typed so far (the list model
// counts the rows, sums the footers and fetches its first page, as the window does). Prints the mean and the
// slowest keystroke (target: at most 30 ms).
#include "core/datamodule.h"
#include "core/db.h"
#include "core/listmodel.h"
#include "core/pinyin.h"
#include "sales/productrules.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace hy;

namespace {

// The number of products seeded. It also appears in the printed summary.
constexpr int kProducts = 2000;

// Fills the product table with generated names in one transaction. The generator has the fixed
// seed 11, so every run builds the same catalogue. Each name takes 2 to 6 characters (2 +
// bounded(5)). The first two come from heads and the rest from tails, then i % 97 is appended.
// Barcodes are "69" followed by 100000 + i, so they run from 69100000 to 69101999. The pinyin
// column holds the plain initials of the name.
void seed(Database &db)
{
    const QString heads = QStringLiteral("洗护染烫剪吹精华面膜发蜡啫喱香波营养修复柔顺去屑控油");
    const QString tails = QStringLiteral("水乳液膏霜油素精华套装疗程卡次型男女士儿童专业");
    QRandomGenerator rng(11);
    runInTransaction(db, [&] {
        for (int i = 0; i < kProducts; ++i) {
            QString name;
            const int n = 2 + rng.bounded(5);
            for (int k = 0; k < n; ++k)
                name += (k < 2 ? heads : tails)[rng.bounded(k < 2 ? heads.size() : tails.size())];
            name += QString::number(i % 97);
            exec(db,
                 QStringLiteral("INSERT INTO sp (mingcheng, pinyin, xinghao, splx, xsjia, hyjia, danjia, shuliang, spfl, leixing) "
                                "VALUES (:n, :p, :b, '计库存商品', 100000, 90000, 50000, 100000, 'S1', '洗护')"),
                 {{":n", name}, {":p", PinyinInitials(name, PinyinKind::Plain)}, {":b", QStringLiteral("69%1").arg(100000 + i)}});
        }
    });
}

// Rebuilt on every keystroke, because keystroke() calls it inside the timed span. Building the
// specs therefore counts toward each keystroke. Sum footers go on shuliang and jine, and a Count
// footer goes on danwei.
QVector<SqlListModel::ColumnSpec> columns()
{
    using Spec = SqlListModel::ColumnSpec;
    QVector<Spec> specs;
    for (const QString &field : productListFields(true)) {
        Spec spec;
        spec.field = field;
        spec.caption = field;
        if (field == u"danjia" || field == u"jine" || field == u"hyjia" || field == u"xsjia" || field == u"jztc")
            spec.kind = Spec::Kind::Money;
        if (field == u"shuliang")
            spec.kind = Spec::Kind::Quantity;
        if (field == u"shuliang" || field == u"jine")
            spec.footer = Spec::Footer::Sum;
        if (field == u"danwei")
            spec.footer = Spec::Footer::Count;
        specs << spec;
    }
    return specs;
}

// Times one keystroke in milliseconds (nanoseconds / 1e6). The span covers building the search
// filter, assembling the select, building the columns and setQuery, which counts, sums and fetches
// the first page. An empty filter leaves the select without a WHERE clause.
double keystroke(Database &db, SqlListModel &model, const QString &typed)
{
    QElapsedTimer t;
    t.start();
    const SqlFilter f = productSearchFilter(db, typed);
    model.setQuery(productListSelect(db) + (f.isEmpty() ? QString() : QStringLiteral(" WHERE ") + f.condition), f.params, columns(),
                   QStringLiteral("id"));
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("data"));
    Tdm module(dir.path());
    QString error;
    if (module.DataModuleCreate(&error) != Tdm::StartResult::Ok) {
        std::fprintf(stderr, "database did not start: %s\n", qPrintable(error));
        return 1;
    }
    seed(module.db());

    // Each word is typed one prefix at a time. The lengths 3 + 3 + 5 + 3 + 3 + 4 give 21
    // keystrokes per pass, so the five passes record 105 samples. The first pass also pays for the
    // cold cache.
    const QStringList words{QStringLiteral("xhs"),    QStringLiteral("洗护水"), QStringLiteral("69100"),
                            QStringLiteral("精华液"), QStringLiteral("mmt"),    QStringLiteral("100%")};
    SqlListModel model(module.db());
    QVector<double> times;
    for (int pass = 0; pass < 5; ++pass)
        for (const QString &word : words)
            for (int len = 1; len <= word.size(); ++len) {
                times << keystroke(module.db(), model, word.left(len));
            }
    double sum = 0;
    for (double ms : times)
        sum += ms;
    // The word list is fixed and non-empty, so times is never empty here and both the division and
    // max_element are defined.
    std::printf("product picker search over %d products: %lld keystrokes, mean %.2f ms, slowest %.2f ms (target <= 30 ms)\n", kProducts,
                (long long)times.size(), sum / times.size(), *std::max_element(times.begin(), times.end()));
    return 0;
}
