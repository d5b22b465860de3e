#pragma once

#include "platform/reportdata.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QPagedPaintDevice;
class QTextDocument;

namespace hy {

// The paper of a template, from its meta tags (sizes in millimetres):
//   <meta name="hy-page-width" content="58">     default 210
//   <meta name="hy-page-height" content="auto">  default 297; "auto" makes one page as long as the content
//   <meta name="hy-page-margin" content="2">     default 10
struct ReportPage {
    double widthMm = 210;
    double heightMm = 297; // 0: as long as the content (receipt rolls)
    double marginMm = 10;
};

// A report template: an HTML file "report/<stem>.html" with "[name]" fields and at most one block between
// <!--rows--> and <!--/rows--> that is repeated for every row. Inside the block a row's fields come before
// the variables; a field nobody supplies stays as written. Values are HTML-escaped and their line breaks kept.
class Report {
public:
    Report() = default;
    explicit Report(const QString &templatePath) { load(templatePath); }

    // Reads the template; false when the file does not exist or cannot be read ("表格文件不存在").
    bool load(const QString &templatePath);
    void setTemplateText(const QString &html);
    bool isLoaded() const { return m_loaded; }
    QString templatePath() const { return m_path; }
    QString templateText() const { return m_template; }

    ReportData &data() { return m_data; }
    const ReportData &data() const { return m_data; }
    void setData(const ReportData &data) { m_data = data; }

    QString html() const;
    ReportPage page() const;

    // The filled document laid out for its paper, and the paper's height once the content is known.
    std::unique_ptr<QTextDocument> document(ReportPage *laidOutPage = nullptr) const;
    // Paints every page onto a device whose page layout paint() sets first; false when painting failed.
    bool paint(QPagedPaintDevice *device) const;

private:
    QString m_path;
    QString m_template;
    bool m_loaded = false;
    ReportData m_data;
};

// The message of a missing template.
inline QString reportMissingText() { return QStringLiteral("表格文件不存在"); }

// Fills a template with data (the whole of the report's text work; no painting).
QString fillReportTemplate(const QString &templ, const ReportData &data);
ReportPage readReportPage(const QString &templ);

} // namespace hy
