#pragma once

// The card reader tests' program folder: a data module on a scratch folder, and the simulated contact
// (SLE4442) and contactless (Mifare) readers on port com1 of its "cardsim" folder, installed as the
// program's readers until the rig goes.
#include "core/datamodule.h"
#include "members/cardreader.h"
#include "platform/cardreader/simulatedreader.h"

#include <QDir>
#include <QTemporaryDir>

namespace hy::test {

class CardReaderRig {
public:
    // blank: the secrets of a blank card for both readers.
    explicit CardReaderRig(const CardImage::BlankSecrets &blank) : dm(dataFolder(dir)), sle(simulatorFolder()), rf(simulatorFolder())
    {
        dm.settings().setPath(dir.path() + QStringLiteral("/data/sys.ini"));
        sle.setBlankSecrets(blank);
        rf.setBlankSecrets(blank);
        QDir().mkpath(simulatorFolder() + QStringLiteral("/com1"));
        installCardReaders(&sle, &rf);
    }
    ~CardReaderRig() { installCardReaders(nullptr, nullptr); }
    CardReaderRig(const CardReaderRig &) = delete;
    CardReaderRig &operator=(const CardReaderRig &) = delete;

    QString simulatorFolder() const { return dir.path() + QStringLiteral("/cardsim"); }

    QTemporaryDir dir;
    Tdm dm;
    SimulatedSle4442 sle;
    SimulatedMifare rf;

private:
    static QString dataFolder(const QTemporaryDir &d)
    {
        QDir(d.path()).mkpath(QStringLiteral("data"));
        return d.path();
    }
};

} // namespace hy::test
