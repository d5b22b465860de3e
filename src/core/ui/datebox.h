#pragma once

class QDateTimeEdit;

namespace hy {

// A date box takes typed digits over the part the cursor stands in: the first digit after the box was
// entered (by Tab, a click or the window opening) selects that part, so "2025" typed over the year replaces
// it and the next parts follow as they fill, instead of digits piling up against a part that is full.
void typeOverDateParts(QDateTimeEdit *box);

} // namespace hy
