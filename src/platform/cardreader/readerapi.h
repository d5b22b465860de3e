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

// The calls of both call sets, each once: X(name, parameters, arguments) for every call, all returning a status.
// The interfaces declare their pure virtuals from these lists and every driver its overrides
// (HY_SLE4442_CALLS(HY_READER_CALL_OVERRIDE) in its class), so the list of calls stands in one place.
//
// SLE4442: every call but auto_init takes the reader handle first.
#define HY_SLE4442_CALLS(X)                                                                                                                          \
    /* Opens the reader on a port number (0 for "com1") at a baud rate; a handle above 0 when open. */                                               \
    X(auto_init, (int port, long baud), (port, baud))                                                                                                \
    X(ic_exit, (int handle), (handle))                                                                                                               \
    /* 0 when the card in the reader is an SLE4442 card. */                                                                                          \
    X(chk_4442, (int handle), (handle))                                                                                                              \
    /* Presents the security code (length 3). A wrong code costs one try of the card's error counter. */                                             \
    X(csc_4442, (int handle, int length, const QByteArray &code), (handle, length, code))                                                            \
    /* Reads length bytes of main memory from an address into buffer. */                                                                             \
    X(srd_4442, (int handle, int address, int length, QByteArray &buffer), (handle, address, length, buffer))                                        \
    /* Writes length bytes of data to main memory from an address (needs the code presented). */                                                     \
    X(swr_4442, (int handle, int address, int length, const QByteArray &data), (handle, address, length, data))                                      \
    /* The error counter: the number of code tries left (0: the card is locked). */                                                                  \
    X(rsct_4442, (int handle, int &counter), (handle, counter))                                                                                      \
    /* Changes the security code (needs the code presented). */                                                                                      \
    X(wsc_4442, (int handle, int length, const QByteArray &code), (handle, length, code))                                                            \
    /* Reads the security code back; it reads as zeros unless the right code was presented. */                                                       \
    X(rsc_4442, (int handle, int length, QByteArray &buffer), (handle, length, buffer))

// Mifare 1: every call but rf_init takes the reader handle first.
#define HY_MIFARE_CALLS(X)                                                                                                                           \
    X(rf_init, (int port, long baud), (port, baud))                                                                                                  \
    X(rf_exit, (int handle), (handle))                                                                                                               \
    /* 0 when the reader answered; status gets the reader's own description. */                                                                      \
    X(rf_get_status, (int handle, QString &status), (handle, status))                                                                                \
    /* Loads a key (mode 0: key A) for a sector, given as 12 hexadecimal digits. */                                                                  \
    X(rf_load_key_hex, (int handle, int mode, int sector, const QString &key), (handle, mode, sector, key))                                          \
    /* Selects the card in the field (mode 1: also a halted card) and gives its serial number. */                                                    \
    X(rf_card, (int handle, int mode, quint32 &serial), (handle, mode, serial))                                                                      \
    /* Opens a sector of the selected card with the key loaded for it. */                                                                            \
    X(rf_authentication, (int handle, int mode, int sector), (handle, mode, sector))                                                                 \
    X(rf_read, (int handle, int block, QByteArray &data), (handle, block, data))                                                                     \
    X(rf_write, (int handle, int block, const QByteArray &data), (handle, block, data))                                                              \
    /* 0 when the block of the card with that serial number holds exactly data. */                                                                   \
    X(rf_check_write, (int handle, quint32 serial, int mode, int block, const QByteArray &data), (handle, serial, mode, block, data))                \
    /* rf_write with the 16 bytes given as 32 hexadecimal digits. */                                                                                 \
    X(rf_write_hex, (int handle, int block, const QString &hex), (handle, block, hex))                                                               \
    X(rf_halt, (int handle), (handle))                                                                                                               \
    X(rf_reset, (int handle, int milliseconds), (handle, milliseconds))                                                                              \
    X(rf_beep, (int handle, int milliseconds), (handle, milliseconds))

#define HY_READER_CALL_PURE(name, parameters, arguments) virtual int name parameters = 0;
#define HY_READER_CALL_OVERRIDE(name, parameters, arguments) int name parameters override;

// The call set of the SLE4442 contact-card reader (HY_SLE4442_CALLS). Every call that returns a status returns 0
// on success and something else on any failure. The program relies only on these results, so another driver
// (real hardware) can take the simulator's place behind this interface.
class Sle4442Api {
public:
    virtual ~Sle4442Api() = default;

    HY_SLE4442_CALLS(HY_READER_CALL_PURE)

    // Asks a call that waits on the reader to give up (from another thread); a driver whose calls never wait
    // ignores it.
    virtual void cancelWaits() {}

protected:
    // The argument checks of every driver, in one place (a failed one answers readerstatus::kBadArgument).
    static bool codeArgumentsValid(int length, const QByteArray &code) { return length == 3 && code.size() >= 3; }
    static bool memoryRangeValid(int address, int length);
};

// The call set of the Mifare 1 contactless reader (HY_MIFARE_CALLS); same handle and status conventions.
class MifareApi {
public:
    virtual ~MifareApi() = default;

    HY_MIFARE_CALLS(HY_READER_CALL_PURE)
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
