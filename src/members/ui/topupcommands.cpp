/*
 * Wires the top-up entrances. The desk command reaches the top-up through the main window's
 * hand-over. The member list's targets go through openMemberTopUp and openBatchTopUp: these test
 * the TopUp right, then run guardedMember for each member before opening the single or batch
 * window. guardedMember shows its own prompt for a database error, a missing member or a
 * card-state refusal, so callers just stop when it returns nullopt. Every entrance reports true
 * only when its window ended Accepted.
 */
#include "members/ui/topupcommands.h"

#include "members/ui/memberhandover.h"

#include "core/clock.h"
#include "core/datamodule.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/commandregistry.h"
#include "members/ui/mainwindowhost.h"
#include "members/ui/chongmoneygz_frm.h"
#include "members/ui/hychongmoney2_frm.h"
#include "members/ui/hychongmoney_frm.h"

namespace hy {

namespace {

bool execTopUp(const MemberRecord &member, QWidget *parent)
{
    Thychongmoney_frm form(member, parent);
    return form.exec() == QDialog::Accepted;
}

void execRules(QWidget *parent)
{
    Tchongmoneygz_frm form(parent);
    form.exec();
}

// The desk's guards for a member reached from a list: the card-state refusal, or the member.
std::optional<MemberRecord> guardedMember(qint64 id)
{
    // A database error is caught here and turned into a prompt, so no DbError leaves this
    // function.
    std::optional<MemberRecord> member;
    try {
        member = memberById(dm().db(), id);
    } catch (const DbError &) {
        prompt(QStringLiteral("数据库打开错误，无法读取会员"));
        return std::nullopt;
    }
    if (!member) {
        prompt(QStringLiteral("没有找到该会员"));
        return std::nullopt;
    }
    // Any text from cardStateRefusal, tested against today's date, is shown and stops the top-up.
    if (const auto refusal = cardStateRefusal(*member, true, Clock::today())) {
        prompt(*refusal);
        return std::nullopt;
    }
    return member;
}

} // namespace

void installTopUpCommands(MainWindowHost &w)
{
    MainWindowHost *window = &w;
    // The hand-over supplies the member, and the callback's result is whether the single top-up
    // was accepted.
    w.commands().setHandler(QStringLiteral("会员充值(F7)"),
                            [window] { window->handOver(true, false, [window](const MemberRecord &m) { return execTopUp(m, window); }); });
    // This command calls execRules directly; openTopUpRules is the entrance that also tests the
    // TopUpRules right.
    w.commands().setHandler(QStringLiteral("充值方式及规则设置"), [window] { execRules(window); });
    // The member list's "充值" and "批量充值" reach the same top-up, with the same right.
    registerMemberTarget(MemberTarget::TopUp, [](QWidget *parent, const MemberHandOver &h) { return openMemberTopUp(h.member.id, parent); });
    registerMemberTarget(MemberTarget::BatchTopUp, [](QWidget *parent, const MemberHandOver &h) {
        // The selected ids are copied into a QVector because openBatchTopUp takes one.
        return openBatchTopUp(QVector<qint64>(h.selectedIds.begin(), h.selectedIds.end()), parent);
    });
}

bool openMemberTopUp(qint64 memberId, QWidget *parent)
{
    // The right is tested before any member is read, so a refused right opens and reads nothing.
    if (!checkRight(Right::TopUp))
        return false;
    const std::optional<MemberRecord> member = guardedMember(memberId);
    return member && execTopUp(*member, parent);
}

bool openBatchTopUp(const QVector<qint64> &memberIds, QWidget *parent)
{
    if (!checkRight(Right::TopUp))
        return false;
    // Members are guarded one by one, and the first failure ends the batch with false after its
    // own prompt. With an empty list the loop does not run and the batch window opens with no ids.
    for (qint64 id : memberIds)
        if (!guardedMember(id))
            return false;
    Thychongmoney2_frm form(memberIds, parent);
    return form.exec() == QDialog::Accepted;
}

void openTopUpRules(QWidget *parent)
{
    // Without the right nothing opens, and the function has no result to report.
    if (checkRight(Right::TopUpRules))
        execRules(parent);
}

} // namespace hy
