/*
 * Tests the notice pieces. NoticeParser turns fetched text into a Notice. UrlFetcher downloads
 * that text over HTTP within a timeout and a size limit. marqueeStep moves the scrolling text, and
 * PopupAnimation drives the pop-up's rise, countdown and fade. Fetches go to HttpStub, a loopback
 * server, and the fetch helper spins the event loop with QTest::qWaitFor until the callback fires.
 */
#include "core/notice.h"
#include "core/popupanimation.h"
#include "core/urlfetch.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace hy;

// A loopback HTTP server that answers each request with a fixed reply (or never answers).
class HttpStub : public QObject {
public:
    explicit HttpStub(QByteArray reply) : m_reply(std::move(reply))
    {
        // Port 0 lets the system choose a free port, which url() reads back through serverPort.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = m_server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                // Each readyRead chunk is checked separately, and the reply is sent only when that
                // chunk holds the blank line ending the request header. An empty reply never
                // answers, which is what lets the timeout test run.
                if (!s->readAll().contains("\r\n\r\n") || m_reply.isEmpty())
                    return; // silence
                s->write(m_reply);
                // Disconnecting after the write matches the "Connection: close" header in the
                // replies.
                s->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/qarnbiaojioem.txt").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
    QByteArray m_reply;
};

class TestNotice : public QObject {
    Q_OBJECT

    static QByteArray response(const QByteArray &status, const QByteArray &body)
    {
        // Content-Length equals the body size, so the client knows where the body ends.
        return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
               + "\r\nConnection: close\r\n\r\n" + body;
    }
    static QByteArray fetch(const QUrl &url, int timeoutMs = UrlFetcher::kTimeoutMs)
    {
        UrlFetcher f;
        f.timeoutMs = timeoutMs;
        // result starts non-empty, so an empty result proves that the callback handed over an
        // empty body.
        QByteArray result = "unset";
        bool done = false;
        f.fetch(url, [&](const QByteArray &body) {
            result = body;
            done = true;
        });
        // The wait runs 3000 ms past the fetcher's own timeout so that the timeout fires first;
        // "never finished" means the callback never ran.
        if (!QTest::qWaitFor([&] { return done; }, timeoutMs + 3000))
            return "never finished";
        return result;
    }

private slots:
    void parses_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("scroll"); // empty: no scrolling text
        QTest::addColumn<QString>("popup");  // "-": no pop-up
        QTest::addColumn<QString>("link");
        QTest::newRow("seven lines, star in line 1")
            << QByteArray("显示abc*新品上市\r\n2\r\n3\r\n4\r\n5\r\n显示*\r\nhttp://x.test/a\r\n") << true << "*新品上市"
            << ""
            << "http://x.test/a";
        QTest::newRow("line 1 without the word still links") << QByteArray("通知\n2\n3\n4\n5\n6\nhttp://x.test/b") << true << ""
                                                             << "-"
                                                             << "http://x.test/b";
        QTest::newRow("whole line without a star") << QByteArray("显示全部文字\r2\r3\r4\r5\r显示http://p.test/\r7") << true << "显示全部文字"
                                                   << "显示http://p.test/"
                                                   << "7";
        QTest::newRow("popup address after the first star") << QByteArray("1\n2\n3\n4\n5\n显示*http://p.test/x*y\n7\n") << true << ""
                                                            << "http://p.test/x*y"
                                                            << "7";
        // Only six lines, so the notice is inactive and nothing is taken from it.
        QTest::newRow("six lines do nothing") << QByteArray("显示*a\n2\n3\n4\n5\n显示*b\n") << false << ""
                                              << "-"
                                              << "";
        // \r\n, \n and a lone \r each end a line.
        QTest::newRow("mixed line ends") << QByteArray("显示*m\r\n2\n3\r4\r\n5\n6\r\n7") << true << "*m"
                                         << "-"
                                         << "7";
        QTest::newRow("text ends at a zero byte") << QByteArray("显示*z\n2\n3\n4\n5\n6") + QByteArray(1, '\0') + QByteArray("\n7\n") << false << ""
                                                  << "-"
                                                  << "";
        QTest::newRow("empty") << QByteArray() << false << ""
                               << "-"
                               << "";
    }
    void parses()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, active);
        QFETCH(QString, scroll);
        QFETCH(QString, popup);
        QFETCH(QString, link);
        const Notice n = NoticeParser::parse(body);
        QCOMPARE(n.active, active);
        // The scroll flag must agree with a non-empty scrollText, and the popup flag with any
        // column value other than "-".
        QCOMPARE(n.scroll, !scroll.isEmpty());
        QCOMPARE(n.scrollText, scroll);
        QCOMPARE(n.popup, popup != u"-");
        if (n.popup)
            QCOMPARE(n.popupAddress, popup);
        QCOMPARE(n.link, link);
    }

    void fetches_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray ten("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
        QTest::newRow("200") << response("200 OK", ten) << ten;
        // A 404 gives an empty result even though its body has the ten lines; a body kMaxBytes +
        // 10 long is refused the same way.
        QTest::newRow("404 of ten lines is no notice") << response("404 Not Found", ten) << QByteArray();
        QTest::newRow("oversize body") << response("200 OK", QByteArray(UrlFetcher::kMaxBytes + 10, 'a')) << QByteArray();
    }
    void fetches()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, expected);
        HttpStub stub(reply);
        QCOMPARE(fetch(stub.url()), expected);
    }

    void silentServerTimesOut()
    {
        HttpStub stub({});
        // With a 300 ms timeout the silent server gives an empty body well within the 3300 ms
        // wait.
        QCOMPARE(fetch(stub.url(), 300), QByteArray());
    }

    void onlyWebAddresses()
    {
        // A file address returns empty; isWebAddress refuses javascript: and an empty URL and
        // reads the scheme without letter case, so HTTPS passes.
        QCOMPARE(fetch(QUrl(QStringLiteral("file:///etc/passwd"))), QByteArray());
        QVERIFY(!UrlFetcher::isWebAddress(QUrl(QStringLiteral("javascript:alert(1)"))));
        QVERIFY(!UrlFetcher::isWebAddress(QUrl()));
        QVERIFY(UrlFetcher::isWebAddress(QUrl(QStringLiteral("HTTPS://shop.test/x"))));
    }

    void marqueeSteps()
    {
        // Each step moves 3 px to the left (800 → 797, 501 → 498); at 500 the text jumps back to
        // the third argument, 900.
        QCOMPARE(marqueeStep(800, 0, 900), 797);
        QCOMPARE(marqueeStep(501, 0, 900), 498);
        QCOMPARE(marqueeStep(500, 0, 900), 900); // back to the right edge
        // a bar under 500 px: the text stays at the right edge
        QCOMPARE(marqueeStep(400, 0, 400), 400);
        QCOMPARE(marqueeStep(400, 0, 400), 400);
    }

    void popupSteps()
    {
        PopupAnimation a;
        // Starting at 768 with target 515, each tick rises by 10: after 25 ticks the top is 518,
        // still above 515, and the 26th tick reaches 508.
        a.start(768, 700 - 185); // screen bottom 768, work area 700 high
        QCOMPARE(a.phase(), PopupAnimation::Phase::Rising);
        QCOMPARE(a.intervalMs(), 100);
        int ticks = 0;
        while (a.phase() == PopupAnimation::Phase::Rising) {
            a.tick();
            ++ticks;
        }
        QCOMPARE(ticks, 26); // 768 - 260 = 508 <= 515
        QCOMPARE(a.top(), 508);
        QCOMPARE(a.intervalMs(), 1000);
        // Two ticks at one per second leave 8, so ten ticks end the countdown, as
        // countdownEndFadesOut confirms.
        a.tick();
        a.tick();
        QCOMPARE(a.countdown(), 8);
        a.mouseEntered();
        QCOMPARE(a.intervalMs(), 0); // the count stops
        // Closing starts the fade at alpha 200, dropping by 20 per 200 ms tick; fadedOut turns
        // true at 20, after nine ticks.
        a.closeRequested();
        QCOMPARE(a.intervalMs(), 200);
        int fades = 0;
        while (!a.fadedOut()) {
            QCOMPARE(a.alpha(), 200 - 20 * fades);
            a.tick();
            ++fades;
        }
        QCOMPARE(fades, 9); // 200 -> 20
        // A second close after the fade leaves it faded out.
        a.closeRequested();
        QVERIFY(a.fadedOut());
    }

    void countdownEndFadesOut()
    {
        PopupAnimation a;
        a.start(100, 100);
        // Ten ticks bring the countdown to 0 and start the fade, and nine more ticks finish it,
        // just as after a close.
        for (int i = 0; i < 10; ++i)
            a.tick();
        QCOMPARE(a.countdown(), 0);
        QCOMPARE(a.phase(), PopupAnimation::Phase::Fading);
        QCOMPARE(a.intervalMs(), 200);
        for (int i = 0; i < 9; ++i)
            a.tick();
        QVERIFY(a.fadedOut());
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, whose event loop the sockets and qWaitFor need.
QTEST_GUILESS_MAIN(TestNotice)
#include "tst_notice.moc"
