#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

namespace hy {

// The card a simulated reader holds, kept in a text file so that a shop or a test can make one with an
// editor. Lines are "label = hex bytes" (blanks between the digits are ignored), "#" starts a comment and
// labels ignore letter case. An SLE4442 image:
//
//     type = SLE4442
//     security code = 3A 9C 51        (3 bytes)
//     error counter = 3               (tries left, 0 to 3; 0 locks the card for good)
//     protection = F0 FF FF FF        (bit n set: byte n of the first 32 may still be written)
//     memory 00 = 16 bytes            (one line per 16 bytes, address in hex: 00, 10, ..., F0)
//
// A Mifare 1 image:
//
//     type = MIFARE1
//     uid = 1A 2B 3C 4D
//     block 00 = 16 bytes             (blocks 00 to 63; block 3 of each sector is its trailer:
//                                      key A, 4 access bytes, key B)
//
// Lines left out take a blank card's content (memory FF, data blocks 00, trailers with the blank key), so
// "type = MIFARE1" and a uid already make a usable blank card.
struct CardImage {
    enum class Type { Sle4442, Mifare1 };

    static constexpr int kSleMemorySize = 256;
    static constexpr int kSleMaxTries = 3;
    static constexpr int kMifareSectors = 16;
    static constexpr int kMifareBlocks = 64;
    static constexpr int kBlockSize = 16;

    Type type = Type::Sle4442;

    // SLE4442
    QByteArray memory;       // 256 bytes
    QByteArray protection;   // 4 bytes
    QByteArray securityCode; // 3 bytes
    int errorCounter = kSleMaxTries;

    // Mifare 1
    QByteArray uid;             // 4 bytes
    QVector<QByteArray> blocks; // 64 blocks of 16 bytes

    // The secrets a blank card comes with; the simulator is told them, nothing here knows a value.
    struct BlankSecrets {
        QByteArray securityCode; // 3 bytes
        QByteArray key;          // 6 bytes, key A and key B of every trailer
    };

    static CardImage blankSle4442(const QByteArray &securityCode);
    static CardImage blankMifare1(const QByteArray &uid, const QByteArray &key);

    bool operator==(const CardImage &other) const = default;

    static bool isTrailer(int block) { return block % 4 == 3; }
    bool sleByteWritable(int address) const;
    quint32 serialNumber() const;

    QString toText() const;
    // Reads an image; nullopt with a reason for anything malformed (a wrong length, a digit that is not hex,
    // an unknown label), so a mistyped file is never taken for a card.
    static std::optional<CardImage> fromText(const QString &text, const BlankSecrets &blank, QString *error = nullptr);

    // Files: written atomically, so a crash never leaves half a card.
    static std::optional<CardImage> load(const QString &path, const BlankSecrets &blank, QString *error = nullptr);
    bool save(const QString &path) const;
};

// The Mifare Classic sector-trailer format rule: every access bit is stored twice, once inverted (bytes 6 to
// 8 of the trailer). A chip blocks a sector whose trailer breaks the rule for good, so no trailer that breaks it
// may ever be written. access: the 3 access bytes, or a whole 16-byte trailer.
bool mifareAccessBytesValid(const QByteArray &access);

// Hexadecimal text of bytes ("3A 9C 51" with a blank between bytes, or packed) and back; nullopt when the
// text holds anything but hex digits and blanks or an odd number of digits.
QString toHexText(const QByteArray &bytes, bool spaced = true);
std::optional<QByteArray> fromHexText(const QString &text);
// What the Mifare calls take as hexadecimal text: exactly size bytes written as packed digits (a key of 6, a
// block of 16); nullopt for anything else, blanks included.
std::optional<QByteArray> packedHexBytes(const QString &text, int size);

} // namespace hy
