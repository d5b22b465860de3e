#pragma once

#include "support/testdata.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zip.h>

// Made through libzip itself: a test including this links PkgConfig::LIBZIP.
namespace hy::test {

// A copy of goods.xlsx whose first worksheet carries `padding` spaces before its end tag: whitespace the XML
// allows, which deflate packs to a few kilobytes however much it unpacks to.
inline QString paddedWorkbook(const QString &folder, qint64 padding)
{
    const QString path = folder + QStringLiteral("/padded.xlsx");
    QFile::remove(path);
    if (!QFile::copy(test::testDataPath(QStringLiteral("sales/data/goods.xlsx")), path))
        return {};
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), 0, &error);
    if (!archive)
        return {};
    const char *entry = "xl/worksheets/data.xml";
    QByteArray xml;
    if (zip_file_t *f = zip_fopen(archive, entry, 0)) {
        char buffer[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
            xml.append(buffer, qsizetype(n));
        zip_fclose(f);
    }
    const qsizetype end = xml.lastIndexOf("</worksheet>");
    if (end < 0) {
        zip_discard(archive);
        return {};
    }
    xml.insert(end, QByteArray(qsizetype(padding), ' '));
    zip_source_t *source = zip_source_buffer(archive, xml.constData(), zip_uint64_t(xml.size()), 0);
    if (!source || zip_file_add(archive, entry, source, ZIP_FL_OVERWRITE) < 0 || zip_close(archive) != 0) {
        zip_source_free(source);
        zip_discard(archive);
        return {};
    }
    return path;
}

} // namespace hy::test
