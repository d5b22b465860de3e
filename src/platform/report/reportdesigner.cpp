/*
 * Runs an editor for one report template beside a live preview filled with sample data. The
 * constructor builds the widgets, loads the file and renders once; after that each edit restarts a
 * 300 ms single-shot timer, and its timeout rebuilds the preview from the editor text through a
 * fresh Report. save() writes the editor text through saveFileAtomically and clears the editor's
 * modified flag. Every way of closing goes through reject(), which asks the optional confirm
 * callback only while unsaved changes exist.
 */
#include "platform/report/reportdesigner.h"

#include "platform/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace hy {

TReportDesigner::TReportDesigner(const QString &templatePath, const ReportData &sample, QWidget *parent)
    : QDialog(parent), m_path(templatePath), m_sample(sample)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowTitle(QStringLiteral("报表设计 - ") + QFileInfo(templatePath).fileName());
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("edtTemplate"));
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_preview = new QTextBrowser(this);
    m_preview->setObjectName(QStringLiteral("browserPreview"));
    // Clicking a link in the preview does not navigate away from the rendered report.
    m_preview->setOpenLinks(false);
    auto *split = new QSplitter(this);
    split->addWidget(m_editor);
    split->addWidget(m_preview);
    // The 3:2 stretch gives the editor the larger share when the dialog is resized.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    auto *saveButton = new QPushButton(QStringLiteral("保存"), this);
    saveButton->setObjectName(QStringLiteral("btnSave"));
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);
    auto *main = new QVBoxLayout(this);
    main->addWidget(split, 1);
    main->addLayout(buttons);
    resize(1000, 640);

    // Debounce: every textChanged restarts the timer, so a burst of typing causes one refresh 300
    // ms after the last keystroke.
    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(300);
    connect(m_refresh, &QTimer::timeout, this, &TReportDesigner::refreshPreview);
    // qOverload<> picks the no-argument start(), which restarts with the interval set above.
    connect(m_editor, &QPlainTextEdit::textChanged, m_refresh, qOverload<>(&QTimer::start));
    connect(saveButton, &QPushButton::clicked, this, &TReportDesigner::save);
    connect(closeButton, &QPushButton::clicked, this, &TReportDesigner::reject);

    // A missing or unreadable file leaves the editor empty and only sets a status text; the first
    // save then creates the file.
    QFile f(m_path);
    if (f.open(QIODevice::ReadOnly))
        m_editor->setPlainText(QString::fromUtf8(f.readAll()));
    else
        m_status->setText(QStringLiteral("新模板"));
    // The loaded text counts as unchanged, so closing without edits does not ask for confirmation.
    m_editor->document()->setModified(false);
    refreshPreview();
}

bool TReportDesigner::isModified() const { return m_editor->document()->isModified(); }

void TReportDesigner::refreshPreview()
{
    // Stops a pending timer so a direct call (constructor, save) is not followed by a second,
    // identical refresh.
    m_refresh->stop();
    Report report;
    report.setTemplateText(m_editor->toPlainText());
    report.setData(m_sample);
    const ReportPage page = report.page();
    // Show the paper's width, so a receipt looks as narrow as it prints.
    const int width = qRound(page.widthMm / 25.4 * logicalDpiX());
    // Wraps at the paper width in screen pixels: a 58 mm receipt at 96 dpi gives 58 / 25.4 * 96 ≈
    // 219 px.
    m_preview->setLineWrapMode(QTextEdit::FixedPixelWidth);
    m_preview->setLineWrapColumnOrWidth(width);
    m_preview->setHtml(report.html());
}

bool TReportDesigner::save()
{
    // Refreshing first cancels a pending timer and makes the preview match the text about to be
    // written.
    refreshPreview();
    // Creates the folder of a new template so the write can succeed; if that fails, the save
    // reports the error.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QString error;
    if (saveFileAtomically(m_path, m_editor->toPlainText().toUtf8(), &error)) {
        // Clearing the flag makes mayClose() stop asking until the next edit.
        m_editor->document()->setModified(false);
        m_status->setText(QStringLiteral("已保存"));
        return true;
    }
    m_status->setText(QStringLiteral("保存失败：") + error);
    return false;
}

// True when nothing is unsaved or no callback is set (changes are thrown away); otherwise the
// callback decides.
bool TReportDesigner::mayClose() { return !isModified() || !m_confirmDiscard || m_confirmDiscard(); }

// When the callback returns false, the dialog stays open.
void TReportDesigner::reject()
{
    if (mayClose())
        QDialog::reject();
}

} // namespace hy
