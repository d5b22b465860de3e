#pragma once

#include <QImage>
#include <QString>

namespace hy {

// Member photos: "HyPhoto/<id>.jpg" (or ".bmp", from earlier versions) under the program folder.

// The stored photo of a member: the ".jpg" file when it exists, else the ".bmp" one; a null image when
// there is none or it cannot be read.
QImage loadMemberPhoto(const QString &programDir, qint64 memberId);

// A picture file the operator chose; a null image with a reason when it cannot be read.
QImage readPhotoFile(const QString &path, QString *error);

// Stores the photo as "HyPhoto/<id>.jpg" (scaled down to at most kMaxPhotoSide pixels, JPEG), removing
// any earlier ".bmp" or ".jpg" of the member. Throws std::runtime_error when it cannot be written.
void storeMemberPhoto(const QString &programDir, qint64 memberId, const QImage &photo);

constexpr int kMaxPhotoSide = 800;

} // namespace hy
