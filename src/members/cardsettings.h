#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace hy {

// The card reader settings of "data/sys.ini". SLE4442 contact cards use section IC_setting, Mifare 1
// contactless cards section M1_setting; at most one of the two readers is enabled. The card secrets (the
// SLE4442 card password, the Mifare key A) are settings too; their factory values are the defaults of the
// settings IC_setting/defaultmm and M1_setting/factorykey, so a shop whose cards came with other values can
// set those. Secrets are never logged.
namespace cardsetting {
inline const QString kIcSection = QStringLiteral("IC_setting");
inline const QString kM1Section = QStringLiteral("M1_setting");
// Where the simulated readers live: CardReader/simdir, relative to the program folder.
inline const QString kSimSection = QStringLiteral("CardReader");
inline const QString kSimFolderKey = QStringLiteral("simdir");
inline const QString kSimFolderDefault = QStringLiteral("cardsim");

inline const QString kIcModelDefault = QStringLiteral("4442默认IC卡");
inline const QString kIcPortDefault = QStringLiteral("com1");
inline const QString kIcBaudDefault = QStringLiteral("9600");
inline const QString kM1PortDefault = QStringLiteral("com1");
inline const QString kM1BaudDefault = QStringLiteral("115200");
// The access bytes of the trailer a new Mifare card gets (between the shop's key A and the factory key as key
// B): the chip maker's transport configuration (MF1S50yyX product data sheet, NXP, Rev. 3.0, section 8.7.2
// table 7 and section 8.7.3 table 8). Bytes FF 07 80 are C1 C2 C3 = 000 for the three data blocks (read,
// write, increment and decrement with key A) and 001 for the trailer (key A writes key A, the access bits and
// key B), so the shop's key A reads and writes the number and can still re-key the card; byte 69 is the user
// byte. They keep every access bit beside its complement (mifareAccessBytesValid), which a trailer that
// breaks the rule would not: the chip then blocks the whole sector for good.
inline const QString kM1AccessBits = QStringLiteral("ff078069");
// The key A (and key B) every Mifare Classic chip leaves the maker with (MF1S50yyX product data sheet, section
// 8.6.3 "Sector trailer": all keys FF FF FF FF FF FF at chip delivery). It is no secret of the shop: a blank
// card straight from the chip maker opens with it until "新卡" gives the sector the shop's key.
inline const QString kM1DeliveryKey = QStringLiteral("ffffffffffff");
// The reader driver of each kind (key "qudong" of its section): the simulated readers, or the card readers
// of PC/SC (pcscd) for a shop's real reader; with PC/SC the key "duka" names the reader, and when empty the
// port "com1" ... "com4" picks the first ... fourth reader pcscd lists.
inline const QString kDriverKey = QStringLiteral("qudong");
inline const QString kPcscReaderKey = QStringLiteral("duka");
inline const QString kDriverSimulated = QStringLiteral("simulated");
inline const QString kDriverPcsc = QStringLiteral("pcsc");
} // namespace cardsetting

// The driver settings of a reader kind.
struct ReaderDriver {
    bool pcsc = false;  // else the simulated reader
    QString pcscReader; // empty: by port
};
ReaderDriver icReaderDriver();
ReaderDriver m1ReaderDriver();

// True when a card reader is enabled: IC_setting/isIC (SLE4442) or M1_setting/isM1 (Mifare 1), both
// default false. Screens show their "读卡" button only then.
bool icReaderEnabled();
bool m1ReaderEnabled();
bool cardReaderEnabled();

// The folder of the simulated readers (absolute).
QString cardSimulatorFolder();

// "com1" to "com4" are port numbers 0 to 3; any other text is 0.
int readerPortNumber(const QString &portName);
// A baud text as a number; nullopt when it is not a positive whole number.
std::optional<long> readerBaud(const QString &text);

// The SLE4442 factory card password (3 bytes) and the Mifare factory key (12 hex digits).
QByteArray defaultIcPassword();
QString m1FactoryKey();

// A card password setting read as three bytes: exactly six hexadecimal digits; nullopt otherwise.
std::optional<QByteArray> parseIcPassword(const QString &text);
// The setting IC_setting/mm as three bytes; the factory password when it is empty or malformed.
QByteArray icCardPassword(const QString &setting);
QByteArray icCardPassword();
QString icPasswordSetting();

// A Mifare key: exactly 12 hexadecimal digits.
bool isValidM1Key(const QString &key);
// The shop's key A (M1_setting/mm; default the factory key).
QString m1ShopKey();

// Where the Mifare card number lives: the sector (M1_setting/sector, default 1), its first block, and the
// trailer block written on new cards (M1_setting/block, default 7).
struct M1CardPlace {
    int sector = 1;
    int numberBlock = 4;
    int trailerBlock = 7;
};
M1CardPlace m1CardPlace();
bool setM1Sector(const QString &text);
bool setM1TrailerBlock(const QString &text);

// What the SLE4442 settings window shows and saves.
struct IcSettings {
    QStringList passwordBytes; // three boxes, decimal
    QString model;
    QString port;
    QString baud;
    bool enabled = false;
    ReaderDriver driver;
};
IcSettings loadIcSettings();

struct M1Settings {
    QString port;
    QString baud;
    QString key;
    QString factoryKey; // M1_setting/factorykey: the key A the shop's blank cards come with
    bool enabled = false;
    ReaderDriver driver;
};
M1Settings loadM1Settings();

// The outcome of a save: the message to show; ok false means nothing was stored.
struct SettingsSave {
    bool ok = false;
    QString message;
};
// An invalid card password (a box that is not a whole number from 0 to 255) or key (not 12 hex digits) is
// refused with "您写的密码无效，请再次输入" and nothing is stored, so the cards already issued keep working; the
// same holds for a Mifare factory key that is not 12 hex digits.
// Enabling one reader switches the other off.
SettingsSave saveIcSettings(const IcSettings &s);
SettingsSave saveM1Settings(const M1Settings &s);

} // namespace hy
