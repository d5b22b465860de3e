#pragma once

// The PC/SC side of the card reader tests: a pcscd of the test's own when none runs, and a virtual card that
// the vpcd driver of pcscd (package vsmartcard-vpcd) sees as inserted in its first reader.
#include "platform/cardreader/cardimage.h"

#include <QProcess>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace hy::test {

// The daemon: the one already running, or one started in the foreground for the test and stopped with it.
class PcscDaemon {
public:
    PcscDaemon() = default;
    ~PcscDaemon() { stop(); }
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
    QProcess m_process;
};

// A card for the vpcd reader "Virtual PCD 00 00" (vpcd listens on port 35963 of this host; the card
// connects to it). The protocol: frames of a 2-byte big-endian length and the data; a frame of one byte is a
// control (0 power off, 1 power on, 2 reset, 4 the answer to reset, which is the only control answered);
// any longer frame is a command APDU, answered with the response APDU.
//
// Behind the commands the PC/SC driver sends it is an SLE4442 card (memory, protection bits, code and its
// error counter locking at 0; writes without the code, or to protected bytes, are silently dropped as the
// chip does) or a Mifare Classic 1K card (16 sectors opened with key A of their trailer; key A reads as zeros).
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
    // The next command with this instruction byte is not answered: the card is pulled out instead.
    void pullOutAt(quint8 instruction) { m_pullAt = instruction; }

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
};

} // namespace hy::test
