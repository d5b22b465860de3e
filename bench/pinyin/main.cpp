// Pinyin initials of 10 000 member names (target: at most 1 s), with the one-time load of the phrase list shown
// apart, and 10 000 product names for comparison.
#include "core/pinyin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>

namespace {

QStringList makeTexts(int count, const QString &heads, const QString &tails, int minTail, int maxTail, quint32 seed)
{
    QRandomGenerator rng(seed);
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString s(heads[rng.bounded(heads.size())]);
        const int n = minTail + rng.bounded(maxTail - minTail + 1);
        for (int k = 0; k < n; ++k)
            s += tails[rng.bounded(tails.size())];
        out << s;
    }
    return out;
}

double timeAll(const QStringList &texts, hy::PinyinKind kind, qsizetype *letters)
{
    QElapsedTimer t;
    t.start();
    qsizetype sum = 0;
    for (const QString &s : texts)
        sum += hy::PinyinInitials(s, kind).size();
    *letters = sum;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Common surnames, the polyphonic ones among them, and given-name characters with several readings.
    const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾单解区仇朴查盖乐覃翟召缪");
    const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英长重行乐单解朴曾华国建文红梅玉兰春");
    const QString goods = QStringLiteral("长重行乐调弹会参朝洗发水护理精华液剪烫染吹造型套餐卡次年月银城庆音");
    const QStringList names = makeTexts(10000, surnames, given, 1, 2, 1);
    const QStringList products = makeTexts(10000, goods, goods, 2, 6, 2);

    // The first call loads the phrase and surname lists; the first character left to ICU creates the
    // transliterator. Both happen once per process.
    QElapsedTimer load;
    load.start();
    hy::PinyinInitials(QStringLiteral("a"));
    const double listsMs = load.nsecsElapsed() / 1e6;
    load.restart();
    hy::PinyinInitials(QStringLiteral("长"));
    const double icuMs = load.nsecsElapsed() / 1e6;
    const double loadMs = listsMs + icuMs;

    qsizetype nameLetters = 0, productLetters = 0;
    const double namesMs = timeAll(names, hy::PinyinKind::Name, &nameLetters);
    const double productsMs = timeAll(products, hy::PinyinKind::Plain, &productLetters);

    std::printf("loading the phrase lists:       %8.1f ms\n", listsMs);
    std::printf("creating the ICU transliterator:%8.1f ms\n", icuMs);
    std::printf("10000 names:                    %8.1f ms (%lld letters)  target <= 1000 ms: %s\n", namesMs, qlonglong(nameLetters),
                namesMs <= 1000 ? "met" : "MISSED");
    std::printf("10000 product names:            %8.1f ms (%lld letters)\n", productsMs, qlonglong(productLetters));
    std::printf("10000 names incl. first load:   %8.1f ms\n", loadMs + namesMs);
    return namesMs + loadMs <= 1000 ? 0 : 1;
}
