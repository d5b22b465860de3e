/*
 * Reads the first worksheet of an .xlsx workbook into a TableSheet of text cells, unpacking parts
 * with libzip through zipApi and parsing them with QXmlStreamReader. readXlsx first resolves the
 * first sheet's part through workbook.xml and its relationships, picking up the 1904 date flag on
 * the way, then loads the shared-string table and, from styles.xml, which cell styles show dates.
 * It then streams the sheet XML, tracking the current row and the next column so cells without a
 * reference still land in place, and turns each cell into text by its t attribute. Each failure
 * throws SheetError, and each part read is capped at SheetReader::entryLimit bytes.
 */
#include "platform/sheet/sheetreader.h"

#include "platform/sheet/zipapi.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace hy::sheet_detail {

namespace {

using Zip = ZipApi;

// libzip is opened at the first workbook read.
const Zip &libzip()
{
    const Zip &api = zipApi();
    if (!api.error.isEmpty())
        throw SheetError(api.error);
    return api;
}

class Archive {
public:
    // The constructor throws instead of leaving m_zip null, so the other members can rely on an
    // open archive.
    explicit Archive(const QString &path) : m_api(libzip()), m_path(path)
    {
        int err = 0;
        const QByteArray name = QFile::encodeName(path);
        m_zip = m_api.open(name.constData(), ZIP_RDONLY, &err);
        if (!m_zip)
            throw SheetError(QStringLiteral("%1 is no readable zip archive (%2)").arg(path).arg(err));
    }
    ~Archive() { m_api.discard(m_zip); }

    // Entry names match case-insensitively here and in read.
    bool has(const QString &entry) const { return m_api.name_locate(m_zip, entry.toUtf8().constData(), ZIP_FL_NOCASE) >= 0; }

    QByteArray read(const QString &entry) const
    {
        const QByteArray name = entry.toUtf8();
        const zip_int64_t index = m_api.name_locate(m_zip, name.constData(), ZIP_FL_NOCASE);
        if (index < 0)
            throw SheetError(QStringLiteral("%1 lacks %2").arg(m_path, entry));
        // The size the archive states is checked first, and what is unpacked as it comes: the statement may lie.
        const qint64 limit = SheetReader::entryLimit();
        const auto tooLarge = [&] { return SheetError(QStringLiteral("%1: %2 unpacks to more than %3 bytes").arg(m_path, entry).arg(limit)); };
        zip_stat_t st;
        m_api.stat_init(&st);
        // A failed stat or one without a size just skips this early check; the loop below still
        // enforces the limit on the bytes actually unpacked.
        if (m_api.stat_index(m_zip, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(limit))
            throw tooLarge();
        zip_file_t *f = m_api.fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!f)
            throw SheetError(QStringLiteral("%1: cannot open %2 (%3)").arg(m_path, entry, QString::fromUtf8(m_api.strerror(m_zip))));
        QByteArray data;
        char buffer[65536];
        zip_int64_t n;
        bool over = false;
        while ((n = m_api.fread(f, buffer, sizeof buffer)) > 0) {
            // With a limit of 100000 and 98304 bytes held, a 65536-byte chunk makes 163840, over
            // the limit, so reading stops before appending it.
            if (data.size() + n > limit) {
                over = true;
                break;
            }
            data.append(buffer, qsizetype(n));
        }
        // n is kept before fclose so the file is always closed before either error is thrown; an
        // overrun is reported ahead of a read error.
        const bool failed = n < 0;
        m_api.fclose(f);
        if (over)
            throw tooLarge();
        if (failed)
            throw SheetError(QStringLiteral("%1: %2 is damaged").arg(m_path, entry));
        return data;
    }

private:
    const Zip &m_api;
    QString m_path;
    zip_t *m_zip = nullptr;
};

void check(const QXmlStreamReader &xml, const QString &entry)
{
    if (xml.hasError())
        throw SheetError(QStringLiteral("%1: %2").arg(entry, xml.errorString()));
}

// The texts of every <t> of an element, phonetic guides (<rPh>) left out; the reader stands on the end tag.
QString collectText(QXmlStreamReader &xml)
{
    // The starting element's name is kept so the loop stops at its own end tag; nested rPh
    // elements are counted, so a <t> inside any phonetic run is left out.
    const QString end = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

QStringList readSharedStrings(const Archive &zip, const QString &entry)
{
    QStringList strings;
    // A workbook without this part yields an empty list, so any cell of type s then fails as a
    // missing shared string.
    if (!zip.has(entry))
        return strings;
    QXmlStreamReader xml(zip.read(entry));
    while (!xml.atEnd()) {
        xml.readNext();
        // Each <si> adds exactly one entry, even an empty one, so list positions match the indexes
        // cells of type s carry.
        if (xml.isStartElement() && xml.name() == u"si")
            strings << collectText(xml);
    }
    check(xml, entry);
    return strings;
}

bool isDateFormatCode(QString code)
{
    // Quoted texts, escaped characters and bracketed parts (colours, locales) carry no date letters.
    static const QRegularExpression noise(QStringLiteral("\"[^\"]*\"|\\\\.|\\[[^\\]]*\\]|_.|\\*."));
    // For example "[$-409]d-mmm" becomes "d-mmm" and counts as a date, while "0.00 \"m\"" becomes
    // "0.00 " and does not.
    code.remove(noise);
    for (QChar c : code) {
        const QChar l = c.toLower();
        if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's')
            return true;
    }
    return false;
}

bool isBuiltInDateFormat(int id) { return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58); }

// For each cell style (the s attribute), whether it shows a date.
QVector<bool> readDateStyles(const Archive &zip, const QString &entry)
{
    QVector<bool> styles;
    if (!zip.has(entry))
        return styles;
    QHash<int, bool> customDate;
    QXmlStreamReader xml(zip.read(entry));
    // Only xf elements inside cellXfs are collected, since cellStyleXfs holds xf elements too and
    // those positions are not cell style indexes.
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // numFmt entries are gathered as they stream by, so only those read before an xf can
            // affect it.
            if (xml.name() == u"numFmt")
                customDate.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                                  isDateFormatCode(xml.attributes().value(QLatin1String("formatCode")).toString()));
            else if (xml.name() == u"cellXfs")
                inCellXfs = true;
            else if (inCellXfs && xml.name() == u"xf") {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                // A numFmt defined in the part overrides the built-in id ranges; one entry per xf
                // keeps the position equal to a cell's s index.
                styles << (customDate.contains(id) ? customDate.value(id) : isBuiltInDateFormat(id));
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    check(xml, entry);
    return styles;
}

// "xl/" + target, or the absolute part name without its leading '/'.
QString partName(const QString &base, const QString &target)
{
    // With base "xl", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml" and "../x.xml"
    // gives "x.xml"; a ".." past the root is dropped rather than failing.
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = base.split(u'/', Qt::SkipEmptyParts);
    for (const QString &p : target.split(u'/', Qt::SkipEmptyParts)) {
        if (p == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (p != u".") {
            parts << p;
        }
    }
    return parts.join(u'/');
}

// The part of the first worksheet by position, and whether the workbook counts dates from 1904.
QString firstSheetPart(const Archive &zip, bool *date1904)
{
    const QString workbook = QStringLiteral("xl/workbook.xml");
    QXmlStreamReader xml(zip.read(workbook));
    QString relId;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // Reading stops at the first <sheet>, so only a workbookPr before it sets the flag;
        // otherwise date1904 keeps the caller's value.
        if (xml.name() == u"workbookPr") {
            const auto v = xml.attributes().value(QLatin1String("date1904"));
            *date1904 = v == u"1" || v == u"true";
        } else if (xml.name() == u"sheet") {
            // An r-prefixed id is preferred; any attribute named id is used only when none is
            // found.
            for (const QXmlStreamAttribute &a : xml.attributes())
                if (a.name() == u"id" && a.prefix() == u"r")
                    relId = a.value().toString();
            if (relId.isEmpty())
                for (const QXmlStreamAttribute &a : xml.attributes())
                    if (a.name() == u"id")
                        relId = a.value().toString();
            break;
        }
    }
    check(xml, workbook);
    if (relId.isEmpty())
        throw SheetError(QStringLiteral("the workbook has no worksheet"));
    const QString rels = QStringLiteral("xl/_rels/workbook.xml.rels");
    QXmlStreamReader r(zip.read(rels));
    while (!r.atEnd()) {
        r.readNext();
        // The target is resolved against "xl", where workbook.xml lives.
        if (r.isStartElement() && r.name() == u"Relationship" && r.attributes().value(QLatin1String("Id")) == relId)
            return partName(QStringLiteral("xl"), r.attributes().value(QLatin1String("Target")).toString());
    }
    check(r, rels);
    throw SheetError(QStringLiteral("the first worksheet's part is not named"));
}

// "BC12" → column 54, row 11 (0-based); false when the reference is not one.
bool parseReference(QStringView ref, int *row, int *column)
{
    int c = 0;
    qsizetype i = 0;
    while (i < ref.size() && ref.at(i).isLetter()) {
        // "BC12": B gives 2, then C gives 2*26+3 = 55, so column 54; the digits "12" give row 11.
        // A column above 16384 is refused.
        c = c * 26 + (ref.at(i).toUpper().unicode() - u'A' + 1);
        if (c > 16384)
            return false;
        ++i;
    }
    // Letters with no digits ("A") and digits with no letters ("12") are both refused, as is
    // "$A$1", since '$' is not a letter.
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || r < 1)
        return false;
    *row = r - 1;
    *column = c - 1;
    return true;
}

} // namespace

std::unique_ptr<TableSheet> readXlsx(const QString &path)
{
    Archive zip(path);
    bool date1904 = false;
    // The sheet part is found first so a workbook without a named first sheet fails before the
    // shared strings and styles are unpacked.
    const QString sheetPart = firstSheetPart(zip, &date1904);
    const QStringList shared = readSharedStrings(zip, QStringLiteral("xl/sharedStrings.xml"));
    const QVector<bool> dateStyles = readDateStyles(zip, QStringLiteral("xl/styles.xml"));

    auto sheet = std::make_unique<TableSheet>();
    QXmlStreamReader xml(zip.read(sheetPart));
    int row = -1;
    int nextColumn = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            // A row without a positive r follows the previous row; a first row without one becomes
            // row 0.
            row = r > 0 ? r - 1 : row + 1;
            nextColumn = 0;
            continue;
        }
        if (xml.name() != u"c")
            continue;
        const QXmlStreamAttributes attrs = xml.attributes();
        // A cell before any row lands in row 0, and a cell without r takes the column after the
        // previous cell of its row.
        int r = row < 0 ? 0 : row;
        int c = nextColumn;
        // An r that does not parse throws instead of guessing a position.
        if (const auto ref = attrs.value(QLatin1String("r")); !ref.isEmpty() && !parseReference(ref, &r, &c))
            throw SheetError(QStringLiteral("%1: bad cell reference %2").arg(sheetPart, ref.toString()));
        nextColumn = c + 1;
        const QString type = attrs.value(QLatin1String("t")).toString();
        // A missing s reads as 0, the first cell style.
        const int style = attrs.value(QLatin1String("s")).toInt();
        QString value;
        QString inlineText;
        // Children other than <v> and <is>, such as formulas, are skipped whole so their text
        // cannot be taken for the value.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == u"v")
                    value = xml.readElementText();
                else if (xml.name() == u"is")
                    inlineText = collectText(xml);
                else
                    xml.skipCurrentElement();
            } else if (xml.isEndElement() && xml.name() == u"c") {
                break;
            }
        }
        QString text;
        if (type == u"s") {
            bool ok = false;
            const int index = value.toInt(&ok);
            if (!ok || index < 0 || index >= shared.size())
                throw SheetError(QStringLiteral("%1: shared string %2 is missing").arg(sheetPart, value));
            text = shared.at(index);
        } else if (type == u"inlineStr") {
            text = inlineText;
        } else if (type == u"str" || type == u"e") {
            text = value;
        } else if (type == u"b") {
            // "1" gives TRUE, an empty value gives no cell, and any other value gives FALSE.
            text = value == u"1" ? QStringLiteral("TRUE") : value.isEmpty() ? QString() : QStringLiteral("FALSE");
        } else if (type == u"d") {
            // The ISO text keeps at most its date and seconds, the T becomes a space, and a time
            // of exactly midnight is dropped to leave the date alone.
            text = value.left(19).replace(u'T', u' ');
            if (text.endsWith(QStringLiteral(" 00:00:00")))
                text.chop(9);
        } else if (!value.isEmpty()) {
            bool ok = false;
            // A value that is not a number is kept as written; a number under a date style is
            // printed as a date on the workbook's date base, and a style index out of range counts
            // as a number.
            const double number = value.toDouble(&ok);
            if (!ok)
                text = value;
            else if (style >= 0 && style < dateStyles.size() && dateStyles.at(style))
                text = sheetDateText(number, date1904);
            else
                text = sheetNumberText(number);
        }
        if (!text.isEmpty())
            sheet->setCell(r, c, text);
    }
    check(xml, sheetPart);
    return sheet;
}

} // namespace hy::sheet_detail
