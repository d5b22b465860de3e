#pragma once

#include "members/ui/topupformbase.h"

#include <QSet>
#include <QVector>

class QListWidget;
class QProgressBar;

namespace hy {

// "会员批量充值": the same top-up for every member selected in the member list, one transaction per member.
// After a run the members topped up leave the window; those that failed stay, so "确定" can only try them.
class Thychongmoney2_frm : public TopUpFormBase {
    Q_OBJECT
public:
    explicit Thychongmoney2_frm(const QVector<qint64> &memberIds, QWidget *parent = nullptr);

    // The members still to be topped up, in the list's order.
    QVector<qint64> pendingMembers() const { return m_pending; }

protected:
    void fillBonus(Money paid) override;
    void save() override;

private:
    void listPending();

    QVector<qint64> m_pending;
    QListWidget *m_list;
    QProgressBar *m_progress;
    QSet<qint64> m_cardKinds; // of the pending members, for the bonus shown while typing
};

} // namespace hy
