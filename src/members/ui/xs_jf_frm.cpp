/*
 * Dialog for points given by hand to one member. The member's boxes sit above the points,
 * date-time and reason boxes, and an event filter makes Enter move focus through those three. save
 * builds a PointsGrantInput from the member and the boxes, asks pointsGrantRefusal, then
 * grantPoints. It closes Accepted only on success.
 */
#include "members/ui/xs_jf_frm.h"

#include "core/ui/datebox.h"
#include "core/ui/entermoveson.h"
#include "core/ui/savefailure.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/prompter.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "members/pointsgrant.h"
#include "members/ui/memberboxes.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace hy {

Txs_jf_frm::Txs_jf_frm(const MemberRecord &member, QWidget *parent) : QDialog(parent), m_member(member)
{
    setObjectName(QStringLiteral("xs_jf_frm"));
    setWindowTitle(QStringLiteral("积分赠送"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *grid = new QGridLayout(this);
    // The member's boxes fill the grid from row 0; the returned row is where the grant's own boxes
    // start.
    int row = addMemberBoxes(this, grid, 0, member, nullptr, true);
    m_points = new QLineEdit(this);
    m_points->setObjectName(QStringLiteral("edtjifen"));
    m_reason = new QPlainTextEdit(this);
    m_reason->setObjectName(QStringLiteral("memobz"));
    m_reason->setMaximumHeight(80);
    // The reason is limited to the bz column of the addjf table.
    limitMemoToColumn(m_reason, QStringLiteral("addjf"), QStringLiteral("bz"), QStringLiteral("赠送事由"));
    // The grant time starts at the current date and time, down to the second.
    m_date = new QDateTimeEdit(Clock::now(), this);
    acceptWrittenDates(m_date);
    m_date->setObjectName(QStringLiteral("dtpriqi"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_date->setCalendarPopup(true);
    grid->addWidget(new QLabel(QStringLiteral("赠送积分："), this), row, 0, Qt::AlignRight);
    grid->addWidget(m_points, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("赠送日期："), this), row, 2, Qt::AlignRight);
    grid->addWidget(m_date, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("赠送事由："), this), row, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(m_reason, row++, 1, 1, 3);
    auto *buttons = new QHBoxLayout;
    // Neither OK nor Cancel takes Enter, which the event filter turns into a focus move.
    const auto [ok, cancel] = addOkCancelButtons(this, buttons, "btnOk", OkCancelRow::Enter::Neither);
    grid->addLayout(buttons, row, 0, 1, 4);
    // Enter moves to the next box, in the reason box too: the reason is one line, as the records show it.
    for (QWidget *w : {static_cast<QWidget *>(m_points), static_cast<QWidget *>(m_date), static_cast<QWidget *>(m_reason)})
        w->installEventFilter(this);
    connect(ok, &QPushButton::clicked, this, &Txs_jf_frm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool Txs_jf_frm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            moveFocusOn(static_cast<QWidget *>(watched));
            // Returning true consumes the key, so the reason box gets no line break and no button
            // is pressed.
            return true;
        }
    }
    // Every other event, and every key but Return and Enter, goes on as usual.
    return QDialog::eventFilter(watched, event);
}

void Txs_jf_frm::save()
{
    // OK is found by its object name so that a save failure can be shown at that button.
    QPushButton *ok = findChild<QPushButton *>(QStringLiteral("btnOk"));
    if (perhapsBooked(this))
        return; // perhaps booked: not again from this window
    // The points go in as the raw text of the box; whether they are a number is left to
    // pointsGrantRefusal.
    PointsGrantInput in{m_member.id, m_member.cardno, m_member.mingcheng, m_reason->toPlainText(), m_points->text(), m_date->dateTime()};
    // A refusal is shown and the dialog stays open for correction.
    if (const QString refusal = pointsGrantRefusal(in); !refusal.isEmpty())
        return prompt(refusal);
    SaveFailure failure;
    // On failure the dialog stays open and the failure is shown at the OK button.
    if (!grantPoints(dm().db(), in, nullptr, nullptr, &failure))
        return void(showSaveFailure(failure, ok));
    accept();
}

} // namespace hy
