#pragma once

#include "sales/ui/countedrecordbase.h"

namespace hy {

// "会员存储商品": the goods the member still holds (all prices together), with the printed list.
class Tchongsp_ck_frm : public CountedRecordBase {
    Q_OBJECT
public:
    explicit Tchongsp_ck_frm(const MemberRecord &member, QWidget *parent = nullptr);
    // The printed list's values and rows, as the grid shows them.
    ReportData reportData() const;
};

} // namespace hy
