#include "members/cardreader.h"

#include "core/datamodule.h"
#include "members/cardissue.h"
#include "members/cardsettings.h"
#include "platform/cardreader/pcscreader.h"
#include "platform/cardreader/simulatedreader.h"

namespace hy {

using namespace cardsetting;

namespace {

Sle4442Api *g_sle = nullptr;
MifareApi *g_mifare = nullptr;

// The simulators follow the settings of the run: the folder and the blank-card secrets are taken afresh at
// every use, so a changed setting applies at the next read.
void configure(SimulatedReaderBase &sim)
{
    sim.setFolder(cardSimulatorFolder());
    sim.setBlankSecrets({defaultIcPassword(), QByteArray::fromHex(m1FactoryKey().toLatin1())});
}

CardNumberRead failed(const QString &message)
{
    CardNumberRead r;
    r.status = CardNumberRead::Status::Failed;
    r.messages << message;
    return r;
}

// Card bytes as text; the number ends at a zero byte when one occurs.
QString bytesToText(const QByteArray &bytes, bool upToZero)
{
    const qsizetype zero = upToZero ? bytes.indexOf('\0') : -1;
    return QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero));
}

// The SLE4442 number read on an open reader.
CardNumberRead readIcOnReader(Sle4442Api &api, int handle, const QByteArray &password, IcReadCheck check,
                              bool upToZero)
{
    if (check == IcReadCheck::CardType && api.chk_4442(handle) != 0)
        return failed(QStringLiteral("卡类型不是SLE4442卡"));
    if (api.csc_4442(handle, 3, password) != 0)
        return failed(QStringLiteral("校验错误"));
    if (check == IcReadCheck::PasswordReadBack) {
        QByteArray readBack;
        if (api.rsc_4442(handle, 3, readBack) != 0)
            return failed(QStringLiteral("读企业密码失败"));
        if (readBack.left(3) != password.left(3))
            return failed(QStringLiteral("企业密码验证失败"));
    }
    QByteArray buffer;
    if (api.srd_4442(handle, 32, 15, buffer) != 0 || buffer.size() < 15)
        return failed(QStringLiteral("读出卡号错误"));
    CardNumberRead r;
    r.status = CardNumberRead::Status::Read;
    r.number = bytesToText(buffer.left(15), upToZero);
    return r;
}

CardNumberRead readCardAsStored(IcReadCheck check);

} // namespace

QString CardNumberRead::resultText() const
{
    switch (status) {
    case Status::Read:
        return number;
    case Status::NoCard:
        return QStringLiteral("没有插卡");
    default:
        return {};
    }
}

// The driver follows the settings at every use, as the simulators' folder does. Handles are opened and
// closed within one flow, so a changed setting never strands an open handle.
Sle4442Api &sle4442Reader()
{
    if (g_sle)
        return *g_sle;
    const ReaderDriver driver = icReaderDriver();
    if (driver.pcsc) {
        static PcscSle4442 pcsc;
        pcsc.setReaderName(driver.pcscReader);
        return pcsc;
    }
    static SimulatedSle4442 sim;
    configure(sim);
    return sim;
}

MifareApi &mifareReader()
{
    if (g_mifare)
        return *g_mifare;
    const ReaderDriver driver = m1ReaderDriver();
    if (driver.pcsc) {
        static PcscMifare pcsc;
        pcsc.setReaderName(driver.pcscReader);
        return pcsc;
    }
    static SimulatedMifare sim;
    configure(sim);
    return sim;
}

void installCardReaders(Sle4442Api *sle, MifareApi *mifare)
{
    g_sle = sle;
    g_mifare = mifare;
}

int OpenIcReader()
{
    const IniStore &ini = dm().settings();
    const auto baud = readerBaud(ini.readString(kIcSection, QStringLiteral("botelv"), kIcBaudDefault));
    const int port = readerPortNumber(ini.readString(kIcSection, QStringLiteral("duankou"), kIcPortDefault));
    if (!baud)
        return 0; // a baud that is no number cannot open a port
    return sle4442Reader().auto_init(port, *baud);
}

CardNumberRead ReadIcCardNumber(const QByteArray &password, IcReadCheck check)
{
    const int handle = OpenIcReader();
    if (handle <= 0)
        return failed(QStringLiteral("初始化设备失败"));
    Sle4442Api &api = sle4442Reader();
    CardNumberRead r = readIcOnReader(api, handle, password, check, true);
    api.ic_exit(handle);
    return r;
}

CardNumberRead ReadM1CardNumber(int port, long baud, const QString &key)
{
    MifareApi &api = mifareReader();
    const int handle = api.rf_init(port, baud);
    if (handle <= 0)
        return failed(QStringLiteral("打开设备出现故障，请检查串口，波特率的设置"));

    CardNumberRead r = [&]() -> CardNumberRead {
        QString status;
        if (api.rf_get_status(handle, status) != 0)
            return failed(QStringLiteral("无效的sn号"));
        const M1CardPlace place = m1CardPlace();
        if (api.rf_load_key_hex(handle, 0, place.sector, key) != 0)
            return failed(QStringLiteral("密码错误"));
        quint32 serial = 0;
        if (api.rf_card(handle, 1, serial) != 0) {
            CardNumberRead none;
            none.status = CardNumberRead::Status::NoCard;
            return none;
        }
        if (api.rf_authentication(handle, 0, place.sector) != 0)
            return failed(QStringLiteral("验证失败"));
        QByteArray block;
        if (api.rf_read(handle, place.numberBlock, block) != 0)
            return failed(QStringLiteral("读取卡号错误"));
        CardNumberRead read;
        read.number = bytesToText(block.left(16), true);
        // An empty number is no number: callers treat it as a failed read.
        read.status = read.number.isEmpty() ? CardNumberRead::Status::Failed : CardNumberRead::Status::Read;
        if (api.rf_halt(handle) != 0)
            read.messages << QStringLiteral("关闭失败");
        else if (api.rf_reset(handle, 10) == 0)
            api.rf_beep(handle, 10);
        else
            read.messages << QStringLiteral("重置失败");
        return read;
    }();
    api.rf_exit(handle);
    return r;
}

QString cardNumberAsIssued(const QString &read)
{
    // Both writes pad with leading "0"s (15 for SLE4442, 16 for Mifare 1); the member's number is what was
    // typed before the padding, so the padding goes, whichever kind of card the number came from.
    qsizetype start = 0;
    while (start + 1 < read.size() && read.at(start) == u'0')
        ++start;
    return read.mid(start);
}

CardNumberRead ReadCardNumber(IcReadCheck check)
{
    CardNumberRead r = readCardAsStored(check);
    if (r.isRead())
        r.number = cardNumberAsIssued(r.number);
    return r;
}

namespace {

CardNumberRead readCardAsStored(IcReadCheck check)
{
    if (icReaderEnabled())
        return ReadIcCardNumber(icCardPassword(), check);
    if (m1ReaderEnabled()) {
        const IniStore &ini = dm().settings();
        const int port = readerPortNumber(ini.readString(kM1Section, QStringLiteral("duankou"), kM1PortDefault));
        const long baud = readerBaud(ini.readString(kM1Section, QStringLiteral("botelv"), kM1BaudDefault)).value_or(0);
        CardNumberRead r = ReadM1CardNumber(port, baud, m1ShopKey());
        if (r.status == CardNumberRead::Status::Failed)
            r.messages << QStringLiteral("读卡失败");
        return r;
    }
    CardNumberRead none;
    none.status = CardNumberRead::Status::NoReader;
    return none;
}

} // namespace

// ---- issuing ----

QString padCardNumber(const QString &number, int width)
{
    return number.rightJustified(width, u'0', true);
}

std::optional<QString> cardNumberWriteRefusal(const QString &number)
{
    // An empty number would be written as zeros, and characters the card cannot hold as "?" bytes.
    if (number.trimmed().isEmpty())
        return QStringLiteral("请输入新卡号");
    for (QChar c : number)
        if (c.unicode() > 0xFF || !c.isPrint())
            return QStringLiteral("卡号只能由字母、数字和符号组成");
    return std::nullopt;
}

CardWrite WriteIcCardNumber(int handle, const QString &number, CardIssue kind, const QString &passwordSetting)
{
    Sle4442Api &api = sle4442Reader();
    CardWrite w;
    if (const auto refusal = cardNumberWriteRefusal(number)) {
        w.messages << *refusal;
        return w;
    }
    auto fail = [&](const QString &message) {
        w.messages << message;
        return w;
    };
    const QByteArray shopPassword = icCardPassword(passwordSetting);
    const QByteArray presented = kind == CardIssue::NewCard ? defaultIcPassword() : shopPassword;
    if (api.chk_4442(handle) != 0)
        return fail(QStringLiteral("卡类型不是SLE4442卡"));
    if (api.csc_4442(handle, 3, presented) != 0)
        return fail(QStringLiteral("校验错误"));
    int counter = 0;
    if (api.rsct_4442(handle, counter) != 0)
        return fail(QStringLiteral("读取错误计数失败"));
    if (counter == 0)
        return fail(QStringLiteral("错误计数为0，此卡不能写入"));
    const QByteArray data = padCardNumber(number.trimmed(), 15).toLatin1();
    if (api.swr_4442(handle, 32, 15, data) != 0)
        return fail(QStringLiteral("写入卡号错误"));
    if (kind == CardIssue::NewCard && api.wsc_4442(handle, 3, shopPassword) != 0)
        return fail(QStringLiteral("初始化公司信息失败"));
    w.ok = true;
    w.messages << QStringLiteral("写入卡信息成功");
    return w;
}

CardNumberRead ReadIcCardNumberOnReader(int handle, const QString &passwordSetting)
{
    return readIcOnReader(sle4442Reader(), handle, icCardPassword(passwordSetting), IcReadCheck::CardType, false);
}

CardWrite WriteM1CardNumber(int port, long baud, const QString &number, CardIssue kind, const QString &shopKey,
                            const M1CardPlace &place)
{
    MifareApi &api = mifareReader();
    CardWrite w;
    if (const auto refusal = cardNumberWriteRefusal(number)) {
        w.messages << *refusal;
        return w;
    }
    const int handle = api.rf_init(port, baud);
    if (handle <= 0) {
        w.messages << QStringLiteral("打开设备出现故障，请检查串口，波特率的设置");
        return w;
    }
    auto work = [&]() {
        auto fail = [&](const QString &message) { w.messages << message; };
        const QString factoryKey = m1FactoryKey();
        const QString key = kind == CardIssue::NewCard ? factoryKey : shopKey;
        if (api.rf_load_key_hex(handle, 0, place.sector, key) != 0)
            return fail(QStringLiteral("密码错误"));
        quint32 serial = 0;
        if (api.rf_card(handle, 1, serial) != 0)
            return fail(QStringLiteral("密码错误，读sn号失败"));
        if (api.rf_authentication(handle, 0, place.sector) != 0)
            return fail(QStringLiteral("验证失败"));
        const QByteArray data = padCardNumber(number, 16).toLatin1();
        if (api.rf_write(handle, place.numberBlock, data) != 0)
            return fail(QStringLiteral("写入失败"));
        if (api.rf_check_write(handle, serial, 0, place.numberBlock, data) != 0)
            return fail(QStringLiteral("写入校验失败"));
        if (kind == CardIssue::NewCard
            && api.rf_write_hex(handle, place.trailerBlock, shopKey + kM1AccessBits + factoryKey) != 0)
            return fail(QStringLiteral("写入密码失败"));
        w.ok = true;
        if (api.rf_halt(handle) != 0)
            w.messages << QStringLiteral("关闭失败");
        else if (api.rf_reset(handle, 10) == 0)
            api.rf_beep(handle, 10);
        else
            w.messages << QStringLiteral("重置失败");
    };
    work();
    api.rf_exit(handle);
    return w;
}

} // namespace hy
