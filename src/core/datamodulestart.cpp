/*
 * Runs Tdm::DataModuleCreate on a thread of its own and brings its result, error text or exception
 * back to the constructing thread. Upgrade progress and the end notice are posted to m_receiver,
 * which lives on the calling thread, so they run only while that thread handles events. join()
 * runs a local loop for them until the end arrives, then waits for the thread; wait() joins, then
 * rethrows or returns.
 */
#include "core/datamodulestart.h"

#include <QEventLoop>
#include <QThread>

namespace hy {

DataModuleStart::DataModuleStart(Tdm &module, SchemaUpgrade::Progress upgradeProgress)
    : m_module(module), m_progress(std::move(upgradeProgress)), m_receiver(std::make_unique<QObject>())
{
    QThread *caller = QThread::currentThread();
    // The caller is read here, before the thread starts, because inside run() currentThread()
    // would be the new thread.
    m_thread.reset(QThread::create([this, caller] { run(caller); }));
    m_thread->setObjectName(QStringLiteral("data module start"));
    m_thread->start();
}

DataModuleStart::~DataModuleStart() { join(); }

void DataModuleStart::run(QThread *caller)
{
    SchemaUpgrade::Progress told;
    if (m_progress)
        // Blocking: the upgrade's first change waits until the calling thread has put its progress up.
        told = [this](SchemaUpgrade::Step step, int done, int total) {
            QMetaObject::invokeMethod(
                m_receiver.get(), [&] { m_progress(step, done, total); }, Qt::BlockingQueuedConnection);
        };
    try {
        m_result = m_module.DataModuleCreate(&m_error, told);
    } catch (...) {
        m_failure = std::current_exception();
    }
    // Done before the end is posted, so the connection belongs to the caller by the time join()
    // returns.
    m_module.db().handOverTo(caller);
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [this] {
            m_ended = true;
            if (m_waiting)
                m_waiting->quit();
        },
        Qt::QueuedConnection);
}

void DataModuleStart::join()
{
    if (m_joined)
        return;
    if (!m_ended) {
        // The start's progress and its end are told through these events.
        QEventLoop loop;
        m_waiting = &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_waiting = nullptr;
    }
    m_thread->wait();
    m_joined = true;
}

Tdm::StartResult DataModuleStart::wait(QString *error)
{
    join();
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    if (error)
        *error = m_error;
    return m_result;
}

} // namespace hy
