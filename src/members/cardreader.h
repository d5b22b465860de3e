#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace hy {

class Sle4442Api;
class MifareApi;

// Reading a member's card number. Every screen with a "读卡" button calls ReadCardNumber() and shows the
// messages of the result with the prompt service; nothing here shows anything itself.
//
// Card layouts: an SLE4442 card holds the number as 15 ASCII bytes from main-memory address 32 behind the
// shop's 3-byte card password; a Mifare 1 card holds it as 16 ASCII bytes in the first block of sector
// M1_setting/sector, opened with the shop's key A.

struct CardNumberRead {
    enum class Status {
        Read,     // number holds the card number (for an SLE4442 card that holds none it may be empty)
        NoCard,   // the Mifare reader saw no card ("没有插卡"): callers do nothing
        Failed,   // the read failed; messages say why
        NoReader, // no reader is enabled in the settings
    };
    Status status = Status::Failed;
    QString number;
    // The texts to show, in order: the failure, or a warning after a good read (the number stays valid).
    QStringList messages;

    bool isRead() const { return status == Status::Read; }
    // The classic text form: the number, "没有插卡", or empty for a failure.
    QString resultText() const;
};

// How the SLE4442 read makes sure of the card: the card-type test (every screen but the quick sale), or
// reading the card password back and comparing it with the one presented (the quick sale).
enum class IcReadCheck { CardType, PasswordReadBack };

// THE card read: the number of the card in the enabled reader, as it was issued (cardNumberAsIssued), so
// that the desk, the member windows and the sale screens meet the member's own number whichever kind of card
// holds it. With IC_setting/isIC the SLE4442 read with the card password of IC_setting/mm; otherwise with
// M1_setting/isM1 the Mifare read on M1_setting/duankou, botelv and mm, a failure ending with "读卡失败";
// with neither, NoReader.
CardNumberRead ReadCardNumber(IcReadCheck check = IcReadCheck::CardType);
// A number read from a card without the leading "0"s the card writes pad it with ("0000000000100001" and
// "000000000100001" are both "100001"); a number of zeros only keeps one.
QString cardNumberAsIssued(const QString &read);

// The SLE4442 card-number read: open the reader, check the card, present the password (presentIcCode), read
// 15 bytes from address 32, close. Failures: "初始化设备失败", "没有插卡", "卡类型不是SLE4442卡", those of
// presentIcCode, "读出卡号错误" (and with PasswordReadBack "读企业密码失败", "企业密码验证失败"), or what
// readerFailureText says of the reader.
CardNumberRead ReadIcCardNumber(const QByteArray &password, IcReadCheck check = IcReadCheck::CardType);

// Opens the SLE4442 reader on IC_setting/duankou and botelv; a handle of 0 or less means failure (also for a
// baud that is not a number). The caller closes it with ic_exit.
int OpenIcReader();

// The Mifare card-number read on a port number at a baud with a key A of 12 hex digits. No card gives
// NoCard without a message; failures carry "打开设备出现故障，请检查串口，波特率的设置", "无效的sn号",
// "密码错误", "验证失败" or "读取卡号错误"; a good read may carry "关闭失败" or "重置失败".
CardNumberRead ReadM1CardNumber(int port, long baud, const QString &key);

// The readers every flow calls: per reader kind one worker thread (cardworker.h) in front of the driver in
// use, which is the one installed (a test), else the one its settings choose: the simulated readers on the
// folder CardReader/simdir (the default), or the PC/SC readers. installCardReaders(nullptr, nullptr) goes back
// to the settings; it first waits for any late call on the drivers installed before.
Sle4442Api &sle4442Reader();
MifareApi &mifareReader();
void installCardReaders(Sle4442Api *sle, MifareApi *mifare);
// Waits until no reader call runs on either worker.
void waitForCardReaders();
// The drivers the workers hand the next calls to (the installed ones, or those the settings choose).
Sle4442Api &sle4442Driver();
MifareApi &mifareDriver();

// The text for a failed reader call: what the status says of the reader ("没有插卡", another program holding
// the reader, "读卡超时...") or else the step's own text.
QString readerFailureText(int status, const QString &stepText);

// Presenting a code to an SLE4442 card without ever locking it unasked: the error counter is read first; a
// locked card ("错误计数为0，此卡不能写入") gets no code; with one try left the operator is asked
// ("此卡只剩1次校验机会，继续将可能锁死此卡，是否继续？", "否" the default) and "否" presents nothing; a wrong
// code tells the tries left ("校验错误，此卡还剩2次校验机会"). With BeyondFirstTry (the writes) the operator is
// also asked with two tries left ("此卡还剩2次校验机会，再校验失败将只剩1次，是否继续？", "否" the default): a
// card with a failed try behind it may be another shop's, so no try beyond a card's first is spent unasked.
enum class IcTryGuard { LastTry, BeyondFirstTry };
struct IcCodeCheck {
    bool accepted = false;
    bool refused = false; // a code went to the card and was wrong (one try spent)
    QStringList messages; // empty when the operator chose not to go on
};
IcCodeCheck presentIcCode(Sle4442Api &api, int handle, const QByteArray &code, IcTryGuard guard = IcTryGuard::LastTry);

} // namespace hy
