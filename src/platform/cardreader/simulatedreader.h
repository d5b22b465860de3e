#pragma once

#include "platform/cardreader/cardimage.h"
#include "platform/cardreader/readerapi.h"

#include <QMap>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <optional>

namespace hy {

// The simulated readers stand in for the reader hardware. A reader is attached at port number n when the
// folder "com<n+1>" exists under the simulator's folder ("com1" is port 0); the card inserted in it is the
// image file "card.txt" in that folder (see CardImage), and no file means no card. Every call reads the file
// again, so a card can be swapped between calls; every change is written back at once (atomically), so an
// error counter that went down stays down. A port is open for one handle at a time, as a serial port is. The
// cards behave as the chips do where a program could harm them: an SLE4442 card locks at 0 tries, and a Mifare
// sector whose trailer breaks the access-bit format rule is blocked (no key opens it); a trailer that breaks the
// rule is never written.
class SimulatedReaderBase {
public:
    static QString portFolderName(int port);
    static constexpr const char *kCardFile = "card.txt";

    void setFolder(const QString &folder);
    QString folder() const;
    // The secrets of a blank card, for the lines a hand-made image leaves out.
    void setBlankSecrets(const CardImage::BlankSecrets &secrets);
    QString cardPath(int port) const;
    int openHandles() const;
    // A reader that answers late: every call waits this long first (0, the default: at once).
    void setAnswerDelay(int milliseconds) { m_answerDelayMs = milliseconds; }
    // A reader whose answer never comes: the call after skip answered ones is carried out but returns only
    // after releaseHeldAnswer(); the calls after it answer as before.
    void holdAnswer(int skip = 0);
    void releaseHeldAnswer();

protected:
    struct Session {
        int port = 0;
        QString dir;
        QByteArray seen; // the image file as last read or written by this session
        // SLE4442
        bool verified = false;
        // Mifare 1
        QMap<int, QByteArray> keys; // key A loaded per sector
        bool selected = false;
        bool halted = false;
        int authenticated = -1; // the sector opened, -1 none
    };

    // Every call holds this while it runs (after its answer delay or hold): the calls of an abandoned handle
    // may still run on one thread while new handles are used on another.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> enter() const;
    // What an answering call holds: enter() after the reader's answer delay; a held answer is waited for at
    // its end, after the call's effect and outside the lock.
    class Answer {
    public:
        explicit Answer(SimulatedReaderBase &reader);
        ~Answer();
        Answer(const Answer &) = delete;
        Answer &operator=(const Answer &) = delete;

    private:
        SimulatedReaderBase &m_reader;
        int m_heldUntil = -1; // held until m_releases passes this
        std::unique_lock<std::recursive_mutex> m_lock;
    };
    [[nodiscard]] Answer answer() { return Answer(*this); }
    int open(int port, long baud);
    bool close(int handle);
    // The session of an open handle whose reader is still attached, else nullptr.
    Session *live(int handle);
    // The card now in the reader; a card other than the one last seen clears the session's card state.
    std::optional<CardImage> card(Session &s);
    bool store(Session &s, const CardImage &image);

private:
    mutable std::recursive_mutex m_mutex;
    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    int m_holdSkip = -1; // answered calls before the held one; -1 none held
    int m_releases = 0;  // how often held answers were let go
    QString m_folder;
    CardImage::BlankSecrets m_blank;
    QMap<int, Session> m_sessions;
    int m_next = 1;
    std::atomic<int> m_answerDelayMs{0};
};

class SimulatedSle4442 : public SimulatedReaderBase, public Sle4442Api {
public:
    explicit SimulatedSle4442(const QString &folder = {}) { setFolder(folder); }

    HY_SLE4442_CALLS(HY_READER_CALL_OVERRIDE)

private:
    std::optional<CardImage> sleCard(int handle, Session **session);
};

class SimulatedMifare : public SimulatedReaderBase, public MifareApi {
public:
    explicit SimulatedMifare(const QString &folder = {}) { setFolder(folder); }

    HY_MIFARE_CALLS(HY_READER_CALL_OVERRIDE)

    // How often a reader beeped since this simulator was made (the beeper is not otherwise observable).
    int beeps() const { return m_beeps; }

private:
    // The selected Mifare card with block inside the opened sector, else nullopt.
    std::optional<CardImage> openedBlock(int handle, int block, Session **session);
    // Why openedBlock found nothing: no reader, the card gone (kNoCard), or the block not open (kRefused).
    int missingBlockStatus(Session *s);

    std::atomic<int> m_beeps{0};
};

} // namespace hy
