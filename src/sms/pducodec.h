#pragma once

// Short-message PDUs as a GSM modem exchanges them in PDU mode (3GPP TS 23.040 with TS 27.005): outgoing
// messages are UCS2 SMS-SUBMITs, long texts split into parts of 67 UTF-16 units with an 8-bit-reference
// concatenation header; incoming SMS-DELIVERs and SMS-STATUS-REPORTs are decoded field by field (any
// service-centre length, GSM 7-bit default alphabet with its extension table and fill bits, 8-bit data,
// UCS2, user-data headers with 8- and 16-bit concatenation references).
//
// Everything here is pure: no I/O, no clock, no randomness except RandomReference(). Decoders never throw
// and never read outside their input; a malformed PDU gives std::nullopt and an error text.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace hy {

// One message costs at most this many UTF-16 units; a part of a long message at most SmsPartUnits.
inline constexpr int SmsSingleUnits = 70;
inline constexpr int SmsPartUnits = 67;
// The part count and number travel as one octet each.
inline constexpr int SmsMaxParts = 255;

// An address field (service centre, originator, destination, recipient).
struct SmsAddress {
    // Type-of-address octet: 0x91 international, 0x81 unknown/ISDN, 0xD0 alphanumeric, ...
    quint8 type = 0x81;
    // The digits ("0"-"9", "*", "#", "a"-"c"), or the text of an alphanumeric address.
    QString value;

    bool isInternational() const { return (type & 0x70) == 0x10; }
    bool isAlphanumeric() const { return (type & 0x70) == 0x50; }
    // How the number is shown and matched: "+86" and an 11-digit mobile number as the 11 digits alone, any
    // other international number with "+", everything else as it is.
    QString display() const;
};

// Concatenation information element of a user-data header (reference -1 when the PDU carries none).
struct SmsConcat {
    int reference = -1;
    int total = 0;
    int sequence = 0;
    bool sixteenBit = false;
    bool present() const { return reference >= 0; }
};

enum class SmsKind { Deliver, Submit, StatusReport };
enum class SmsAlphabet { Gsm7, Data8, Ucs2, Compressed };

// A decoded PDU. Which fields mean something depends on kind.
struct SmsPdu {
    SmsKind kind = SmsKind::Deliver;
    SmsAddress center;         // value empty when the PDU has no service-centre field
    SmsAddress address;        // originator (deliver), destination (submit), recipient (report)
    int messageReference = -1; // submit and report
    quint8 protocolId = 0;
    quint8 dataCoding = 0;
    SmsAlphabet alphabet = SmsAlphabet::Gsm7;
    bool statusReport = false; // deliver: report indication; submit: report requested; report: qualifier
    int validityPeriod = -1;   // submit: relative validity octet, -1 when absent or not relative
    // Deliver: service-centre time stamp "yy/MM/dd hh:mm:ss". Report: service-centre time stamp of the
    // reported message "yy-MM-dd hh:mm:ss". Time-zone octet separately, in signed quarter hours.
    QString time;
    int timeZone = 0;
    QString dischargeTime; // report: "yy-MM-dd hh:mm:ss"
    int status = -1;       // report: TP-ST (0x00-0x1F delivered or completed)
    SmsConcat concat;
    QByteArray header; // user-data header without its length octet, empty when absent
    QString text;      // the message text (8-bit data: each octet as one character)
    QByteArray data;   // 8-bit data as received

    bool delivered() const { return status >= 0 && status < 0x20; }
};

// One SMS-SUBMIT ready for the modem.
struct SmsSubmitPart {
    QByteArray pdu;     // upper-case hex, starting with the empty service-centre field "00"
    int tpduLength = 0; // octets after the service-centre field: the argument of "AT+CMGS="
};

// --- text measuring and splitting -----------------------------------------------------------------------

// UTF-16 units of the text: what the text costs in UCS2 (a character outside the BMP costs two).
int SmsCharCount(QStringView text);
// End (exclusive, 0-based) of the part that starts at from: at most size units, never between the two
// halves of a surrogate pair.
qsizetype PartEnd(QStringView text, qsizetype from, int size = SmsPartUnits);
// The text as sent: one piece when it fits a single message, else parts of up to SmsPartUnits units.
QStringList SplitSmsText(QStringView text);
// Two random upper-case hex digits: the concatenation reference of one long message.
QString RandomReference();

// --- field helpers ---------------------------------------------------------------------------------------

// Swaps the characters of each pair; a last odd character stays in place.
QString SwapDigitPairs(QStringView text);
// Every UTF-16 unit as four upper-case hex digits, high byte first.
QString TextToUcs2Hex(QStringView text);
// The reverse; blanks are ignored; empty when the length is not a multiple of 4 or a digit is not hex.
QString Ucs2HexToText(QStringView hex);
// Validated hex to bytes (either letter case); nullopt on an odd length or a character that is not hex.
std::optional<QByteArray> HexToBytes(QByteArrayView hex);
// Unpacks septetCount septets starting fillBits bits into octets and maps them through the GSM 7-bit
// default alphabet and its extension table. Septets beyond the octets present are not invented.
QString Unpack7Bit(QByteArrayView octets, int septetCount, int fillBits = 0);

// --- encoding --------------------------------------------------------------------------------------------

// A phone number or centre number typed or read from the settings: digits with at most one leading "+",
// at most 20 digits. A leading "+" gives an international number (type 0x91); an 11-digit number beginning
// with "1" is a Chinese mobile number and goes as international "+86" plus the number; any other number
// goes as it is with type 0x81. Anything else is refused with a message in *error.
std::optional<SmsAddress> ParsePhoneNumber(QStringView number, QString *error = nullptr);
// The address field as it stands in a TPDU: length in semi-octets, type, swapped digits with "F" filler.
QString EncodeAddress(const SmsAddress &address);
// The SMS-SUBMITs of the text, split as SplitSmsText does ("31" single, "71" parts with the header
// "050003" + reference + count + number). Empty when the text is empty or needs more than SmsMaxParts parts.
QList<SmsSubmitPart> EncodeSubmit(const SmsAddress &destination, QStringView text, quint8 reference);
// Validates number and text and encodes them: the entrance the modem uses. Refuses an empty text, a text
// of more than SmsMaxParts parts and an invalid number with a message in *error.
std::optional<QList<SmsSubmitPart>> PrepareSms(QStringView number, QStringView text, quint8 reference, QString *error = nullptr);

// --- decoding --------------------------------------------------------------------------------------------

// Any PDU with its service-centre field in front (as "+CMGR:"/"+CMGL:" give it), told apart by its
// message type: deliver (received message), submit (a stored outgoing message) or status report.
std::optional<SmsPdu> DecodePdu(QByteArrayView hex, QString *error = nullptr);
// As DecodePdu, but refuses every kind other than an incoming message.
std::optional<SmsPdu> DecodeDeliver(QByteArrayView hex, QString *error = nullptr);
// As DecodePdu, but refuses every kind other than a status report.
std::optional<SmsPdu> DecodeStatusReport(QByteArrayView hex, QString *error = nullptr);

} // namespace hy
