#pragma once

#include "members/ui/topupformbase.h"

#include <QHash>
#include <QSet>
#include <QVector>

class QListWidget;
class QProgressBar;

namespace hy {

// "会员批量充值": the same top-up for every member selected in the member list, one transaction per member.
// After a run the members topped up leave the window; those that failed stay, so "确定" can only try them. A
// member whose commit was left unknown stays marked "无法确认是否已充值" and is booked again only once its
// operation key shows the earlier top-up was not saved.
class Thychongmoney2_frm : public TopUpFormBase {
    Q_OBJECT
public:
    explicit Thychongmoney2_frm(const QVector<qint64> &memberIds, QWidget *parent = nullptr);

    // The members still to be topped up, in the list's order.
    QVector<qint64> pendingMembers() const;

protected:
    void fillBonus(Money paid) override;
    void save() override;

private:
    void listPending();

    QVector<BatchMember> m_pending;
    QHash<qint64, QString> m_labels; // card, name and balance as read when the window opened
    QListWidget *m_list;
    QProgressBar *m_progress;
    QHash<qint64, qint64> m_kindOf; // each member's card kind, as read when the window opened
    QSet<qint64> m_cardKinds;       // of the pending members, for the bonus shown while typing
};

} // namespace hy
