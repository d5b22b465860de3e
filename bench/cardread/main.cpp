// bench_cardread [--pairs N]: the card-number read every "读卡" button makes (open the reader, check the card
// type, read the error counter, present the shop's card password, read the 15 bytes, close) on an SLE4442
// card. Four sides, their order turning round by round: the program's read through the PC/SC driver on the
// virtual reader of pcscd, each call handed to the reader's worker thread; the same calls made by hand on the
// PC/SC driver on the caller's thread; the read as it ran before (no counter read, on the caller's thread); and
// the program's read on the simulated reader. Prints the median time of each side and the medians of the
// per-round ratios. Targets: a
// PC/SC read within 500 ms, well inside the few seconds a counter waits for a reader, and the worker adding
// little to it.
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
    // What the program's read does, call by call, on the driver itself on this thread; withCounter false is
    // the read as the program made it before the counter guard and the worker.
    auto readByHand = [&](bool withCounter) {
        bool ok = false;
        const double ms = bench::timeMs([&] {
            const int h = pcsc.auto_init(0, 9600);
            int counter = 3;
            QByteArray number;
            ok = h > 0 && pcsc.chk_4442(h) == 0 && (!withCounter || pcsc.rsct_4442(h, counter) == 0) && counter == 3 && pcsc.csc_4442(h, 3, code) == 0
                 && pcsc.srd_4442(h, 32, 15, number) == 0 && cardNumberAsIssued(QString::fromLatin1(number)) == QStringLiteral("100001");
            pcsc.ic_exit(h);
        });
        if (!ok)
            std::fprintf(stderr, "a PC/SC read by hand failed\n");
        return ok ? ms : -1;
    };
    // One warm-up each: the first PC/SC read connects the card and selects its type.
    if (readOn(true) < 0 || readOn(false) < 0 || readByHand(true) < 0)
        return 1;
    std::vector<double> pcscTimes, handTimes, oldTimes, simTimes, workerRatios, oldRatios, simRatios;
    for (int i = 0; i < args.count; ++i) {
        // The four sides in a turning order, so no side always runs first or after the same one.
        double t[4] = {};
        const auto run = [&](int side) {
            switch (side) {
            case 0:
                t[0] = readOn(true);
                break;
            case 1:
                t[1] = readByHand(true);
                break;
            case 2:
                t[2] = readByHand(false);
                break;
            default:
                t[3] = readOn(false);
                break;
            }
        };
        for (int k = 0; k < 4; ++k)
            run((i + k) % 4);
        if (t[0] < 0 || t[1] < 0 || t[2] < 0 || t[3] < 0)
            return 1;
        pcscTimes.push_back(t[0]);
        handTimes.push_back(t[1]);
        oldTimes.push_back(t[2]);
        simTimes.push_back(t[3]);
        workerRatios.push_back(t[0] / t[1]);
        oldRatios.push_back(t[0] / t[2]);
        simRatios.push_back(t[0] / t[3]);
    }
    installCardReaders(nullptr, nullptr);
    const bench::Spread p = bench::spread(pcscTimes);
    const bench::Spread h = bench::spread(handTimes);
    const bench::Spread o = bench::spread(oldTimes);
    const bench::Spread s = bench::spread(simTimes);
    std::printf("card-number read, %d rounds\n", args.count);
    std::printf("  PC/SC, the program's read through the worker: median %.3f ms (min %.3f, max %.3f)\n", p.median, p.min, p.max);
    std::printf("  PC/SC, the same calls by hand on this thread: median %.3f ms (min %.3f, max %.3f)\n", h.median, h.min, h.max);
    std::printf("  PC/SC, the read as before (no counter read, this thread): median %.3f ms (min %.3f, max %.3f)\n", o.median, o.min, o.max);
    std::printf("  simulated, the program's read through the worker: median %.3f ms (min %.3f, max %.3f)\n", s.median, s.min, s.max);
    std::printf("  worker / by hand, median of per-round ratios: %.2f\n", bench::median(workerRatios));
    std::printf("  now / before, median of per-round ratios: %.2f\n", bench::median(oldRatios));
    std::printf("  PC/SC / simulated, median of per-round ratios: %.2f\n", bench::median(simRatios));
    std::printf("  target: PC/SC read <= 500 ms: %s\n", p.median <= 500 ? "met" : "MISSED");
    return 0;
}
