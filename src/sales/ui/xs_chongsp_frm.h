#pragma once

#include "core/helpers.h"
#include "members/memberdesk.h"
#include "platform/report/report.h"
#include "sales/countedgoods.h"
#include "core/ui/dialogrunner.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace hy {

// "会员计次消费": the member consumes held uses, several goods in one consumption. The lines stay in the
// window until "确定".
class Txs_chongsp_frm : public QDialog {
    Q_OBJECT
public:
    explicit Txs_chongsp_frm(const MemberRecord &member, QWidget *parent = nullptr);

    // Runs the line dialog (tests fill it and close it).
    DialogRunner dialogRunner;

    // A double click on a held goods row: the line dialog, then the line.
    void consumeHeld(int row);
    // "删除" on the lines.
    void removeLine(int row);
    void save();

    const ConsumptionDraft &draft() const { return m_draft; }
    const QVector<HeldGoods> &held() const { return m_held; }
    bool booked() const { return m_booked; }

private:
    void loadHeld();
    void showLines();
    ReportData receiptData(const ConsumptionDone &done) const;

    MemberRecord m_member;
    TStaffList m_staffList;
    QVector<HeldGoods> m_held;
    ConsumptionDraft m_draft;
    QStandardItemModel *m_heldModel;
    QStandardItemModel *m_linesModel;
    QTableView *m_heldGrid;
    QTableView *m_linesGrid;
    QLabel *m_totals;
    QDateEdit *m_date;
    QLineEdit *m_quantity;
    QLineEdit *m_remark;
    QComboBox *m_handling;
    QLineEdit *m_copies;
    QCheckBox *m_print;
    QPushButton *m_ok;
    bool m_booked = false;
};

} // namespace hy
