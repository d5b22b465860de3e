/*
 * A settings dialog for the Mifare reader. The constructor builds the port, baud, key, factory
 * key, driver and enable boxes, then fills them from loadM1Settings. save gathers every box into
 * an M1Settings and shows the message that saveM1Settings returns. openReadWrite opens the
 * read/write test dialog modally with the values now in the boxes, unsaved edits included.
 */
#include "members/ui/m1_seting_frm.h"

#include "core/prompter.h"
#include "members/cardsettings.h"
#include "members/ui/cardwindowkeys.h"
#include "members/ui/cardwindowparts.h"
#include "members/ui/m1_read_write_frm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

TM1_seting_frm::TM1_seting_frm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("M1_seting_frm"));
    setWindowTitle(QStringLiteral("M1卡设置"));

    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("cbbduankou"));
    // Only four ports are listed, and the baud box below holds only the default. A stored value
    // outside these lists therefore falls back to the first item when the boxes are filled.
    m_port->addItems({"com1", "com2", "com3", "com4"});
    form->addRow(QStringLiteral("通信端口："), m_port);
    m_baud = new QComboBox(this);
    m_baud->setObjectName(QStringLiteral("cbbbotelv"));
    m_baud->addItem(cardsetting::kM1BaudDefault);
    form->addRow(QStringLiteral("波 特 率："), m_baud);
    m_key = new QLineEdit(this);
    m_key->setObjectName(QStringLiteral("edtmm"));
    m_key->setEchoMode(QLineEdit::Password); // the shop's key is never shown
    // A key is limited to 12 characters while typing.
    m_key->setMaxLength(12);
    form->addRow(QStringLiteral("企业密码："), m_key);
    // The key A of the shop's blank cards, a card secret too: masked like the shop's key.
    m_factoryKey = new QLineEdit(this);
    m_factoryKey->setObjectName(QStringLiteral("edtfactorykey"));
    m_factoryKey->setEchoMode(QLineEdit::Password);
    m_factoryKey->setMaxLength(12);
    form->addRow(QStringLiteral("出厂密码："), m_factoryKey);
    m_driver = addReaderDriverBoxes(this, form, m1ReaderDriver());
    m_enabled = new QCheckBox(QStringLiteral("启用M1卡刷卡"), this);
    m_enabled->setObjectName(QStringLiteral("chkisM1"));
    form->addRow(QString(), m_enabled);
    outer->addLayout(form);

    const CardSettingButtons buttons = addCardSettingButtons(this, outer);
    addCardSettingNote(this, outer, QStringLiteral("请使用krf-35以及兼容型的读卡器"), false);

    connect(buttons.save, &QPushButton::clicked, this, &TM1_seting_frm::save);
    connect(buttons.readWrite, &QPushButton::clicked, this, &TM1_seting_frm::openReadWrite);
    useButtonOnlyEnter(this);
    setFixedWidth(360);

    const M1Settings s = loadM1Settings();
    // findText returns -1 for a stored port or baud that is not listed; the box then shows index
    // 0, and a later save writes that item back. For example, a stored "com7" shows and saves as
    // "com1".
    const int port = m_port->findText(s.port);
    m_port->setCurrentIndex(port >= 0 ? port : 0);
    const int baud = m_baud->findText(s.baud);
    m_baud->setCurrentIndex(baud >= 0 ? baud : 0);
    m_key->setText(s.key);
    m_factoryKey->setText(s.factoryKey);
    m_enabled->setChecked(s.enabled);
}

void TM1_seting_frm::save()
{
    M1Settings s;
    s.port = m_port->currentText();
    s.baud = m_baud->currentText();
    s.key = m_key->text();
    // Only the factory key is trimmed; the shop's key is saved exactly as typed.
    s.factoryKey = m_factoryKey->text().trimmed();
    s.enabled = m_enabled->isChecked();
    s.driver = m_driver.chosen();
    prompt(saveM1Settings(s).message);
}

void TM1_seting_frm::openReadWrite()
{
    // When readerBaud yields no value for the shown text, 0 is passed as the baud. The dialog runs
    // modally and is destroyed on return.
    TM1_read_write_frm window(readerPortNumber(m_port->currentText()), readerBaud(m_baud->currentText()).value_or(0), m_key->text(), this);
    window.exec();
}

} // namespace hy
