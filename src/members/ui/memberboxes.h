#pragma once

#include "core/helpers.h"
#include "members/memberdesk.h"

class QComboBox;
class QGridLayout;
class QLineEdit;
class QWidget;

namespace hy {

// The read-only member boxes of the desk's hand-over: card number (hidden value: the card kind id), name
// (hidden value: the member id), issue date, phone, address and description (hidden value: the member's own
// staff member), two to a row, each captioned from the member field captions (section "hy") with "：".
struct MemberBoxes {
    QLineEdit *cardno = nullptr;   // edthycardno
    QLineEdit *name = nullptr;     // edthymingcheng
    QLineEdit *cardDate = nullptr; // edthybkriqi
    QLineEdit *phone = nullptr;    // edtdianhua
    QLineEdit *address = nullptr;  // edtdizhi
    QLineEdit *area = nullptr;     // edtarea
};

// Adds the boxes to the grid from the given row on (all six, or the first three when brief); returns the
// next free row.
int addMemberBoxes(QWidget *parent, QGridLayout *grid, int row, const MemberRecord &member, MemberBoxes *boxes, bool brief = false);

// The staff boxes of the business windows: every staff member in each box, nothing chosen; the operator's
// linked staff member chosen in the handling box (and the box locked when lockHandling); the credited box
// (when given) on the member's own staff member when listed, else on the first.
void fillStaffBoxes(const TStaffList &staff, QComboBox *handling, bool lockHandling, QComboBox *credited = nullptr, qint64 memberStaffId = 0);

} // namespace hy
