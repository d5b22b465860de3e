/*
 * Edits the modem's serial port, baud rate and service-centre number in a fixed-size dialog. The
 * constructor fills the port list from the system, reads the stored ModemSettings from the program
 * directory and shows them. confirm checks the centre number and writes the new values, and only
 * then keeps them in m_settings and accepts. Cancel rejects and leaves m_settings as it was read.
 */
#include "sms/ui/set_frm.h"

#include "core/prompter.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "sms/serialmodule.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

QStringList systemSerialPorts()
{
    const SerialModule *serial = serialModule();
    // Without a serial module the list is empty, so the port can only be typed or come from the
    // stored value.
    return serial ? serial->systemPorts() : QStringList();
}

TSet_frm::TSet_frm(const QString &programDir, QWidget *parent) : QDialog(parent), m_programDir(programDir)
{
    setObjectName(QStringLiteral("Set_frm"));
    setWindowTitle(QStringLiteral("短信参数设置"));
    auto *box = new QGroupBox(QStringLiteral("短信猫配置"), this);
    m_port = new QComboBox(box);
    m_port->setObjectName(QStringLiteral("RzComboBox1"));
    // Editable, so a port the system does not list can be typed; setCurrentText below then shows a
    // stored port even when it is missing from the list.
    m_port->setEditable(true);
    keepSingleLine(m_port->lineEdit());
    m_port->setMinimumWidth(220);
    m_baud = new QComboBox(box);
    m_baud->setObjectName(QStringLiteral("RzComboBox2"));
    m_baud->addItems(ModemSettings::baudRates());
    m_centre = new QLineEdit(box);
    m_centre->setObjectName(QStringLiteral("RzEdit1"));
    m_centre->setMaxLength(20);
    keepSingleLine(m_centre);
    auto *grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("串口   "), box), 0, 0);
    grid->addWidget(m_port, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("波特率   "), box), 1, 0);
    grid->addWidget(m_baud, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("短信中心号码     "), box), 2, 0);
    grid->addWidget(m_centre, 2, 1);

    auto *buttons = new QHBoxLayout;
    const auto [ok, cancel] = addOkCancelButtons(this, buttons, "RzBitBtn1", OkCancelRow::Enter::AsQt, "RzBitBtn2");
    auto *main = new QVBoxLayout(this);
    main->addWidget(box);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    const QStringList ports = systemSerialPorts();
    m_port->addItems(ports);
    m_settings = ModemSettings::read(programDir, ports);
    m_port->setCurrentText(m_settings.port);
    // findText gives -1 for a stored rate that is not in baudRates(), which leaves no rate
    // selected and an empty currentText.
    m_baud->setCurrentIndex(m_baud->findText(m_settings.baud));
    m_centre->setText(m_settings.centre);

    connect(ok, &QPushButton::clicked, this, &TSet_frm::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSet_frm::confirm()
{
    // The centre number goes into an AT command: digits only, 13 of them.
    const QString centre = m_centre->text().trimmed();
    if (!isValidCentreNumber(centre)) {
        prompt(QStringLiteral("请先输入正确的短信中心号码"));
        return;
    }
    ModemSettings s;
    s.port = m_port->currentText().trimmed();
    s.centre = centre;
    s.baud = m_baud->currentText();
    // On a failed write the dialog stays open and m_settings keeps the values read at
    // construction.
    if (!s.write(m_programDir)) {
        Prompter::instance().error(QStringLiteral("短信参数保存失败：") + ModemSettings::filePath(m_programDir) + QStringLiteral(" 无法写入"));
        return;
    }
    m_settings = s;
    accept();
}

} // namespace hy
