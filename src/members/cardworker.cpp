#include "members/cardworker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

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

// What the caller waits on: set done by the worker, and the caller's event loop woken. A call the caller gave
// up on is marked abandoned; its late work then runs on the worker once it ends.
struct Wait {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool abandoned = false;
    std::function<void()> late;
    QEventLoop *loop = nullptr; // the caller's loop while it waits, under mutex

    void finish()
    {
        std::function<void()> lateWork;
        {
            std::lock_guard lock(mutex);
            done = true;
            if (abandoned)
                lateWork = std::move(late);
            if (loop)
                QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
            changed.notify_all();
        }
        if (lateWork)
            lateWork();
    }
    bool isDone()
    {
        std::lock_guard lock(mutex);
        return done;
    }
    // Gives up on the call unless it is done now; true when it was given up.
    bool abandon()
    {
        std::lock_guard lock(mutex);
        abandoned = !done;
        return abandoned;
    }
};

// Waits for w at most boundMs: without the caller's events for a moment, then (on the application's thread)
// with its timers and painting going on and the busy cursor shown. True when w is done.
bool awaitBounded(Wait &w, int boundMs)
{
    if (boundMs <= 0)
        return w.isDone();
    {
        std::unique_lock lock(w.mutex);
        if (w.changed.wait_for(lock, std::chrono::milliseconds(std::min(kQuietWaitMs, boundMs)), [&] { return w.done; }))
            return true;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        {
            std::lock_guard lock(w.mutex);
            if (w.done)
                return true;
            w.loop = &loop;
        }
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(boundMs);
        bool indicating = false;
        QTimer busy;
        busy.setSingleShot(true);
        QObject::connect(&busy, &QTimer::timeout, &loop, [&indicating] {
            if (indicator()) {
                indicator()(true);
                indicating = true;
            }
        });
        busy.start(std::min(kIndicatorDelayMs, boundMs));
        // User input waits for the call (no second click starts a second card flow meanwhile); timers and
        // painting go on.
        for (;;) {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            std::lock_guard lock(w.mutex);
            if (w.done || !timeout.isActive()) {
                w.loop = nullptr;
                break;
            }
        }
        if (indicating)
            indicator()(false);
    } else {
        std::unique_lock lock(w.mutex);
        w.changed.wait_for(lock, std::chrono::milliseconds(boundMs), [&] { return w.done; });
    }
    return w.isDone();
}

// One worker thread and the calls handed to it. Shared with the thread, which outlives the worker object when a
// call never returns before the program ends: the thread is then left to the end of the process.
struct Lane {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> calls;
    bool stop = false;
    bool running = false; // a call runs now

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
            changed.notify_all();
        }
    }
    void push(std::function<void()> call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
        changed.notify_all();
    }
    // No more calls: the thread ends once the ones handed over have returned.
    void finish()
    {
        std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
    }
    void drain()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return calls.empty() && !running; });
    }
};

std::shared_ptr<Lane> startLane()
{
    auto lane = std::make_shared<Lane>();
    std::thread([lane] { lane->serve(); }).detach();
    return lane;
}

// Abandoned calls that still run beyond this make the next call answer at once, so a reader that never
// answers does not gather threads without end.
constexpr int kMaxLateCalls = 8;

} // namespace

// Used on the caller's thread only (the lanes' threads touch only Lane and Wait).
struct CardWorker::State {
    std::shared_ptr<Lane> lane = startLane();
    struct Late {
        std::shared_ptr<Lane> lane;
        std::shared_ptr<Wait> wait;
        bool changes = false;
    };
    std::vector<Late> late;
    int abandonedChanges = 0; // how many changes were ever abandoned: each one's serial
    struct Handle {
        bool abandoned = false;
        int changesAbandonedAtOpen = 0;
        std::vector<std::shared_ptr<Wait>> changesRunningAtOpen;
    };
    std::map<int, Handle> handles;

    void forgetEnded()
    {
        std::erase_if(late, [](const Late &l) { return l.wait->isDone(); });
    }
    // Waits within boundMs for the abandoned changes still running; true when none runs any more.
    bool settleChanges(int boundMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (const Late &l : std::vector<Late>(late))
            if (l.changes && !awaitBounded(*l.wait, boundMs - int(clock.elapsed())))
                return false;
        return true;
    }
    bool changesRunning()
    {
        forgetEnded();
        return std::any_of(late.begin(), late.end(), [](const Late &l) { return l.changes; });
    }
};

CardWorker::CardWorker() : m_state(std::make_shared<State>()) {}

CardWorker::~CardWorker() { m_state->lane->finish(); }

int CardWorker::lateCalls() const
{
    m_state->forgetEnded();
    return int(m_state->late.size());
}

void CardWorker::drain()
{
    for (const State::Late &l : m_state->late)
        l.lane->drain();
    m_state->lane->drain();
    m_state->forgetEnded();
}

namespace {

bool runBounded(CardWorker::State &state, std::function<void()> call, std::function<void()> late, bool changes, bool *abandonedOut = nullptr);

} // namespace

bool CardWorker::run(std::function<void()> call, std::function<void()> late) { return runBounded(*m_state, std::move(call), std::move(late), false); }

bool CardWorker::runOpen(const std::function<void()> &call, std::function<void()> late)
{
    m_state->settleChanges(cardCallBoundMs());
    return run(call, std::move(late));
}

bool CardWorker::runOn(int handle, Effect effect, std::function<void()> call)
{
    State::Handle &h = m_state->handles[handle];
    if (h.abandoned)
        return false; // its late call may still use the handle's session
    if (effect == Effect::Changes) {
        if (!m_state->settleChanges(cardCallBoundMs()))
            return false;
        // A late change that landed after this handle was opened: what it read may predate it.
        if (m_state->abandonedChanges != h.changesAbandonedAtOpen)
            return false;
        for (const std::shared_ptr<Wait> &w : h.changesRunningAtOpen)
            if (w->isDone())
                return false;
    }
    bool abandoned = false;
    const bool done = runBounded(*m_state, std::move(call), {}, effect == Effect::Changes, &abandoned);
    if (abandoned)
        m_state->handles[handle].abandoned = true;
    return done;
}

void CardWorker::opened(int handle)
{
    m_state->forgetEnded();
    State::Handle h;
    h.changesAbandonedAtOpen = m_state->abandonedChanges;
    for (const State::Late &l : m_state->late)
        if (l.changes)
            h.changesRunningAtOpen.push_back(l.wait);
    m_state->handles[handle] = std::move(h);
}

void CardWorker::closed(int handle) { m_state->handles.erase(handle); }

namespace {

bool runBounded(CardWorker::State &state, std::function<void()> call, std::function<void()> late, bool changes, bool *abandonedOut)
{
    state.forgetEnded();
    if (int(state.late.size()) >= kMaxLateCalls)
        return false;
    auto wait = std::make_shared<Wait>();
    wait->late = std::move(late);
    state.lane->push([call = std::move(call), wait] {
        call();
        wait->finish();
    });
    if (awaitBounded(*wait, cardCallBoundMs()) || !wait->abandon())
        return wait->isDone();
    // Left to end on its own thread; the calls after it get a fresh one.
    if (changes)
        ++state.abandonedChanges;
    state.lane->finish();
    state.late.push_back({state.lane, wait, changes});
    state.lane = startLane();
    if (abandonedOut)
        *abandonedOut = true;
    return false;
}

} // namespace

int cardCallBoundMs() { return g_boundMs; }

void setCardCallBoundMs(int milliseconds) { g_boundMs = std::max(1, milliseconds); }

void setCardWaitIndicator(std::function<void(bool begin)> indicator_) { indicator() = std::move(indicator_); }

} // namespace hy

namespace hy {

namespace {

using Effect = CardWorker::Effect;

// One call on an open handle: the status is kTimedOut when the worker did not answer within the bound (or the
// call was not to be sent).
template <typename Api>
int callOn(CardWorker &worker, Api &api, int handle, Effect effect, const std::function<int(Api &)> &work)
{
    auto status = std::make_shared<int>(readerstatus::kTimedOut);
    if (!worker.runOn(handle, effect, [&api, work, status] { *status = work(api); })) {
        api.cancelWaits();
        return readerstatus::kTimedOut;
    }
    return *status;
}

// A close runs on the worker's current thread even when a call on the handle was abandoned: the drivers keep
// a session a late call still uses until it ends. The handle is gone for the caller either way.
template <typename Api>
int closeOn(CardWorker &worker, Api &api, int handle, int (Api::*close)(int))
{
    worker.closed(handle);
    auto status = std::make_shared<int>(readerstatus::kTimedOut);
    if (!worker.run([&api, handle, close, status] { *status = (api.*close)(handle); }))
        return readerstatus::kOk;
    return *status;
}

// An open that passed its bound may still open the reader: the handle it gives then is closed behind it.
template <typename Api>
int openOn(CardWorker &worker, Api &api, const std::function<int(Api &)> &open, int (Api::*close)(int))
{
    auto handle = std::make_shared<int>(readerstatus::kFailedOpen);
    const bool done = worker.runOpen([&api, open, handle] { *handle = open(api); },
                                     [&api, handle, close] {
                                         if (*handle > 0)
                                             (api.*close)(*handle);
                                     });
    if (!done) {
        api.cancelWaits();
        return readerstatus::kOpenTimedOut;
    }
    if (*handle > 0)
        worker.opened(*handle);
    return *handle;
}

} // namespace

Sle4442Api &WorkerSle4442::driver(int handle)
{
    const auto it = m_drivers.find(handle);
    return it == m_drivers.end() ? m_target() : *it->second;
}

int WorkerSle4442::call(int handle, Effect effect, const std::function<int(Sle4442Api &)> &work)
{
    return callOn<Sle4442Api>(m_worker, driver(handle), handle, effect, work);
}

int WorkerSle4442::auto_init(int port, long baud)
{
    Sle4442Api &api = m_target();
    const int handle = openOn<Sle4442Api>(
        m_worker, api, [=](Sle4442Api &a) { return a.auto_init(port, baud); }, &Sle4442Api::ic_exit);
    if (handle > 0)
        m_drivers[handle] = &api;
    return handle;
}

int WorkerSle4442::ic_exit(int handle)
{
    Sle4442Api &api = driver(handle);
    m_drivers.erase(handle);
    return closeOn<Sle4442Api>(m_worker, api, handle, &Sle4442Api::ic_exit);
}

int WorkerSle4442::chk_4442(int handle)
{
    return call(handle, Effect::Reads, [=](Sle4442Api &a) { return a.chk_4442(handle); });
}

int WorkerSle4442::csc_4442(int handle, int length, const QByteArray &code)
{
    // A wrong code costs a try of the card.
    return call(handle, Effect::Changes, [=](Sle4442Api &a) { return a.csc_4442(handle, length, code); });
}

int WorkerSle4442::srd_4442(int handle, int address, int length, QByteArray &buffer)
{
    auto out = std::make_shared<QByteArray>();
    const int st = call(handle, Effect::Reads, [=](Sle4442Api &a) { return a.srd_4442(handle, address, length, *out); });
    if (st != readerstatus::kTimedOut)
        buffer = *out;
    return st;
}

int WorkerSle4442::swr_4442(int handle, int address, int length, const QByteArray &data)
{
    return call(handle, Effect::Changes, [=](Sle4442Api &a) { return a.swr_4442(handle, address, length, data); });
}

int WorkerSle4442::rsct_4442(int handle, int &counter)
{
    auto out = std::make_shared<int>(counter);
    const int st = call(handle, Effect::Reads, [=](Sle4442Api &a) { return a.rsct_4442(handle, *out); });
    if (st != readerstatus::kTimedOut)
        counter = *out;
    return st;
}

int WorkerSle4442::wsc_4442(int handle, int length, const QByteArray &code)
{
    return call(handle, Effect::Changes, [=](Sle4442Api &a) { return a.wsc_4442(handle, length, code); });
}

int WorkerSle4442::rsc_4442(int handle, int length, QByteArray &buffer)
{
    auto out = std::make_shared<QByteArray>();
    const int st = call(handle, Effect::Reads, [=](Sle4442Api &a) { return a.rsc_4442(handle, length, *out); });
    if (st != readerstatus::kTimedOut)
        buffer = *out;
    return st;
}

MifareApi &WorkerMifare::driver(int handle)
{
    const auto it = m_drivers.find(handle);
    return it == m_drivers.end() ? m_target() : *it->second;
}

int WorkerMifare::call(int handle, Effect effect, const std::function<int(MifareApi &)> &work)
{
    return callOn<MifareApi>(m_worker, driver(handle), handle, effect, work);
}

int WorkerMifare::rf_init(int port, long baud)
{
    MifareApi &api = m_target();
    const int handle = openOn<MifareApi>(
        m_worker, api, [=](MifareApi &a) { return a.rf_init(port, baud); }, &MifareApi::rf_exit);
    if (handle > 0)
        m_drivers[handle] = &api;
    return handle;
}

int WorkerMifare::rf_exit(int handle)
{
    MifareApi &api = driver(handle);
    m_drivers.erase(handle);
    return closeOn<MifareApi>(m_worker, api, handle, &MifareApi::rf_exit);
}

int WorkerMifare::rf_get_status(int handle, QString &status)
{
    auto out = std::make_shared<QString>();
    const int st = call(handle, Effect::Reads, [=](MifareApi &a) { return a.rf_get_status(handle, *out); });
    if (st != readerstatus::kTimedOut)
        status = *out;
    return st;
}

int WorkerMifare::rf_load_key_hex(int handle, int mode, int sector, const QString &key)
{
    return call(handle, Effect::Reads, [=](MifareApi &a) { return a.rf_load_key_hex(handle, mode, sector, key); });
}

int WorkerMifare::rf_card(int handle, int mode, quint32 &serial)
{
    auto out = std::make_shared<quint32>(serial);
    const int st = call(handle, Effect::Reads, [=](MifareApi &a) { return a.rf_card(handle, mode, *out); });
    if (st != readerstatus::kTimedOut)
        serial = *out;
    return st;
}

int WorkerMifare::rf_authentication(int handle, int mode, int sector)
{
    return call(handle, Effect::Reads, [=](MifareApi &a) { return a.rf_authentication(handle, mode, sector); });
}

int WorkerMifare::rf_read(int handle, int block, QByteArray &data)
{
    auto out = std::make_shared<QByteArray>();
    const int st = call(handle, Effect::Reads, [=](MifareApi &a) { return a.rf_read(handle, block, *out); });
    if (st != readerstatus::kTimedOut)
        data = *out;
    return st;
}

int WorkerMifare::rf_write(int handle, int block, const QByteArray &data)
{
    return call(handle, Effect::Changes, [=](MifareApi &a) { return a.rf_write(handle, block, data); });
}

int WorkerMifare::rf_check_write(int handle, quint32 serial, int mode, int block, const QByteArray &data)
{
    return call(handle, Effect::Reads, [=](MifareApi &a) { return a.rf_check_write(handle, serial, mode, block, data); });
}

int WorkerMifare::rf_write_hex(int handle, int block, const QString &hex)
{
    return call(handle, Effect::Changes, [=](MifareApi &a) { return a.rf_write_hex(handle, block, hex); });
}

int WorkerMifare::rf_halt(int handle)
{
    return call(handle, Effect::Reads, [=](MifareApi &a) { return a.rf_halt(handle); });
}

int WorkerMifare::rf_reset(int handle, int milliseconds)
{
    return call(handle, Effect::Reads, [=](MifareApi &a) { return a.rf_reset(handle, milliseconds); });
}

int WorkerMifare::rf_beep(int handle, int milliseconds)
{
    return call(handle, Effect::Reads, [=](MifareApi &a) { return a.rf_beep(handle, milliseconds); });
}

} // namespace hy
