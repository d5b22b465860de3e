#pragma once

#include <QString>

namespace hy {

enum class PinyinKind {
    Name,  // a person's name: its first character(s) are read as a surname (单 shan, 曾 zeng, 尉迟 yu chi)
    Plain, // words: product and category names, companies, anything not a person's name
};

// The lower-case pinyin initials that shops type to find members and products: one letter per Chinese character,
// letters and digits kept lower-cased (full-width forms folded, "Ａ１" gives "a1"), everything else dropped.
// "长城葡萄酒" gives "ccptj", "单价" "dj"; as a Name "曾小明" gives "zxm" and "单田芳" "stf".
//
// A character with several readings is read in context: the longest phrase of the built-in phrase list (from a
// pinyin phrase dictionary) that starts at it decides, for a Name the surname list first decides the leading
// surname, and characters that neither covers take ICU's "Han-Latin; Latin-ASCII" reading. A Chinese character
// ICU cannot read gives no letter. Surname readings are for persons only, so a word never takes one by default.
//
// The phrase list loads on the first call (a few tens of milliseconds); afterwards a call costs microseconds.
// Safe to call from any thread.
QString PinyinInitials(const QString &text, PinyinKind kind = PinyinKind::Plain);

} // namespace hy
