#pragma once

#include "platform/cardreader/readerapi.h"

#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace hy {

// The readers pcscd offers, in the order it lists them; empty (with the reason in error) when pcscd does not
// answer or no reader is attached.
QStringList pcscReaderNames(QString *error = nullptr);

// A reader's name without the index pcscd puts before its slot number ("ACS ACR38U 01 00" is "ACS ACR38U 00"):
// the index follows the order in which readers were plugged in, the rest of the name stays. A name without
// pcscd's two numbers stays as it is.
QString stablePcscReaderName(const QString &listedName);

// The names a reader chosen in the settings is stored by, one for each reader listed (in pcscd's order): its
// stable name, or where two readers (of one model) share it, the stable name followed by " #n", n counting
// those readers from 1 in pcscd's order, so the choice keeps to the one chosen.
QStringList storedPcscReaderNames(const QStringList &listedNames);
// The index in listedNames of the reader a stored name means, -1 none. A stored name without " #n" (a file
// from before, or a reader whose name is its own) means the first reader of that stable name; a listed name
// stored by older files means that reader while it is listed so, else the first of its stable name.
int pcscReaderIndex(const QStringList &listedNames, const QString &storedName);

// The card readers of the shop on PC/SC (pcsc-lite). A handle is one PC/SC context on one reader: the reader
// named by setReaderName (a stored name, see pcscReaderIndex), or else port n picks the (n+1)-th reader pcscd lists ("com1" the first). The baud
// rate means nothing to a PC/SC reader and is only checked to be a rate. The card is connected shared at the
// first call that needs it and stays connected while it answers; a card taken out (or swapped) makes the next
// call fail and forgets what the session knew of it (a presented code, an opened sector), as the simulated
// readers do. No call waits for a card: a missing card, a missing reader or pcscd not running fail at once; a
// call may still wait on pcscd while another program holds the card in a transaction, or on a card that answers
// late, which is why the program makes its calls on a worker (members/cardworker.h) that bounds each one and
// then cancels the waits (cancelWaits). A sector trailer that breaks the access-bit format rule is never sent.
class PcscReaderBase {
public:
    PcscReaderBase();
    ~PcscReaderBase();
    PcscReaderBase(const PcscReaderBase &) = delete;
    PcscReaderBase &operator=(const PcscReaderBase &) = delete;

    void setReaderName(const QString &name);
    int openHandles() const;

    struct Session;

protected:
    enum class Kind { Sle4442, Mifare };
    int open(int port, long baud, Kind kind);
    bool close(int handle);
    // The session of an open handle, else nullptr. A session stays alive while a call still uses it, also when
    // another thread closes its handle meanwhile (the calls of one handle never run at once).
    std::shared_ptr<Session> session(int handle);
    // SCardCancel on every open context; safe from another thread than the one making the calls.
    void cancelContexts();

private:
    // The calls of an abandoned handle may still run on one thread while new handles are used on another.
    mutable std::mutex m_mutex;
    QString m_readerName;
    std::mutex m_contextsMutex;
    std::vector<qint64> m_contexts;
    std::map<int, std::shared_ptr<Session>> m_sessions;
    int m_next = 1;
};

class PcscSle4442 : public PcscReaderBase, public Sle4442Api {
public:
    HY_SLE4442_CALLS(HY_READER_CALL_OVERRIDE)
    void cancelWaits() override;
};

class PcscMifare : public PcscReaderBase, public MifareApi {
public:
    HY_MIFARE_CALLS(HY_READER_CALL_OVERRIDE)
    void cancelWaits() override;
};

} // namespace hy
