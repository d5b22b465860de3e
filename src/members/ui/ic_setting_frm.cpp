/*
 * Edits the IC reader settings. load puts the stored IcSettings into three masked password boxes,
 * the model, port and baud lists, the driver boxes and the enable check. save gathers them back
 * and prompts the message that saveIcSettings returns. The read/write button opens the reader and
 * hands its handle to TIC_read_write_frm.
 */
#include "members/ui/ic_setting_frm.h"

#include "core/prompter.h"
#include "members/cardreader.h"
#include "members/cardsettings.h"
#include "members/ui/cardwindowkeys.h"
#include "members/ui/ic_read_write_frm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

namespace {

QComboBox *list(QWidget *parent, const char *name, const QStringList &items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    return box;
}

// The stored text when the list offers it, else the default.
void select(QComboBox *box, const QString &stored, const QString &fallback)
{
    const int i = box->findText(stored);
    // If stored text is not offered, the fallback is chosen, or index 0 when the fallback is
    // missing too. E.g. a stored "com7" selects kIcPortDefault's entry; had that also been
    // missing, findText's -1 would become 0.
    box->setCurrentIndex(i >= 0 ? i : std::max(0, box->findText(fallback)));
}

} // namespace

Tic_setting_frm::Tic_setting_frm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ic_setting_frm"));
    setWindowTitle(QStringLiteral("ic卡设置"));

    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto *passwordRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_password[i] = new QLineEdit(this);
        m_password[i]->setObjectName(QStringLiteral("edtmm%1").arg(i + 1));
        m_password[i]->setEchoMode(QLineEdit::Password); // the shop's secret is never shown
        // Each box holds at most three characters.
        m_password[i]->setMaxLength(3);
        passwordRow->addWidget(m_password[i]);
    }
    form->addRow(QStringLiteral("企业密码："), passwordRow);
    // The model and baud lists offer only their default entries.
    m_model = list(this, "cbbxinghao", {cardsetting::kIcModelDefault});
    form->addRow(QStringLiteral("卡机型号："), m_model);
    m_port = list(this, "cbbduankou", {"com1", "com2", "com3", "com4"});
    form->addRow(QStringLiteral("通信端口："), m_port);
    m_baud = list(this, "cbbbotelv", {cardsetting::kIcBaudDefault});
    form->addRow(QStringLiteral("波 特 率："), m_baud);
    m_driver = addReaderDriverBoxes(this, form, icReaderDriver());
    m_enabled = new QCheckBox(QStringLiteral("启用IC卡刷卡"), this);
    m_enabled->setObjectName(QStringLiteral("chkisIC"));
    form->addRow(QString(), m_enabled);
    outer->addLayout(form);

    const CardSettingButtons buttons = addCardSettingButtons(this, outer);
    addCardSettingNote(this, outer, QStringLiteral("企业密码设置后，请不要再次更改。否则更改企业密码以前发售的卡片将会不能使用"), true);

    connect(buttons.save, &QPushButton::clicked, this, &Tic_setting_frm::save);
    connect(buttons.readWrite, &QPushButton::clicked, this, &Tic_setting_frm::openReadWrite);
    useButtonOnlyEnter(this);
    setFixedWidth(420);
    load();
}

void Tic_setting_frm::load()
{
    const IcSettings s = loadIcSettings();
    // A shorter stored list leaves the remaining boxes empty, because value returns an empty
    // string past the end.
    for (int i = 0; i < 3; ++i)
        m_password[i]->setText(s.passwordBytes.value(i));
    select(m_model, s.model, cardsetting::kIcModelDefault);
    select(m_port, s.port, cardsetting::kIcPortDefault);
    select(m_baud, s.baud, cardsetting::kIcBaudDefault);
    m_enabled->setChecked(s.enabled);
}

void Tic_setting_frm::save()
{
    IcSettings s;
    // Box order is kept, so the first box becomes the first entry.
    for (QLineEdit *box : m_password)
        s.passwordBytes << box->text();
    s.model = m_model->currentText();
    s.port = m_port->currentText();
    s.baud = m_baud->currentText();
    s.enabled = m_enabled->isChecked();
    // The chosen driver is saved too, although load does not set it.
    s.driver = m_driver.chosen();
    prompt(saveIcSettings(s).message);
}

void Tic_setting_frm::openReadWrite()
{
    const int handle = OpenIcReader();
    // A handle of zero or less means no reader is open, so nothing needs closing.
    if (handle <= 0) {
        prompt(QStringLiteral("设备检验失败，请检查端口号，和波特率"));
        return;
    }
    // The test window owns the open reader from here and closes it when it closes.
    TIC_read_write_frm window(handle, icPasswordSetting(), this);
    // Runs modally; when exec returns, the window's destructor closes the reader if done has not
    // already.
    window.exec();
}

} // namespace hy
