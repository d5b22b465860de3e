/*
 * Dialog for the SMS settings. The constructor builds a check box and a template memo for each
 * listed event, plus a low-uses line, all indexed by SmsEvent in m_switches and m_templates. load
 * copies the SmsSettings read from the IniStore into those widgets, on construction and on each
 * show. save checks the threshold, copies the widgets into a fresh SmsSettings and writes it,
 * leaving the dialog open.
 */
#include "core/ui/smsinfo_frm.h"

#include "core/inistore.h"
#include "core/prompter.h"
#include "core/ui/textlimit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace hy {

TSMSInfo_frm::TSMSInfo_frm(IniStore &settings, QWidget *parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("SMSInfo_frm"));
    setWindowTitle(QStringLiteral("短信设置"));
    auto *grid = new QGridLayout;
    int row = 0;
    // LowUses is not in this list: it gets a check box but no memo. Its m_templates slot stays
    // null, so load and save skip that slot.
    const SmsEvent withTemplates[] = {SmsEvent::CardIssued,      SmsEvent::TopUp,         SmsEvent::Sale,   SmsEvent::Transfer,
                                      SmsEvent::CountedConsumed, SmsEvent::CountedBought, SmsEvent::Booking};
    for (SmsEvent e : withTemplates) {
        const SmsEventInfo &info = smsEventInfo(e);
        auto *check = new QCheckBox(info.caption, this);
        check->setObjectName(QStringLiteral("chk") + info.switchKey);
        auto *memo = new QPlainTextEdit(this);
        memo->setObjectName(QStringLiteral("mm") + info.templateKey);
        memo->setFixedHeight(56);
        // Width 0 sets no length limit; only limitMemo's rule on control characters applies.
        limitMemo(memo, 0, info.caption);
        grid->addWidget(check, row, 0, Qt::AlignTop);
        grid->addWidget(memo, row, 1);
        // The slots are indexed by the event's value, so the arrays follow SmsEvent order, not
        // grid order.
        m_switches[size_t(e)] = check;
        m_templates[size_t(e)] = memo;
        if (e == SmsEvent::Booking) {
            // Booking messages have no screen that sends them: the row is kept but not shown.
            check->hide();
            memo->hide();
        }
        ++row;
        // The low-uses line takes the row right after the CountedConsumed row and spans both
        // columns.
        if (e == SmsEvent::CountedConsumed) {
            auto *lowUses = new QCheckBox(smsEventInfo(SmsEvent::LowUses).caption, this);
            lowUses->setObjectName(QStringLiteral("chkchongcSPZD"));
            m_switches[size_t(SmsEvent::LowUses)] = lowUses;
            m_threshold = new QLineEdit(QStringLiteral("0"), this);
            m_threshold->setObjectName(QStringLiteral("edtchongcSPZDinfo"));
            m_threshold->setMaximumWidth(60);
            auto *line = new QHBoxLayout;
            line->addWidget(lowUses);
            line->addWidget(m_threshold);
            line->addWidget(new QLabel(QStringLiteral("次短信息提醒 "), this));
            line->addStretch();
            grid->addLayout(line, row++, 0, 1, 2);
        }
    }
    // Only a 确定 button is added; there is no cancel button.
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(buttons);
    // The width is set to 620; the height is what the layout asks.
    resize(620, sizeHint().height());

    connect(ok, &QPushButton::clicked, this, &TSMSInfo_frm::save);
    load();
}

void TSMSInfo_frm::showEvent(QShowEvent *event)
{
    // Reloading on each show discards edits that were not saved before the last close.
    load();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TSMSInfo_frm::load()
{
    const SmsSettings s = SmsSettings::read(m_settings);
    // Loops over every event index; a template is set only where a memo exists.
    for (int i = 0; i < kSmsEventCount; ++i) {
        m_switches[size_t(i)]->setChecked(s.messages[size_t(i)].enabled);
        if (m_templates[size_t(i)])
            m_templates[size_t(i)]->setPlainText(s.messages[size_t(i)].text);
    }
    m_threshold->setText(QString::number(s.lowUsesThreshold));
}

void TSMSInfo_frm::save()
{
    const bool lowUses = m_switches[size_t(SmsEvent::LowUses)]->isChecked();
    // A non-empty refusal from checkThreshold stops the save with a prompt, and nothing is
    // written.
    const QString refusal = SmsSettings::checkThreshold(lowUses, m_threshold->text());
    if (!refusal.isEmpty()) {
        prompt(refusal);
        return;
    }
    SmsSettings s;
    for (int i = 0; i < kSmsEventCount; ++i) {
        s.messages[size_t(i)].enabled = m_switches[size_t(i)]->isChecked();
        if (m_templates[size_t(i)])
            s.messages[size_t(i)].text = m_templates[size_t(i)]->toPlainText();
    }
    // LowUses has no memo of its own, so it is stored with the CountedConsumed template text.
    s.messages[size_t(SmsEvent::LowUses)].text = s.message(SmsEvent::CountedConsumed).text;
    s.lowUsesThreshold = m_threshold->text().trimmed().toInt(); // 0 when not a number
    if (!s.write(m_settings)) {
        Prompter::instance().error(QStringLiteral("设置保存失败"));
        return;
    }
    // On success the dialog stays open, and only a prompt reports it.
    prompt(QStringLiteral("保存成功"));
}

} // namespace hy
