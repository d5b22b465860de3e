#pragma once

#include <QByteArray>
#include <QString>

namespace hy {

class IniStore;

// The branding file "softini.ini" beside the program: section "公司信息", keys that are the about box's
// captions ("公司名称：", "地    址：", ... "软件名称："), values scrambled with an 8-character key. The program
// only reads it; the writer below exists for tests and for whoever prepares a shop's file.
namespace branding {

// The key the program scrambles with, unless setting branding/key names another.
QString defaultKey();
// The key in use: branding/key of the settings, else the default.
QString keyFrom(const IniStore &settings);

// Descrambles a value: the first hex pair is the start value, every further full pair one plain byte. Stops
// at the first pair that is not hexadecimal and returns what it has (so a damaged file never fails a window).
// The plain bytes are UTF-8 text.
QString descramble(const QString &value, const QString &key);
// The inverse, for a given start value (0-255): descramble(scramble(t, k, s), k) == t for texts without the
// byte 0 (a plain byte equal to 255 comes back only where the XOR equals the start, as the scheme has it).
QString scramble(const QByteArray &plain, const QString &key, int start);

// ReadCompanyInfo: the descrambled value of key in section "公司信息" of programDir/softini.ini; empty when the
// file, section or key is missing.
QString ReadCompanyInfo(const QString &programDir, const QString &key, const QString &scrambleKey);

// The main window's caption: product, telephone and company joined by single blanks.
QString windowCaption(const QString &programDir, const QString &scrambleKey);

} // namespace branding
} // namespace hy
