#pragma once

#include "core/datamodule.h"

#include <QObject>
#include <QString>

#include <exception>
#include <memory>

class QEventLoop;
class QThread;

namespace hy {

// The data module's start on a thread of its own, so the first window is built while the database opens and
// its upgrade is checked. Until wait() returns, the calling thread leaves the data module alone: its settings,
// its connection and its loaded state belong to the start. The upgrade's progress is told on the calling
// thread (the start waits there until it has been shown), and the connection is handed to the calling thread
// when the start ends.
class DataModuleStart {
public:
    DataModuleStart(Tdm &module, SchemaUpgrade::Progress upgradeProgress = {});
    // Waits for a start nobody waited for.
    ~DataModuleStart();
    DataModuleStart(const DataModuleStart &) = delete;
    DataModuleStart &operator=(const DataModuleStart &) = delete;

    // Runs the calling thread's events (never the operator's input) until the start has ended; its result, as
    // Tdm::DataModuleCreate gives it. What the start threw is thrown here.
    Tdm::StartResult wait(QString *error = nullptr);

private:
    void run(QThread *caller);
    void join();

    Tdm &m_module;
    SchemaUpgrade::Progress m_progress;
    // Lives on the calling thread: what the start posts there is run in its events.
    std::unique_ptr<QObject> m_receiver;
    std::unique_ptr<QThread> m_thread;
    // Written by the start's thread, read once it has been joined.
    Tdm::StartResult m_result = Tdm::StartResult::Ok;
    QString m_error;
    std::exception_ptr m_failure;
    // Written and read on the calling thread only.
    bool m_ended = false;
    bool m_joined = false;
    QEventLoop *m_waiting = nullptr;
};

} // namespace hy
