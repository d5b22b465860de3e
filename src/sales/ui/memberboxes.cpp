/*
 * Fills whichever read-only member boxes a sale dialog has from one member record; each null box
 * is skipped, so dialogs with fewer boxes share this one filler.
 */
#include "sales/ui/memberboxes.h"

#include "members/memberdesk.h"

#include <QLineEdit>

namespace hy {

void showMemberInBoxes(const SaleMemberBoxes &boxes, const MemberRecord &member)
{
    const auto put = [](QLineEdit *box, const QString &text) {
        if (box)
            box->setText(text);
    };
    put(boxes.cardno, member.cardno);
    if (boxes.cardno)
        boxes.cardno->setProperty("hint", QString::number(member.cardkindno));
    put(boxes.name, member.mingcheng);
    if (boxes.name)
        boxes.name->setProperty("hint", QString::number(member.id));
    // A member with no valid card date gets an empty box rather than a formatted null date; the
    // balance is always shown with two decimals.
    put(boxes.cardDate, member.bkriqi.isValid() ? member.bkriqi.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    put(boxes.phone, member.dianhua);
    put(boxes.address, member.dizhi);
    put(boxes.area, member.area);
    put(boxes.balance, member.ye.toString(2));
}

} // namespace hy
