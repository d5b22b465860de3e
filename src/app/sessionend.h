#pragma once

#include <QObject>

class QSocketNotifier;

namespace hy {

// Tells the program that the desktop session is ending: the session manager's request to save, or the
// termination signals (SIGTERM, SIGHUP) a logout sends. The signal handler only writes one byte into a pipe;
// the event loop turns it into ending(), so the leaving path runs on the GUI thread like every other way out.
class SessionEndWatcher : public QObject {
    Q_OBJECT
public:
    explicit SessionEndWatcher(QObject *parent = nullptr);
    ~SessionEndWatcher() override;

signals:
    void ending();

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace hy
