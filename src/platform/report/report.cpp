/*
 * Fills an HTML template's [name] fields from ReportData, repeating the part between the rows
 * markers once per row. It reads the page size from meta tags in the template. The result is laid
 * out in a QTextDocument, with millimetres converted to pixels at the source resolution, then
 * printed onto a paged device. html, page, document and paint derive everything from the stored
 * template on each call, so load or setTemplateText comes first.
 */
#include "platform/report/report.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>

namespace hy {

namespace {

// Markers around the repeated block; both markers are dropped from the output when both are found.
const QString kRowsBegin = QStringLiteral("<!--rows-->");
const QString kRowsEnd = QStringLiteral("<!--/rows-->");

QString escaped(const QString &value)
{
    QString s = value.toHtmlEscaped();
    // CRLF collapses first so each line break becomes one <br/>: "a\r\nb" gives "a<br/>b" with no
    // stray carriage return.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\n', QStringLiteral("<br/>"));
    return s;
}

// One pass over text: every "[name]" that a lookup knows becomes its escaped value. Values are never scanned
// again, so a value holding "[x]" prints as typed.
template <typename Lookup>
QString fillFields(const QString &text, Lookup lookup)
{
    // A name holds no brackets, whitespace or angle brackets, so "[a b]" or "[<b>]" stays literal,
    // as does an unknown name.
    static const QRegularExpression field(QStringLiteral("\\[([^\\[\\]\\s<>]+)\\]"));
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    auto it = field.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(copied, m.capturedStart() - copied);
        if (const QString *value = lookup(m.captured(1)))
            out += escaped(*value);
        else
            out += m.captured();
        copied = m.capturedEnd();
    }
    out += QStringView(text).mid(copied);
    return out;
}

QString metaContent(const QString &templ, const QString &name)
{
    // The name attribute must come before content; a missing tag gives an empty string.
    const QRegularExpression meta(QStringLiteral("<meta\\s+name\\s*=\\s*[\"']%1[\"']\\s+content\\s*=\\s*[\"']([^\"']*)[\"']")
                                      .arg(QRegularExpression::escape(name)),
                                  QRegularExpression::CaseInsensitiveOption);
    return meta.match(templ).captured(1).trimmed();
}

// The resolution a document without a paint device lays out at; QTextDocument::print scales from it.
qreal sourceDpi()
{
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return qRound(screen->logicalDotsPerInchX());
    return 100;
}

// Example: 80 mm at 96 dpi is 80 / 25.4 × 96 ≈ 302.4 px.
qreal mmToPx(double mm) { return mm / 25.4 * sourceDpi(); }
double pxToMm(qreal px) { return px * 25.4 / sourceDpi(); }

} // namespace

QString fillReportTemplate(const QString &templ, const ReportData &data)
{
    auto variable = [&](const QString &name) -> const QString * {
        const auto it = data.variables.constFind(name);
        return it == data.variables.cend() ? nullptr : &*it;
    };
    const qsizetype begin = templ.indexOf(kRowsBegin);
    // The end marker is searched only after the begin marker; if either is missing, the whole
    // template is filled from variables alone.
    const qsizetype end = begin < 0 ? -1 : templ.indexOf(kRowsEnd, begin + kRowsBegin.size());
    if (begin < 0 || end < 0)
        return fillFields(templ, variable);
    const QString block = templ.mid(begin + kRowsBegin.size(), end - begin - kRowsBegin.size());
    QString rows;
    for (const auto &row : data.rows) {
        rows += fillFields(block, [&](const QString &name) -> const QString * {
            const auto it = row.constFind(name);
            // A row's own value wins; a name the row lacks falls back to the report variables.
            return it == row.cend() ? variable(name) : &*it;
        });
    }
    // With no rows the block vanishes, and the text around it is still filled.
    return fillFields(templ.left(begin), variable) + rows + fillFields(templ.mid(end + kRowsEnd.size()), variable);
}

ReportPage readReportPage(const QString &templ)
{
    ReportPage page;
    bool ok = false;
    if (const double w = metaContent(templ, QStringLiteral("hy-page-width")).toDouble(&ok); ok && w > 0)
        page.widthMm = w;
    const QString height = metaContent(templ, QStringLiteral("hy-page-height"));
    // "auto" sets height 0, meaning a roll. A non-numeric or non-positive height keeps the
    // default.
    if (height.compare(u"auto", Qt::CaseInsensitive) == 0)
        page.heightMm = 0;
    else if (const double h = height.toDouble(&ok); ok && h > 0)
        page.heightMm = h;
    if (const double m = metaContent(templ, QStringLiteral("hy-page-margin")).toDouble(&ok); ok && m >= 0)
        page.marginMm = m;
    // Example: width 80 mm with margin 30 mm gives a 20 mm margin.
    page.marginMm = qMin(page.marginMm, page.widthMm / 4);
    return page;
}

bool Report::load(const QString &templatePath)
{
    // State is reset first, so a file that fails to open leaves an empty, unloaded template.
    m_path = templatePath;
    m_loaded = false;
    m_template.clear();
    QFile f(templatePath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    m_template = QString::fromUtf8(f.readAll());
    m_loaded = true;
    return true;
}

void Report::setTemplateText(const QString &html)
{
    m_template = html;
    m_loaded = true;
}

QString Report::html() const { return fillReportTemplate(m_template, m_data); }

ReportPage Report::page() const { return readReportPage(m_template); }

std::unique_ptr<QTextDocument> Report::document(ReportPage *laidOutPage) const
{
    ReportPage page = this->page();
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(mmToPx(page.marginMm));
    doc->setHtml(html());
    const qreal width = mmToPx(page.widthMm);
    doc->setTextWidth(width);
    if (page.heightMm <= 0) {
        // A roll: one page exactly as long as the content (a little slack so nothing spills onto a second one).
        const qreal height = doc->documentLayout()->documentSize().height() + 2;
        page.heightMm = pxToMm(height);
        doc->setPageSize(QSizeF(width, height));
    } else {
        doc->setPageSize(QSizeF(width, mmToPx(page.heightMm)));
    }
    // The caller gets the resolved roll length, not the 0 the template asked for.
    if (laidOutPage)
        *laidOutPage = page;
    return doc;
}

bool Report::paint(QPagedPaintDevice *device) const
{
    ReportPage page;
    const auto doc = document(&page);
    // The document keeps its own margins; a printer that needs wider ones keeps its minimum.
    if (!device->setPageSize(QPageSize(QSizeF(page.widthMm, page.heightMm), QPageSize::Millimeter)))
        return false;
    device->setPageOrientation(QPageLayout::Portrait);
    device->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    doc->print(device);
    return true;
}

} // namespace hy
