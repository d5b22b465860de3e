#pragma once

#include "platform/report/report.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QTextBrowser;
class QTimer;

namespace hy {

// "设计": the template's HTML in an editor with the filled report beside it, updated as one types.
// "保存" writes the file back atomically; a template that does not exist yet is created on the first save.
class TReportDesigner : public QDialog {
    Q_OBJECT
public:
    TReportDesigner(const QString &templatePath, const ReportData &sample, QWidget *parent = nullptr);

    // Asked before unsaved changes are thrown away (closing the window); without it they are thrown away.
    void setConfirmDiscard(std::function<bool()> confirm) { m_confirmDiscard = std::move(confirm); }
    bool isModified() const;
    bool save();
    // Closing the window, Escape and "关闭" all come here.
    void reject() override;

private:
    void refreshPreview();
    bool mayClose();

    QString m_path;
    ReportData m_sample;
    QPlainTextEdit *m_editor;
    QTextBrowser *m_preview;
    QLabel *m_status;
    QTimer *m_refresh;
    std::function<bool()> m_confirmDiscard;
};

} // namespace hy
