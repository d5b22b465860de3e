#pragma once

// The PC/SC side of the card reader tests: a pcscd of the test's own when none runs, and a virtual card that
// the vpcd driver of pcscd (package vsmartcard-vpcd) sees as inserted in its first reader.
#include "platform/cardreader/cardimage.h"

#include <QProcess>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace hy::test {

// The daemon: the one already running, or one started in the foreground for the test and stopped with it.
// The daemon and the virtual reader's port belong to the whole machine, so a test holds the machine's reader
// lock from its first ensureRunning() to its end: two test runs at once (two work trees) take turns instead of
// moving each other's card.
class PcscDaemon {
public:
    PcscDaemon() = default;
    ~PcscDaemon();
    PcscDaemon(const PcscDaemon &) = delete;
    PcscDaemon &operator=(const PcscDaemon &) = delete;

    // True when a daemon answers (started here if none did); else false with the reason.
    bool ensureRunning(QString *reason);
    // Stops the daemon this object started (never one it found running); false when it did not start one.
    bool stop();
    bool startedHere() const { return m_process.state() != QProcess::NotRunning; }
    // True when a daemon answers a new context.
    static bool answers();

private:
    bool lockMachineReader(QString *reason);

    QProcess m_process;
    int m_lockFd = -1;
};

// A card for the vpcd reader "Virtual PCD 00 00" (vpcd listens on port 35963 of this host; the card
// connects to it). The protocol: frames of a 2-byte big-endian length and the data; a frame of one byte is a
// control (0 power off, 1 power on, 2 reset, 4 the answer to reset, which is the only control answered);
// any longer frame is a command APDU, answered with the response APDU.
//
// Behind the commands the PC/SC driver sends it is an SLE4442 card (memory, protection bits, code and its
// error counter locking at 0; writes without the code, or to protected bytes, are silently dropped as the
// chip does) or a Mifare Classic 1K card (16 sectors opened with key A of their trailer; key A reads as zeros;
// a sector whose trailer breaks the access-bit format rule is blocked for good, as the chip's data sheet says:
// no key opens it and an open session on it is refused). A Mifare block is read and written only where the
// access conditions of its sector let key A (data sheet tables 7 and 8): a data block written in condition 000
// only, a trailer's key A, access bytes and key B each only where key A may write them, key B read back only
// where it is readable.
class VirtualCard {
public:
    static constexpr quint16 kPort = 35963;

    ~VirtualCard() { remove(); }

    // Puts the card into the reader and waits (bounded) until pcscd reports it present; false if not.
    bool insert(const CardImage &image);
    // Takes the card out and waits until pcscd reports the reader empty.
    bool remove();
    bool inserted() const { return m_socket >= 0; }
    // The card's content now.
    CardImage image() const;
    // A command with this instruction byte is not answered (nor carried out): the card is pulled out instead,
    // at the first such command after skip others.
    void pullOutAt(quint8 instruction, int skip = 0)
    {
        m_pullSkip = skip;
        m_pullAt = instruction;
    }
    // A card that answers late: every command is answered after this many milliseconds.
    void setAnswerDelay(int milliseconds) { m_answerDelayMs = milliseconds; }
    // A reader that answers 90 00 to a Mifare write the card refused (the card itself is left as it was).
    void acknowledgeRefusedWrites(bool on) { m_acknowledgeRefusedWrites = on; }
    // A card whose answer does not come: the first command with this instruction byte is carried out and
    // answered only at releaseHeldAnswer() (or when the card is taken out).
    void holdAnswerAt(quint8 instruction);
    void releaseHeldAnswer();

private:
    void serve();
    QByteArray respond(const QByteArray &command);
    QByteArray sle4442(const QByteArray &command);
    QByteArray mifare(const QByteArray &command);
    static bool waitForCard(bool present);

    int m_socket = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    CardImage m_image;
    bool m_verified = false;
    int m_authenticated = -1;
    QByteArray m_keySlot;
    std::atomic<int> m_pullAt{-1};
    std::atomic<int> m_pullSkip{0};
    std::atomic<int> m_answerDelayMs{0};
    std::atomic<bool> m_acknowledgeRefusedWrites{false};
    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    int m_holdAt = -1;
    bool m_released = false;
};

// Another program on the same reader: it connects to the card shared and holds a PC/SC transaction until
// release() (or its end), as a program in the middle of its own card work does; every other client's call to
// the card waits meanwhile.
class TransactionHolder {
public:
    TransactionHolder() = default;
    ~TransactionHolder() { release(); }
    TransactionHolder(const TransactionHolder &) = delete;
    TransactionHolder &operator=(const TransactionHolder &) = delete;

    // Takes the transaction on the first reader; false when pcscd refused.
    bool hold();
    void release();

private:
    long m_context = 0;
    long m_card = 0;
    bool m_holding = false;
};

} // namespace hy::test
