#pragma once

#include "members/memberdesk.h"
#include "members/ui/topupformbase.h"

namespace hy {

// "会员充值": tops up one member handed over by the member desk or the member list.
class Thychongmoney_frm : public TopUpFormBase {
    Q_OBJECT
public:
    explicit Thychongmoney_frm(const MemberRecord &member, QWidget *parent = nullptr);

    // The hand-over's public fields: the card kind id and the balance before the top-up (shown only; the
    // save reads the member again).
    qint64 CardKindId = 0;
    Money Balance;

    // True once this window booked its top-up; it never books again.
    bool booked() const { return m_booked; }

protected:
    void fillBonus(Money paid) override;
    void save() override;
    QHash<QString, QString> receiptSample() const override;

private:
    MemberRecord m_member;
    qint64 m_memberId = 0;
    bool m_booked = false;
};

} // namespace hy
