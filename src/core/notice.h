#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace hy {

// The vendor's notice file "qarnbiaojioem.txt": line 1 may start the scrolling status-bar text, line 6 the
// pop-up, line 7 is the link a click on the status-bar text opens. A file of six lines or fewer does nothing.
struct Notice {
    bool active = false;  // more than six lines
    bool scroll = false;  // line 1 begins with "显示"
    QString scrollText;   // from line 1's first "*" to its end (the whole line without one)
    bool popup = false;   // line 6 begins with "显示"
    QString popupAddress; // the rest of line 6 after its first "*" (the whole line without one)
    QString link;         // line 7
};

class NoticeParser {
public:
    // The body as fetched: text up to the first zero byte, UTF-8; lines split at CR LF, LF or CR.
    static Notice parse(const QByteArray &body);
    static QStringList lines(const QByteArray &body);
};

// The notice settings: notice/url (the address of the notice file; empty, the default, means no notice) and
// notice/homepage (the pop-up's page when line 6 names none).
QString noticeFileName();

} // namespace hy
