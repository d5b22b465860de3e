#pragma once

#include "platform/cardreader/readerapi.h"

#include <functional>
#include <map>
#include <memory>

namespace hy {

// Card work off the window's thread. Every reader call is handed to a worker thread and waited for at most a
// bound, while the caller's thread goes on with its events (timers, painting; a click or key waits until the
// call is done), so a reader that is slow, held by another program or gone never freezes a window. A call that
// passes the bound reports readerstatus::kTimedOut and is abandoned: it is asked to give up (cancelWaits,
// SCardCancel on PC/SC), left to end by itself on its thread with its result discarded, and the calls after it
// run on a fresh thread, so the next card action works as soon as the reader answers again.
//
// A call that may change the card (a write, a code presented or changed) and was abandoned may still land
// later. Until it has ended no other call that changes a card is sent; once it has ended, only a handle opened
// after it (a card action begun again, which reads the card first) may change the card: what an older handle
// read may predate the late call's effect. An open waits (within the bound) for such a late call to end.
class CardWorker {
public:
    // Whether a call may change the card.
    enum class Effect { Reads, Changes };

    CardWorker();
    ~CardWorker();
    CardWorker(const CardWorker &) = delete;
    CardWorker &operator=(const CardWorker &) = delete;

    // Runs call on the worker and waits for it; false when the bound passed first (the call is then abandoned)
    // or too many abandoned calls still run (call is not run). late runs on the worker after an abandoned
    // call ends (closing what a late open opened).
    bool run(std::function<void()> call, std::function<void()> late = {});
    // run for a call on an open handle, with the rules above; false (call not run) also when an earlier call
    // on handle was abandoned, or when a change is not to be sent now.
    bool runOn(int handle, Effect effect, std::function<void()> call);
    // An open: waits (within the bound) for abandoned changes to end first.
    bool runOpen(const std::function<void()> &call, std::function<void()> late);
    // What the handle may trust, from its open on; forgotten at its close.
    void opened(int handle);
    void closed(int handle);
    // Abandoned calls that have not ended yet.
    int lateCalls() const;
    // Waits (without a bound) until every call handed over, abandoned ones included, has returned: a test's
    // readers may then go.
    void drain();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// The bound of one reader call, in milliseconds (3000 unless set; a test sets a short one).
int cardCallBoundMs();
void setCardCallBoundMs(int milliseconds);

// Shown while the caller waits for a call longer than a moment (the ui layer installs the busy cursor here;
// begin true when the wait starts, false when it ends).
void setCardWaitIndicator(std::function<void(bool begin)> indicator);

// The reader call sets through a worker: each call goes to the driver target() gives (chosen on the caller's
// thread, before the call is handed over; a handle's calls go to the driver that opened it) and is run there
// within the bound. Out arguments are filled only from a call that returned.
class WorkerSle4442 : public Sle4442Api {
public:
    explicit WorkerSle4442(std::function<Sle4442Api &()> target) : m_target(std::move(target)) {}

    HY_SLE4442_CALLS(HY_READER_CALL_OVERRIDE)

    CardWorker &worker() { return m_worker; }

private:
    int call(int handle, CardWorker::Effect effect, const std::function<int(Sle4442Api &)> &work);
    Sle4442Api &driver(int handle);

    std::function<Sle4442Api &()> m_target;
    std::map<int, Sle4442Api *> m_drivers; // the driver each open handle was opened on
    CardWorker m_worker;
};

class WorkerMifare : public MifareApi {
public:
    explicit WorkerMifare(std::function<MifareApi &()> target) : m_target(std::move(target)) {}

    HY_MIFARE_CALLS(HY_READER_CALL_OVERRIDE)

    CardWorker &worker() { return m_worker; }

private:
    int call(int handle, CardWorker::Effect effect, const std::function<int(MifareApi &)> &work);
    MifareApi &driver(int handle);

    std::function<MifareApi &()> m_target;
    std::map<int, MifareApi *> m_drivers; // the driver each open handle was opened on
    CardWorker m_worker;
};

} // namespace hy
