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

// A Mifare card that answered the selection and is gone at a later call of the same click was pulled out.
const QString kM1PulledOut = QStringLiteral("卡片已被移开，请放好卡片后重试");
// The new key A of a trailer write does not open the sector: the card kept its old trailer.
const QString kM1TrailerNotTaken = QStringLiteral("企业密码没有写入卡中");

// The text of a Mifare call that failed after the card was selected: pulledText when the card is gone, what
// readerFailureText says of the reader, else the step's own text.
QString m1FailureText(int status, const QString &pulledText, const QString &stepText)
{
    return status == readerstatus::kNoCard ? pulledText : readerFailureText(status, stepText);
}

// The SLE4442 number read on an open reader.
CardNumberRead readIcOnReader(Sle4442Api &api, int handle, const QByteArray &password, IcReadCheck check, bool upToZero)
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

IcCodeCheck presentIcCode(Sle4442Api &api, int handle, const QByteArray &code, IcTryGuard guard)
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
    if (counter == 1 && !Prompter::instance().yesNoDefaultNo(QStringLiteral("此卡只剩1次校验机会，继续将可能锁死此卡，是否继续？")))
        return c;
    if (guard == IcTryGuard::BeyondFirstTry && counter > 1 && counter < CardImage::kSleMaxTries
        && !Prompter::instance().yesNoDefaultNo(
            QStringLiteral("此卡还剩%1次校验机会，再校验失败将只剩%2次，是否继续？").arg(counter).arg(counter - 1)))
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
    c.refused = true;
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

Sle4442Api &sle4442Reader() { return sleWorker(); }

MifareApi &mifareReader() { return mifareWorker(); }

void installCardReaders(Sle4442Api *sle, MifareApi *mifare)
{
    // A late call on the readers installed before finishes first: they may go once this returns.
    waitForCardReaders();
    g_sle = sle;
    g_mifare = mifare;
}

Sle4442Api &sle4442Driver() { return chosenSle4442Driver(); }

MifareApi &mifareDriver() { return chosenMifareDriver(); }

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
            return failed(m1FailureText(st, kM1PulledOut, QStringLiteral("验证失败")));
        QByteArray block;
        if (const int st = api.rf_read(handle, place.numberBlock, block))
            return failed(m1FailureText(st, kM1PulledOut, QStringLiteral("读取卡号错误")));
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

QString padCardNumber(const QString &number, int width) { return number.rightJustified(width, u'0', true); }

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
    // One code per click, chosen before any goes to the card. A new card gets the factory code, except one that
    // already holds this very number with all tries left: an issue cut short after the code was changed (or
    // "新卡" again on a card already issued) opens with the shop's code, and the right code gives every try
    // back. When that guess is wrong the click ends there; the next one presents the factory code, and only
    // after the operator said yes to spending a try beyond the card's first.
    QByteArray presented = kind == CardIssue::NewCard ? factoryPassword : shopPassword;
    bool holdsThisNumber = false;
    if (kind == CardIssue::NewCard && shopPassword != factoryPassword) {
        QByteArray held;
        int counter = 0;
        holdsThisNumber = api.srd_4442(handle, 32, 15, held) == kOk && held.left(15) == data;
        if (holdsThisNumber && api.rsct_4442(handle, counter) == kOk && counter == CardImage::kSleMaxTries)
            presented = shopPassword;
    }
    const IcCodeCheck check = presentIcCode(api, handle, presented, IcTryGuard::BeyondFirstTry);
    if (!check.accepted) {
        if (check.refused && holdsThisNumber)
            w.messages << (presented == shopPassword ? QStringLiteral("此卡已写有卡号%1，但不是本店企业密码发的卡（或上次发卡未完成）")
                                                     : QStringLiteral("此卡已写有卡号%1，出厂密码也打不开此卡，可能是别处发的卡"))
                              .arg(number.trimmed());
        w.messages << check.messages;
        return w;
    }
    if (kind == CardIssue::NewCard && presented == shopPassword && shopPassword != factoryPassword) {
        w.ok = true;
        w.messages << QStringLiteral("此卡已写有卡号%1和企业密码，发卡已完成").arg(number.trimmed());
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
bool alreadyIssuedM1(MifareApi &api, int handle, const M1CardPlace &place, const QString &shopKey, const QByteArray &data)
{
    quint32 serial = 0;
    QByteArray held;
    return api.rf_load_key_hex(handle, 0, place.sector, shopKey) == kOk && api.rf_card(handle, 1, serial) == kOk
           && api.rf_authentication(handle, 0, place.sector) == kOk && api.rf_read(handle, place.numberBlock, held) == kOk && held == data;
}

// After a new card's trailer write: the sector must open with the new key A and give the number back, since a
// reader may acknowledge a write the card refused. Empty when it does; else what the operator is told
// (kM1TrailerNotTaken when the new key does not open the sector).
QString m1IssueReadBackFailure(MifareApi &api, int handle, const M1CardPlace &place, const QString &shopKey, const QByteArray &data)
{
    const QString pulled = QStringLiteral("卡片在核对时被移开，无法确认是否发卡成功，请放好卡片后再次写入");
    quint32 serial = 0;
    QByteArray held;
    if (api.rf_load_key_hex(handle, 0, place.sector, shopKey) != kOk)
        return QStringLiteral("密码错误");
    if (const int st = api.rf_card(handle, 1, serial))
        return m1FailureText(st, pulled, pulled);
    const int opened = api.rf_authentication(handle, 0, place.sector);
    if (opened == kOk) {
        const int st = api.rf_read(handle, place.numberBlock, held);
        if (st == kOk && held == data)
            return {};
        if (st == kOk)
            return QStringLiteral("核对卡号不符，此卡未发售：卡中卡号为%1").arg(bytesToText(held, true));
        return m1FailureText(st, pulled, QStringLiteral("核对卡号失败，此卡未发售"));
    }
    if (opened != kRefused)
        return m1FailureText(opened, pulled, QStringLiteral("核对企业密码失败，此卡未发售"));
    return kM1TrailerNotTaken;
}

// What a new card the trailer did not reach still holds, told when its issue failed there: the sector opened
// with the key it came with (oldKey) and the number read.
QString m1NotIssuedHolding(MifareApi &api, int handle, const M1CardPlace &place, const QString &oldKey)
{
    const QString oldName =
        oldKey.compare(kM1DeliveryKey, Qt::CaseInsensitive) == 0 ? QStringLiteral("芯片出厂默认密码") : QStringLiteral("出厂密码");
    quint32 serial = 0;
    QByteArray held;
    if (api.rf_load_key_hex(handle, 0, place.sector, oldKey) == kOk && api.rf_card(handle, 1, serial) == kOk
        && api.rf_authentication(handle, 0, place.sector) == kOk && api.rf_read(handle, place.numberBlock, held) == kOk)
        return QStringLiteral("此卡未发售：卡上仍为%1，卡号为%2").arg(oldName, bytesToText(held, true));
    return QStringLiteral("此卡未发售：%1和企业密码都打不开此卡").arg(oldName);
}

} // namespace

CardWrite WriteM1CardNumber(int port, long baud, const QString &number, CardIssue kind, const QString &shopKey, const M1CardPlace &place)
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
        const QString numberPulled = QStringLiteral("卡片在写入卡号时被移开，卡号可能没有写完整，请放好卡片后重新写入");
        const QString factoryKey = m1FactoryKey();
        // A new card opens with the key its supplier gave it (the factory key setting), or, straight from the
        // chip maker, with the chip's delivery key; an issued card with the shop's key.
        QStringList keys;
        if (kind == CardIssue::NewCard) {
            keys << factoryKey;
            if (factoryKey.compare(kM1DeliveryKey, Qt::CaseInsensitive) != 0)
                keys << kM1DeliveryKey;
        } else {
            keys << shopKey;
        }
        const QByteArray data = padCardNumber(number, 16).toLatin1();
        quint32 serial = 0;
        bool selected = false;
        QString opened;
        for (const QString &key : std::as_const(keys)) {
            if (api.rf_load_key_hex(handle, 0, place.sector, key) != kOk)
                return fail(QStringLiteral("密码错误"));
            // Every try selects the card afresh: a failed authentication drops it to idle.
            if (const int st = api.rf_card(handle, 1, serial)) {
                const int why = st == kRefused ? kNoCard : st;
                return fail(selected ? m1FailureText(why, kM1PulledOut, kM1PulledOut) : readerFailureText(why, QStringLiteral("没有插卡")));
            }
            selected = true;
            const int st = api.rf_authentication(handle, 0, place.sector);
            if (st == kOk) {
                opened = key;
                break;
            }
            if (st != kRefused)
                return fail(m1FailureText(st, kM1PulledOut, QStringLiteral("验证失败")));
        }
        if (opened.isEmpty()) {
            if (kind == CardIssue::NewCard && !keys.contains(shopKey, Qt::CaseInsensitive) && alreadyIssuedM1(api, handle, place, shopKey, data)) {
                // An issue cut short after its trailer was written: the card is the shop's already.
                w.ok = true;
                w.messages << QStringLiteral("此卡已写有卡号%1和企业密码，发卡已完成").arg(number);
                return;
            }
            return fail(QStringLiteral("验证失败"));
        }
        if (const int st = api.rf_write(handle, place.numberBlock, data))
            return fail(m1FailureText(st, numberPulled, QStringLiteral("写入失败")));
        if (const int st = api.rf_check_write(handle, serial, 0, place.numberBlock, data))
            return fail(m1FailureText(st, numberPulled, QStringLiteral("写入校验失败")));
        if (kind == CardIssue::NewCard) {
            const QString trailerPulled = QStringLiteral("卡片在写入企业密码时被移开，发卡未完成，请放好卡片后再次写入");
            if (const int st = api.rf_write_hex(handle, place.trailerBlock, shopKey + kM1AccessBits + factoryKey)) {
                fail(m1FailureText(st, trailerPulled, QStringLiteral("写入密码失败")));
                if (st == kRefused || st == kBadArgument)
                    fail(m1NotIssuedHolding(api, handle, place, opened));
                return;
            }
            const QString readBack = m1IssueReadBackFailure(api, handle, place, shopKey, data);
            if (!readBack.isEmpty()) {
                fail(readBack);
                if (readBack == kM1TrailerNotTaken)
                    fail(m1NotIssuedHolding(api, handle, place, opened));
                return;
            }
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
