/*
 * Converts simulated reader cards between their in-memory form and an editable text form, and
 * builds blank cards of either chip type. fromText first splits the text into label and value
 * lines, then starts from a blank card of the declared type made with the caller's secrets, then
 * overlays each line on it, so any line left out keeps the blank content. toText writes every
 * field out in the same label format. load and save wrap these around a file, and the hex helpers
 * and the trailer check serve the reader drivers too.
 */
#include "platform/cardreader/cardimage.h"

#include <QFile>
#include <QRegularExpression>
#include "platform/savefile.h"
#include <QStringList>

namespace hy {

namespace {

const QString kSleType = QStringLiteral("SLE4442");
const QString kMifareType = QStringLiteral("MIFARE1");
// The transport access bytes of a blank Mifare trailer; the simulator keeps whatever is written later.
const QByteArray kBlankAccess = QByteArray::fromHex("FF078069");

// Labels are compared after inner runs of blanks collapse to one and letters go lower case, so
// "Security   Code" matches "security code".
QString normalisedLabel(const QString &label) { return label.simplified().toLower(); }

// Writes the message only when the caller gave somewhere to put it, so every error pointer may be
// null.
bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// Spaced gives "3A 9C 51" and packed gives "3A9C51"; the digits are upper case either way.
QString toHexText(const QByteArray &bytes, bool spaced) { return QString::fromLatin1(spaced ? bytes.toHex(' ').toUpper() : bytes.toHex().toUpper()); }

std::optional<QByteArray> fromHexText(const QString &text)
{
    QString digits = text;
    digits.remove(u' ');
    digits.remove(u'\t');
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    // Spaces and tabs are removed before the check, so "3A 9C51" gives three bytes. An odd digit
    // count such as "3A9" is refused rather than padded, and empty text gives an empty array
    // rather than nullopt.
    if (digits.size() % 2 != 0 || !hex.match(digits).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(digits.toLatin1());
}

CardImage CardImage::blankSle4442(const QByteArray &securityCode)
{
    CardImage card;
    card.type = Type::Sle4442;
    card.memory = QByteArray(kSleMemorySize, char(0xFF));
    // The answer-to-reset header and the maker's bytes of the first 32; the header is write-protected.
    const QByteArray maker = QByteArray::fromHex("A2131091FFFF8115");
    card.memory.replace(0, maker.size(), maker);
    card.protection = QByteArray::fromHex("F0FFFFFF");
    // Only the first three bytes are kept; a shorter code is stored as it is.
    card.securityCode = securityCode.left(3);
    card.errorCounter = kSleMaxTries;
    return card;
}

CardImage CardImage::blankMifare1(const QByteArray &uid, const QByteArray &key)
{
    CardImage card;
    card.type = Type::Mifare1;
    card.uid = uid.left(4);
    card.blocks = QVector<QByteArray>(kMifareBlocks, QByteArray(kBlockSize, '\0'));
    QByteArray maker = card.uid;
    // The check byte is the XOR of the uid bytes: 01 02 03 04 gives 01^02=03, 03^03=00, 00^04=04.
    char bcc = 0;
    for (char b : card.uid)
        bcc = char(bcc ^ b);
    maker += bcc;
    maker += QByteArray::fromHex("0804006263646566676869");
    // Four uid bytes, the check byte and eleven fixed bytes fill exactly the 16 bytes of block 0.
    card.blocks[0] = maker.left(kBlockSize);
    // Blocks 3, 7, ..., 63 are the trailers, each made of the key, the access bytes and the key
    // again.
    for (int b = 3; b < kMifareBlocks; b += 4)
        card.blocks[b] = key.left(6) + kBlankAccess + key.left(6);
    return card;
}

bool CardImage::sleByteWritable(int address) const
{
    // Only the first 32 bytes have protection bits; every byte from 32 on counts as writable.
    if (address >= 32)
        return true;
    if (address < 0 || protection.size() < 4)
        return false;
    // Bit address%8 of protection byte address/8 decides it: address 10 reads bit 2 of byte 1.
    return (uchar(protection.at(address / 8)) >> (address % 8)) & 1;
}

quint32 CardImage::serialNumber() const
{
    quint32 serial = 0;
    // Big-endian: uid 1A 2B 3C 4D gives 0x1A2B3C4D.
    for (char b : uid)
        serial = (serial << 8) | uchar(b);
    return serial;
}

QString CardImage::toText() const
{
    QStringList lines;
    if (type == Type::Sle4442) {
        lines << QStringLiteral("# Simulated SLE4442 memory card (hex bytes; blanks are ignored)") << QStringLiteral("type = ") + kSleType
              << QStringLiteral("security code = ") + toHexText(securityCode) << QStringLiteral("error counter = ") + QString::number(errorCounter)
              << QStringLiteral("protection = ") + toHexText(protection);
        // Sixteen lines, "memory 00" up to "memory F0", each address in two upper-case hex digits.
        for (int a = 0; a < kSleMemorySize; a += kBlockSize)
            lines << QStringLiteral("memory %1 = ").arg(QString::number(a, 16).rightJustified(2, u'0').toUpper())
                         + toHexText(memory.mid(a, kBlockSize));
    } else {
        lines << QStringLiteral("# Simulated Mifare 1 card: 16 sectors of 4 blocks; the last block of a sector is its")
              << QStringLiteral("# trailer (key A, 4 access bytes, key B)") << QStringLiteral("type = ") + kMifareType
              << QStringLiteral("uid = ") + toHexText(uid);
        for (int b = 0; b < kMifareBlocks; ++b) {
            if (b % 4 == 0)
                lines << QStringLiteral("# sector %1").arg(b / 4);
            // Block numbers are written in decimal with two digits, and blocks.value gives an
            // empty array for a block that is missing.
            lines << QStringLiteral("block %1 = ").arg(b, 2, 10, QChar(u'0')) + toHexText(blocks.value(b));
        }
    }
    return lines.join(u'\n') + u'\n';
}

std::optional<CardImage> CardImage::fromText(const QString &text, const BlankSecrets &blank, QString *error)
{
    struct Line {
        QString label;
        QString value;
        int number;
    };
    QVector<Line> lines;
    QString type;
    const QStringList raw = text.split(u'\n');
    for (int n = 0; n < raw.size(); ++n) {
        QString line = raw.at(n);
        const qsizetype hash = line.indexOf(u'#');
        // Everything from "#" on is dropped, so a "#" inside a value ends the value there.
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Refuses a line with no "=" and also one whose label is empty; line numbers in messages
        // start at 1.
        if (eq <= 0) {
            setError(error, QStringLiteral("line %1: no \"label = value\"").arg(n + 1));
            return std::nullopt;
        }
        Line l{normalisedLabel(line.left(eq)), line.mid(eq + 1).trimmed(), n + 1};
        // The type line is pulled out wherever it stands, and a later type line replaces an
        // earlier one.
        if (l.label == u"type")
            type = l.value.toUpper();
        else
            lines << l;
    }

    CardImage card;
    if (type == kSleType)
        card = blankSle4442(blank.securityCode);
    else if (type == kMifareType)
        card = blankMifare1(QByteArray(4, '\0'), blank.key);
    else {
        setError(error, QStringLiteral("type is neither %1 nor %2").arg(kSleType, kMifareType));
        return std::nullopt;
    }

    // A wrong length and a digit that is not hex both give the same message, which names the line
    // and the byte count it needs.
    auto bytes = [&](const Line &l, int size) -> std::optional<QByteArray> {
        const auto b = fromHexText(l.value);
        if (!b || b->size() != size) {
            setError(error, QStringLiteral("line %1: %2 needs %3 hex bytes").arg(l.number).arg(l.label).arg(size));
            return std::nullopt;
        }
        return b;
    };

    // The uid first: block 0 follows it unless the file gives block 0 itself.
    bool uidGiven = false;
    // This pass rebuilds the whole card from the uid, so it must run before the block lines are
    // applied or they would be wiped. With several uid lines, the last one wins.
    for (const Line &l : std::as_const(lines)) {
        if (card.type != Type::Mifare1 || l.label != u"uid")
            continue;
        const auto b = bytes(l, 4);
        if (!b)
            return std::nullopt;
        card = blankMifare1(*b, blank.key);
        uidGiven = true;
    }
    // Lines apply in file order, so when a label repeats, the later line wins.
    for (const Line &l : std::as_const(lines)) {
        const QStringList words = l.label.split(u' ');
        if (card.type == Type::Sle4442) {
            if (l.label == u"security code") {
                const auto b = bytes(l, 3);
                if (!b)
                    return std::nullopt;
                card.securityCode = *b;
            } else if (l.label == u"error counter") {
                bool ok = false;
                const int c = l.value.toInt(&ok);
                if (!ok || c < 0 || c > kSleMaxTries) {
                    setError(error, QStringLiteral("line %1: error counter is 0 to %2").arg(l.number).arg(kSleMaxTries));
                    return std::nullopt;
                }
                card.errorCounter = c;
            } else if (l.label == u"protection") {
                const auto b = bytes(l, 4);
                if (!b)
                    return std::nullopt;
                card.protection = *b;
            } else if (words.size() == 2 && words.at(0) == u"memory") {
                bool ok = false;
                // The memory address is hex and must be a multiple of 16: "memory 10" is byte 16,
                // and "memory 15" is refused.
                const int address = words.at(1).toInt(&ok, 16);
                if (!ok || address < 0 || address >= kSleMemorySize || address % kBlockSize != 0) {
                    setError(error, QStringLiteral("line %1: memory address 00 to F0 in steps of 10").arg(l.number));
                    return std::nullopt;
                }
                const auto b = bytes(l, kBlockSize);
                if (!b)
                    return std::nullopt;
                card.memory.replace(address, kBlockSize, *b);
            } else {
                setError(error, QStringLiteral("line %1: unknown label \"%2\"").arg(l.number).arg(l.label));
                return std::nullopt;
            }
        } else {
            if (l.label == u"uid") {
                // Already applied in the first pass.
                continue;
            } else if (words.size() == 2 && words.at(0) == u"block") {
                bool ok = false;
                // Block numbers are decimal, unlike memory addresses: "block 10" is the eleventh
                // block.
                const int block = words.at(1).toInt(&ok, 10);
                if (!ok || block < 0 || block >= kMifareBlocks) {
                    setError(error, QStringLiteral("line %1: block 00 to 63").arg(l.number));
                    return std::nullopt;
                }
                const auto b = bytes(l, kBlockSize);
                if (!b)
                    return std::nullopt;
                // Trailer blocks are taken as given; their access bytes are not checked here.
                card.blocks[block] = *b;
            } else {
                setError(error, QStringLiteral("line %1: unknown label \"%2\"").arg(l.number).arg(l.label));
                return std::nullopt;
            }
        }
    }
    // Without a uid line the card would keep the zero placeholder uid.
    if (card.type == Type::Mifare1 && !uidGiven) {
        setError(error, QStringLiteral("a Mifare card needs its uid"));
        return std::nullopt;
    }
    return card;
}

std::optional<CardImage> CardImage::load(const QString &path, const BlankSecrets &blank, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, f.errorString());
        return std::nullopt;
    }
    // The file's bytes are read as UTF-8.
    return fromText(QString::fromUtf8(f.readAll()), blank, error);
}

bool CardImage::save(const QString &path) const { return saveFileAtomically(path, toText().toUtf8()); }

bool mifareAccessBytesValid(const QByteArray &access)
{
    // MF1S50yyX product data sheet (NXP, Rev. 3.0), section 8.7.1 "Access conditions", Fig. 10: byte 6 holds
    // NOT C2 (high nibble) and NOT C1 (low), byte 7 holds C1 (high) and NOT C3 (low), byte 8 holds C3 (high)
    // and C2 (low); "if it detects a format violation the whole sector is irreversibly blocked".
    const QByteArray bytes = access.size() == CardImage::kBlockSize ? access.mid(6, 3) : access;
    // A 16-byte argument is taken as a whole trailer and its bytes 6 to 8 are checked; any other
    // length must be exactly 3.
    if (bytes.size() != 3)
        return false;
    const uchar b6 = uchar(bytes.at(0));
    const uchar b7 = uchar(bytes.at(1));
    const uchar b8 = uchar(bytes.at(2));
    // Each test compares an inverted nibble with its plain copy. For example 0F 00 FF passes all
    // three: ~0F low nibble 0 equals 00>>4, ~0F high nibble F equals FF&F, and ~00 low nibble F
    // equals FF>>4.
    const bool c1 = ((~b6) & 0x0F) == (b7 >> 4);
    const bool c2 = (((~b6) >> 4) & 0x0F) == (b8 & 0x0F);
    const bool c3 = ((~b7) & 0x0F) == (b8 >> 4);
    return c1 && c2 && c3;
}

std::optional<QByteArray> packedHexBytes(const QString &text, int size)
{
    const auto bytes = fromHexText(text);
    // Any space fails here even when the digits would parse, as does any byte count other than
    // size.
    if (text.contains(u' ') || !bytes || bytes->size() != size)
        return std::nullopt;
    return bytes;
}

} // namespace hy
