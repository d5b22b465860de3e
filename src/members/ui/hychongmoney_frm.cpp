#include "members/ui/hychongmoney_frm.h"

#include "core/ui/savefailure.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/prompter.h"
#include "members/ui/memberboxes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace hy {

Thychongmoney_frm::Thychongmoney_frm(const MemberRecord &member, QWidget *parent)
    : TopUpFormBase(parent), CardKindId(member.cardkindno), Balance(member.ye), m_member(member), m_memberId(member.id)
{
    setObjectName(QStringLiteral("hychongmoney_frm"));
    setWindowTitle(QStringLiteral("会员充值"));
    auto *grid = new QGridLayout(this);
    // The hand-over's hidden values: the card kind id, the member id and the member's own staff member.
    addMemberBoxes(this, grid, 0, member, nullptr);
    auto *balance = new QLabel(QStringLiteral("可用余额：") + member.ye.toString(2), this);
    balance->setObjectName(QStringLiteral("lblBalance"));
    grid->addWidget(balance, 3, 1);
    const int next = buildEntries(grid, 4);
    buildButtons(grid, next);

    loadChoices(true);
    // The credited staff: the member's own when listed, else the first.
    const int own = member.zyid != 0 ? m_staffList.indexOfId(member.zyid) : -1;
    m_staff->setCurrentIndex(own >= 0 ? own : (m_staff->count() > 0 ? 0 : -1));
}

void Thychongmoney_frm::fillBonus(Money paid)
{
    const TopUpBonus bonus = GetTopUpBonus(dm().db(), paid, m_table, CardKindId);
    showBonus(plainMoneyText(bonusVoucher(bonus, paid)), bonus.description);
}

QHash<QString, QString> Thychongmoney_frm::receiptSample() const
{
    QHash<QString, QString> v = TopUpFormBase::receiptSample();
    TopUpDone member;
    member.member = m_member;
    member.balanceBefore = Balance;
    member.balanceAfter = Balance + typedAmountOrZero(m_credited->text());
    const QHash<QString, QString> own = topUpReceiptVariables(member, QString());
    for (const char *key : {"会员卡号", "会员名称", "会员地址", "电话", "描述", "充值前余额", "充值后余额"})
        v.insert(QString::fromUtf8(key), own.value(QString::fromUtf8(key)));
    return v;
}

void Thychongmoney_frm::save()
{
    if (m_booked)
        return;
    QString refusal;
    std::optional<TopUpInput> in = readEntries(&refusal, false);
    if (!in) {
        prompt(refusal);
        return;
    }
    in->memberId = m_memberId;
    // Unless vouchers were typed by hand, the rule's bonus for the amount saved, whatever the boxes were last
    // filled for.
    const TopUpOutcome out = commitTopUp(dm().db(), *in, Clock::today(), m_ruleBonusShown ? std::optional<TopUpBonusTable>(m_table) : std::nullopt);
    if (!out.ok()) {
        m_booked = showSaveFailure(out, m_ok);
        return;
    }
    // Committed: nothing below may let this window book the top-up a second time.
    m_booked = true;
    m_ok->setEnabled(false);
    const QStringList problems = afterCommit(out.done);
    prompt(QStringLiteral("充值成功"));
    if (!problems.isEmpty())
        prompt(problems.join(u'\n'));
    accept();
}

} // namespace hy
