#pragma once

#include "members/memberdesk.h"

#include <QList>
#include <QStringList>

#include <functional>

class QWidget;

namespace hy {

// The windows of other units that the member list hands its member to. Each unit registers the opener of
// its window at start; the list runs its guards and rights test first, then calls the opener. A target
// without an opener is not offered.
enum class MemberTarget {
    TopUp,              // "充值"
    BatchTopUp,         // "批量充值"
    Transfer,           // "转账"
    CardReplacement,    // "补\换卡"
    ReplacementRecords, // "补\换卡记录"
    Refund,             // "退卡"
    StoredGoods,        // "查看存储商品"
    CountedTopUps,      // "查看充次记录"
    CountedUses,        // "查看充次消费"
    RelatedPersons,     // "关联提醒"
    SmsTool,            // "短信群发"
    Import,             // "导入"
};

struct MemberHandOver {
    MemberRecord member;       // the current row (empty for commands without a member)
    QList<qint64> selectedIds; // the batch top-up's members, in selection order
    QStringList phones;        // the SMS tool's numbers: every row shown, empty ones included
};

// Shows the target window; returns true when it ended with OK.
using MemberOpener = std::function<bool(QWidget *parent, const MemberHandOver &handOver)>;

void registerMemberTarget(MemberTarget target, MemberOpener opener);
bool hasMemberTarget(MemberTarget target);
bool openMemberTarget(MemberTarget target, QWidget *parent, const MemberHandOver &handOver);

// The member password prompt run before the commands that ask for it (transfer, card replacement): true
// when the member has no password or the operator typed it. Until the prompt window is registered, a member
// with a password is refused.
using MemberPasswordPrompt = std::function<bool(QWidget *parent, const MemberRecord &member)>;
void registerMemberPasswordPrompt(MemberPasswordPrompt prompt);
bool askMemberPassword(QWidget *parent, const MemberRecord &member);

// Opens a file with the desktop's program for it ("txt/note.txt" after the phone export). Tests install
// their own.
using FileOpener = std::function<void(const QString &path)>;
void setFileOpener(FileOpener opener);
void openFileWithShell(const QString &path);

} // namespace hy
