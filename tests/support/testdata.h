#pragma once

#include <QString>

namespace hy::test {

// A committed test file, by its path under tests/ ("sales/data/goods.xls").
inline QString testDataPath(const QString &relative) { return QStringLiteral(HY_TESTS_DIR) + u'/' + relative; }

} // namespace hy::test
