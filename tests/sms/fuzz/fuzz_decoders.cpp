// libFuzzer target for everything that reads what a modem sends: the PDU decoders and the reply reader.
// Built by run-fuzz.sh with clang; any crash, sanitizer report, hang or broken invariant fails the run.

#include "sms/atreplyparser.h"
#include "sms/pducodec.h"

#include <cstdint>
#include <cstdlib>

using namespace hy;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkDecoded(const SmsPdu &pdu)
{
    // Whatever decodes must survive being formatted and, for message text, encoded and decoded again.
    (void)pdu.center.display();
    (void)pdu.address.display();
    require(pdu.status < 256);
    if (pdu.concat.present())
        require(pdu.concat.sequence >= 1 && pdu.concat.sequence <= pdu.concat.total);
    if (pdu.text.isEmpty() || pdu.kind == SmsKind::StatusReport)
        return;
    const auto destination = ParsePhoneNumber(u"13800138000");
    require(destination.has_value());
    const QList<SmsSubmitPart> parts = EncodeSubmit(*destination, pdu.text, 7);
    require(!parts.isEmpty());
    QString joined;
    for (const SmsSubmitPart &part : parts) {
        require(part.tpduLength == part.pdu.size() / 2 - 1);
        const auto back = DecodePdu(part.pdu);
        require(back.has_value() && back->kind == SmsKind::Submit);
        joined += back->text;
    }
    require(joined == pdu.text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView raw(reinterpret_cast<const char *>(data), qsizetype(size));

    // The input as the hex text a "+CMGR:" line carries, and as the octets of a PDU.
    QString error;
    if (const auto pdu = DecodePdu(raw, &error))
        checkDecoded(*pdu);
    else
        require(!error.isEmpty());
    if (const auto pdu = DecodePdu(raw.toByteArray().toHex()))
        checkDecoded(*pdu);
    (void)DecodeDeliver(raw);
    (void)DecodeStatusReport(raw);

    // Septet unpacking with any count and fill.
    if (size >= 2)
        (void)Unpack7Bit(raw.sliced(2), data[0], data[1] % 8);
    (void)Ucs2HexToText(QString::fromLatin1(raw));

    // The reply reader gives the same events however the bytes are cut.
    AtReplyParser whole;
    const QList<AtEvent> expected = whole.feed(raw);
    AtReplyParser cut;
    const qsizetype at = size ? qsizetype(data[0]) % qsizetype(size) : 0;
    QList<AtEvent> got = cut.feed(raw.first(at));
    got += cut.feed(raw.sliced(at));
    require(got == expected);
    for (const AtEvent &event : expected) {
        if (event.kind == AtEvent::MessagePdu || event.kind == AtEvent::DirectPdu) {
            if (const auto pdu = DecodePdu(event.text))
                checkDecoded(*pdu);
        }
    }
    return 0;
}
