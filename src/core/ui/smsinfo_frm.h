#pragma once

#include "core/smsqueue.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace hy {

// "短信设置": the switch and template of every business message, and the low-uses reminder's threshold.
// "确定" stores and keeps the dialog open; closing it discards what was not stored.
class TSMSInfo_frm : public QDialog {
    Q_OBJECT
public:
    explicit TSMSInfo_frm(IniStore &settings, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load();
    void save();

    IniStore &m_settings;
    std::array<QCheckBox *, kSmsEventCount> m_switches{};
    std::array<QPlainTextEdit *, kSmsEventCount> m_templates{};
    QLineEdit *m_threshold = nullptr;
};

} // namespace hy
