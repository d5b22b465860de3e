#include "members/cardreader.h"

#include "core/datamodule.h"
#include "core/prompter.h"
#include "members/cardissue.h"
#include "members/cardsettings.h"
#include "members/cardworker.h"
#include "platform/cardreader/pcscreader.h"
#include "platform/cardreader/cardimage.h"
#include "platform/cardreader/simulatedreader.h"

namespace hy {

using namespace cardsetting;
using namespace readerstatus;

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
    if (check == IcReadCheck::CardType) {
        if (const int st = api.chk_4442(handle))
            return failed(readerFailureText(st, QStringLiteral("卡类型不是SLE4442卡")));
    }
    const IcCodeCheck presented = presentIcCode(api, handle, password);
    if (!presented.accepted) {
        CardNumberRead r;
        r.messages = presented.messages;
        return r;
    }
    if (check == IcReadCheck::PasswordReadBack) {
        QByteArray readBack;
        if (const int st = api.rsc_4442(handle, 3, readBack))
            return failed(readerFailureText(st, QStringLiteral("读企业密码失败")));
        if (readBack.left(3) != password.left(3))
            return failed(QStringLiteral("企业密码验证失败"));
    }
    QByteArray buffer;
    if (const int st = api.srd_4442(handle, 32, 15, buffer))
        return failed(readerFailureText(st, QStringLiteral("读出卡号错误")));
    if (buffer.size() < 15)
        return failed(QStringLiteral("读出卡号错误"));
    CardNumberRead r;
    r.status = CardNumberRead::Status::Read;
    r.number = bytesToText(buffer.left(15), upToZero);
    return r;
}

CardNumberRead readCardAsStored(IcReadCheck check);

} // namespace

QString readerFailureText(int status, const QString &stepText)
{
    switch (status) {
    case kNoCard:
        return QStringLiteral("没有插卡");
    case kBusy:
        return QStringLiteral("读卡器正被其他程序占用，请关闭该程序后再试");
    case kTimedOut:
        return QStringLiteral("读卡超时，请检查读卡器和卡片");
    default:
        return stepText;
    }
}

IcCodeCheck presentIcCode(Sle4442Api &api, int handle, const QByteArray &code)
{
    IcCodeCheck c;
    int counter = 0;
    if (const int st = api.rsct_4442(handle, counter)) {
        c.messages << readerFailureText(st, QStringLiteral("读取错误计数失败"));
        return c;
    }
    if (counter <= 0) {
        c.messages << QStringLiteral("错误计数为0，此卡不能写入");
        return c;
    }
    // A wrong code now would lock the card for good: only the operator may take that risk.
    if (counter == 1
        && !Prompter::instance().yesNoDefaultNo(QStringLiteral("此卡只剩1次校验机会，继续将可能锁死此卡，是否继续？")))
        return c;
    const int st = api.csc_4442(handle, 3, code);
    if (st == kOk) {
        c.accepted = true;
        return c;
    }
    if (st == kNoCard || st == kBusy || st == kTimedOut) {
        c.messages << readerFailureText(st, QString());
        return c;
    }
    int left = 0;
    if (api.rsct_4442(handle, left) != kOk)
        c.messages << QStringLiteral("校验错误");
    else if (left <= 0)
        c.messages << QStringLiteral("校验错误，错误计数为0，此卡不能写入");
    else
        c.messages << QStringLiteral("校验错误，此卡还剩%1次校验机会").arg(left);
    return c;
}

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

namespace {

// The driver follows the settings at every use, as the simulators' folder does. Handles are opened and
// closed within one flow, so a changed setting never strands an open handle.
Sle4442Api &chosenSle4442Driver()
{
    if (g_sle)
        return *g_sle;
    const ReaderDriver driver = icReaderDriver();
    if (driver.pcsc) {
        // Never destroyed: a reader call that never returned may still run on the worker at the end.
        static auto *pcsc = new PcscSle4442;
        pcsc->setReaderName(driver.pcscReader);
        return *pcsc;
    }
    static auto *sim = new SimulatedSle4442;
    configure(*sim);
    return *sim;
}

MifareApi &chosenMifareDriver()
{
    if (g_mifare)
        return *g_mifare;
    const ReaderDriver driver = m1ReaderDriver();
    if (driver.pcsc) {
        static auto *pcsc = new PcscMifare;
        pcsc->setReaderName(driver.pcscReader);
        return *pcsc;
    }
    static auto *sim = new SimulatedMifare;
    configure(*sim);
    return *sim;
}

WorkerSle4442 &sleWorker()
{
    static auto *worker = new WorkerSle4442(chosenSle4442Driver);
    return *worker;
}

WorkerMifare &mifareWorker()
{
    static auto *worker = new WorkerMifare(chosenMifareDriver);
    return *worker;
}

} // namespace

Sle4442Api &sle4442Reader()
{
    return sleWorker();
}

MifareApi &mifareReader()
{
    return mifareWorker();
}

void installCardReaders(Sle4442Api *sle, MifareApi *mifare)
{
    // A late call on the readers installed before finishes first: they may go once this returns.
    waitForCardReaders();
    g_sle = sle;
    g_mifare = mifare;
}

Sle4442Api &sle4442Driver()
{
    return chosenSle4442Driver();
}

MifareApi &mifareDriver()
{
    return chosenMifareDriver();
}

void waitForCardReaders()
{
    sleWorker().worker().drain();
    mifareWorker().worker().drain();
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
    if (handle == kOpenTimedOut)
        return failed(readerFailureText(kTimedOut, QString()));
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
    if (handle == kOpenTimedOut)
        return failed(readerFailureText(kTimedOut, QString()));
    if (handle <= 0)
        return failed(QStringLiteral("打开设备出现故障，请检查串口，波特率的设置"));

    CardNumberRead r = [&]() -> CardNumberRead {
        QString status;
        if (const int st = api.rf_get_status(handle, status))
            return failed(readerFailureText(st, QStringLiteral("无效的sn号")));
        const M1CardPlace place = m1CardPlace();
        if (api.rf_load_key_hex(handle, 0, place.sector, key) != 0)
            return failed(QStringLiteral("密码错误"));
        quint32 serial = 0;
        if (const int st = api.rf_card(handle, 1, serial)) {
            if (st == kBusy || st == kTimedOut)
                return failed(readerFailureText(st, QString()));
            CardNumberRead none;
            none.status = CardNumberRead::Status::NoCard;
            return none;
        }
        if (const int st = api.rf_authentication(handle, 0, place.sector))
            return failed(readerFailureText(st, QStringLiteral("验证失败")));
        QByteArray block;
        if (const int st = api.rf_read(handle, place.numberBlock, block))
            return failed(readerFailureText(st, QStringLiteral("读取卡号错误")));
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
    auto fail = [&](int status, const QString &message) {
        w.messages << readerFailureText(status, message);
        return w;
    };
    const QByteArray shopPassword = icCardPassword(passwordSetting);
    const QByteArray factoryPassword = defaultIcPassword();
    const QByteArray data = padCardNumber(number.trimmed(), 15).toLatin1();
    if (const int st = api.chk_4442(handle))
        return fail(st, QStringLiteral("卡类型不是SLE4442卡"));
    if (kind == CardIssue::NewCard && shopPassword != factoryPassword) {
        // An issue cut short after the number was written may have changed the code already: a card that
        // holds this very number is tried with the shop's code first, while a wrong guess still leaves two
        // tries (and the right code gives all three back).
        QByteArray held;
        int counter = 0;
        if (api.srd_4442(handle, 32, 15, held) == kOk && held.left(15) == data
            && api.rsct_4442(handle, counter) == kOk && counter == CardImage::kSleMaxTries
            && api.csc_4442(handle, 3, shopPassword) == kOk) {
            w.ok = true;
            w.messages << QStringLiteral("此卡已写有卡号%1和企业密码，发卡已完成").arg(number.trimmed());
            return w;
        }
    }
    const QByteArray presented = kind == CardIssue::NewCard ? factoryPassword : shopPassword;
    const IcCodeCheck check = presentIcCode(api, handle, presented);
    if (!check.accepted) {
        w.messages << check.messages;
        return w;
    }
    if (const int st = api.swr_4442(handle, 32, 15, data))
        return fail(st, QStringLiteral("写入卡号错误"));
    if (kind == CardIssue::NewCard) {
        if (const int st = api.wsc_4442(handle, 3, shopPassword))
            return fail(st, QStringLiteral("初始化公司信息失败"));
    }
    w.ok = true;
    w.messages << QStringLiteral("写入卡信息成功");
    return w;
}

CardNumberRead ReadIcCardNumberOnReader(int handle, const QString &passwordSetting)
{
    return readIcOnReader(sle4442Reader(), handle, icCardPassword(passwordSetting), IcReadCheck::CardType, false);
}

namespace {

// True when the sector opens with the shop's key and holds data as its number (the card selected afresh: a
// failed authentication drops it to idle).
bool alreadyIssuedM1(MifareApi &api, int handle, const M1CardPlace &place, const QString &shopKey,
                     const QByteArray &data)
{
    quint32 serial = 0;
    QByteArray held;
    return api.rf_load_key_hex(handle, 0, place.sector, shopKey) == kOk && api.rf_card(handle, 1, serial) == kOk
           && api.rf_authentication(handle, 0, place.sector) == kOk
           && api.rf_read(handle, place.numberBlock, held) == kOk && held == data;
}

} // namespace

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
        w.messages << (handle == kOpenTimedOut ? readerFailureText(kTimedOut, QString())
                                               : QStringLiteral("打开设备出现故障，请检查串口，波特率的设置"));
        return w;
    }
    auto work = [&]() {
        auto fail = [&](const QString &message) { w.messages << message; };
        const QString factoryKey = m1FactoryKey();
        const QString key = kind == CardIssue::NewCard ? factoryKey : shopKey;
        if (api.rf_load_key_hex(handle, 0, place.sector, key) != 0)
            return fail(QStringLiteral("密码错误"));
        quint32 serial = 0;
        if (const int st = api.rf_card(handle, 1, serial))
            return fail(readerFailureText(st == kNoCard ? kRefused : st, QStringLiteral("密码错误，读sn号失败")));
        const QByteArray data = padCardNumber(number, 16).toLatin1();
        if (const int st = api.rf_authentication(handle, 0, place.sector)) {
            if (kind == CardIssue::NewCard && st != kTimedOut && shopKey.compare(factoryKey, Qt::CaseInsensitive) != 0
                && alreadyIssuedM1(api, handle, place, shopKey, data)) {
                // An issue cut short after its trailer was written: the card is the shop's already.
                w.ok = true;
                w.messages << QStringLiteral("此卡已写有卡号%1和企业密码，发卡已完成").arg(number);
                return;
            }
            return fail(readerFailureText(st, QStringLiteral("验证失败")));
        }
        if (const int st = api.rf_write(handle, place.numberBlock, data))
            return fail(readerFailureText(st, QStringLiteral("写入失败")));
        if (const int st = api.rf_check_write(handle, serial, 0, place.numberBlock, data))
            return fail(readerFailureText(st, QStringLiteral("写入校验失败")));
        if (kind == CardIssue::NewCard) {
            if (const int st = api.rf_write_hex(handle, place.trailerBlock, shopKey + kM1AccessBits + factoryKey))
                return fail(readerFailureText(st, QStringLiteral("写入密码失败")));
        }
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
