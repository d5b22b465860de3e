/*
 * A dialog that writes a card number onto a Mifare 1 card and reads it back, using the port, baud
 * and key given at construction. The card place (sector and trailer block) is read from the
 * settings into m_place at start. It is read again each time the sector or block box is left, so a
 * write always uses the place last saved. Both the read and the write show each message they
 * return through prompt, in order.
 */
#include "members/ui/m1_read_write_frm.h"

#include "core/datamodule.h"
#include "core/prompter.h"
#include "members/cardissue.h"
#include "members/cardreader.h"
#include "members/ui/cardwindowkeys.h"
#include "members/ui/cardwindowparts.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace hy {

// m_place is taken from the stored settings once here; the sector and block boxes below show the
// stored values, with "1" and "7" when none are stored.
TM1_read_write_frm::TM1_read_write_frm(int port, long baud, const QString &key, QWidget *parent)
    : QDialog(parent), m_port(port), m_baud(baud), m_key(key), m_place(m1CardPlace())
{
    setObjectName(QStringLiteral("M1_read_write_frm"));
    setWindowTitle(QStringLiteral("读写M1卡"));

    auto *outer = new QVBoxLayout(this);
    const CardNumberBoxes boxes = addCardNumberBoxes(this, outer);
    m_newCard = boxes.newCard;
    m_newNumber = boxes.newNumber;
    m_number = boxes.number;
    auto *hint = new QLabel(QStringLiteral("卡号为16位，不足16位时前面自动补0"), this);
    hint->setObjectName(QStringLiteral("lblHint"));
    outer->addWidget(hint);

    m_placePanel = new QWidget(this);
    m_placePanel->setObjectName(QStringLiteral("pnlSector"));
    auto *placeForm = new QFormLayout(m_placePanel);
    placeForm->setContentsMargins(0, 0, 0, 0);
    IniStore &ini = dm().settings();
    m_sector = new QLineEdit(ini.readString(cardsetting::kM1Section, QStringLiteral("sector"), QStringLiteral("1")), m_placePanel);
    m_sector->setObjectName(QStringLiteral("edtsector"));
    placeForm->addRow(QStringLiteral("扇区："), m_sector);
    m_block = new QLineEdit(ini.readString(cardsetting::kM1Section, QStringLiteral("block"), QStringLiteral("7")), m_placePanel);
    m_block->setObjectName(QStringLiteral("edtblock"));
    placeForm->addRow(QStringLiteral("块："), m_block);
    // The place panel starts hidden and only the F7 shortcut shows it.
    m_placePanel->hide();
    outer->addWidget(m_placePanel);

    const CardNumberButtons buttons = addCardNumberButtons(this, outer);

    connect(buttons.write, &QPushButton::clicked, this, &TM1_read_write_frm::writeCardNumber);
    connect(buttons.read, &QPushButton::clicked, this, &TM1_read_write_frm::readCardNumber);
    // The text is saved first and the place is then read back, so m_place matches what was stored,
    // whatever setM1Sector makes of the typed text.
    connect(m_sector, &QLineEdit::editingFinished, this, [this] {
        setM1Sector(m_sector->text());
        m_place = m1CardPlace();
    });
    connect(m_block, &QLineEdit::editingFinished, this, [this] {
        setM1TrailerBlock(m_block->text());
        m_place = m1CardPlace();
    });
    auto *f7 = new QShortcut(QKeySequence(Qt::Key_F7), this);
    connect(f7, &QShortcut::activated, this, &TM1_read_write_frm::togglePlacePanel);
    useButtonOnlyEnter(this);
    setFixedWidth(380);
}

void TM1_read_write_frm::togglePlacePanel() { m_placePanel->setVisible(!m_placePanel->isVisible()); }

void TM1_read_write_frm::writeCardNumber()
{
    // The radio button decides whether the card is written as new or as already issued. m_place is
    // passed along, so the sector used is the one last saved through the panel.
    const CardIssue kind = m_newCard->isChecked() ? CardIssue::NewCard : CardIssue::IssuedCard;
    const CardWrite w = WriteM1CardNumber(m_port, m_baud, m_newNumber->text(), kind, m_key, m_place);
    for (const QString &message : w.messages)
        prompt(message);
}

void TM1_read_write_frm::readCardNumber()
{
    // The read takes only the port, baud and key; m_place plays no part in it.
    const CardNumberRead r = ReadM1CardNumber(m_port, m_baud, m_key);
    for (const QString &message : r.messages)
        prompt(message);
    const QString text = r.resultText();
    // A failed read leaves no number of an earlier card in the box to be taken for this one.
    m_number->setText(text);
    // An empty result adds one final "读卡失败" prompt after the reader's own messages.
    if (text.isEmpty())
        prompt(QStringLiteral("读卡失败"));
}

} // namespace hy
