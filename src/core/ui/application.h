#pragma once

#include <QApplication>

namespace hy {

// The application object: an exception that escapes an event handler is shown in one error box and the
// program keeps running, as the platform's standard error box did.
// It also makes Qt's own texts Chinese (buttons, month and day names) whatever the system locale.
class Application : public QApplication {
public:
    Application(int &argc, char **argv);
    // Loads Qt's Chinese translations and sets the Chinese locale for dates and numbers; false when the
    // translation files are not installed (the program still runs, with Qt's texts in English).
    static bool installChineseTexts();
    // The program's common look and keyboard flow: read-only boxes are grey, so no operator types into a box
    // that takes nothing, and Tab passes them by; Tab leaves every text area, Enter on a focused button presses it.
    static void installLook();
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace hy
