/*
 * Derives a product's stored pinyin initials from its name with the plain pinyin kind.
 */
#include "sales/productpinyin.h"

#include "core/pinyin.h"

namespace hy {

QString productInitials(const QString &name) { return PinyinInitials(name, PinyinKind::Plain); }

} // namespace hy
