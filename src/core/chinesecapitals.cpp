#include "core/chinesecapitals.h"

namespace hy {

QString MoneyToChineseCapitals(Money amount)
{
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QString units = QStringLiteral("分角元拾佰仟万拾佰仟亿拾佰仟");
    QString text = amount.toString(2);
    QString sign;
    if (text.startsWith(u'-')) {
        sign = QStringLiteral("负");
        text.remove(0, 1);
    }
    text.remove(u'.');
    if (text.size() > units.size())
        return {};
    QString result;
    result.reserve(text.size() * 2);
    // Walk from the hundredths upward so the k-th digit from the right takes the k-th unit.
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text.at(text.size() - 1 - k);
        result.prepend(units.at(k));
        result.prepend(digits.at(c.unicode() - u'0'));
    }
    // "-0.00" never happens (toString gives "0.00" for zero), so the sign only stands before a real amount.
    return sign + result;
}

} // namespace hy
