#pragma once

#include "sales/ui/countedrecordbase.h"

namespace hy {

// "会员冲次记录": the member's purchases of uses, with "删除".
class Tchongsp_xx_frm : public CountedRecordBase {
    Q_OBJECT
public:
    explicit Tchongsp_xx_frm(const MemberRecord &member, QWidget *parent = nullptr);
    // "删除" on the current row: the delete role, the rule's check, one transaction.
    void deleteCurrent();
};

// "会员冲次消费": the member's consumed uses, with "删除商品".
class Tchongsp_xsxx_frm : public CountedRecordBase {
    Q_OBJECT
public:
    explicit Tchongsp_xsxx_frm(const MemberRecord &member, QWidget *parent = nullptr);
    void deleteCurrent();
};

} // namespace hy
