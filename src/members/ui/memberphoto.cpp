/*
 * Reads and stores member photos under HyPhoto in the program folder. Loading tries ".jpg" and
 * then ".bmp", applying the orientation stored in the image. Storing removes both earlier files,
 * scales the picture down and flattens any transparency onto white. It then writes a JPEG through
 * QSaveFile, which replaces the target only on commit.
 */
#include "members/ui/memberphoto.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>

#include <stdexcept>

namespace hy {

namespace {

QString photoPath(const QString &programDir, qint64 memberId, const char *extension)
{
    return QDir(programDir).filePath(QStringLiteral("HyPhoto/") + QString::number(memberId) + QLatin1String(extension));
}

} // namespace

QImage loadMemberPhoto(const QString &programDir, qint64 memberId)
{
    // ".jpg" is tried first, so when both files exist the ".bmp" is never read.
    for (const char *ext : {".jpg", ".bmp"}) {
        const QString path = photoPath(programDir, memberId, ext);
        if (QFile::exists(path)) {
            QImageReader reader(path);
            // Auto transform applies the orientation recorded in the file, so a photo saved
            // rotated by a camera shows upright.
            reader.setAutoTransform(true);
            return reader.read(); // an unreadable file shows no picture
        }
    }
    return {};
}

QImage readPhotoFile(const QString &path, QString *error)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull() && error)
        *error = QStringLiteral("照片文件无法读取：") + reader.errorString();
    return image;
}

void storeMemberPhoto(const QString &programDir, qint64 memberId, const QImage &photo)
{
    if (!QDir(programDir).mkpath(QStringLiteral("HyPhoto")))
        throw std::runtime_error("照片文件夹无法创建");
    QFile::remove(photoPath(programDir, memberId, ".bmp"));
    QFile::remove(photoPath(programDir, memberId, ".jpg"));
    QImage image = photo;
    // Scaling keeps the aspect ratio and only shrinks. A 1600×1200 picture becomes 800×600, while
    // a 500×400 one is stored unchanged.
    if (image.width() > kMaxPhotoSide || image.height() > kMaxPhotoSide)
        image = image.scaled(kMaxPhotoSide, kMaxPhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency; a white ground keeps transparent parts light.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        // The temporary QPainter ends at the end of this statement, so the painting is finished
        // before flat is copied into image.
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }
    QSaveFile file(photoPath(programDir, memberId, ".jpg"));
    // Unbuffered: a full disk fails a write and so the commit, which then keeps the old photo.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !image.save(&file, "JPG", 90) || !file.commit())
        throw std::runtime_error("照片保存失败");
}

} // namespace hy
