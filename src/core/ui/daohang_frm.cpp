/*
 * Builds a dialog of tabs whose buttons run commands from a CommandRegistry by id, plus a
 * receipt-printer tab and a checkbox below the tabs. commandPage makes one row of buttons per tab,
 * enabling each button from isAvailable and running its command on click; a button with an empty
 * id calls the stock-view callback instead. The printer choice and direct-print switch are read
 * from the option section of the IniStore when the dialog is built and written only by
 * savePrinterSettings. The auto-start checkbox writes its setting on every toggle.
 */
#include "core/ui/daohang_frm.h"

#include "core/inistore.h"
#include "core/prompter.h"
#include "core/ui/commandregistry.h"
#include "platform/report/reportprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace hy {

namespace {
// Section and keys shared by the reading in the constructor and the writing in
// savePrinterSettings.
const QString kOption = QStringLiteral("option");
const QString kPrinterKey = QStringLiteral("pos_setting");
const QString kDirectPrintKey = QStringLiteral("xsprint");
} // namespace

Tdaohang_frm::Tdaohang_frm(CommandRegistry &commands, IniStore &settings, const QStringList &printers, std::function<void()> openStockView,
                           QWidget *parent)
    : QDialog(parent), m_commands(commands), m_settings(settings), m_openStockView(std::move(openStockView))
{
    setObjectName(QStringLiteral("daohang_frm"));
    setWindowTitle(QStringLiteral("导航界面"));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("PageControl1"));
    // Each button: its caption and the command of its menu twin ("库存" opens the stock view).
    tabs->addTab(commandPage({{"会员卡设置", "会员卡设置"}}), QStringLiteral("会员卡设置"));
    tabs->addTab(commandPage({{"充值方式及规则设置", "充值方式及规则设置"}}), QStringLiteral("充值方式及规则设置"));
    tabs->addTab(commandPage({{"商品设置", "商品设置"}, {"进退货查看", "进退货查看"}, {"库存", {}}, {"进退货", "进退货"}}),
                 QStringLiteral("商品管理"));
    tabs->addTab(commandPage({{"职员设置", "职员信息设置"}}), QStringLiteral("职员设置"));
    tabs->addTab(commandPage({{"职员提成设置", "员工提成设置"}}), QStringLiteral("职员提成"));

    auto *receipt = new QWidget(tabs);
    auto *rl = new QVBoxLayout(receipt);
    auto *printerRow = new QHBoxLayout;
    printerRow->addWidget(new QLabel(QStringLiteral("小票打印机："), receipt));
    m_printer = new QComboBox(receipt);
    m_printer->setObjectName(QStringLiteral("cbbprinter"));
    m_printer->addItems(printers);
    const QString stored = settings.readString(kOption, kPrinterKey, QStringLiteral("POS58 Printer"));
    // The box selects the list entry that matchPrinterName gives for the stored name; an entry not
    // in the list makes indexOf return -1, and the box then shows no selection.
    m_printer->setCurrentIndex(printers.indexOf(matchPrinterName(stored, printers)));
    printerRow->addWidget(m_printer, 1);
    rl->addLayout(printerRow);
    m_directPrint = new QCheckBox(QStringLiteral("销售时候是否直接打印打印小票"), receipt);
    m_directPrint->setObjectName(QStringLiteral("chkxsprint"));
    m_directPrint->setChecked(settings.readBool(kOption, kDirectPrintKey, true));
    rl->addWidget(m_directPrint);
    auto *ok = new QPushButton(QStringLiteral("确定"), receipt);
    ok->setObjectName(QStringLiteral("btnPrinterOk"));
    connect(ok, &QPushButton::clicked, this, &Tdaohang_frm::savePrinterSettings);
    rl->addWidget(ok, 0, Qt::AlignLeft);
    rl->addStretch();
    tabs->addTab(receipt, QStringLiteral("小票设置"));
    tabs->addTab(commandPage({{"钱箱设置", "钱箱设置"}}), QStringLiteral("钱箱设置"));
    layout->addWidget(tabs, 1);

    m_autoStart = new QCheckBox(QStringLiteral("启动软件时候，自动启动"), this);
    m_autoStart->setObjectName(QStringLiteral("chktishi"));
    m_autoStart->setChecked(settings.readBool(QStringLiteral("tishi"), QStringLiteral("tishi"), true));
    // Written at once on each toggle; if the write fails, the box keeps its new state and only a
    // message reports it.
    connect(m_autoStart, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_settings.writeBool(QStringLiteral("tishi"), QStringLiteral("tishi"), on))
            prompt(QStringLiteral("保存失败"));
    });
    layout->addWidget(m_autoStart);
    resize(560, 320);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QWidget *Tdaohang_frm::commandPage(const QVector<QPair<QString, QString>> &buttons)
{
    auto *page = new QWidget(this);
    auto *l = new QHBoxLayout(page);
    for (const auto &[caption, command] : buttons) {
        auto *button = new QPushButton(caption, page);
        button->setObjectName(QStringLiteral("btn_") + caption);
        button->setMinimumSize(140, 60);
        // An empty command id marks the stock button; the callback may be empty, hence the check.
        if (command.isEmpty()) {
            connect(button, &QPushButton::clicked, this, [this] {
                if (m_openStockView)
                    m_openStockView();
            });
        } else {
            const QString id = command;
            // Availability is read once, when the page is built; a later change of the right does
            // not re-enable or disable the button.
            button->setEnabled(m_commands.isAvailable(id));
            // The id is captured by value, so each button keeps its own command.
            connect(button, &QPushButton::clicked, this, [this, id] { m_commands.run(id); });
        }
        l->addWidget(button);
    }
    l->addStretch();
    return page;
}

void Tdaohang_frm::savePrinterSettings()
{
    bool ok = true;
    // With no printer selected the stored name stays: an empty box must not wipe the receipt printer.
    if (m_printer->currentIndex() >= 0)
        ok = m_settings.writeString(kOption, kPrinterKey, m_printer->currentText());
    // The boolean write comes first in the && so it runs even when the printer write failed, and
    // both results decide the message.
    ok = m_settings.writeBool(kOption, kDirectPrintKey, m_directPrint->isChecked()) && ok;
    prompt(ok ? QStringLiteral("修改成功") : QStringLiteral("保存失败"));
}

} // namespace hy
