#pragma once

#include "records/ui/recordviewer.h"

namespace hy {

// "会员消费统计": the stored-value statement of every member who paid a checkout in the period ("从：",
// "到：", an exact "会员卡号：", "查找"); opens with both dates today and an empty list, at its designed size
// centred on the window that opened it. No printing.
class Tfrm_hyxf : public TRecordViewer {
    Q_OBJECT
public:
    explicit Tfrm_hyxf(Database &db, QWidget *parent = nullptr);
    static ViewerSpec declaration();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_placed = false;
};

} // namespace hy
