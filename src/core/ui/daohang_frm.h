#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;

namespace hy {

class CommandRegistry;
class IniStore;

// "导航界面": a tabbed launcher for the set-up screens and the receipt-printer settings. Each button runs the
// main window's command of its menu twin, so it tests the same right and opens the same window.
class Tdaohang_frm : public QDialog {
    Q_OBJECT
public:
    Tdaohang_frm(CommandRegistry &commands, IniStore &settings, const QStringList &printers, std::function<void()> openStockView,
                 QWidget *parent = nullptr);

    // "确定" of "小票设置": stores the printer (kept when none is selected) and the direct-print switch.
    void savePrinterSettings();

private:
    QWidget *commandPage(const QVector<QPair<QString, QString>> &buttons);

    CommandRegistry &m_commands;
    IniStore &m_settings;
    std::function<void()> m_openStockView;
    QComboBox *m_printer;
    QCheckBox *m_directPrint;
    QCheckBox *m_autoStart;
};

} // namespace hy
