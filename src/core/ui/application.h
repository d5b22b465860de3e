#pragma once

#include <QApplication>

namespace hy {

// The application object: an exception that escapes an event handler is shown in one error box and the
// program keeps running, as the platform's standard error box did.
class Application : public QApplication {
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace hy
