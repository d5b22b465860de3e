/*
 * Simulates the two card readers with files. Each port is a folder named com1, com2 and so on
 * under the chosen folder, and the card in it is a text file that is read again on every call.
 * open claims a port for one handle. Each call then finds its live session, reads the card image,
 * and compares its bytes with what the session last saw, forgetting the code check, the selection
 * and the opened sector when the card changed. A call writes the image back after a change. Each
 * call runs inside an Answer, which can delay it or hold it until releaseHeldAnswer, while a
 * recursive mutex keeps calls from running at once.
 */
#include "platform/cardreader/simulatedreader.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace hy {

namespace {

using namespace readerstatus;

// A sector whose trailer breaks the access-bit format rule is blocked for good, as on the chip: it opens
// with no key.
bool sectorBlocked(const CardImage &card, int sector) { return !mifareAccessBytesValid(card.blocks.value(sector * 4 + 3)); }

} // namespace

// The folder name counts from 1: port 0 is com1, port 1 is com2.
QString SimulatedReaderBase::portFolderName(int port) { return QStringLiteral("com%1").arg(port + 1); }

QString SimulatedReaderBase::cardPath(int port) const
{
    const auto lock = enter();
    // Takes the lock because setFolder may change m_folder on another thread.
    return m_folder + u'/' + portFolderName(port) + u'/' + QLatin1String(kCardFile);
}

void SimulatedReaderBase::setFolder(const QString &folder)
{
    const auto lock = enter();
    m_folder = folder;
}

QString SimulatedReaderBase::folder() const
{
    const auto lock = enter();
    return m_folder;
}

void SimulatedReaderBase::setBlankSecrets(const CardImage::BlankSecrets &secrets)
{
    const auto lock = enter();
    m_blank = secrets;
}

int SimulatedReaderBase::openHandles() const
{
    const auto lock = enter();
    return int(m_sessions.size());
}

void SimulatedReaderBase::holdAnswer(int skip)
{
    std::lock_guard lock(m_holdMutex);
    // skip counts the calls that still answer at once. holdAnswer(2) lets two calls through, holds
    // the third, and then disarms itself, so only one call is ever held per arming.
    m_holdSkip = skip;
}

void SimulatedReaderBase::releaseHeldAnswer()
{
    std::lock_guard lock(m_holdMutex);
    m_holdSkip = -1;
    // Setting -1 disarms a hold not yet reached. Counting releases lets a held call wake on any
    // release made after it was held, even one made before its destructor starts waiting.
    ++m_releases;
    m_holdChanged.notify_all();
}

// Recursive because rf_write_hex holds answer() and then calls rf_write, which takes answer()
// again on the same thread.
std::unique_lock<std::recursive_mutex> SimulatedReaderBase::enter() const { return std::unique_lock(m_mutex); }

SimulatedReaderBase::Answer::Answer(SimulatedReaderBase &reader) : m_reader(reader)
{
    // The delay runs before the lock is taken, so a slow answer does not hold up calls on other
    // threads while it sleeps.
    if (reader.m_answerDelayMs > 0)
        QThread::msleep(ulong(reader.m_answerDelayMs));
    {
        std::lock_guard lock(reader.m_holdMutex);
        if (reader.m_holdSkip > 0) {
            --reader.m_holdSkip;
        } else if (reader.m_holdSkip == 0) {
            reader.m_holdSkip = -1;
            // This call is the held one. It records the release count now, and its destructor
            // waits for that count to grow.
            m_heldUntil = reader.m_releases;
        }
    }
    m_lock = reader.enter();
}

SimulatedReaderBase::Answer::~Answer()
{
    // The reader lock is dropped first, so a held call has already done its work and only its
    // return is held back, while other calls go on.
    m_lock.unlock();
    if (m_heldUntil < 0)
        return;
    std::unique_lock lock(m_reader.m_holdMutex);
    m_reader.m_holdChanged.wait(lock, [this] { return m_reader.m_releases > m_heldUntil; });
}

int SimulatedReaderBase::open(int port, long baud)
{
    const auto lock = enter();
    // With no folder set every open fails, as do a negative port and a baud rate of 0 or less.
    if (port < 0 || baud <= 0 || m_folder.isEmpty())
        return kFailedOpen;
    const QString dir = m_folder + u'/' + portFolderName(port);
    // The port exists only while its folder does; a missing card file does not stop the open.
    if (!QFileInfo(dir).isDir())
        return kFailedOpen;
    for (const Session &s : std::as_const(m_sessions))
        if (s.port == port)
            return kFailedOpen; // the port is held by another handle
    Session s;
    s.port = port;
    s.dir = dir;
    // Handles are not reused: each open takes the next number, even after a close.
    const int handle = m_next++;
    m_sessions.insert(handle, s);
    return handle;
}

bool SimulatedReaderBase::close(int handle)
{
    const auto lock = enter();
    // A handle that is closed twice, or was never opened, answers false, which the exit calls turn
    // into kNoReader.
    return m_sessions.remove(handle) > 0;
}

SimulatedReaderBase::Session *SimulatedReaderBase::live(int handle)
{
    auto it = m_sessions.find(handle);
    // A session whose port folder was removed counts as an unplugged reader and answers nullptr,
    // just as an unknown handle does.
    if (it == m_sessions.end() || !QFileInfo(it->dir).isDir())
        return nullptr;
    return &*it;
}

std::optional<CardImage> SimulatedReaderBase::card(Session &s)
{
    QFile f(s.dir + u'/' + QLatin1String(kCardFile));
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    // An empty or missing file also clears the state, so a card taken out and put back must be
    // checked or selected again. Bytes identical to what was last seen, including those store
    // wrote, keep the state.
    if (bytes != s.seen || bytes.isEmpty()) {
        // Another card (or none): whatever was verified, selected or opened belonged to the one before.
        s.verified = false;
        s.selected = false;
        s.halted = false;
        s.authenticated = -1;
        s.seen = bytes;
    }
    if (bytes.isEmpty())
        return std::nullopt;
    QString error;
    // An unreadable file logs a warning and gives the caller no card.
    auto image = CardImage::fromText(QString::fromUtf8(bytes), m_blank, &error);
    if (!image)
        qWarning().noquote() << "simulated card" << f.fileName() << "is unreadable:" << error;
    return image;
}

bool SimulatedReaderBase::store(Session &s, const CardImage &image)
{
    if (!image.save(s.dir + u'/' + QLatin1String(kCardFile)))
        return false;
    // Records the text it wrote as seen, so that when save writes this same text, the next card()
    // sees no change and keeps the session state.
    s.seen = image.toText().toUtf8();
    return true;
}

// ---- SLE4442 ----

int SimulatedSle4442::auto_init(int port, long baud) { return open(port, baud); }

int SimulatedSle4442::ic_exit(int handle) { return close(handle) ? kOk : kNoReader; }

std::optional<CardImage> SimulatedSle4442::sleCard(int handle, Session **session)
{
    // *session is set even when nothing is returned, so the caller can tell a missing reader
    // (null) from a missing or wrong card.
    Session *s = live(handle);
    *session = s;
    if (!s)
        return std::nullopt;
    auto image = card(*s);
    if (!image || image->type != CardImage::Type::Sle4442)
        return std::nullopt;
    return image;
}

int SimulatedSle4442::chk_4442(int handle)
{
    const auto lock = answer();
    Session *s = nullptr;
    if (sleCard(handle, &s))
        return kOk;
    if (!s)
        return kNoReader;
    // card() reads the file again to tell a Mifare card (kRefused) from no card at all (kNoCard).
    return card(*s) ? kRefused : kNoCard; // a card of the other kind, or none
}

int SimulatedSle4442::csc_4442(int handle, int length, const QByteArray &code)
{
    const auto lock = answer();
    Session *s = nullptr;
    auto image = sleCard(handle, &s);
    if (!image)
        return s ? kNoCard : kNoReader;
    if (!codeArgumentsValid(length, code))
        return kBadArgument;
    // The counter is checked before the code, so a locked card refuses even the right code and its
    // counter never goes below 0.
    if (image->errorCounter <= 0)
        return kRefused; // locked for good: not even the right code opens it
    if (code.left(3) == image->securityCode) {
        image->errorCounter = CardImage::kSleMaxTries;
        if (!store(*s, *image))
            return kRefused;
        s->verified = true;
        return kOk;
    }
    // The lost try is kept only if store writes the file. The earlier check ends either way, and
    // with 1 try left a wrong code leaves 0 and locks the card.
    image->errorCounter -= 1;
    store(*s, *image);
    s->verified = false;
    return kRefused;
}

int SimulatedSle4442::srd_4442(int handle, int address, int length, QByteArray &buffer)
{
    const auto lock = answer();
    Session *s = nullptr;
    auto image = sleCard(handle, &s);
    if (!image)
        return s ? kNoCard : kNoReader;
    if (!memoryRangeValid(address, length))
        return kBadArgument;
    buffer = image->memory.mid(address, length);
    return kOk;
}

int SimulatedSle4442::swr_4442(int handle, int address, int length, const QByteArray &data)
{
    const auto lock = answer();
    Session *s = nullptr;
    auto image = sleCard(handle, &s);
    if (!image)
        return s ? kNoCard : kNoReader;
    // data may be longer than length; only its first length bytes are written.
    if (!memoryRangeValid(address, length) || data.size() < length)
        return kBadArgument;
    if (!s->verified || image->errorCounter <= 0)
        return kRefused;
    // Every byte is checked before any is changed, so a range that touches one byte
    // sleByteWritable rejects writes nothing.
    for (int a = address; a < address + length; ++a)
        if (!image->sleByteWritable(a))
            return kRefused;
    image->memory.replace(address, length, data.left(length));
    return store(*s, *image) ? kOk : kRefused;
}

int SimulatedSle4442::rsct_4442(int handle, int &counter)
{
    const auto lock = answer();
    Session *s = nullptr;
    auto image = sleCard(handle, &s);
    if (!image)
        return s ? kNoCard : kNoReader;
    counter = image->errorCounter;
    return kOk;
}

int SimulatedSle4442::wsc_4442(int handle, int length, const QByteArray &code)
{
    const auto lock = answer();
    Session *s = nullptr;
    auto image = sleCard(handle, &s);
    if (!image)
        return s ? kNoCard : kNoReader;
    if (!codeArgumentsValid(length, code))
        return kBadArgument;
    if (!s->verified || image->errorCounter <= 0)
        return kRefused;
    image->securityCode = code.left(3);
    return store(*s, *image) ? kOk : kRefused;
}

int SimulatedSle4442::rsc_4442(int handle, int length, QByteArray &buffer)
{
    const auto lock = answer();
    Session *s = nullptr;
    auto image = sleCard(handle, &s);
    if (!image)
        return s ? kNoCard : kNoReader;
    if (length != 3)
        return kBadArgument;
    // Without the code presented on this session, the buffer is three zero bytes.
    buffer = s->verified ? image->securityCode : QByteArray(3, '\0');
    return kOk;
}

// ---- Mifare 1 ----

int SimulatedMifare::rf_init(int port, long baud) { return open(port, baud); }

int SimulatedMifare::rf_exit(int handle) { return close(handle) ? kOk : kNoReader; }

int SimulatedMifare::rf_get_status(int handle, QString &status)
{
    const auto lock = answer();
    if (!live(handle))
        return kNoReader;
    status = QStringLiteral("simulated Mifare reader");
    return kOk;
}

int SimulatedMifare::rf_load_key_hex(int handle, int mode, int sector, const QString &key)
{
    const auto lock = answer();
    Session *s = live(handle);
    if (!s)
        return kNoReader;
    const auto bytes = keyArgument(mode, sector, key);
    if (!bytes)
        return kBadArgument;
    // Keys live in the session, one per sector, and a later load replaces the earlier one. card()
    // does not clear them, so they survive a card change.
    s->keys.insert(sector, *bytes);
    return kOk;
}

int SimulatedMifare::rf_card(int handle, int mode, quint32 &serial)
{
    const auto lock = answer();
    Session *s = live(handle);
    if (!s)
        return kNoReader;
    auto image = card(*s);
    // A card of the other kind counts as no card here, while chk_4442 answers kRefused for it.
    if (!image || image->type != CardImage::Type::Mifare1)
        return kNoCard;
    // After rf_halt only mode 1 selects the card again, and any successful select drops the opened
    // sector.
    if (s->halted && mode == 0)
        return kNoCard; // mode 0 wakes only idle cards
    s->selected = true;
    s->halted = false;
    s->authenticated = -1;
    serial = image->serialNumber();
    return kOk;
}

int SimulatedMifare::rf_authentication(int handle, int mode, int sector)
{
    const auto lock = answer();
    Session *s = live(handle);
    if (!s)
        return kNoReader;
    auto image = card(*s);
    if (!image || image->type != CardImage::Type::Mifare1 || !s->selected)
        return kNoCard;
    if (!sectorArgumentsValid(mode, sector) || !s->keys.contains(sector))
        return kBadArgument;
    // Key A is the first 6 bytes of the sector's trailer, block sector*4+3, so sector 2 uses block
    // 11.
    const QByteArray keyA = image->blocks.at(sector * 4 + 3).left(6);
    if (sectorBlocked(*image, sector) || keyA != s->keys.value(sector)) {
        // A failed authentication drops the card back to idle, as the chip does.
        s->selected = false;
        s->authenticated = -1;
        return kRefused;
    }
    s->authenticated = sector;
    return kOk;
}

std::optional<CardImage> SimulatedMifare::openedBlock(int handle, int block, Session **session)
{
    Session *s = live(handle);
    *session = s;
    if (!s)
        return std::nullopt;
    auto image = card(*s);
    if (!image || image->type != CardImage::Type::Mifare1 || !s->selected)
        return std::nullopt;
    // block/4 is the block's sector, so block 9 needs sector 2 opened by rf_authentication. A
    // sector that became blocked after it was opened also counts as not opened.
    if (block < 0 || block >= CardImage::kMifareBlocks || s->authenticated != block / 4 || sectorBlocked(*image, block / 4))
        return std::nullopt;
    return image;
}

int SimulatedMifare::missingBlockStatus(Session *s)
{
    if (!s)
        return kNoReader;
    const auto image = card(*s);
    // openedBlock gave nothing. If a Mifare card is still there, the block was not opened and the
    // call is refused; otherwise the card is gone.
    return image && image->type == CardImage::Type::Mifare1 ? kRefused : kNoCard; // refused, or pulled out
}

int SimulatedMifare::rf_read(int handle, int block, QByteArray &data)
{
    const auto lock = answer();
    Session *s = nullptr;
    auto image = openedBlock(handle, block, &s);
    if (!image)
        return missingBlockStatus(s);
    data = image->blocks.at(block);
    if (CardImage::isTrailer(block))
        data.replace(0, 6, QByteArray(6, '\0')); // key A never reads back
    return kOk;
}

int SimulatedMifare::rf_write(int handle, int block, const QByteArray &data)
{
    const auto lock = answer();
    Session *s = nullptr;
    auto image = openedBlock(handle, block, &s);
    if (!image)
        return missingBlockStatus(s);
    // This runs after the opened-block check, so writing block 0 of a sector that was not opened
    // answers kRefused, not kBadArgument.
    if (!blockWriteValid(block, data))
        return kBadArgument;
    // Writing a trailer changes key A and the access bytes on the card, but the keys loaded in the
    // session stay as they were.
    image->blocks[block] = data;
    return store(*s, *image) ? kOk : kRefused;
}

int SimulatedMifare::rf_check_write(int handle, quint32 serial, int mode, int block, const QByteArray &data)
{
    const auto lock = answer();
    Session *s = nullptr;
    auto image = openedBlock(handle, block, &s);
    if (!image)
        return missingBlockStatus(s);
    // Compares the whole stored block, key bytes of a trailer included, while rf_read zeroes those
    // bytes.
    if (image->serialNumber() != serial || image->blocks.at(block) != data)
        return kRefused;
    return kOk;
}

int SimulatedMifare::rf_write_hex(int handle, int block, const QString &hex)
{
    const auto lock = answer();
    // The hex is packed before rf_write runs its own checks; a bad string still tells a missing
    // reader from a bad argument.
    const auto bytes = packedHexBytes(hex, CardImage::kBlockSize);
    if (!bytes)
        return live(handle) ? kBadArgument : kNoReader;
    return rf_write(handle, block, *bytes);
}

int SimulatedMifare::rf_halt(int handle)
{
    const auto lock = answer();
    Session *s = live(handle);
    if (!s)
        return kNoReader;
    auto image = card(*s);
    // Needs a selected card, so halting twice answers kNoCard the second time.
    if (!image || !s->selected)
        return kNoCard;
    s->selected = false;
    s->halted = true;
    s->authenticated = -1;
    return kOk;
}

int SimulatedMifare::rf_reset(int handle, int milliseconds)
{
    const auto lock = answer();
    Session *s = live(handle);
    if (!s)
        return kNoReader;
    // Clears the selection, the halt and the opened sector without reading the card.
    s->selected = false;
    s->halted = false;
    s->authenticated = -1;
    return kOk;
}

int SimulatedMifare::rf_beep(int handle, int milliseconds)
{
    const auto lock = answer();
    if (!live(handle))
        return kNoReader;
    // m_beeps counts the beeps instead of sounding them.
    ++m_beeps;
    return kOk;
}

} // namespace hy
