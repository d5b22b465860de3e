#pragma once

class QDateTimeEdit;

namespace hy {

// Every date box of the program takes a date typed as people write it: "2026-12-01", "2026/12/01", "2026.12.01",
// "20261201", "2026-1-5", and for a box with a time "2026-12-01 08:30:00". Typing after the box was entered by
// Tab or as the window opened writes the whole date from its first part; after a click, or after the arrow keys
// moved to a part, it writes from that part ("09" over the day clicked), unless the keys are more than that part
// takes (a third digit, a month of 19): then they are a whole date, written from the first part. A part ends at
// its width (four digits of a year, two of the others), when no further digit could keep it in range ("5" as a
// month), or at a separator ("-", "/", ".", " ", ":"); a separator right after a part that ended itself only
// confirms that end. A digit no part can take is refused with a note at the box, and a day the month does not
// have ("2026-02-30") becomes the month's last day, marked, with a note saying so.
void acceptWrittenDates(QDateTimeEdit *box);

} // namespace hy
