/*
 * Simulates card hardware for reader tests. PcscDaemon makes sure a pcscd answers, starting one if
 * none does, while holding a machine-wide file lock so that one test run at a time uses the
 * virtual reader. VirtualCard connects to the virtual reader's port on loopback and plays one card
 * there. Its thread, serve, reads length-prefixed frames and handles one-byte frames as reader
 * controls. Longer frames go through respond to an SLE4442 or Mifare Classic model kept in m_image
 * under m_mutex. Tests can pull the card at an instruction, delay or hold an answer, and take a
 * PC/SC transaction with TransactionHolder.
 */
#include "support/virtualreader.h"

#include <QElapsedTimer>

#include <cerrno>
#include <chrono>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <winscard.h>

namespace hy::test {

namespace {

// The bound in milliseconds on each wait here: daemon start and readiness, the reader's port, a
// card state change, and stopping.
constexpr int kWaitMs = 5000;

// Answers to reset: the SLE4442 chip's own bytes behind a reader's header, and the PC/SC Part 3 form for a
// Mifare Classic 1K card.
const QByteArray kSleAtr = QByteArray::fromHex("3B04A2131091");
const QByteArray kMifareAtr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");

// The trailer's access bytes 6 to 8 keep each of the 12 access bits beside its inverse (NXP MF1S50yyX data
// sheet, section 8.7.1, Fig. 10): checked here bit by bit, apart from the program's own check.
bool trailerFormatKept(const QByteArray &trailer)
{
    // bit(b, p) is bit p, counted from the lowest, of trailer byte b.
    const auto bit = [&](int byte, int position) { return (uchar(trailer.at(byte)) >> position) & 1; };
    // For block i of the sector, each of C1, C2 and C3 is compared with its inverse bit. If any
    // pair is equal, the access bytes are malformed and the whole trailer fails.
    for (int block = 0; block < 4; ++block) {
        const int c1 = bit(7, 4 + block), notC1 = bit(6, block);
        const int c2 = bit(8, block), notC2 = bit(6, 4 + block);
        const int c3 = bit(8, 4 + block), notC3 = bit(7, block);
        if (c1 == notC1 || c2 == notC2 || c3 == notC3)
            return false;
    }
    return true;
}

// The access condition C1 C2 C3 of one block of a sector (0 to 2 the data blocks, 3 the trailer) as the number
// C1C2C3 (data sheet, Fig. 10): C1 in byte 7 high nibble, C2 in byte 8 low nibble, C3 in byte 8 high nibble.
int accessCondition(const QByteArray &trailer, int blockInSector)
{
    const auto bit = [&](int byte, int position) { return (uchar(trailer.at(byte)) >> position) & 1; };
    // Example: for block 3, byte 7 bit 7 = 0, byte 8 bit 3 = 0 and byte 8 bit 7 = 1 give 0b001.
    return bit(7, 4 + blockInSector) << 2 | bit(8, blockInSector) << 1 | bit(8, 4 + blockInSector);
}

// What key A may do under an access condition (data sheet section 8.7.2 table 7 for the trailer, 8.7.3
// table 8 for data blocks; "key A|B" includes key A).
bool keyAReadsData(int c) { return c != 0b011 && c != 0b101 && c != 0b111; }
// Of the data-block conditions, key A may write only under 000.
bool keyAWritesData(int c) { return c == 0b000; }
bool keyAWritesKeyA(int c) { return c == 0b000 || c == 0b001; }
bool keyAWritesAccessBits(int c) { return c == 0b001; }
bool keyAReadsKeyB(int c) { return c == 0b000 || c == 0b010 || c == 0b001; }
bool keyAWritesKeyB(int c) { return c == 0b000 || c == 0b001; }

// Appends the two status bytes big-endian after data: sw(0x9000, "ab") is "ab" followed by 0x90
// and 0x00.
QByteArray sw(quint16 word, const QByteArray &data = {}) { return data + char(word >> 8) + char(word & 0xFF); }

bool readAll(int fd, char *buffer, size_t length)
{
    // recv may return fewer bytes than asked, so the loop runs until all length bytes arrive. A
    // closed peer (0) or an error returns false, which ends serve.
    while (length > 0) {
        const ssize_t n = ::recv(fd, buffer, length, 0);
        if (n <= 0)
            return false;
        buffer += n;
        length -= size_t(n);
    }
    return true;
}

bool sendFrame(int fd, const QByteArray &data)
{
    // A frame is a two-byte big-endian length followed by the data; a 300-byte answer goes out as
    // 0x01 0x2C and then the bytes.
    const QByteArray frame = QByteArray(1, char(data.size() >> 8)) + char(data.size() & 0xFF) + data;
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a partial send counts as a failure.
    return ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) == frame.size();
}

} // namespace

bool PcscDaemon::answers()
{
    SCARDCONTEXT context = 0;
    // A context can be established only while a daemon runs, and it is released at once; only the
    // result matters.
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    SCardReleaseContext(context);
    return true;
}

PcscDaemon::~PcscDaemon()
{
    // Stops the daemon only if this object started it, then closes the lock descriptor, which lets
    // the next waiting run in.
    stop();
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

bool PcscDaemon::lockMachineReader(QString *reason)
{
    // The lock is held for the object's lifetime, so later calls return at once.
    if (m_lockFd >= 0)
        return true;
    // The path is fixed so every test run on the machine contends for the same lock. O_CLOEXEC
    // keeps the descriptor from passing to the pcscd started below, which would otherwise hold the
    // lock too.
    const int fd = ::open("/tmp/huiyuan-test-virtual-reader.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        *reason = QStringLiteral("pcscd cannot be started: the reader lock file cannot be opened");
        return false;
    }
    // Waits while another test run holds the reader; ctest's timeout bounds the wait.
    while (::flock(fd, LOCK_EX) != 0) {
        // A flock interrupted by a signal is retried; any other failure gives up with a reason.
        if (errno != EINTR) {
            ::close(fd);
            *reason = QStringLiteral("pcscd cannot be started: the reader lock cannot be taken");
            return false;
        }
    }
    m_lockFd = fd;
    return true;
}

bool PcscDaemon::ensureRunning(QString *reason)
{
    if (!lockMachineReader(reason))
        return false;
    // When this object has already started a daemon, or some daemon answers, nothing new is
    // started.
    if (startedHere() || answers())
        return true;
    // Merged channels let the readiness line be found whichever stream pcscd writes it to.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("pcscd"), {QStringLiteral("--foreground"), QStringLiteral("--info")});
    if (!m_process.waitForStarted(kWaitMs)) {
        *reason = QStringLiteral("pcscd cannot be started: ") + m_process.errorString();
        return false;
    }
    // It says when it is ready; until then a client would find no daemon.
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    // Reads output until "daemon ready" appears or 5 s have passed; each wait is given only the
    // time that is left.
    while (!said.contains("daemon ready") && clock.elapsed() < kWaitMs) {
        if (!m_process.waitForReadyRead(int(kWaitMs - clock.elapsed())))
            break;
        said += m_process.readAll();
    }
    // Ready as it says, a client of this process may still find no daemon for a moment: wait (bounded) for
    // the answer itself, listening to the daemon meanwhile.
    while (said.contains("daemon ready") && !answers() && clock.elapsed() < kWaitMs) {
        // Polls in 20 ms steps and gives up early if the daemon has exited.
        if (m_process.waitForReadyRead(20))
            said += m_process.readAll();
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    // On failure the daemon is killed, and the last 300 bytes of its output become the reason.
    if (!said.contains("daemon ready") || !answers()) {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
        *reason = QStringLiteral("pcscd cannot be started: ") + QString::fromLocal8Bit(said.right(300)).trimmed();
        return false;
    }
    return true;
}

bool PcscDaemon::stop()
{
    // Returns false without doing anything when this object did not start the daemon.
    if (!startedHere())
        return false;
    m_process.terminate();
    // terminate asks for an orderly exit; kill follows if the daemon has not ended within 5 s.
    if (!m_process.waitForFinished(kWaitMs)) {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }
    m_process.readAll(); // what it said is no word of the next start
    return true;
}

// ---- the card ----

namespace {

// The name of pcscd's first reader (the virtual one), empty when it lists none.
QByteArray firstReaderName(SCARDCONTEXT context)
{
    DWORD length = 0;
    QByteArray names;
    // The first call asks only for the size of the NUL-separated list, and the second fills it. If
    // listing fails, names stays empty and so does the result.
    if (SCardListReaders(context, nullptr, nullptr, &length) == SCARD_S_SUCCESS) {
        names.resize(int(length));
        SCardListReaders(context, nullptr, names.data(), &length);
    }
    return names.left(names.indexOf('\0'));
}

} // namespace

bool VirtualCard::waitForCard(bool present)
{
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    const QByteArray reader = firstReaderName(context);
    bool reached = false;
    SCARD_READERSTATE rs{};
    rs.szReader = reader.constData();
    // Starting from UNAWARE makes the first call return the reader's current state at once.
    rs.dwCurrentState = SCARD_STATE_UNAWARE;
    QElapsedTimer clock;
    clock.start();
    // With no reader the loop never runs and the result is false.
    while (!reader.isEmpty() && clock.elapsed() < kWaitMs) {
        // Blocks until the reader's state changes (or the time left runs out): no polling here.
        const LONG rv = SCardGetStatusChange(context, DWORD(kWaitMs - clock.elapsed()), &rs, 1);
        if (rv != SCARD_S_SUCCESS)
            break;
        const bool isPresent = rs.dwEventState & SCARD_STATE_PRESENT;
        if (isPresent == present) {
            reached = true;
            break;
        }
        // Feeding back the reported state, without the CHANGED flag, makes the next call block
        // until the state changes again.
        rs.dwCurrentState = rs.dwEventState & ~DWORD(SCARD_STATE_CHANGED);
    }
    SCardReleaseContext(context);
    return reached;
}

bool VirtualCard::insert(const CardImage &image)
{
    // Any card already in is taken out first, and its thread joined, so the image and flags below
    // are not changed while a serve runs.
    remove();
    {
        std::lock_guard lock(m_mutex);
        m_image = image;
        m_verified = false;
        // -1 means no sector is authenticated.
        m_authenticated = -1;
    }
    // No pull is armed for the new card: -1 never equals an instruction byte.
    m_pullAt = -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A pcscd just started says it is ready before its virtual reader listens: wait (bounded) for the port.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Each try uses a fresh socket, because a socket whose connect failed is not reused.
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_socket >= 0 && ::connect(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            break;
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        if (clock.elapsed() >= kWaitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // serve runs on its own thread until the connection closes; insert then waits for pcscd to see
    // the card as present.
    m_thread = std::thread([this] { serve(); });
    return waitForCard(true);
}

void VirtualCard::holdAnswerAt(quint8 instruction)
{
    std::lock_guard lock(m_holdMutex);
    // serve will wait before answering the next command whose instruction byte equals instruction,
    // until releaseHeldAnswer.
    m_holdAt = instruction;
    m_released = false;
}

void VirtualCard::releaseHeldAnswer()
{
    std::lock_guard lock(m_holdMutex);
    m_holdAt = -1;
    // Setting m_holdAt to -1 lets later commands through, and m_released wakes a serve already
    // waiting.
    m_released = true;
    m_holdChanged.notify_all();
}

bool VirtualCard::remove()
{
    // With no card in there is nothing to do, and that counts as success.
    if (m_socket < 0)
        return true;
    // A serve waiting on a held answer is released first, or the join below would never return.
    // The shutdown then makes its recv fail, and the thread ends.
    releaseHeldAnswer();
    ::shutdown(m_socket, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_socket);
    m_socket = -1;
    // Waits for pcscd to report the slot empty.
    return waitForCard(false);
}

CardImage VirtualCard::image() const
{
    // The lock is needed because serve changes the image on its own thread.
    std::lock_guard lock(m_mutex);
    return m_image;
}

void VirtualCard::serve()
{
    for (;;) {
        char header[2];
        if (!readAll(m_socket, header, 2))
            return;
        // The length comes from the two header bytes, big-endian. A zero-length frame reads no
        // body and gets the class-not-supported answer from respond.
        const int length = uchar(header[0]) << 8 | uchar(header[1]);
        QByteArray data(length, '\0');
        if (length > 0 && !readAll(m_socket, data.data(), size_t(length)))
            return;
        // One-byte frames are reader controls, not card commands. 4 asks for the answer to reset;
        // any value other than 0, 2 and 4 is ignored without an answer.
        if (length == 1) {
            const char control = data.at(0);
            std::lock_guard lock(m_mutex);
            if (control == 0 || control == 2) { // power off, reset: the chip forgets what it was told
                m_verified = false;
                m_authenticated = -1;
            } else if (control == 4) {
                if (!sendFrame(m_socket, m_image.type == CardImage::Type::Sle4442 ? kSleAtr : kMifareAtr))
                    return;
            }
            continue;
        }
        // Byte 1 of a command is its instruction. For the armed pull instruction, the first
        // m_pullSkip matching commands are answered, and the next one closes the connection
        // unanswered, as if the card left mid-command.
        if (length >= 2 && uchar(data.at(1)) == m_pullAt) {
            if (m_pullSkip > 0) {
                --m_pullSkip;
            } else {
                ::shutdown(m_socket, SHUT_RDWR); // pulled out before it answered
                return;
            }
        }
        if (m_answerDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_answerDelayMs.load()));
        if (length >= 2) {
            // The hold waits without m_mutex, so a test can read image() meanwhile; m_holdMutex
            // guards m_holdAt and m_released.
            std::unique_lock lock(m_holdMutex);
            if (uchar(data.at(1)) == m_holdAt)
                m_holdChanged.wait(lock, [this] { return m_released; });
        }
        if (!sendFrame(m_socket, respond(data)))
            return;
    }
}

QByteArray VirtualCard::respond(const QByteArray &command)
{
    std::lock_guard lock(m_mutex);
    // Every command needs at least CLA INS P1 P2, with CLA 0xFF.
    if (command.size() < 4 || uchar(command.at(0)) != 0xFF)
        return sw(0x6E00); // class not supported
    return m_image.type == CardImage::Type::Sle4442 ? sle4442(command) : mifare(command);
}

QByteArray VirtualCard::sle4442(const QByteArray &c)
{
    const int ins = uchar(c.at(1));
    const int p2 = uchar(c.at(3));
    // Lc is byte 4 when present. body is at most lc bytes from byte 5, and fewer if the frame is
    // short.
    const int lc = c.size() > 4 ? uchar(c.at(4)) : 0;
    const QByteArray body = c.mid(5, lc);
    CardImage &card = m_image;
    // The error counter as bits: 3 tries left gives 0b111, 0 gives 0.
    const uchar counterBits = uchar((1 << card.errorCounter) - 1);
    switch (ins) {
    case 0xA4:
        // Selecting the card type succeeds only for the single body byte 0x06.
        return sw(body == QByteArray(1, 0x06) ? 0x9000 : 0x6A81);
    case 0xB0:
        // Read main memory from address P2; a read past kSleMemorySize, or of zero bytes, gets
        // 0x6B00.
        if (p2 + lc > CardImage::kSleMemorySize || lc == 0)
            return sw(0x6B00);
        return sw(0x9000, card.memory.mid(p2, lc));
    case 0xB1:
        // Read security memory: the counter bits, then the code once verified, or three zero bytes
        // before that.
        return sw(0x9000, char(counterBits) + (m_verified ? card.securityCode : QByteArray(3, '\0')));
    case 0xB2:
        return sw(0x9000, card.protection);
    case 0x20:
        // With no tries left the code is not compared and the counter stays 0. A match restores
        // kSleMaxTries and a miss costs one try. The status carries the counter bits in its low
        // byte, so two tries left answers 0x9003.
        if (card.errorCounter > 0) {
            if (body == card.securityCode) {
                card.errorCounter = CardImage::kSleMaxTries;
                m_verified = true;
            } else {
                card.errorCounter -= 1;
                m_verified = false;
            }
        }
        return sw(quint16(0x9000 | ((1 << card.errorCounter) - 1)));
    case 0xD0:
        if (p2 + lc > CardImage::kSleMemorySize || body.size() != lc)
            return sw(0x6B00);
        // Without verification, when no tries are left, or for protected bytes, the write is
        // dropped but still answered 0x9000.
        if (m_verified && card.errorCounter > 0)
            for (int i = 0; i < lc; ++i)
                if (card.sleByteWritable(p2 + i))
                    card.memory[p2 + i] = body.at(i);
        return sw(0x9000);
    case 0xD1:
        // Only the first 32 bytes can be protected. A byte's protection bit is cleared only when
        // the data sent equals what the byte already holds.
        if (p2 + lc > 32 || body.size() != lc)
            return sw(0x6B00);
        if (m_verified)
            for (int i = 0; i < lc; ++i)
                if (card.memory.at(p2 + i) == body.at(i))
                    card.protection[(p2 + i) / 8] = char(uchar(card.protection.at((p2 + i) / 8)) & ~(1 << ((p2 + i) % 8)));
        return sw(0x9000);
    case 0xD2:
        if (body.size() != 3)
            return sw(0x6700);
        // Changing the code needs exactly three bytes and takes effect only when verified and not
        // locked out.
        if (m_verified && card.errorCounter > 0)
            card.securityCode = body;
        return sw(0x9000);
    default:
        return sw(0x6A81);
    }
}

QByteArray VirtualCard::mifare(const QByteArray &c)
{
    const int ins = uchar(c.at(1));
    const int p2 = uchar(c.at(3));
    const int lc = c.size() > 4 ? uchar(c.at(4)) : 0;
    const QByteArray body = c.mid(5, lc);
    CardImage &card = m_image;
    switch (ins) {
    case 0xCA:
        return sw(0x9000, card.uid);
    case 0x82:
        if (body.size() != 6)
            return sw(0x6700);
        // Load key: the six bytes go into the single key slot that the next authenticate compares
        // against.
        m_keySlot = body;
        return sw(0x9000);
    case 0x86: {
        // Authenticate accepts only a five-byte body with 0x01 at byte 0 and key type 0x60 (key A)
        // at byte 3; byte 2 is the block.
        if (body.size() != 5 || uchar(body.at(0)) != 0x01 || uchar(body.at(3)) != 0x60)
            return sw(0x6A81);
        const int block = uchar(body.at(2));
        if (block >= CardImage::kMifareBlocks)
            return sw(0x6A82);
        // Authentication is per sector, so block 9 is checked against sector 2's trailer, block
        // 11. A well-formed trailer whose key A equals the loaded key authenticates the sector; a
        // failure drops any earlier authentication.
        const int sector = block / 4;
        const QByteArray trailer = card.blocks.at(sector * 4 + 3);
        m_authenticated = trailerFormatKept(trailer) && trailer.left(6) == m_keySlot ? sector : -1;
        return sw(m_authenticated == sector ? 0x9000 : 0x6300);
    }
    case 0xB0: {
        // A read needs the block's own sector authenticated and its trailer still well formed; P2
        // is the block number.
        if (p2 >= CardImage::kMifareBlocks || m_authenticated != p2 / 4 || !trailerFormatKept(card.blocks.at(p2 / 4 * 4 + 3)))
            return sw(0x6982);
        const QByteArray trailer = card.blocks.at(p2 / 4 * 4 + 3);
        const int condition = accessCondition(trailer, p2 % 4);
        QByteArray block = card.blocks.at(p2);
        if (CardImage::isTrailer(p2)) {
            // Key B reads back only where the condition lets key A read it; otherwise it is zeroed
            // too.
            block.replace(0, 6, QByteArray(6, '\0')); // key A never reads back
            if (!keyAReadsKeyB(condition))
                block.replace(10, 6, QByteArray(6, '\0'));
        } else if (!keyAReadsData(condition)) {
            return sw(0x6982);
        }
        return sw(0x9000, block);
    }
    case 0xD6: {
        if (p2 >= CardImage::kMifareBlocks || m_authenticated != p2 / 4 || !trailerFormatKept(card.blocks.at(p2 / 4 * 4 + 3)))
            return sw(0x6982);
        // A reader that passes on a refusal as success, when asked to.
        const QByteArray refused = sw(m_acknowledgeRefusedWrites ? 0x9000 : 0x6300);
        // Block 0 is never written, and the body must be exactly one block.
        if (p2 == 0 || body.size() != CardImage::kBlockSize)
            return refused;
        const int condition = accessCondition(card.blocks.at(p2 / 4 * 4 + 3), p2 % 4);
        if (!CardImage::isTrailer(p2)) {
            if (!keyAWritesData(condition))
                return refused;
            card.blocks[p2] = body;
            return sw(0x9000);
        }
        // The trailer: each part is written only where key A may write it; a write that may change no part is
        // refused.
        const bool keyA = keyAWritesKeyA(condition), access = keyAWritesAccessBits(condition), keyB = keyAWritesKeyB(condition);
        if (!keyA && !access && !keyB)
            return refused;
        QByteArray &trailer = card.blocks[p2];
        if (keyA)
            trailer.replace(0, 6, body.left(6));
        if (access)
            trailer.replace(6, 4, body.mid(6, 4));
        if (keyB)
            trailer.replace(10, 6, body.mid(10, 6));
        return sw(0x9000);
    }
    default:
        return sw(0x6A81);
    }
}

bool TransactionHolder::hold()
{
    // Releasing first means a second hold does not leave the earlier context or handle behind.
    release();
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    // The context and handle are kept as long and cast back in release, which checks them for
    // zero.
    m_context = long(context);
    const QByteArray reader = firstReaderName(context);
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    if (reader.isEmpty()
        || SCardConnect(context, reader.constData(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol)
               != SCARD_S_SUCCESS) {
        release();
        return false;
    }
    m_card = long(card);
    // The transaction keeps other clients off the card until release. If it cannot be begun,
    // everything is released and false is returned.
    m_holding = SCardBeginTransaction(card) == SCARD_S_SUCCESS;
    if (!m_holding)
        release();
    return m_holding;
}

void TransactionHolder::release()
{
    // Undoes the steps in reverse order, each only if it was reached, so release may be called at
    // any time, even twice.
    if (m_holding)
        SCardEndTransaction(SCARDHANDLE(m_card), SCARD_LEAVE_CARD);
    m_holding = false;
    if (m_card)
        SCardDisconnect(SCARDHANDLE(m_card), SCARD_LEAVE_CARD);
    m_card = 0;
    if (m_context)
        SCardReleaseContext(SCARDCONTEXT(m_context));
    m_context = 0;
}

} // namespace hy::test
