#pragma once

class QLineEdit;

namespace hy {

struct MemberRecord;

// The read-only member boxes of the member's sale dialogs; a dialog without a box leaves it null. Not the
// member windows' MemberBoxes (members/ui/memberboxes.h): one name for two layouts would break the program.
struct SaleMemberBoxes {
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
void showMemberInBoxes(const SaleMemberBoxes &boxes, const MemberRecord &member);

} // namespace hy
