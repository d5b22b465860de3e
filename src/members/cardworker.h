#pragma once

#include "platform/cardreader/readerapi.h"

#include <functional>
#include <memory>

namespace hy {

// Card work off the window's thread. Each reader kind has one worker thread; every reader call is handed to it
// and waited for at most a bound, while the caller's thread goes on with its events (timers, painting; a
// click or key waits until the call is done), so a reader that is slow, held by another program or gone never
// freezes a window. A call that passes the bound reports readerstatus::kTimedOut and is asked to give up
// (cancelWaits, SCardCancel on PC/SC); until it has returned, the worker refuses new calls at once.
class CardWorker {
public:
    CardWorker();
    ~CardWorker();
    CardWorker(const CardWorker &) = delete;
    CardWorker &operator=(const CardWorker &) = delete;

    // Runs call on the worker and waits for it; false when the bound passed first (the call then still runs
    // on the worker) or an earlier call has not returned yet (call is not run).
    bool run(std::function<void()> call);
    // Queues call behind whatever runs now and does not wait for it (closing a reader after a late call).
    void post(std::function<void()> call);
    // True while a call that passed its bound is still running.
    bool stuck() const;
    // Waits (without a bound) until every call handed over has returned: a test's readers may then go.
    void drain();

    struct Queue;

private:
    std::shared_ptr<Queue> m_queue;
};

// The bound of one reader call, in milliseconds (3000 unless set; a test sets a short one).
int cardCallBoundMs();
void setCardCallBoundMs(int milliseconds);

// Shown while the caller waits for a call longer than a moment (the ui layer installs the busy cursor here;
// begin true when the wait starts, false when it ends).
void setCardWaitIndicator(std::function<void(bool begin)> indicator);

// The reader call sets through a worker: each call goes to the driver target() gives (chosen on the caller's
// thread, before the call is handed over) and is run there within the bound. Out arguments are filled only
// from a call that returned; a close after a late call is queued behind it and reported done.
class WorkerSle4442 : public Sle4442Api {
public:
    explicit WorkerSle4442(std::function<Sle4442Api &()> target) : m_target(std::move(target)) {}

    int auto_init(int port, long baud) override;
    int ic_exit(int handle) override;
    int chk_4442(int handle) override;
    int csc_4442(int handle, int length, const QByteArray &code) override;
    int srd_4442(int handle, int address, int length, QByteArray &buffer) override;
    int swr_4442(int handle, int address, int length, const QByteArray &data) override;
    int rsct_4442(int handle, int &counter) override;
    int wsc_4442(int handle, int length, const QByteArray &code) override;
    int rsc_4442(int handle, int length, QByteArray &buffer) override;

    CardWorker &worker() { return m_worker; }

private:
    int call(const std::function<int(Sle4442Api &)> &work);
    // The driver of the next call: target()'s, or while a late call runs the driver of that call.
    Sle4442Api &driver();

    std::function<Sle4442Api &()> m_target;
    Sle4442Api *m_last = nullptr;
    CardWorker m_worker;
};

class WorkerMifare : public MifareApi {
public:
    explicit WorkerMifare(std::function<MifareApi &()> target) : m_target(std::move(target)) {}

    int rf_init(int port, long baud) override;
    int rf_exit(int handle) override;
    int rf_get_status(int handle, QString &status) override;
    int rf_load_key_hex(int handle, int mode, int sector, const QString &key) override;
    int rf_card(int handle, int mode, quint32 &serial) override;
    int rf_authentication(int handle, int mode, int sector) override;
    int rf_read(int handle, int block, QByteArray &data) override;
    int rf_write(int handle, int block, const QByteArray &data) override;
    int rf_check_write(int handle, quint32 serial, int mode, int block, const QByteArray &data) override;
    int rf_write_hex(int handle, int block, const QString &hex) override;
    int rf_halt(int handle) override;
    int rf_reset(int handle, int milliseconds) override;
    int rf_beep(int handle, int milliseconds) override;

    CardWorker &worker() { return m_worker; }

private:
    int call(const std::function<int(MifareApi &)> &work);
    // The driver of the next call: target()'s, or while a late call runs the driver of that call.
    MifareApi &driver();

    std::function<MifareApi &()> m_target;
    MifareApi *m_last = nullptr;
    CardWorker m_worker;
};

} // namespace hy
