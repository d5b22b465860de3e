/*
 * Checks a money edit's text one character at a time, then lets Money::parse decide whether the
 * amount still fits; installMoneyKeyFilter makes the edit the filter's parent.
 */
#include "core/ui/moneykeyfilter.h"

#include "core/money.h"

#include <QLineEdit>

namespace hy {

QValidator::State MoneyKeyFilter::validate(QString &input, int &) const
{
    if (input.isEmpty())
        return Acceptable;
    int decimals = 0;
    bool point = false;
    for (QChar c : input) {
        if (c == u'.') {
            if (point)
                return Invalid;
            point = true;
        } else if (c >= u'0' && c <= u'9') {
            // Only digits after the point are counted: "1.23" passes, but "1.234" is Invalid at
            // its third decimal.
            if (point && ++decimals > 2)
                return Invalid;
        } else {
            return Invalid;
        }
    }
    // A lone point is Intermediate, so typing can go on to ".5".
    if (input == u".")
        return Intermediate;
    // The whole part must still fit the money type.
    return Money::parse(input, 2, false) ? Acceptable : Invalid;
}

void installMoneyKeyFilter(QLineEdit *edit) { edit->setValidator(new MoneyKeyFilter(edit)); }

} // namespace hy
