#include "sales/productpinyin.h"

namespace hy {

// The shared PinyinInitials converter is not part of the core yet; until it is, the initials stay empty
// and products are found by name and barcode. Switch this one function when it lands.
QString productInitials(const QString &name)
{
    Q_UNUSED(name);
    return {};
}

} // namespace hy
