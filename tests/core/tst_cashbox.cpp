/*
 * Checks the cash drawer settings and kick: a fresh test database reads back as disabled on LPT1,
 * and enabled settings pointing at a plain file make OpenCashDrawer report success and leave one
 * byte in that file.
 */
#include "core/cashbox.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace hy;

class TestCashBox : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        test::TestDatabase t;
        const CashBoxSettings s = CashBoxSettings::read(t.module().settings());
        QVERIFY(!s.enabled);
        QCOMPARE(s.drawer.port, QStringLiteral("LPT1"));
        QCOMPARE(s.drawer.printerType, QStringLiteral("EPSON及POS58兼容"));
    }

    void kicksTheConfiguredDevice()
    {
        test::TestDatabase t;
        // An ordinary file stands as the port, so whatever the kick sends can be read back.
        const QString device = t.path(QStringLiteral("drawer"));
        QFile f(device);
        // Created empty first, so readAll later holds only the kick's output.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        CashBoxSettings s;
        s.enabled = true;
        s.drawer.port = device;
        s.drawer.printerType = QStringLiteral("STAR系列兼容");
        QVERIFY(s.write(t.module().settings()));
        QVERIFY(CashBoxSettings::read(t.module().settings()).enabled);
        // OpenCashDrawer takes no arguments, so it relies on the settings written just above.
        DrawerKick *kick = OpenCashDrawer();
        QSignalSpy spy(kick, &DrawerKick::finished);
        // The result arrives through the finished signal, awaited for up to five seconds.
        QVERIFY(spy.wait(5000));
        QVERIFY(spy.at(0).at(0).value<DrawerResult>().ok);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("\x07", 1));
    }
};

QTEST_GUILESS_MAIN(TestCashBox)
#include "tst_cashbox.moc"
