#pragma once

#include <QDate>
#include <QStringView>
#include <QTime>

#include <optional>

namespace hy {

// The stored shapes "yyyy-MM-dd" and "HH:mm:ss" read straight from their digits, for loops over many rows:
// Qt's format parse builds a local date-time per call, with a time-zone look-up (a file status call) each
// time. Exactly that many characters, digits where digits belong and a real day or time; otherwise nothing,
// and the caller takes its general way.
std::optional<QDate> plainDate(QStringView text);
std::optional<QTime> plainTime(QStringView text);

} // namespace hy
