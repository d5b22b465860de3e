/*
 * Builds the read-only member boxes into a grid and fills the staff combo boxes of the business
 * windows. addMemberBoxes lays out the fields two to a row and attaches ids to three of the boxes
 * as the "hiddenValue" property. fillStaffBoxes loads the staff names with their ids as item data,
 * then chooses the operator's and the member's staff member.
 */
#include "members/ui/memberboxes.h"

#include "core/datamodule.h"
#include "core/session.h"
#include "members/memberlist.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace hy {

int addMemberBoxes(QWidget *parent, QGridLayout *grid, int row, const MemberRecord &member, MemberBoxes *boxes, bool brief)
{
    const IniStore &settings = dm().settings();
    struct Box {
        const char *key;
        const char *name;
        QString value;
        QLineEdit **out;
    };
    MemberBoxes local;
    // When the caller passes no MemberBoxes, a local one collects the box pointers so the hidden
    // values below can still be set.
    MemberBoxes &b = boxes ? *boxes : local;
    const Box all[] = {
        {"cardno", "edthycardno", member.cardno, &b.cardno},
        {"mingcheng", "edthymingcheng", member.mingcheng, &b.name},
        {"bkriqi", "edthybkriqi", member.bkriqi.isValid() ? member.bkriqi.toString(QStringLiteral("yyyy-MM-dd")) : QString(), &b.cardDate},
        {"dianhua", "edtdianhua", member.dianhua, &b.phone},
        {"dizhi", "edtdizhi", member.dizhi, &b.address},
        {"area", "edtarea", member.area, &b.area},
    };
    // A brief layout shows only card number, name and card date; the phone, address and area
    // pointers stay null, which is why area is checked before use.
    const int count = brief ? 3 : 6;
    for (int i = 0; i < count; ++i) {
        const Box &x = all[i];
        auto *caption = new QLabel(memberCaption(settings, QString::fromLatin1(x.key)) + QStringLiteral("："), parent);
        caption->setObjectName(QStringLiteral("lbl_") + QString::fromLatin1(x.key));
        auto *box = new QLineEdit(x.value, parent);
        box->setObjectName(QString::fromLatin1(x.name));
        box->setReadOnly(true);
        // i / 2 gives the row and i % 2 the column pair. For example, i = 3 lands on row + 1, with
        // its caption in column 2 and its box in column 3.
        grid->addWidget(caption, row + i / 2, (i % 2) * 2, Qt::AlignRight);
        grid->addWidget(box, row + i / 2, (i % 2) * 2 + 1);
        *x.out = box;
    }
    b.cardno->setProperty("hiddenValue", member.cardkindno);
    b.name->setProperty("hiddenValue", member.id);
    if (b.area)
        b.area->setProperty("hiddenValue", member.zyid);
    // Rows used are (count + 1) / 2: six boxes take 3 rows, three boxes take 2, with the third box
    // alone in its row.
    return row + (count + 1) / 2;
}

void fillStaffBoxes(const TStaffList &staff, QComboBox *handling, bool lockHandling, QComboBox *credited, qint64 memberStaffId)
{
    for (QComboBox *box : {handling, credited}) {
        if (!box)
            continue;
        for (int i = 0; i < staff.Ids.size(); ++i)
            box->addItem(staff.Names[i], staff.Ids[i].toLongLong());
        // Index -1 leaves each box with nothing chosen until the steps below pick an item.
        box->setCurrentIndex(-1);
    }
    const qint64 own = linkedStaffId(dm().db());
    // A zero linked id, or one not in the list, leaves the handling box unchosen and enabled.
    const int at = own != 0 ? staff.indexOfId(own) : -1;
    if (at >= 0) {
        handling->setCurrentIndex(at);
        handling->setEnabled(!lockHandling);
    }
    if (credited) {
        const int mine = memberStaffId != 0 ? staff.indexOfId(memberStaffId) : -1;
        // The credited box falls back to its first item, or to -1 when the staff list is empty.
        credited->setCurrentIndex(mine >= 0 ? mine : (credited->count() > 0 ? 0 : -1));
    }
}

} // namespace hy
