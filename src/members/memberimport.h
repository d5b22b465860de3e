#pragma once

#include "core/sheetimport.h"
#include "members/membersave.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace hy {

class Database;
class IniStore;
class SheetReader;

// The member import: sheet rows become members of one card kind, each with its opening balance in the ledger.

// The fields offered for mapping, in the wizard's order (mm can be chosen but is never imported).
QStringList memberImportFieldNames();
// Their captions as the member list shows them (memberCaption: "会员姓名", "会员生日", "会员卡初始金额", …).
QVector<ImportField> memberImportFields(const IniStore &settings);
// "下一步" of the mapping page: the captions of mingcheng and cardno + "必须选择", "不能选择相同的字段".
QString checkMemberMapping(const ImportMapping &mapping);
// Page 1: the card kind must be one ("没有选择正确的会员卡类型，不能继续" for 0).
QString checkImportCardKind(qint64 cardKindId);

// A cell read as a date: "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" (a date cell reads so), "yyyy/M/d".
std::optional<QDateTime> importDate(const QString &text);

// The member a sheet row gives, by the row table: texts trimmed; points a number or 0; the card date the
// cell's date or today; the birthday the cell's date or none; the balance the cell's amount ("1,234.50" too)
// or 0. notNumbers receives the fields (jifen, ye) whose cell held text that is no number.
MemberForm memberRowForm(const SheetReader &sheet, int row, const ImportMapping &mapping, qint64 cardKindId, const QString &cardKindName,
                         QStringList *notNumbers = nullptr);

// Imports every data row in one transaction. A row the member add would refuse (its checks, a card number a
// member or an earlier row holds, letter case ignored) is skipped and listed with its reason; wholly empty
// rows are skipped silently. Noted: points and balance cells that held no number (imported as 0). One log
// row "导入会员：" + the count. Throws ImportFailure (nothing written).
ImportReport importMembers(Database &db, const SheetReader &sheet, const ImportMapping &mapping, qint64 cardKindId, const QString &cardKindName,
                           const ImportProgress &progress = {});

} // namespace hy
