#pragma once

#include <QValidator>

class QLineEdit;

namespace hy {

// The entry filter of every money edit: a non-negative amount with at most two decimals and one point;
// no sign, no letters, no more digits than an amount can hold. Typed keys and pasted text alike.
// An empty edit is acceptable (the screens say what an empty amount means); a lone point is not yet.
class MoneyKeyFilter : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// Installs the filter on an edit (the filter is owned by the edit).
void installMoneyKeyFilter(QLineEdit *edit);

} // namespace hy
