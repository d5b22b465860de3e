/*
 * Writes a card number to an IC card through a reader handle its opener already opened, reads the
 * number back, and prompts each message the card routines return. The handle is closed once,
 * either by done or by the destructor, whichever comes first.
 */
#include "members/ui/ic_read_write_frm.h"

#include "core/prompter.h"
#include "members/cardissue.h"
#include "members/cardreader.h"
#include "members/ui/cardwindowkeys.h"
#include "members/ui/cardwindowparts.h"
#include "platform/cardreader/readerapi.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace hy {

TIC_read_write_frm::TIC_read_write_frm(int handle, const QString &passwordSetting, QWidget *parent)
    : QDialog(parent), m_handle(handle), m_passwordSetting(passwordSetting)
{
    setObjectName(QStringLiteral("IC_read_write_frm"));
    setWindowTitle(QStringLiteral("读写IC卡"));

    auto *outer = new QVBoxLayout(this);
    const CardNumberBoxes boxes = addCardNumberBoxes(this, outer);
    m_newCard = boxes.newCard;
    m_issuedCard = boxes.issuedCard;
    m_newNumber = boxes.newNumber;
    m_number = boxes.number;
    const CardNumberButtons buttons = addCardNumberButtons(this, outer);

    connect(buttons.write, &QPushButton::clicked, this, &TIC_read_write_frm::writeCardNumber);
    connect(buttons.read, &QPushButton::clicked, this, &TIC_read_write_frm::readCardNumber);
    useButtonOnlyEnter(this);
    setFixedWidth(380);
}

TIC_read_write_frm::~TIC_read_write_frm() { closeReader(); }

void TIC_read_write_frm::done(int result)
{
    closeReader();
    QDialog::done(result);
}

// Checks for a positive handle and resets it to 0, so done followed by the destructor calls
// ic_exit only once.
void TIC_read_write_frm::closeReader()
{
    if (m_handle > 0)
        sle4442Reader().ic_exit(m_handle);
    m_handle = 0;
}

void TIC_read_write_frm::writeCardNumber()
{
    // The radio choice decides whether the write treats the card as new or as already issued.
    const CardIssue kind = m_newCard->isChecked() ? CardIssue::NewCard : CardIssue::IssuedCard;
    const CardWrite w = WriteIcCardNumber(m_handle, m_newNumber->text(), kind, m_passwordSetting);
    for (const QString &message : w.messages)
        prompt(message);
}

void TIC_read_write_frm::readCardNumber()
{
    // Reads through the same handle with the stored password setting.
    const CardNumberRead r = ReadIcCardNumberOnReader(m_handle, m_passwordSetting);
    // A failed read leaves no number of an earlier card in the box to be taken for this one.
    if (r.isRead())
        m_number->setText(r.number);
    else
        m_number->clear();
    for (const QString &message : r.messages)
        prompt(message);
}

} // namespace hy
