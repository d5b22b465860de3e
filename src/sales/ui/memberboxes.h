#pragma once

class QLineEdit;

namespace hy {

struct MemberRecord;

// The read-only member boxes of the member's sale dialogs; a dialog without a box leaves it null.
struct MemberBoxes {
    QLineEdit *cardno = nullptr;
    QLineEdit *name = nullptr;
    QLineEdit *cardDate = nullptr;
    QLineEdit *phone = nullptr;
    QLineEdit *address = nullptr;
    QLineEdit *area = nullptr;
    QLineEdit *balance = nullptr;
};

// Shows the member in the boxes; the card number box keeps the card kind's id and the name box the
// member's id in their "hint" property, as the dialogs' checks read them.
void showMemberInBoxes(const MemberBoxes &boxes, const MemberRecord &member);

} // namespace hy
