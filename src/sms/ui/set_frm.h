#pragma once

#include "sms/modemsettings.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace hy {

// "短信参数设置": the modem's serial port, baud rate and service-centre number, stored in "Config.ini".
class TSet_frm : public QDialog {
    Q_OBJECT
public:
    explicit TSet_frm(const QString &programDir, QWidget *parent = nullptr);

    // The values as stored by "确定".
    ModemSettings settings() const { return m_settings; }

private:
    void confirm();

    QString m_programDir;
    ModemSettings m_settings;
    QComboBox *m_port;
    QComboBox *m_baud;
    QLineEdit *m_centre;
};

// The serial ports the system lists, as device paths.
QStringList systemSerialPorts();

} // namespace hy
