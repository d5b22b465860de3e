#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace hy {

// The statuses every call of both call sets answers with. 0 is success; the others say why a call failed, so
// that a window can tell "no card" from "another program holds the reader" from "the card refused".
namespace readerstatus {
constexpr int kOk = 0;
constexpr int kNoReader = 1; // unknown handle, the reader gone, or its service not answering
constexpr int kNoCard = 2;   // no card in the reader, or the card taken out
constexpr int kRefused = 3;  // the card refused the operation, or a card of the other kind
constexpr int kBadArgument = 4;
constexpr int kBusy = 5;     // another program holds the reader for itself
constexpr int kTimedOut = 6; // the reader did not answer within the bound of a call
constexpr int kFailedOpen = -1;
constexpr int kOpenTimedOut = -kTimedOut; // an open (auto_init, rf_init) the reader did not answer in time
} // namespace readerstatus

// The call set of the SLE4442 contact-card reader. Every call but auto_init takes the reader handle first;
// every call that returns a status returns 0 on success and something else on any failure. The program relies
// only on these results, so another driver (real hardware) can take the simulator's place behind this
// interface.
class Sle4442Api {
public:
    virtual ~Sle4442Api() = default;

    // Opens the reader on a port number (0 for "com1") at a baud rate; a handle above 0 when open.
    virtual int auto_init(int port, long baud) = 0;
    virtual int ic_exit(int handle) = 0;
    // 0 when the card in the reader is an SLE4442 card.
    virtual int chk_4442(int handle) = 0;
    // Presents the security code (length 3). A wrong code costs one try of the card's error counter.
    virtual int csc_4442(int handle, int length, const QByteArray &code) = 0;
    // Reads length bytes of main memory from an address into buffer.
    virtual int srd_4442(int handle, int address, int length, QByteArray &buffer) = 0;
    // Writes length bytes of data to main memory from an address (needs the code presented).
    virtual int swr_4442(int handle, int address, int length, const QByteArray &data) = 0;
    // The error counter: the number of code tries left (0: the card is locked).
    virtual int rsct_4442(int handle, int &counter) = 0;
    // Changes the security code (needs the code presented).
    virtual int wsc_4442(int handle, int length, const QByteArray &code) = 0;
    // Reads the security code back; it reads as zeros unless the right code was presented.
    virtual int rsc_4442(int handle, int length, QByteArray &buffer) = 0;
    // Asks a call that waits on the reader to give up (from another thread); a driver whose calls never wait
    // ignores it.
    virtual void cancelWaits() {}

protected:
    // The argument checks of every driver, in one place (a failed one answers readerstatus::kBadArgument).
    static bool codeArgumentsValid(int length, const QByteArray &code) { return length == 3 && code.size() >= 3; }
    static bool memoryRangeValid(int address, int length);
};

// The call set of the Mifare 1 contactless reader; same handle and status conventions.
class MifareApi {
public:
    virtual ~MifareApi() = default;

    virtual int rf_init(int port, long baud) = 0;
    virtual int rf_exit(int handle) = 0;
    // 0 when the reader answered; status gets the reader's own description.
    virtual int rf_get_status(int handle, QString &status) = 0;
    // Loads a key (mode 0: key A) for a sector, given as 12 hexadecimal digits.
    virtual int rf_load_key_hex(int handle, int mode, int sector, const QString &key) = 0;
    // Selects the card in the field (mode 1: also a halted card) and gives its serial number.
    virtual int rf_card(int handle, int mode, quint32 &serial) = 0;
    // Opens a sector of the selected card with the key loaded for it.
    virtual int rf_authentication(int handle, int mode, int sector) = 0;
    virtual int rf_read(int handle, int block, QByteArray &data) = 0;
    virtual int rf_write(int handle, int block, const QByteArray &data) = 0;
    // 0 when the block of the card with that serial number holds exactly data.
    virtual int rf_check_write(int handle, quint32 serial, int mode, int block, const QByteArray &data) = 0;
    // rf_write with the 16 bytes given as 32 hexadecimal digits.
    virtual int rf_write_hex(int handle, int block, const QString &hex) = 0;
    virtual int rf_halt(int handle) = 0;
    virtual int rf_reset(int handle, int milliseconds) = 0;
    virtual int rf_beep(int handle, int milliseconds) = 0;
    virtual void cancelWaits() {}

protected:
    // The argument checks of every driver, in one place (a failed one answers readerstatus::kBadArgument).
    static bool sectorArgumentsValid(int mode, int sector);
    // The 6 key bytes of a key loaded for a sector; nothing when the mode, the sector or the key is wrong.
    static std::optional<QByteArray> keyArgument(int mode, int sector, const QString &key);
    // A block to write: block 0 holds the maker's data and is read-only; data must fill the block; a trailer that
    // breaks the access-bit format rule is never sent (the chip would block the sector for good).
    static bool blockWriteValid(int block, const QByteArray &data);
};

} // namespace hy
