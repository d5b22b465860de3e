#include "members/ui/hychongmoney2_frm.h"

#include "core/clock.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/prompter.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>

namespace hy {

Thychongmoney2_frm::Thychongmoney2_frm(const QVector<qint64> &memberIds, QWidget *parent) : TopUpFormBase(parent)
{
    setObjectName(QStringLiteral("hychongmoney2_frm"));
    setWindowTitle(QStringLiteral("会员批量充值"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("充值会员："), this), 0, 0, Qt::AlignRight | Qt::AlignTop);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstMembers"));
    m_list->setMaximumHeight(120);
    grid->addWidget(m_list, 0, 1, 1, 3);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbBatch"));
    m_progress->setValue(0);
    grid->addWidget(m_progress, 1, 1, 1, 3);
    const int next = buildEntries(grid, 2);
    buildButtons(grid, next);
    loadChoices(false);
    connect(m_vouchers, &QLineEdit::textEdited, this, [this] {
        if (!m_vouchers->placeholderText().isEmpty())
            m_description->clear(); // typed vouchers replace the bonus by card kind
        m_vouchers->setPlaceholderText(QString());
    });
    // The members are read once, here: the lines of a later failure name them from this, not from a server
    // that may be away by then.
    try {
        m_pending = batchMembers(dm().db(), memberIds);
        for (qint64 id : memberIds)
            if (const auto m = memberById(dm().db(), id)) {
                m_labels.insert(id, m->cardno + u' ' + m->mingcheng + QStringLiteral("  余额：") + m->ye.toString(2));
                m_kindOf.insert(id, m->cardkindno);
            }
    } catch (const DbError &e) {
        showDbFailure(e);
        m_pending.clear();
        m_labels.clear();
        m_kindOf.clear();
        for (qint64 id : memberIds)
            m_pending.append(BatchMember{id, {}, QStringLiteral("会员%1").arg(id), newOperationKey(), false});
    }
    listPending();
}

QVector<qint64> Thychongmoney2_frm::pendingMembers() const
{
    QVector<qint64> ids;
    for (const BatchMember &m : m_pending)
        ids << m.id;
    return ids;
}

void Thychongmoney2_frm::listPending()
{
    m_list->clear();
    m_cardKinds.clear();
    for (const BatchMember &m : m_pending) {
        if (m_kindOf.contains(m.id))
            m_cardKinds.insert(m_kindOf.value(m.id));
        QString text = m_labels.value(m.id, m.cardno + u' ' + m.name);
        if (m.commitUnknown)
            text += QStringLiteral("  无法确认是否已充值");
        m_list->addItem(text);
    }
}

void Thychongmoney2_frm::fillBonus(Money paid)
{
    m_vouchers->setPlaceholderText(QString());
    // The members may hold different card kinds: each gets the bonus of the own kind's rules when saved.
    if (m_cardKinds.size() == 1) {
        const TopUpBonus bonus = GetTopUpBonus(dm().db(), paid, m_table, *m_cardKinds.begin());
        showBonus(plainMoneyText(bonusVoucher(bonus, paid)), bonus.description);
    } else {
        showBonus(QString(), QStringLiteral("按各会员卡类型的充值规则赠送"));
        m_vouchers->setPlaceholderText(QStringLiteral("按会员卡类型"));
    }
}

void Thychongmoney2_frm::save()
{
    if (m_pending.isEmpty()) {
        accept();
        return;
    }
    QString refusal;
    const std::optional<TopUpInput> in = readEntries(&refusal, true);
    if (!in) {
        prompt(refusal);
        return;
    }
    BatchTopUpInput batch;
    batch.common = *in;
    batch.table = m_table;
    // Unless vouchers were typed by hand, each member gets the own card kind's bonus for the amount saved.
    if (!m_ruleBonusShown)
        batch.vouchers = in->vouchers;
    m_ok->setEnabled(false);
    m_progress->setRange(0, int(m_pending.size()));
    QStringList problems;
    const BatchTopUpResult result = batchTopUp(dm().db(), m_pending, batch, Clock::today(), [&](int index, int, const TopUpOutcome &out) {
        // Each member's receipt and message after its own commit; a problem names the member it was about.
        if (out.ok())
            for (const QString &problem : afterCommit(out.done))
                problems << out.done.member.cardno + u' ' + out.done.member.mingcheng + QStringLiteral("：") + problem;
        m_progress->setValue(index + 1);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    QVector<BatchMember> left;
    for (const BatchTopUpResult::Failure &f : result.failed)
        left << f.member;
    m_pending = left;
    listPending();
    m_ok->setEnabled(true);
    if (!problems.isEmpty())
        prompt(problems.join(u'\n'));
    if (const QString report = result.reportText(); !report.isEmpty())
        prompt(report);
    if (!result.failed.isEmpty())
        return;
    accept();
}

} // namespace hy
