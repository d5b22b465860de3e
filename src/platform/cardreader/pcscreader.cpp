#include "platform/cardreader/pcscreader.h"

#include "platform/cardreader/cardimage.h"
#include "platform/lazylibrary.h"

#include <QMap>
#include <QRegularExpression>

#include <winscard.h>

#include <algorithm>

namespace hy {

// Commands and their answers.
//
// SLE4442 through the memory-card pseudo-APDUs of PC/SC contact readers (ACS ACR3801 Reference Manual 2.01,
// section 8.3.6, the same set in the ACR38x and ACR33U manuals):
//   select card type  FF A4 00 00 01 06                       -> 90 00
//   read main memory  FF B0 00 <address> <length>              -> the bytes, 90 00 (some readers append the
//                                                                 4 protection bytes; only <length> are used)
//   read the security memory FF B1 00 00 04                    -> error counter, 3 code bytes, 90 00
//   read protection bits FF B2 00 00 04                        -> 4 bytes, 90 00
//   present the code  FF 20 00 00 03 <code>                    -> 90 <error counter>: 07 the code was right,
//                                                                 00 the card is locked, anything else wrong
//   write main memory FF D0 00 <address> <length> <data>       -> 90 00
//   write protection  FF D1 00 <address> <length> <data>       -> 90 00
//   change the code   FF D2 00 01 03 <code>                    -> 90 00
// The chip gives its code bytes out only after the right code was presented (zeros before), and a write it
// refuses still answers 90 00 on some readers: every write is read back before it counts.
//
// Mifare Classic 1K through the storage-card commands of PC/SC Part 3 (PC/SC Workgroup, Interoperability
// Specification for ICCs and Personal Computer Systems, Part 3, section 3.2.2.1): get data FF CA 00 00 00
// (the UID), load keys FF 82 00 <slot> 06 <key>, general authenticate FF 86 00 00 05 01 00 <block> 60 <slot>,
// read binary FF B0 00 <block> 10, update binary FF D6 00 <block> 10 <16 bytes>. Success is 90 00; failures
// are 63 00 (no information), 65 81 (memory failure), 69 82 (security status not satisfied, a block not
// authenticated) and 6A 81 (not supported, as a contact card in the field answers).
// Part 3 has no halt, field reset or beeper command: rf_halt only marks the card halted in the session (mode 0
// of rf_card then refuses it, as the chip would), rf_reset resets the card through SCardReconnect, which every
// reader allows, and rf_beep succeeds without effect.

namespace {

// The pcsc-lite functions the driver calls; the library opens at the first use of a reader, not with the
// program. Without it every reader is as if pcscd were not running.
struct Pcsc {
    decltype(&::SCardEstablishContext) establishContextIn = nullptr;
    decltype(&::SCardReleaseContext) releaseContext = nullptr;
    decltype(&::SCardListReaders) listReaders = nullptr;
    decltype(&::SCardGetStatusChange) getStatusChange = nullptr;
    decltype(&::SCardConnect) connect = nullptr;
    decltype(&::SCardReconnect) reconnect = nullptr;
    decltype(&::SCardDisconnect) disconnect = nullptr;
    decltype(&::SCardTransmit) transmit = nullptr;
    decltype(&::SCardBeginTransaction) beginTransaction = nullptr;
    decltype(&::SCardEndTransaction) endTransaction = nullptr;
    decltype(&::SCardStatus) status = nullptr;
    decltype(&::SCardCancel) cancel = nullptr;
    decltype(&::pcsc_stringify_error) stringify = nullptr;
    QString error;

    // Every other call needs the context this gives.
    LONG establishContext(DWORD scope, LPCVOID reserved1, LPCVOID reserved2, LPSCARDCONTEXT context) const
    {
        return error.isEmpty() ? establishContextIn(scope, reserved1, reserved2, context) : LONG(SCARD_E_NO_SERVICE);
    }
    QString stringifyError(LONG rv) const { return error.isEmpty() ? QString::fromUtf8(stringify(rv)) : error; }
};

const Pcsc &pcsc()
{
    static const Pcsc api = [] {
        Pcsc p;
        LazyLibrary lib(HY_PCSC_FILE);
        lib.bind(p.establishContextIn, "SCardEstablishContext");
        lib.bind(p.releaseContext, "SCardReleaseContext");
        lib.bind(p.listReaders, "SCardListReaders");
        lib.bind(p.getStatusChange, "SCardGetStatusChange");
        lib.bind(p.connect, "SCardConnect");
        lib.bind(p.reconnect, "SCardReconnect");
        lib.bind(p.disconnect, "SCardDisconnect");
        lib.bind(p.transmit, "SCardTransmit");
        lib.bind(p.beginTransaction, "SCardBeginTransaction");
        lib.bind(p.endTransaction, "SCardEndTransaction");
        lib.bind(p.status, "SCardStatus");
        lib.bind(p.cancel, "SCardCancel");
        lib.bind(p.stringify, "pcsc_stringify_error");
        p.error = lib.error();
        return p;
    }();
    return api;
}

using namespace readerstatus;

constexpr quint16 kSwOk = 0x9000;
constexpr int kKeySlot = 0;

const QByteArray kSle4442Atr = QByteArray::fromHex("A2131091"); // the chip's own answer to reset

QByteArray apdu(std::initializer_list<int> header, const QByteArray &data = {})
{
    QByteArray out;
    for (int b : header)
        out.append(char(b));
    return out + data;
}

int popcount3(uchar bits) { return (bits & 1) + ((bits >> 1) & 1) + ((bits >> 2) & 1); }

} // namespace

struct PcscReaderBase::Session {
    Kind kind = Kind::Sle4442;
    SCARDCONTEXT context = 0;
    QByteArray reader;
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    bool connected = false;
    bool sleSelected = false; // the reader took the SLE4442 card type
    // What the session knows of the card it is connected to.
    bool verified = false;
    QMap<int, QByteArray> keys;
    bool selected = false;
    bool halted = false;
    int authenticated = -1;

    ~Session()
    {
        disconnect();
        if (context)
            pcsc().releaseContext(context);
    }

    void disconnect()
    {
        if (connected)
            pcsc().disconnect(card, SCARD_LEAVE_CARD);
        connected = false;
        sleSelected = false;
        verified = false;
        selected = false;
        authenticated = -1;
    }

    // The reader's state now, without waiting.
    int readerState(DWORD *state)
    {
        SCARD_READERSTATE rs{};
        rs.szReader = reader.constData();
        rs.dwCurrentState = SCARD_STATE_UNAWARE;
        const LONG rv = pcsc().getStatusChange(context, 0, &rs, 1);
        if (rv != SCARD_S_SUCCESS && rv != LONG(SCARD_E_TIMEOUT))
            return kNoReader;
        if (rs.dwEventState & (SCARD_STATE_UNKNOWN | SCARD_STATE_UNAVAILABLE | SCARD_STATE_IGNORE))
            return kNoReader;
        *state = rs.dwEventState;
        return kOk;
    }

    static int failure(LONG rv)
    {
        switch (rv) {
        case LONG(SCARD_E_NO_SMARTCARD):
        case LONG(SCARD_W_REMOVED_CARD):
        case LONG(SCARD_W_RESET_CARD):
        case LONG(SCARD_W_UNPOWERED_CARD):
        case LONG(SCARD_W_UNRESPONSIVE_CARD):
        case LONG(SCARD_W_UNSUPPORTED_CARD):
        case LONG(SCARD_E_PROTO_MISMATCH):
        // A command the card stopped answering in the middle: it left the reader (pcscd may not know yet).
        case LONG(SCARD_E_NOT_TRANSACTED):
            return kNoCard;
        case LONG(SCARD_E_SHARING_VIOLATION):
            return kBusy;
        case LONG(SCARD_E_NO_SERVICE):
        case LONG(SCARD_E_SERVICE_STOPPED):
        case LONG(SCARD_E_UNKNOWN_READER):
        case LONG(SCARD_E_READER_UNAVAILABLE):
        case LONG(SCARD_E_NO_READERS_AVAILABLE):
        case LONG(SCARD_E_INVALID_HANDLE):
            return kNoReader;
        default:
            return kRefused;
        }
    }

    // The card in the reader, connected (and for SLE4442 its type selected) if it was not yet.
    int connect()
    {
        if (connected)
            return kOk;
        DWORD state = 0;
        if (const int st = readerState(&state))
            return st;
        if (!(state & SCARD_STATE_PRESENT) || (state & SCARD_STATE_MUTE))
            return kNoCard;
        if (state & SCARD_STATE_EXCLUSIVE)
            return kBusy;
        const LONG rv = pcsc().connect(context, reader.constData(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
        if (rv != SCARD_S_SUCCESS)
            return failure(rv);
        connected = true;
        if (kind == Kind::Sle4442) {
            QByteArray data;
            quint16 sw = 0;
            if (const int st = transmit(apdu({0xFF, 0xA4, 0x00, 0x00, 0x01, 0x06}), data, sw))
                return st;
            sleSelected = sw == kSwOk;
        }
        return kOk;
    }

    // The card connected afresh when the connection went stale (the card swapped, or reset by another
    // program, since the last call), forgetting what the session knew of the card before: a flow's first call
    // reconnects once before it reports.
    int reconnectIfStale()
    {
        if (connected) {
            DWORD nameLength = 0;
            DWORD state = 0;
            DWORD protocolNow = 0;
            unsigned char atr[MAX_ATR_SIZE];
            DWORD atrLength = sizeof atr;
            if (pcsc().status(card, nullptr, &nameLength, &state, &protocolNow, atr, &atrLength) == SCARD_S_SUCCESS)
                return kOk;
            disconnect();
        }
        return connect();
    }

    // One command to the connected card: the answer's data and status word. A card gone (or reset by another
    // program) drops the connection and all the session knew of it.
    int transmit(const QByteArray &command, QByteArray &data, quint16 &sw)
    {
        if (const int st = connect())
            return st;
        // What SCARD_PCI_T0 and SCARD_PCI_T1 point at, built here: the library's own copies are data, which a
        // library opened at run time does not lend.
        const SCARD_IO_REQUEST pci{protocol == SCARD_PROTOCOL_T1 ? DWORD(SCARD_PROTOCOL_T1) : DWORD(SCARD_PROTOCOL_T0), sizeof(SCARD_IO_REQUEST)};
        unsigned char answer[258];
        DWORD length = sizeof answer;
        const LONG rv = pcsc().transmit(card, &pci, reinterpret_cast<const unsigned char *>(command.constData()), DWORD(command.size()), nullptr,
                                        answer, &length);
        if (rv != SCARD_S_SUCCESS || length < 2) {
            disconnect();
            // No status word at all: the card stopped answering in the middle of the command, it left.
            return rv == SCARD_S_SUCCESS ? kNoCard : failure(rv);
        }
        data = QByteArray(reinterpret_cast<const char *>(answer), int(length) - 2);
        sw = quint16(answer[length - 2] << 8 | answer[length - 1]);
        return kOk;
    }

    // A command whose only good answer is 90 00 with at least minData bytes.
    int command(const QByteArray &apduBytes, QByteArray *out = nullptr, int minData = 0)
    {
        QByteArray data;
        quint16 sw = 0;
        if (const int st = transmit(apduBytes, data, sw))
            return st;
        if (sw != kSwOk || data.size() < minData)
            return kRefused;
        if (out)
            *out = data;
        return kOk;
    }
};

namespace {

// The writes of one call run in one PC/SC transaction, so no other program talks to the card in between.
class Transaction {
public:
    explicit Transaction(PcscReaderBase::Session &s) : m_s(s)
    {
        m_status = m_s.connect();
        if (m_status != kOk)
            return;
        const LONG rv = pcsc().beginTransaction(m_s.card);
        m_open = rv == SCARD_S_SUCCESS;
        if (!m_open) {
            m_s.disconnect();
            m_status = PcscReaderBase::Session::failure(rv);
        }
    }
    ~Transaction()
    {
        if (m_open && m_s.connected)
            pcsc().endTransaction(m_s.card, SCARD_LEAVE_CARD);
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    bool open() const { return m_open; }
    // Why it is not open (never 0 then).
    int status() const { return m_status == kOk ? kRefused : m_status; }

private:
    PcscReaderBase::Session &m_s;
    bool m_open = false;
    int m_status = kOk;
};

QList<QByteArray> listReaders(SCARDCONTEXT context, LONG *result)
{
    DWORD length = 0;
    *result = pcsc().listReaders(context, nullptr, nullptr, &length);
    if (*result != SCARD_S_SUCCESS)
        return {};
    QByteArray buffer(int(length), '\0');
    *result = pcsc().listReaders(context, nullptr, buffer.data(), &length);
    if (*result != SCARD_S_SUCCESS)
        return {};
    QList<QByteArray> names;
    for (const QByteArray &name : buffer.left(int(length)).split('\0'))
        if (!name.isEmpty())
            names << name;
    return names;
}

} // namespace

QString stablePcscReaderName(const QString &listedName)
{
    // pcsc-lite names a reader "<name> <index> <slot>", each number two hex digits.
    static const QRegularExpression numbers(QStringLiteral("^(.*) [0-9A-Fa-f]{2} ([0-9A-Fa-f]{2})$"));
    const QRegularExpressionMatch m = numbers.match(listedName);
    return m.hasMatch() ? m.captured(1) + u' ' + m.captured(2) : listedName;
}

QStringList storedPcscReaderNames(const QStringList &listedNames)
{
    QStringList stable;
    for (const QString &name : listedNames)
        stable << stablePcscReaderName(name);
    QStringList stored;
    for (qsizetype i = 0; i < stable.size(); ++i) {
        if (stable.count(stable.at(i)) == 1) {
            stored << stable.at(i);
            continue;
        }
        const qsizetype ordinal = std::count(stable.cbegin(), stable.cbegin() + i + 1, stable.at(i));
        stored << stable.at(i) + QStringLiteral(" #") + QString::number(ordinal);
    }
    return stored;
}

int pcscReaderIndex(const QStringList &listedNames, const QString &storedName)
{
    if (const qsizetype i = storedPcscReaderNames(listedNames).indexOf(storedName); i >= 0)
        return int(i);
    if (const qsizetype i = listedNames.indexOf(storedName); i >= 0)
        return int(i);
    // Only the stable name (or a listed one): the first reader of that name.
    const QString wanted = stablePcscReaderName(storedName);
    for (qsizetype i = 0; i < listedNames.size(); ++i)
        if (stablePcscReaderName(listedNames.at(i)) == wanted)
            return int(i);
    return -1;
}

QStringList pcscReaderNames(QString *error)
{
    SCARDCONTEXT context = 0;
    LONG rv = pcsc().establishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
    QStringList names;
    if (rv == SCARD_S_SUCCESS) {
        for (const QByteArray &name : listReaders(context, &rv))
            names << QString::fromUtf8(name);
        pcsc().releaseContext(context);
    }
    if (error)
        *error = rv == SCARD_S_SUCCESS ? QString() : pcsc().stringifyError(rv);
    return names;
}

PcscReaderBase::PcscReaderBase() = default;
PcscReaderBase::~PcscReaderBase() = default;

void PcscReaderBase::setReaderName(const QString &name)
{
    std::lock_guard lock(m_mutex);
    m_readerName = name;
}

int PcscReaderBase::openHandles() const
{
    std::lock_guard lock(m_mutex);
    return int(m_sessions.size());
}

int PcscReaderBase::open(int port, long baud, Kind kind)
{
    if (port < 0 || baud <= 0)
        return kFailedOpen;
    auto s = std::make_unique<Session>();
    s->kind = kind;
    if (pcsc().establishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &s->context) != SCARD_S_SUCCESS) {
        s->context = 0;
        return kFailedOpen;
    }
    LONG rv = 0;
    const QList<QByteArray> readers = listReaders(s->context, &rv);
    std::lock_guard lock(m_mutex);
    if (m_readerName.isEmpty()) {
        if (port >= readers.size())
            return kFailedOpen;
        s->reader = readers.at(port);
    } else {
        QStringList listed;
        for (const QByteArray &name : readers)
            listed << QString::fromUtf8(name);
        const int index = pcscReaderIndex(listed, m_readerName);
        if (index < 0)
            return kFailedOpen;
        s->reader = readers.at(index);
    }
    for (const auto &[handle, other] : m_sessions)
        if (other->reader == s->reader)
            return kFailedOpen; // one handle per reader, as a serial port has
    const int handle = m_next++;
    {
        std::lock_guard lock(m_contextsMutex);
        m_contexts.push_back(qint64(s->context));
    }
    m_sessions.emplace(handle, std::move(s));
    return handle;
}

bool PcscReaderBase::close(int handle)
{
    std::shared_ptr<Session> closed;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_sessions.find(handle);
        if (it == m_sessions.end())
            return false;
        closed = std::move(it->second);
        m_sessions.erase(it);
    }
    std::lock_guard lock(m_contextsMutex);
    std::erase(m_contexts, qint64(closed->context));
    return true;
}

void PcscReaderBase::cancelContexts()
{
    // pcsc-lite lets another thread cancel what a context waits for.
    std::lock_guard lock(m_contextsMutex);
    if (!pcsc().error.isEmpty())
        return;
    for (const qint64 context : m_contexts)
        pcsc().cancel(SCARDCONTEXT(context));
}

std::shared_ptr<PcscReaderBase::Session> PcscReaderBase::session(int handle)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(handle);
    return it == m_sessions.end() ? nullptr : it->second;
}

// ---- SLE4442 ----

int PcscSle4442::auto_init(int port, long baud) { return open(port, baud, Kind::Sle4442); }

int PcscSle4442::ic_exit(int handle) { return close(handle) ? kOk : kNoReader; }

void PcscSle4442::cancelWaits() { cancelContexts(); }

int PcscSle4442::chk_4442(int handle)
{
    const std::shared_ptr<Session> s = session(handle);
    if (!s)
        return kNoReader;
    if (const int st = s->reconnectIfStale())
        return st;
    if (!s->sleSelected)
        return kRefused; // the reader does not take it as an SLE4442 card
    unsigned char atr[MAX_ATR_SIZE];
    DWORD atrLength = sizeof atr;
    DWORD state = 0;
    DWORD protocol = 0;
    DWORD nameLength = 0;
    const LONG rv = pcsc().status(s->card, nullptr, &nameLength, &state, &protocol, atr, &atrLength);
    if (rv != SCARD_S_SUCCESS) {
        s->disconnect();
        return Session::failure(rv);
    }
    // Readers report the chip's answer to reset as it is or behind a short header of their own.
    return QByteArray(reinterpret_cast<const char *>(atr), int(atrLength)).contains(kSle4442Atr) ? kOk : kRefused;
}

int PcscSle4442::csc_4442(int handle, int length, const QByteArray &code)
{
    const std::shared_ptr<Session> s = session(handle);
    if (!s)
        return kNoReader;
    if (!codeArgumentsValid(length, code))
        return kBadArgument;
    QByteArray data;
    quint16 sw = 0;
    s->verified = false;
    if (const int st = s->transmit(apdu({0xFF, 0x20, 0x00, 0x00, 0x03}, code.left(3)), data, sw))
        return st;
    if (sw >> 8 != 0x90 || popcount3(uchar(sw & 0xFF)) != CardImage::kSleMaxTries)
        return kRefused;
    s->verified = true;
    return kOk;
}

int PcscSle4442::srd_4442(int handle, int address, int length, QByteArray &buffer)
{
    const std::shared_ptr<Session> s = session(handle);
    if (!s)
        return kNoReader;
    if (!memoryRangeValid(address, length))
        return kBadArgument;
    QByteArray data;
    if (const int st = s->command(apdu({0xFF, 0xB0, 0x00, address, length}), &data, length))
        return st;
    buffer = data.left(length);
    return kOk;
}

int PcscSle4442::swr_4442(int handle, int address, int length, const QByteArray &data)
{
    const std::shared_ptr<Session> s = session(handle);
    if (!s)
        return kNoReader;
    if (!memoryRangeValid(address, length) || data.size() < length)
        return kBadArgument;
    Transaction t(*s);
    if (!t.open())
        return t.status();
    const QByteArray bytes = data.left(length);
    if (const int st = s->command(apdu({0xFF, 0xD0, 0x00, address, length}, bytes)))
        return st;
    QByteArray back;
    if (const int st = s->command(apdu({0xFF, 0xB0, 0x00, address, length}), &back, length))
        return st;
    return back.left(length) == bytes ? kOk : kRefused;
}

int PcscSle4442::rsct_4442(int handle, int &counter)
{
    const std::shared_ptr<Session> s = session(handle);
    if (!s)
        return kNoReader;
    QByteArray data;
    if (const int st = s->command(apdu({0xFF, 0xB1, 0x00, 0x00, 0x04}), &data, 1))
        return st;
    counter = popcount3(uchar(data.at(0)));
    return kOk;
}

int PcscSle4442::wsc_4442(int handle, int length, const QByteArray &code)
{
    const std::shared_ptr<Session> s = session(handle);
    if (!s)
        return kNoReader;
    if (!codeArgumentsValid(length, code))
        return kBadArgument;
    Transaction t(*s);
    if (!t.open())
        return t.status();
    if (const int st = s->command(apdu({0xFF, 0xD2, 0x00, 0x01, 0x03}, code.left(3))))
        return st;
    QByteArray back;
    if (const int st = s->command(apdu({0xFF, 0xB1, 0x00, 0x00, 0x04}), &back, 4))
        return st;
    return back.mid(1, 3) == code.left(3) ? kOk : kRefused;
}

int PcscSle4442::rsc_4442(int handle, int length, QByteArray &buffer)
{
    const std::shared_ptr<Session> s = session(handle);
    if (!s)
        return kNoReader;
    if (length != 3)
        return kBadArgument;
    QByteArray data;
    if (const int st = s->command(apdu({0xFF, 0xB1, 0x00, 0x00, 0x04}), &data, 4))
        return st;
    buffer = data.mid(1, 3);
    return kOk;
}

// ---- Mifare 1 ----

int PcscMifare::rf_init(int port, long baud) { return open(port, baud, Kind::Mifare); }

int PcscMifare::rf_exit(int handle) { return close(handle) ? kOk : kNoReader; }

void PcscMifare::cancelWaits() { cancelContexts(); }

int PcscMifare::rf_get_status(int handle, QString &status)
{
    const std::shared_ptr<Session> s = session(handle);
    DWORD state = 0;
    if (!s || s->readerState(&state) != kOk)
        return kNoReader;
    status = QString::fromUtf8(s->reader);
    return kOk;
}

int PcscMifare::rf_load_key_hex(int handle, int mode, int sector, const QString &key)
{
    const std::shared_ptr<Session> s = session(handle);
    if (!s)
        return kNoReader;
    const auto bytes = keyArgument(mode, sector, key);
    if (!bytes)
        return kBadArgument;
    // Kept for the sector; it goes to the reader's key slot when the sector is opened.
    s->keys.insert(sector, *bytes);
    return kOk;
}

namespace {

int readSerial(PcscReaderBase::Session &s, quint32 &serial)
{
    QByteArray uid;
    if (const int st = s.command(apdu({0xFF, 0xCA, 0x00, 0x00, 0x00}), &uid, 4))
        return st == kRefused ? kNoCard : st; // a contact card in a contactless reader has no UID to give
    serial = 0;
    for (char b : uid.left(4))
        serial = (serial << 8) | uchar(b);
    return kOk;
}

} // namespace

int PcscMifare::rf_card(int handle, int mode, quint32 &serial)
{
    const std::shared_ptr<Session> s = session(handle);
    if (!s)
        return kNoReader;
    if (s->halted && mode == 0 && s->connected)
        return kNoCard; // mode 0 wakes only idle cards
    if (const int st = s->reconnectIfStale())
        return st;
    if (const int st = readSerial(*s, serial))
        return st;
    s->selected = true;
    s->halted = false;
    s->authenticated = -1;
    return kOk;
}

int PcscMifare::rf_authentication(int handle, int mode, int sector)
{
    const std::shared_ptr<Session> s = session(handle);
    if (!s)
        return kNoReader;
    if (!s->connected || !s->selected)
        return kNoCard;
    if (!sectorArgumentsValid(mode, sector) || !s->keys.contains(sector))
        return kBadArgument;
    if (const int st = s->command(apdu({0xFF, 0x82, 0x00, kKeySlot, 0x06}, s->keys.value(sector))))
        return st;
    const int st = s->command(apdu({0xFF, 0x86, 0x00, 0x00, 0x05, 0x01, 0x00, sector * 4, 0x60, kKeySlot}));
    if (st != kOk) {
        // A failed authentication drops the card back to idle, as the chip does.
        s->selected = false;
        s->authenticated = -1;
        return st;
    }
    s->authenticated = sector;
    return kOk;
}

int PcscMifare::rf_read(int handle, int block, QByteArray &data)
{
    const std::shared_ptr<Session> s = session(handle);
    if (!s)
        return kNoReader;
    if (!s->connected)
        return kNoCard; // a card gone since the last call was dropped with its connection
    if (!s->selected || block < 0 || block >= CardImage::kMifareBlocks || s->authenticated != block / 4)
        return kRefused;
    QByteArray read;
    // A card pulled out, a busy or late reader say so; only the card's own refusal is kRefused.
    if (const int st = s->command(apdu({0xFF, 0xB0, 0x00, block, CardImage::kBlockSize}), &read, CardImage::kBlockSize))
        return st;
    data = read.left(CardImage::kBlockSize);
    return kOk;
}

int PcscMifare::rf_write(int handle, int block, const QByteArray &data)
{
    const std::shared_ptr<Session> s = session(handle);
    if (!s)
        return kNoReader;
    if (!s->connected)
        return kNoCard;
    if (!s->selected || block < 0 || block >= CardImage::kMifareBlocks || s->authenticated != block / 4)
        return kRefused;
    if (!blockWriteValid(block, data))
        return kBadArgument;
    Transaction t(*s);
    if (!t.open())
        return t.status();
    return s->command(apdu({0xFF, 0xD6, 0x00, block, CardImage::kBlockSize}, data));
}

int PcscMifare::rf_check_write(int handle, quint32 serial, int mode, int block, const QByteArray &data)
{
    Q_UNUSED(mode);
    const std::shared_ptr<Session> s = session(handle);
    if (!s)
        return kNoReader;
    quint32 now = 0;
    QByteArray stored;
    if (const int st = rf_read(handle, block, stored))
        return st;
    if (const int st = readSerial(*s, now))
        return st;
    return now == serial && stored == data ? kOk : kRefused;
}

int PcscMifare::rf_write_hex(int handle, int block, const QString &hex)
{
    const auto bytes = packedHexBytes(hex, CardImage::kBlockSize);
    if (!bytes)
        return session(handle) ? kBadArgument : kNoReader;
    return rf_write(handle, block, *bytes);
}

int PcscMifare::rf_halt(int handle)
{
    const std::shared_ptr<Session> s = session(handle);
    if (!s)
        return kNoReader;
    if (!s->connected || !s->selected)
        return kNoCard;
    s->selected = false;
    s->halted = true;
    s->authenticated = -1;
    return kOk;
}

int PcscMifare::rf_reset(int handle, int milliseconds)
{
    Q_UNUSED(milliseconds);
    const std::shared_ptr<Session> s = session(handle);
    if (!s)
        return kNoReader;
    s->selected = false;
    s->halted = false;
    s->authenticated = -1;
    if (s->connected) {
        DWORD protocol = 0;
        if (pcsc().reconnect(s->card, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, SCARD_RESET_CARD, &protocol) != SCARD_S_SUCCESS)
            s->disconnect(); // a card gone meanwhile: the next call finds out
        else
            s->protocol = protocol;
    }
    return kOk;
}

int PcscMifare::rf_beep(int handle, int milliseconds)
{
    Q_UNUSED(milliseconds);
    return session(handle) ? kOk : kNoReader;
}

} // namespace hy
