#pragma once

#include "members/cardreader.h"
#include "members/cardsettings.h"

#include <optional>

namespace hy {

// Writing card numbers when a card is issued (the reader test windows are the only place that writes cards).
// A new card is opened with the factory password or key and then gets the shop's; a card already issued is
// opened with the shop's.
enum class CardIssue { NewCard, IssuedCard };

struct CardWrite {
    bool ok = false;      // the number is on the card
    QStringList messages; // the texts to show, in order (a warning may follow a good write)
};

// The number left-padded with "0" to width characters, a longer one cut to its first width characters.
QString padCardNumber(const QString &number, int width);
// A number the card cannot hold as typed: empty ("请输入新卡号") or with characters outside Latin-1 or not
// printable ("卡号只能由字母、数字和符号组成"). Both writes refuse it before touching the reader.
std::optional<QString> cardNumberWriteRefusal(const QString &number);

// SLE4442, on a reader the caller opened (OpenIcReader) and closes. passwordSetting is the stored
// IC_setting/mm text; the factory password stands in when it is empty or malformed.
// Writes the trimmed number as 15 characters at address 32; a new card then gets the shop's password. One code
// is presented per call, by presentIcCode with IcTryGuard::BeyondFirstTry: the counter is read first, and a
// card with fewer than all its tries left is presented nothing until the operator said yes. A new card that
// already holds this number with all tries left (an issue cut short after the code was changed, or "新卡" on
// a card already issued) is presented the shop's code instead of the factory code; when that opens it, the
// issue is complete ("此卡已写有卡号…和企业密码，发卡已完成"), and when it does not, the call ends with
// "此卡已写有卡号…，但不是本店企业密码发的卡（或上次发卡未完成）" and the tries left. Messages besides:
// "没有插卡", "卡类型不是SLE4442卡", those of presentIcCode, "写入卡号错误", "初始化公司信息失败", what
// readerFailureText says of the reader, and "写入卡信息成功" on success.
CardWrite WriteIcCardNumber(int handle, const QString &number, CardIssue kind, const QString &passwordSetting);
// Reads the 15 bytes at address 32 with the shop's password and gives exactly those 15 characters.
CardNumberRead ReadIcCardNumberOnReader(int handle, const QString &passwordSetting);

// Mifare 1: opens and closes the reader itself. The number goes as 16 characters into place.numberBlock;
// a new card is opened with the factory key (M1_setting/factorykey), else with the chip's delivery key
// (cardsetting::kM1DeliveryKey), and its trailer (place.trailerBlock) gets shopKey, the access bytes
// kM1AccessBits and the factory key as key B; the card counts as issued only once the sector opens with
// shopKey and gives the number back. A new card that opens with neither key but opens with the shop's and
// holds this number is reported issued (an issue cut short after its trailer). Messages: "打开设备出现故障，
// 请检查串口，波特率的设置", "密码错误" (a key that is no key), "没有插卡", a card pulled out after it was
// selected (one text per step: before writing, at the number, at the trailer, at the read-back), "验证失败"
// (no key opens the sector), "写入失败", "写入校验失败", "写入密码失败", a trailer the card did not take
// ("企业密码没有写入卡中，此卡未发售：…" with what the card still holds), what readerFailureText says of a busy
// or late reader, and after a good write possibly "关闭失败" or "重置失败". Success itself shows nothing.
CardWrite WriteM1CardNumber(int port, long baud, const QString &number, CardIssue kind, const QString &shopKey, const M1CardPlace &place);

} // namespace hy
