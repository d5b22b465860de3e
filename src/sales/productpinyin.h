#pragma once

#include <QString>

namespace hy {

// The pinyin initials stored with a product (sp.pinyin) for the pickers' search.
QString productInitials(const QString &name);

} // namespace hy
