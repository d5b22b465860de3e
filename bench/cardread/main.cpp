// bench_cardread [--pairs N]: the card-number read every "读卡" button makes (open the reader, check the card
// type, present the shop's card password, read the 15 bytes, close) on an SLE4442 card, through the PC/SC
// driver on the virtual reader of pcscd and through the simulated reader, the sides alternating pair by pair.
// Prints the median time of each side and the median of the per-pair ratios. Target: a PC/SC read within
// 500 ms, well inside the few seconds a counter waits for a reader.
#include "../support/benchrun.h"

#include "members/cardreader.h"
#include "platform/cardreader/pcscreader.h"
#include "support/cardreaderrig.h"
#include "support/virtualreader.h"

#include <QCoreApplication>

#include <cstdio>
#include <vector>

using namespace hy;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bench::SeededArgs args = bench::seededArgs(app.arguments(), "--pairs", 40);
    const QByteArray code = QByteArray::fromHex("010203");
    test::CardReaderRig rig({QByteArray::fromHex("3A9C51"), QByteArray::fromHex("5e27b0c4d913")});
    rig.dm.settings().writeBool(QStringLiteral("IC_setting"), QStringLiteral("isIC"), true);
    rig.dm.settings().writeString(QStringLiteral("IC_setting"), QStringLiteral("mm"), QStringLiteral("010203"));
    CardImage card = CardImage::blankSle4442(code);
    card.memory.replace(32, 15, "000000000100001");
    if (!card.save(rig.sle.cardPath(0)))
        return std::fprintf(stderr, "cannot write the simulated card\n"), 1;

    test::PcscDaemon daemon;
    QString reason;
    if (!daemon.ensureRunning(&reason))
        return std::fprintf(stderr, "%s\n", qPrintable(reason)), 1;
    test::VirtualCard virtualCard;
    if (!virtualCard.insert(card))
        return std::fprintf(stderr, "the virtual reader did not see the card (is vsmartcard-vpcd installed?)\n"), 1;
    PcscSle4442 pcsc;

    auto readOn = [&](bool onPcsc) {
        if (onPcsc)
            installCardReaders(&pcsc, &rig.rf);
        else
            installCardReaders(&rig.sle, &rig.rf);
        bool ok = false;
        const double ms = bench::timeMs([&] { ok = ReadCardNumber().number == QStringLiteral("100001"); });
        if (!ok)
            std::fprintf(stderr, "a %s read failed\n", onPcsc ? "PC/SC" : "simulated");
        return ok ? ms : -1;
    };
    // One warm-up each: the first PC/SC read connects the card and selects its type.
    if (readOn(true) < 0 || readOn(false) < 0)
        return 1;
    std::vector<double> pcscTimes, simTimes, ratios;
    for (int i = 0; i < args.count; ++i) {
        double p = 0, s = 0;
        if (i % 2 == 0) {
            p = readOn(true);
            s = readOn(false);
        } else {
            s = readOn(false);
            p = readOn(true);
        }
        if (p < 0 || s < 0)
            return 1;
        pcscTimes.push_back(p);
        simTimes.push_back(s);
        ratios.push_back(p / s);
    }
    installCardReaders(nullptr, nullptr);
    const bench::Spread p = bench::spread(pcscTimes);
    const bench::Spread s = bench::spread(simTimes);
    std::printf("card-number read, %d pairs\n", args.count);
    std::printf("  PC/SC on the virtual reader: median %.3f ms (min %.3f, max %.3f)\n", p.median, p.min, p.max);
    std::printf("  simulated reader:            median %.3f ms (min %.3f, max %.3f)\n", s.median, s.min, s.max);
    std::printf("  PC/SC / simulated, median of per-pair ratios: %.2f\n", bench::median(ratios));
    std::printf("  target: PC/SC read <= 500 ms: %s\n", p.median <= 500 ? "met" : "MISSED");
    return 0;
}
