/*
 * Converts between text and GSM SMS PDUs written as hex. Outgoing text is encoded as UCS2
 * SMS-SUBMIT PDUs, and text that is too long for one message is split into parts that carry a
 * concatenation header. Incoming hex is decoded into SmsPdu for SMS-DELIVER, stored SMS-SUBMIT and
 * SMS-STATUS-REPORT. Decoding turns the hex into bytes, and a bounds-checked Reader is then
 * consumed field by field in PDU order, so a truncated PDU ends in an error text rather than a
 * read past the end. Failures are returned as an empty optional, with the text written through an
 * optional QString pointer.
 */
#include "sms/pducodec.h"

#include <QRandomGenerator>

namespace hy {

namespace {

// GSM 7-bit default alphabet (3GPP TS 23.038 6.2.1); 0x1B is the escape to the extension table.
const char16_t kGsmDefault[128] = {
    u'@',      u'\u00A3', u'$',      u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC', u'\u00F2', u'\u00C7', u'\n',     u'\u00D8', u'\u00F8',
    u'\r',     u'\u00C5', u'\u00E5', u'\u0394', u'_',      u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8', u'\u03A3', u'\u0398',
    u'\u039E', u' ',      u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9', u' ',      u'!',      u'"',      u'#',      u'\u00A4', u'%',      u'&',
    u'\'',     u'(',      u')',      u'*',      u'+',      u',',      u'-',      u'.',      u'/',      u'0',      u'1',      u'2',      u'3',
    u'4',      u'5',      u'6',      u'7',      u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',      u'?',      u'\u00A1',
    u'A',      u'B',      u'C',      u'D',      u'E',      u'F',      u'G',      u'H',      u'I',      u'J',      u'K',      u'L',      u'M',
    u'N',      u'O',      u'P',      u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',      u'X',      u'Y',      u'Z',
    u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7', u'\u00BF', u'a',      u'b',      u'c',      u'd',      u'e',      u'f',      u'g',
    u'h',      u'i',      u'j',      u'k',      u'l',      u'm',      u'n',      u'o',      u'p',      u'q',      u'r',      u's',      u't',
    u'u',      u'v',      u'w',      u'x',      u'y',      u'z',      u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',
};

// Extension table (6.2.1.1); 0 where a code has no extension character.
char16_t gsmExtension(int code)
{
    // Only the codes listed here have an extension character; Unpack7Bit falls back to the default
    // table for every other code.
    switch (code) {
    case 0x0A:
        return u'\f';
    case 0x14:
        return u'^';
    case 0x28:
        return u'{';
    case 0x29:
        return u'}';
    case 0x2F:
        return u'\\';
    case 0x3C:
        return u'[';
    case 0x3D:
        return u'~';
    case 0x3E:
        return u']';
    case 0x40:
        return u'|';
    case 0x65:
        return u'\u20AC';
    default:
        return 0;
    }
}

const char kHexDigits[] = "0123456789ABCDEF";

// Bounded sub-view: never reaches past the end (QByteArrayView::sliced asserts instead).
QByteArrayView mid(QByteArrayView v, qsizetype pos, qsizetype n = -1)
{
    // A start outside the view gives an empty view. A negative or too large count is cut to what
    // remains, so a view of size 5 with pos 3 and n 10 yields the last 2 bytes.
    if (pos < 0 || pos > v.size())
        return {};
    const qsizetype rest = v.size() - pos;
    return v.sliced(pos, n < 0 || n > rest ? rest : n);
}

int hexValue(char c)
{
    // Both letter cases are accepted; -1 marks a character that is not hex, and callers test for
    // it.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QString hexOctet(int value)
{
    // Only the low 8 bits of value are used, written as two upper-case digits: 0x1A5 gives "A5".
    QString s(2, u'0');
    s[0] = QLatin1Char(kHexDigits[(value >> 4) & 0xF]);
    s[1] = QLatin1Char(kHexDigits[value & 0xF]);
    return s;
}

QChar semiOctetChar(int nibble)
{
    static const char map[] = "0123456789*#abc";
    // Nibbles 0 to 14 map to digits, "*", "#", "a", "b" and "c"; 15 is the filler and gives a null
    // QChar.
    return nibble < 15 ? QLatin1Char(map[nibble]) : QChar();
}

int semiOctetValue(QChar c)
{
    // This is the inverse of semiOctetChar, and any other character maps to the filler 0xF.
    if (c.isDigit())
        return c.digitValue();
    switch (c.unicode()) {
    case '*':
        return 0xA;
    case '#':
        return 0xB;
    case 'a':
        return 0xC;
    case 'b':
        return 0xD;
    case 'c':
        return 0xE;
    default:
        return 0xF;
    }
}

// Two semi-octets of one octet, low nibble first, as text ("yy", "MM", ...).
QString bcdPair(quint8 octet)
{
    // A semi-octet field stores the low nibble first, so the octet 0x52 reads as "25".
    QString s(2, u'0');
    s[0] = QLatin1Char(kHexDigits[octet & 0xF]);
    s[1] = QLatin1Char(kHexDigits[octet >> 4]);
    return s;
}

QString timeStamp(QByteArrayView t, QChar dateSeparator)
{
    // Uses the first six octets of a 7-octet stamp, giving yy, MM, dd, hh, mm and ss. Callers
    // always take 7 octets first, so indexing stays in range.
    return bcdPair(t[0]) + dateSeparator + bcdPair(t[1]) + dateSeparator + bcdPair(t[2]) + u' ' + bcdPair(t[3]) + u':' + bcdPair(t[4]) + u':'
           + bcdPair(t[5]);
}

int timeZoneQuarters(quint8 octet)
{
    // The low three bits hold the tens digit and the high nibble the units, while bit 3 gives the
    // sign. For example, 0x23 gives 3*10+2 = 32 quarter hours, which is +8 hours, and 0x2B gives
    // -32.
    const int value = (octet & 0x07) * 10 + (octet >> 4);
    return (octet & 0x08) ? -value : value;
}

// Sequential reader over the octets of one PDU; every take checks the bounds.
class Reader {
public:
    // Holds a reference to the bytes, so the array must outlive the Reader, as it does inside
    // DecodePdu.
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) {}

    bool octet(quint8 &out)
    {
        if (m_pos >= m_bytes.size())
            return false;
        out = quint8(m_bytes[m_pos++]);
        return true;
    }
    bool take(qsizetype n, QByteArrayView &out)
    {
        // A failed take leaves the position unchanged and out untouched.
        if (n < 0 || m_bytes.size() - m_pos < n)
            return false;
        out = mid(m_bytes, m_pos, n);
        m_pos += n;
        return true;
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

QString bcdDigits(QByteArrayView octets, int count)
{
    QString digits;
    // Digits stop at count or at the first 0xF filler. The octets 0x21 0xF3 with a count of 3 give
    // "123".
    for (qsizetype i = 0; i < octets.size() && digits.size() < count; ++i) {
        const quint8 o = quint8(octets[i]);
        for (int nibble : {o & 0xF, o >> 4}) {
            if (digits.size() >= count || nibble == 0xF)
                break;
            digits += semiOctetChar(nibble);
        }
    }
    return digits;
}

struct Fail {
    QString *error;
    // Returns std::nullopt, which converts to any optional return type, so a decoder can write
    // return fail(text).
    std::nullopt_t operator()(const QString &text) const
    {
        if (error)
            *error = text;
        return std::nullopt;
    }
};

// TP-OA / TP-DA / TP-RA: length in semi-octets (digits), type, value.
bool readAddress(Reader &r, SmsAddress &out, QString &why)
{
    quint8 length = 0, type = 0;
    QByteArrayView value;
    if (!r.octet(length) || !r.octet(type)) {
        why = QStringLiteral("号码字段不完整");
        return false;
    }
    // The length counts semi-octets, so 20 digits fill at most 10 octets. An odd length such as 11
    // takes 6 octets, and the last high nibble is filler.
    if (length > 20) {
        why = QStringLiteral("号码过长");
        return false;
    }
    if (!r.take((length + 1) / 2, value)) {
        why = QStringLiteral("号码字段不完整");
        return false;
    }
    out.type = type;
    // An alphanumeric address packs septets into the same octets. A length of 14 semi-octets is 56
    // bits, which gives 14*4/7 = 8 characters.
    if ((type & 0x70) == 0x50)
        out.value = Unpack7Bit(value, length * 4 / 7);
    else
        out.value = bcdDigits(value, length);
    return true;
}

bool readCenter(Reader &r, SmsAddress &out, QString &why)
{
    quint8 length = 0;
    if (!r.octet(length)) {
        why = QStringLiteral("数据为空");
        return false;
    }
    // Length zero means the PDU carries no centre, and out keeps its defaults.
    if (length == 0)
        return true;
    QByteArrayView field;
    if (length > 11 || !r.take(length, field)) {
        why = length > 11 ? QStringLiteral("短信中心号码过长") : QStringLiteral("短信中心号码不完整");
        return false;
    }
    out.type = quint8(field[0]);
    // Here the length counts octets including the type octet. A length of 8 gives a type plus 7
    // octets, which hold up to 14 digits and are cut at any filler.
    out.value = bcdDigits(mid(field, 1), (length - 1) * 2);
    return true;
}

SmsAlphabet alphabetOf(quint8 dcs)
{
    // The high nibble selects the coding group. In groups 0 to 7, bit 5 marks compression and bits
    // 2 and 3 pick the alphabet, so 0x08 gives (0x08>>2)&3 = 2, which is UCS2, and 0x00 gives the
    // 7-bit alphabet.
    switch (dcs >> 4) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
        if (dcs & 0x20)
            return SmsAlphabet::Compressed;
        switch ((dcs >> 2) & 3) {
        case 1:
            return SmsAlphabet::Data8;
        case 2:
            return SmsAlphabet::Ucs2;
        default:
            return SmsAlphabet::Gsm7; // 3 is reserved: read as the default alphabet
        }
    case 0xE:
        return SmsAlphabet::Ucs2;
    case 0xF:
        // In group 0xF, bit 2 chooses between 8-bit data and the default alphabet.
        return (dcs & 0x04) ? SmsAlphabet::Data8 : SmsAlphabet::Gsm7;
    default:
        return SmsAlphabet::Gsm7; // message waiting groups and reserved groups
    }
}

// Information elements of a user-data header; a concatenation element with impossible numbers is ignored.
bool parseHeader(QByteArrayView header, SmsConcat &concat)
{
    qsizetype i = 0;
    while (i < header.size()) {
        // Each element needs an id and a length octet, and its data must fit in what remains. Only
        // truncation makes the header invalid; unknown elements are skipped by their length.
        if (header.size() - i < 2)
            return false;
        const quint8 id = quint8(header[i]);
        const quint8 len = quint8(header[i + 1]);
        i += 2;
        if (header.size() - i < len)
            return false;
        const QByteArrayView ie = mid(header, i, len);
        SmsConcat c;
        if (id == 0x00 && len == 3) {
            c.reference = quint8(ie[0]);
            c.total = quint8(ie[1]);
            c.sequence = quint8(ie[2]);
        } else if (id == 0x08 && len == 4) {
            // This is the 16-bit reference variant, with the reference taken high octet first.
            c.reference = (quint8(ie[0]) << 8) | quint8(ie[1]);
            c.total = quint8(ie[2]);
            c.sequence = quint8(ie[3]);
            c.sixteenBit = true;
        }
        // A later valid concatenation element replaces an earlier one.
        if (c.present() && c.total > 0 && c.sequence > 0 && c.sequence <= c.total)
            concat = c;
        i += len;
    }
    return true;
}

// TP-UDL and TP-UD: the length counts septets for the 7-bit alphabet, octets otherwise.
bool readUserData(Reader &r, bool hasHeader, SmsPdu &pdu, QString &why)
{
    quint8 udl = 0;
    if (!r.octet(udl)) {
        why = QStringLiteral("缺少用户数据长度");
        return false;
    }
    const bool septets = pdu.alphabet == SmsAlphabet::Gsm7;
    // For the 7-bit alphabet the UDL counts septets and is rounded up to whole octets: 160 gives
    // 140 and 10 gives 9. For every other alphabet it counts octets.
    const qsizetype octetCount = septets ? (udl * 7 + 7) / 8 : udl;
    QByteArrayView ud;
    if (!r.take(octetCount, ud)) {
        why = QStringLiteral("用户数据不完整");
        return false;
    }
    qsizetype headerOctets = 0;
    if (hasHeader) {
        // The first user-data octet is the header length and excludes itself, so headerOctets
        // includes that octet. For example, UDHL 5 gives 6 octets.
        if (ud.isEmpty() || quint8(ud[0]) + 1 > ud.size()) {
            why = QStringLiteral("用户数据头错误");
            return false;
        }
        headerOctets = quint8(ud[0]) + 1;
        pdu.header = mid(ud, 1, headerOctets - 1).toByteArray();
        if (!parseHeader(pdu.header, pdu.concat)) {
            why = QStringLiteral("用户数据头错误");
            return false;
        }
    }
    switch (pdu.alphabet) {
    case SmsAlphabet::Gsm7: {
        // The header is padded with fill bits up to the next septet boundary.
        const int headerSeptets = int((headerOctets * 8 + 6) / 7);
        const int fill = headerSeptets * 7 - int(headerOctets * 8);
        if (headerSeptets > udl) {
            why = QStringLiteral("用户数据头错误");
            return false;
        }
        pdu.text = Unpack7Bit(mid(ud, headerOctets), udl - headerSeptets, fill);
        break;
    }
    case SmsAlphabet::Ucs2: {
        const QByteArrayView body = mid(ud, headerOctets);
        QString text;
        text.reserve(body.size() / 2);
        // Each character is read from two octets, high octet first; an odd trailing octet is
        // ignored.
        for (qsizetype i = 0; i + 1 < body.size(); i += 2)
            text += QChar(char16_t((quint8(body[i]) << 8) | quint8(body[i + 1])));
        pdu.text = text;
        break;
    }
    case SmsAlphabet::Data8:
        pdu.data = mid(ud, headerOctets).toByteArray();
        // The raw octets are kept in data and are also shown as Latin-1 text.
        pdu.text = QString::fromLatin1(pdu.data);
        break;
    case SmsAlphabet::Compressed:
        why = QStringLiteral("压缩短信无法解码");
        return false;
    }
    return true;
}

} // namespace

QString SmsAddress::display() const
{
    // Only an international address is changed. A 13-digit value starting with "861" loses its
    // "86", so "8613800138000" shows as "13800138000", and any other international value gets a
    // "+".
    if (isAlphanumeric())
        return value;
    if (isInternational())
        return value.size() == 13 && value.startsWith(QLatin1String("861")) ? value.mid(2) : QStringLiteral("+") + value;
    return value;
}

// Counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts as 2.
int SmsCharCount(QStringView text) { return int(text.size()); }

qsizetype PartEnd(QStringView text, qsizetype from, int size)
{
    qsizetype end = qMin(text.size(), from + size);
    // A surrogate pair is never split: the end moves back one unit when it would fall between the
    // halves, unless that would leave the part empty.
    if (end < text.size() && end - 1 > from && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
        --end;
    return end;
}

QStringList SplitSmsText(QStringView text)
{
    // Text that fits one message stays whole, even when it is empty. Longer text is cut into
    // pieces of SmsPartUnits units, each ending at PartEnd.
    if (SmsCharCount(text) <= SmsSingleUnits)
        return {text.toString()};
    QStringList parts;
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype end = PartEnd(text, from, SmsPartUnits);
        parts << text.mid(from, end - from).toString();
        from = end;
    }
    return parts;
}

// Produces two hex digits between 00 and FF.
QString RandomReference() { return hexOctet(int(QRandomGenerator::global()->bounded(256))); }

QString SwapDigitPairs(QStringView text)
{
    QString out = text.toString();
    // Swaps each pair of characters, so "1234" becomes "2143", and an odd last character stays
    // where it is.
    for (qsizetype i = 0; i + 1 < out.size(); i += 2)
        std::swap(out[i], out[i + 1]);
    return out;
}

QString TextToUcs2Hex(QStringView text)
{
    QString out;
    out.reserve(text.size() * 4);
    for (QChar c : text)
        out += hexOctet(c.unicode() >> 8) + hexOctet(c.unicode() & 0xFF);
    return out;
}

QString Ucs2HexToText(QStringView hex)
{
    QString digits = hex.toString();
    digits.remove(u' ');
    // Spaces are removed first, and any count that is not a multiple of four, or any non-hex
    // digit, yields an empty string.
    if (digits.size() % 4 != 0)
        return {};
    const auto bytes = HexToBytes(digits.toLatin1());
    if (!bytes || digits.toLatin1().size() != digits.size())
        return {};
    QString out;
    for (qsizetype i = 0; i + 1 < bytes->size(); i += 2)
        out += QChar(char16_t((quint8(bytes->at(i)) << 8) | quint8(bytes->at(i + 1))));
    return out;
}

std::optional<QByteArray> HexToBytes(QByteArrayView hex)
{
    // Empty input gives an empty array rather than nullopt; odd input or any non-hex digit gives
    // nullopt.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    QByteArray out(hex.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int hi = hexValue(hex[2 * i]);
        const int lo = hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out[i] = char((hi << 4) | lo);
    }
    return out;
}

QString Unpack7Bit(QByteArrayView octets, int septetCount, int fillBits)
{
    QString out;
    bool escape = false;
    for (int i = 0; i < septetCount; ++i) {
        // Septet i starts at bit fill+i*7. With no fill, septet 1 starts at bit 7 of octet 0 and
        // takes its other six bits from octet 1, which is why a shift above 1 needs the next
        // octet.
        const qsizetype bit = qsizetype(fillBits) + qsizetype(i) * 7;
        const qsizetype index = bit / 8;
        const int shift = int(bit % 8);
        // When the octets run out, fewer characters than septetCount are returned instead of
        // failing.
        if (index >= octets.size())
            break;
        int value = quint8(octets[index]) >> shift;
        if (shift > 1) {
            if (index + 1 >= octets.size())
                break;
            value |= quint8(octets[index + 1]) << (8 - shift);
        }
        value &= 0x7F;
        if (escape) {
            escape = false;
            // An escape followed by an unknown code shows the code's default character; two escapes a blank.
            const char16_t ext = value == 0x1B ? u' ' : gsmExtension(value);
            out += QChar(ext ? ext : kGsmDefault[value]);
        } else if (value == 0x1B) {
            escape = true;
        } else {
            out += QChar(kGsmDefault[value]);
        }
    }
    // A trailing escape with no code after it shows as a blank.
    if (escape)
        out += u' ';
    return out;
}

std::optional<SmsAddress> ParsePhoneNumber(QStringView number, QString *error)
{
    const Fail fail{error};
    if (number.isEmpty())
        return fail(QStringLiteral("电话号码不能为空"));
    const bool plus = number.startsWith(u'+');
    const QStringView digits = plus ? number.mid(1) : number;
    if (digits.isEmpty())
        return fail(QStringLiteral("电话号码只能由数字组成，开头可加一个“+”号"));
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return fail(QStringLiteral("电话号码只能由数字组成，开头可加一个“+”号"));
    }
    if (digits.size() > 20)
        return fail(QStringLiteral("电话号码过长"));
    SmsAddress address;
    if (plus) {
        address.type = 0x91;
        address.value = digits.toString();
    } else if (digits.size() == 11 && digits.startsWith(u'1')) {
        address.type = 0x91;
        address.value = QStringLiteral("86") + digits.toString();
    } else {
        address.type = 0x81;
        address.value = digits.toString();
    }
    return address;
}

QString EncodeAddress(const SmsAddress &address)
{
    QString semiOctets;
    for (QChar c : address.value)
        semiOctets += QLatin1Char(kHexDigits[semiOctetValue(c)]);
    if (semiOctets.size() % 2)
        semiOctets += u'F';
    // The length octet counts digits, and the digits are padded with F to whole octets before each
    // pair is swapped. For example, "8613800138000" with type 0x91 encodes as
    // "0D91683108108300F0".
    return hexOctet(int(address.value.size())) + hexOctet(address.type) + SwapDigitPairs(semiOctets);
}

QList<SmsSubmitPart> EncodeSubmit(const SmsAddress &destination, QStringView text, quint8 reference)
{
    if (text.isEmpty())
        return {};
    const QStringList pieces = SplitSmsText(text);
    // Both an empty list for empty text and an empty list for too many pieces reach PrepareSms,
    // which turns them into error texts.
    if (pieces.size() > SmsMaxParts)
        return {};
    const QString da = EncodeAddress(destination);
    QList<SmsSubmitPart> parts;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString ud = TextToUcs2Hex(pieces[i]);
        const bool long_ = pieces.size() > 1;
        if (long_)
            ud = QStringLiteral("050003") + hexOctet(reference) + hexOctet(int(pieces.size())) + hexOctet(int(i + 1)) + ud;
        // "00" leaves out the centre, so the modem's stored centre is used. Under DecodePdu's
        // reading, 0x31 is SUBMIT with a status report requested and a one-octet validity period,
        // 0x71 adds the header flag, and 0x08 is UCS2.
        const QString pdu = QStringLiteral("00") + (long_ ? QStringLiteral("71") : QStringLiteral("31")) + QStringLiteral("00") + da
                            + QStringLiteral("0008FF") + hexOctet(int(ud.size() / 2)) + ud;
        // The second value is the octet count without the leading centre-length octet. For
        // example, a 20-octet PDU gives 19.
        parts.append({pdu.toLatin1(), int(pdu.size() / 2 - 1)});
    }
    return parts;
}

std::optional<QList<SmsSubmitPart>> PrepareSms(QStringView number, QStringView text, quint8 reference, QString *error)
{
    const auto destination = ParsePhoneNumber(number, error);
    if (!destination)
        return std::nullopt;
    const Fail fail{error};
    if (text.isEmpty())
        return fail(QStringLiteral("短信内容不能为空"));
    const auto parts = EncodeSubmit(*destination, text, reference);
    // The text is known not to be empty at this point, so an empty result from EncodeSubmit can
    // only mean too many parts.
    if (parts.isEmpty())
        return fail(QStringLiteral("短信内容过长，最多可分 %1 条发送").arg(SmsMaxParts));
    return parts;
}

std::optional<SmsPdu> DecodePdu(QByteArrayView hex, QString *error)
{
    const Fail fail{error};
    // Surrounding whitespace is trimmed before the hex is read.
    const auto bytes = HexToBytes(hex.trimmed());
    if (!bytes)
        return fail(QStringLiteral("短信数据不是十六进制文本"));
    Reader r(*bytes);
    SmsPdu pdu;
    QString why;
    quint8 first = 0;
    if (!readCenter(r, pdu.center, why))
        return fail(why);
    if (!r.octet(first))
        return fail(QStringLiteral("短信数据不完整"));
    const bool hasHeader = first & 0x40;
    QByteArrayView stamp;
    // The two low bits of the first octet select the message type; bit 6 marks a user-data header
    // and bit 5 the status-report flag.
    switch (first & 0x03) {
    case 0x00: { // SMS-DELIVER
        pdu.kind = SmsKind::Deliver;
        pdu.statusReport = first & 0x20;
        if (!readAddress(r, pdu.address, why))
            return fail(why);
        if (!r.octet(pdu.protocolId) || !r.octet(pdu.dataCoding) || !r.take(7, stamp))
            return fail(QStringLiteral("短信数据不完整"));
        pdu.alphabet = alphabetOf(pdu.dataCoding);
        // A DELIVER time uses "/" between the date fields, while a status report uses "-".
        pdu.time = timeStamp(stamp, u'/');
        pdu.timeZone = timeZoneQuarters(quint8(stamp[6]));
        if (!readUserData(r, hasHeader, pdu, why))
            return fail(why);
        return pdu;
    }
    case 0x01: { // SMS-SUBMIT, as a stored outgoing message
        pdu.kind = SmsKind::Submit;
        pdu.statusReport = first & 0x20;
        quint8 mr = 0;
        if (!r.octet(mr))
            return fail(QStringLiteral("短信数据不完整"));
        pdu.messageReference = mr;
        if (!readAddress(r, pdu.address, why))
            return fail(why);
        if (!r.octet(pdu.protocolId) || !r.octet(pdu.dataCoding))
            return fail(QStringLiteral("短信数据不完整"));
        pdu.alphabet = alphabetOf(pdu.dataCoding);
        const int vpf = (first >> 3) & 0x03;
        QByteArrayView vp;
        // The validity-period format in bits 3 and 4 sets the length of the field: none for 0, one
        // octet for 2, and seven octets for 1 or 3.
        if (!r.take(vpf == 0 ? 0 : vpf == 2 ? 1 : 7, vp))
            return fail(QStringLiteral("短信数据不完整"));
        if (vpf == 2)
            pdu.validityPeriod = quint8(vp[0]);
        if (!readUserData(r, hasHeader, pdu, why))
            return fail(why);
        return pdu;
    }
    case 0x02: { // SMS-STATUS-REPORT
        pdu.kind = SmsKind::StatusReport;
        pdu.statusReport = first & 0x20;
        quint8 mr = 0, st = 0;
        QByteArrayView discharge;
        if (!r.octet(mr))
            return fail(QStringLiteral("短信数据不完整"));
        pdu.messageReference = mr;
        if (!readAddress(r, pdu.address, why))
            return fail(why);
        // A status report has no user data. It carries the centre's stamp, the discharge time and
        // the TP-ST octet, which is kept in status.
        if (!r.take(7, stamp) || !r.take(7, discharge) || !r.octet(st))
            return fail(QStringLiteral("短信数据不完整"));
        pdu.time = timeStamp(stamp, u'-');
        pdu.timeZone = timeZoneQuarters(quint8(stamp[6]));
        pdu.dischargeTime = timeStamp(discharge, u'-');
        pdu.status = st;
        // Optional parameters after the status are not needed here.
        return pdu;
    }
    default:
        return fail(QStringLiteral("未知的短信类型"));
    }
}

std::optional<SmsPdu> DecodeDeliver(QByteArrayView hex, QString *error)
{
    auto pdu = DecodePdu(hex, error);
    // A PDU that decodes but is of another kind fails with its own text, while a decoding error
    // keeps DecodePdu's text.
    if (pdu && pdu->kind != SmsKind::Deliver)
        return Fail{error}(QStringLiteral("不是接收到的短信"));
    return pdu;
}

std::optional<SmsPdu> DecodeStatusReport(QByteArrayView hex, QString *error)
{
    auto pdu = DecodePdu(hex, error);
    if (pdu && pdu->kind != SmsKind::StatusReport)
        return Fail{error}(QStringLiteral("不是状态报告"));
    return pdu;
}

} // namespace hy
