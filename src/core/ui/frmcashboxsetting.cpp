/*
 * Shows and saves the cash drawer settings. The constructor fills a check box and two fixed lists,
 * loads the stored CashBoxSettings, and selects the stored values, falling back to each list's
 * first entry. confirm builds a new CashBoxSettings from the widgets and writes it, and closes the
 * dialog only when the write succeeds.
 */
#include "core/ui/frmcashboxsetting.h"

#include "core/cashbox.h"
#include "core/prompter.h"
#include "core/ui/okcancelrow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>

namespace hy {

namespace {

// Selects the stored text, or the first entry when the list does not hold it.
void selectOrFirst(QComboBox *list, const QString &stored)
{
    // findText returns -1 for text the list does not hold, including empty text. A stored port of
    // "COM9" therefore selects LPT1.
    const int i = list->findText(stored);
    list->setCurrentIndex(i >= 0 ? i : 0);
}

} // namespace

TfrmCashBoxSetting::TfrmCashBoxSetting(IniStore &settings, QWidget *parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("frmCashBoxSetting"));
    setWindowTitle(QStringLiteral("钱箱设置"));
    m_enabled = new QCheckBox(QStringLiteral("启用结账时候开启钱箱钱箱"), this);
    m_enabled->setObjectName(QStringLiteral("chkAvaiable"));
    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("cbbPort"));
    m_port->addItems({QStringLiteral("LPT1"), QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4")});
    m_printerType = new QComboBox(this);
    m_printerType->setObjectName(QStringLiteral("cbbPrinterType"));
    m_printerType->addItems({drawerPrinterStar(), drawerPrinterEpson()});

    auto *form = new QFormLayout;
    form->addRow(m_enabled);
    form->addRow(QStringLiteral("端口"), m_port);
    form->addRow(QStringLiteral("打印机类型"), m_printerType);
    auto *buttons = new QHBoxLayout;
    const auto [ok, cancel] = addOkCancelButtons(this, buttons, "btnOK", OkCancelRow::Enter::Ok);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    const CashBoxSettings stored = CashBoxSettings::read(m_settings);
    m_enabled->setChecked(stored.enabled);
    selectOrFirst(m_port, stored.drawer.port);
    selectOrFirst(m_printerType, stored.drawer.printerType);

    // adjustSize gives the dialog its final size before centring, so rect() is the real size and
    // not the default one. With no primary screen, neither step happens.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
    connect(ok, &QPushButton::clicked, this, &TfrmCashBoxSetting::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmCashBoxSetting::confirm()
{
    CashBoxSettings s;
    s.enabled = m_enabled->isChecked();
    s.drawer.port = m_port->currentText();
    s.drawer.printerType = m_printerType->currentText();
    // When the write fails, the dialog stays open with the choices kept, so the operator can try
    // again or cancel.
    if (!s.write(m_settings)) {
        Prompter::instance().error(QStringLiteral("设置保存失败"));
        return;
    }
    accept();
}

} // namespace hy
