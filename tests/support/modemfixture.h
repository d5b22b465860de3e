#pragma once

// What the tests that talk to the modem simulator share: the short modem timing, the wait that keeps the
// event loop turning, and received messages as the modem stores them.
#include "sms/gsmmodem.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace hy::test {

// Short waits keep the suite fast; the dialogue is the same as with the real figures.
inline ModemTiming fastTiming()
{
    ModemTiming t;
    t.openSettle = 10;
    t.initStep = 150;
    t.prompt = 150;
    t.sendReply = 400;
    t.retryPause = 5;
    t.hangUp = 150;
    t.fetch = 300;
    t.deleteReply = 150;
    t.listing = 400;
    t.command = 300;
    return t;
}

// Runs the event loop until the condition holds (QTRY_* sleeps between rounds, which starves a chunked line).
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Stored deliveries (SMS-DELIVER PDUs as "+CMGR:" returns them).
inline const QByteArray kFromMobile = "0891683108200505F0240D91683129413485F700086080404123510004963F62C9"; // 13921443587 "阿拉"
inline const QByteArray kFromService = "0891683108200505F00405A10180F6000852101141052300044F60597D";        // 10086 "你好"

} // namespace hy::test
