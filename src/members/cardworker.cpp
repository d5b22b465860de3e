#include "members/cardworker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace hy {

namespace {

std::atomic<int> g_boundMs{3000};
// A call that returns within this time is waited for without running the caller's events: a quick reader
// changes nothing for the window, only a slow one lets its timers and painting go on.
constexpr int kQuietWaitMs = 30;
// A wait shorter than this shows no busy cursor, so a quick read does not flicker.
constexpr int kIndicatorDelayMs = 150;

std::function<void(bool)> &indicator()
{
    static std::function<void(bool)> f;
    return f;
}

// What the caller waits on: set done by the worker, and the caller's event loop woken.
struct Wait {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    QEventLoop *loop = nullptr; // the caller's loop while it waits, under mutex

    void finish()
    {
        std::lock_guard lock(mutex);
        done = true;
        if (loop)
            QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
        changed.notify_all();
    }
};

} // namespace

// Shared with the thread, which may outlive the worker object when a call never returns before the program
// ends: the thread is then left to the end of the process.
struct CardWorker::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> calls;
    bool stop = false;
    bool running = false;      // a call runs now
    bool overdue = false;      // the call that runs now passed its bound

    void serve()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stop || !calls.empty(); });
            if (calls.empty())
                return;
            std::function<void()> call = std::move(calls.front());
            calls.pop_front();
            running = true;
            lock.unlock();
            call();
            lock.lock();
            running = false;
            if (calls.empty())
                overdue = false;
            changed.notify_all();
        }
    }
};

CardWorker::CardWorker() : m_queue(std::make_shared<Queue>())
{
    std::thread([queue = m_queue] { queue->serve(); }).detach();
}

CardWorker::~CardWorker()
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->stop = true;
    m_queue->changed.notify_all();
}

bool CardWorker::stuck() const
{
    std::lock_guard lock(m_queue->mutex);
    return m_queue->overdue;
}

void CardWorker::post(std::function<void()> call)
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->calls.push_back(std::move(call));
    m_queue->changed.notify_all();
}

void CardWorker::drain()
{
    std::unique_lock lock(m_queue->mutex);
    m_queue->changed.wait(lock, [this] { return m_queue->calls.empty() && !m_queue->running; });
}

bool CardWorker::run(std::function<void()> call)
{
    auto wait = std::make_shared<Wait>();
    {
        std::lock_guard lock(m_queue->mutex);
        if (m_queue->overdue)
            return false;
        m_queue->calls.push_back([call = std::move(call), wait] {
            call();
            wait->finish();
        });
        m_queue->changed.notify_all();
    }
    const int bound = cardCallBoundMs();
    {
        std::unique_lock lock(wait->mutex);
        if (wait->changed.wait_for(lock, std::chrono::milliseconds(std::min(kQuietWaitMs, bound)),
                                   [&] { return wait->done; }))
            return true;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        {
            std::lock_guard lock(wait->mutex);
            if (wait->done)
                return true;
            wait->loop = &loop;
        }
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(bound);
        bool indicating = false;
        QTimer busy;
        busy.setSingleShot(true);
        QObject::connect(&busy, &QTimer::timeout, &loop, [&indicating] {
            if (indicator()) {
                indicator()(true);
                indicating = true;
            }
        });
        busy.start(std::min(kIndicatorDelayMs, bound));
        // User input waits for the call (no second click starts a second card flow meanwhile); timers and
        // painting go on.
        for (;;) {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            std::lock_guard lock(wait->mutex);
            if (wait->done || !timeout.isActive()) {
                wait->loop = nullptr;
                break;
            }
        }
        if (indicating)
            indicator()(false);
    } else {
        std::unique_lock lock(wait->mutex);
        wait->changed.wait_for(lock, std::chrono::milliseconds(bound), [&] { return wait->done; });
    }
    std::lock_guard lock(wait->mutex);
    if (wait->done)
        return true;
    std::lock_guard queueLock(m_queue->mutex);
    m_queue->overdue = true;
    return false;
}

int cardCallBoundMs()
{
    return g_boundMs;
}

void setCardCallBoundMs(int milliseconds)
{
    g_boundMs = std::max(1, milliseconds);
}

void setCardWaitIndicator(std::function<void(bool begin)> indicator_)
{
    indicator() = std::move(indicator_);
}

} // namespace hy

namespace hy {

namespace {

// One call on a worker: the driver is chosen here, on the caller's thread; the status is kTimedOut when the
// worker did not answer within the bound.
template <typename Api>
int callOn(CardWorker &worker, Api &api, const std::function<int(Api &)> &work)
{
    auto status = std::make_shared<int>(readerstatus::kTimedOut);
    if (!worker.run([&api, work, status] { *status = work(api); })) {
        api.cancelWaits();
        return readerstatus::kTimedOut;
    }
    return *status;
}

// A close goes behind a late call rather than failing: the handle is gone for the caller either way. api is
// the driver of the late call (the settings are not read again while it runs).
template <typename Api>
int closeOn(CardWorker &worker, Api &api, int handle, int (Api::*close)(int))
{
    if (worker.stuck()) {
        worker.post([&api, handle, close] { (api.*close)(handle); });
        return readerstatus::kOk;
    }
    return callOn<Api>(worker, api, [handle, close](Api &a) { return (a.*close)(handle); });
}

// An open that passed its bound may still open the reader: the handle it gives then is closed behind it.
template <typename Api>
int openOn(CardWorker &worker, Api &api, const std::function<int(Api &)> &open, int (Api::*close)(int))
{
    if (worker.stuck())
        return readerstatus::kOpenTimedOut;
    auto handle = std::make_shared<int>(readerstatus::kFailedOpen);
    if (!worker.run([&api, open, handle] { *handle = open(api); })) {
        api.cancelWaits();
        worker.post([&api, handle, close] {
            if (*handle > 0)
                (api.*close)(*handle);
        });
        return readerstatus::kOpenTimedOut;
    }
    return *handle;
}

} // namespace

Sle4442Api &WorkerSle4442::driver()
{
    if (!m_worker.stuck() || !m_last)
        m_last = &m_target();
    return *m_last;
}

int WorkerSle4442::call(const std::function<int(Sle4442Api &)> &work)
{
    if (m_worker.stuck())
        return readerstatus::kTimedOut;
    return callOn<Sle4442Api>(m_worker, driver(), work);
}

int WorkerSle4442::auto_init(int port, long baud)
{
    return openOn<Sle4442Api>(m_worker, driver(), [=](Sle4442Api &a) { return a.auto_init(port, baud); }, &Sle4442Api::ic_exit);
}

int WorkerSle4442::ic_exit(int handle)
{
    return closeOn<Sle4442Api>(m_worker, driver(), handle, &Sle4442Api::ic_exit);
}

int WorkerSle4442::chk_4442(int handle)
{
    return call([=](Sle4442Api &a) { return a.chk_4442(handle); });
}

int WorkerSle4442::csc_4442(int handle, int length, const QByteArray &code)
{
    return call([=](Sle4442Api &a) { return a.csc_4442(handle, length, code); });
}

int WorkerSle4442::srd_4442(int handle, int address, int length, QByteArray &buffer)
{
    auto out = std::make_shared<QByteArray>();
    const int st = call([=](Sle4442Api &a) { return a.srd_4442(handle, address, length, *out); });
    if (st != readerstatus::kTimedOut)
        buffer = *out;
    return st;
}

int WorkerSle4442::swr_4442(int handle, int address, int length, const QByteArray &data)
{
    return call([=](Sle4442Api &a) { return a.swr_4442(handle, address, length, data); });
}

int WorkerSle4442::rsct_4442(int handle, int &counter)
{
    auto out = std::make_shared<int>(counter);
    const int st = call([=](Sle4442Api &a) { return a.rsct_4442(handle, *out); });
    if (st != readerstatus::kTimedOut)
        counter = *out;
    return st;
}

int WorkerSle4442::wsc_4442(int handle, int length, const QByteArray &code)
{
    return call([=](Sle4442Api &a) { return a.wsc_4442(handle, length, code); });
}

int WorkerSle4442::rsc_4442(int handle, int length, QByteArray &buffer)
{
    auto out = std::make_shared<QByteArray>();
    const int st = call([=](Sle4442Api &a) { return a.rsc_4442(handle, length, *out); });
    if (st != readerstatus::kTimedOut)
        buffer = *out;
    return st;
}

MifareApi &WorkerMifare::driver()
{
    if (!m_worker.stuck() || !m_last)
        m_last = &m_target();
    return *m_last;
}

int WorkerMifare::call(const std::function<int(MifareApi &)> &work)
{
    if (m_worker.stuck())
        return readerstatus::kTimedOut;
    return callOn<MifareApi>(m_worker, driver(), work);
}

int WorkerMifare::rf_init(int port, long baud)
{
    return openOn<MifareApi>(m_worker, driver(), [=](MifareApi &a) { return a.rf_init(port, baud); }, &MifareApi::rf_exit);
}

int WorkerMifare::rf_exit(int handle)
{
    return closeOn<MifareApi>(m_worker, driver(), handle, &MifareApi::rf_exit);
}

int WorkerMifare::rf_get_status(int handle, QString &status)
{
    auto out = std::make_shared<QString>();
    const int st = call([=](MifareApi &a) { return a.rf_get_status(handle, *out); });
    if (st != readerstatus::kTimedOut)
        status = *out;
    return st;
}

int WorkerMifare::rf_load_key_hex(int handle, int mode, int sector, const QString &key)
{
    return call([=](MifareApi &a) { return a.rf_load_key_hex(handle, mode, sector, key); });
}

int WorkerMifare::rf_card(int handle, int mode, quint32 &serial)
{
    auto out = std::make_shared<quint32>(serial);
    const int st = call([=](MifareApi &a) { return a.rf_card(handle, mode, *out); });
    if (st != readerstatus::kTimedOut)
        serial = *out;
    return st;
}

int WorkerMifare::rf_authentication(int handle, int mode, int sector)
{
    return call([=](MifareApi &a) { return a.rf_authentication(handle, mode, sector); });
}

int WorkerMifare::rf_read(int handle, int block, QByteArray &data)
{
    auto out = std::make_shared<QByteArray>();
    const int st = call([=](MifareApi &a) { return a.rf_read(handle, block, *out); });
    if (st != readerstatus::kTimedOut)
        data = *out;
    return st;
}

int WorkerMifare::rf_write(int handle, int block, const QByteArray &data)
{
    return call([=](MifareApi &a) { return a.rf_write(handle, block, data); });
}

int WorkerMifare::rf_check_write(int handle, quint32 serial, int mode, int block, const QByteArray &data)
{
    return call([=](MifareApi &a) { return a.rf_check_write(handle, serial, mode, block, data); });
}

int WorkerMifare::rf_write_hex(int handle, int block, const QString &hex)
{
    return call([=](MifareApi &a) { return a.rf_write_hex(handle, block, hex); });
}

int WorkerMifare::rf_halt(int handle)
{
    return call([=](MifareApi &a) { return a.rf_halt(handle); });
}

int WorkerMifare::rf_reset(int handle, int milliseconds)
{
    return call([=](MifareApi &a) { return a.rf_reset(handle, milliseconds); });
}

int WorkerMifare::rf_beep(int handle, int milliseconds)
{
    return call([=](MifareApi &a) { return a.rf_beep(handle, milliseconds); });
}

} // namespace hy
