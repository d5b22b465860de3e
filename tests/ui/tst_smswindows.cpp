/*
 * Drives the SMS settings dialog and the SMS sending form against a simulated serial modem,
 * checking prompts, the stored settings file and the AT commands the simulator logs. Each test
 * makes its own temporary directory for the settings file and a scripted prompter that records
 * each message box instead of showing it. The sending tests write settings that point at the
 * simulator's device path and shorten the serial timing and cleanup delay. They then poll with
 * waitUntil, because initialisation and sending finish asynchronously.
 */
#include "core/clock.h"
#include "modemsim.h"
#include "support/formfixture.h"
#include "support/modemfixture.h"
#include "sms/gsmmodem.h"
#include "sms/modemsettings.h"
#include "sms/smstool.h"
#include "sms/ui/set_frm.h"
#include "sms/ui/smsform.h"
#include "support/scriptedprompter.h"
#include "modalhelper.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace hy;
using hy::test::child;
using hy::test::fastTiming;
using hy::test::kFromMobile;
using hy::test::ModemSim;
using hy::test::waitUntil;

namespace {

// Returns the file's whole contents, or an empty array when it cannot be opened, so a file missing
// both before and after compares equal.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSmsWindows : public QObject {
    Q_OBJECT

private slots:
    void settingsDialog()
    {
        QTemporaryDir dir;
        test::ScriptedPrompter prompts;
        const QString file = ModemSettings::filePath(dir.path());
        {
            // The block ends this dialog's life before the stored file is read back below.
            TSet_frm d(dir.path());
            QCOMPARE(d.windowTitle(), QStringLiteral("短信参数设置"));
            auto *rates = child<QComboBox>(&d, "RzComboBox2");
            QCOMPARE(rates->count(), 11);
            QCOMPARE(rates->itemText(7), QStringLiteral("43000"));
            // With no settings file, the dialog starts at 115200 baud and on the first system
            // serial port, or on /dev/ttyS0 when the system reports none.
            QCOMPARE(rates->currentText(), QStringLiteral("115200"));
            const QStringList ports = systemSerialPorts();
            QCOMPARE(child<QComboBox>(&d, "RzComboBox1")->currentText(), ports.isEmpty() ? QStringLiteral("/dev/ttyS0") : ports.first());

            // A centre number with other characters in it is refused: a prompt appears, the dialog
            // is not accepted and no file is written.
            child<QLineEdit>(&d, "RzEdit1")->setText("000;+CMGD=1,4");
            child<QPushButton>(&d, "RzBitBtn1")->click();
            QCOMPARE(prompts.last(), QStringLiteral("请先输入正确的短信中心号码"));
            QCOMPARE(d.result(), 0);
            QVERIFY(!QFile::exists(file));

            child<QComboBox>(&d, "RzComboBox1")->setCurrentText("/dev/ttyUSB3");
            // Index 3 of the rate list is saved as 9600, as the stored value checked below shows.
            rates->setCurrentIndex(3);
            // Surrounding spaces are trimmed before the number is kept.
            child<QLineEdit>(&d, "RzEdit1")->setText(" 8613800100500 ");
            child<QPushButton>(&d, "RzBitBtn1")->click();
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(d.settings().centre, QStringLiteral("8613800100500"));
        }
        const ModemSettings stored = ModemSettings::read(dir.path(), {});
        QCOMPARE(stored.port, QStringLiteral("/dev/ttyUSB3"));
        QCOMPARE(stored.baud, QStringLiteral("9600"));

        // "取消" leaves the file byte for byte.
        const QByteArray before = fileBytes(file);
        TSet_frm d(dir.path());
        QCOMPARE(child<QComboBox>(&d, "RzComboBox1")->currentText(), QStringLiteral("/dev/ttyUSB3"));
        child<QLineEdit>(&d, "RzEdit1")->setText("8613800100599");
        // RzBitBtn2 cancels, so the edited centre number must not reach the file.
        child<QPushButton>(&d, "RzBitBtn2")->click();
        QCOMPARE(fileBytes(file), before);
    }

    void toolInitialisesShowsAndSends()
    {
        // A fixed clock keeps any time the form uses predictable; it is cleared at the end of the
        // test.
        Clock::setFixed(QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9)));
        QTemporaryDir dir;
        test::ScriptedPrompter prompts;
        ModemSim sim;
        QVERIFY(sim.isValid());
        // Slot 2 of the simulated store holds a received message, which initialisation is expected
        // to show and then delete with AT+CMGD=2.
        sim.store.insert(2, kFromMobile);
        ModemSettings s;
        s.port = sim.devicePath();
        s.centre = QStringLiteral("8613800100500");
        QVERIFY(s.write(dir.path()));

        TSMSFORM w(dir.path());
        // Short serial timing and cleanup delay keep the polled waits below brief.
        w.comm().setTiming(fastTiming());
        w.controller().setCleanupDelay(5);
        w.SetNumbersPreset(true);
        // The empty middle entry stays in the memo as a blank line but is not sent: the first send
        // below submits only two messages.
        w.Numbers = {"13800000001", "", "13800000002"};
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("短信发送工具"));
        QCOMPARE(child<QPlainTextEdit>(&w, "mmo1")->toPlainText(), QStringLiteral("13800000001\n\n13800000002"));
        QVERIFY(child<QPlainTextEdit>(&w, "Memo5")->toPlainText().isEmpty());

        child<QPlainTextEdit>(&w, "Memo5")->setPlainText("hello");
        // Sending before initialisation only prompts the user to connect and initialise the
        // device.
        child<QPushButton>(&w, "Button2")->click();
        QCOMPARE(prompts.last(), QStringLiteral("请链接好设备，并且完成初始化"));

        child<QPushButton>(&w, "RzButton1")->click();
        // Initialisation runs asynchronously, so the test polls until the controller reports the
        // modem ready.
        QVERIFY(waitUntil([&] { return w.controller().modemReady(); }));
        QCOMPARE(child<QLabel>(&w, "RzPanel1")->text(), QStringLiteral("设备初始化操作完成,可以发信"));
        QCOMPARE(child<QPlainTextEdit>(&w, "Memo4")->toPlainText(), QStringLiteral("13921443587#阿拉"));
        QVERIFY(sim.commands().contains(QStringLiteral("AT+CMGD=2")));

        prompts.clear();
        child<QPushButton>(&w, "Button2")->click();
        // While a send is running, both the send button and the initialise button stay disabled.
        QVERIFY(!child<QPushButton>(&w, "Button2")->isEnabled());
        QVERIFY(!child<QPushButton>(&w, "RzButton1")->isEnabled());
        QVERIFY(waitUntil([&] { return !w.controller().sending(); }));
        QCOMPARE(prompts.shown, QStringList{"短信发送成功"});
        QCOMPARE(sim.submitted().size(), 2);
        QVERIFY(child<QPushButton>(&w, "Button2")->isEnabled());

        // Closing during a list send stops after the message being sent.
        prompts.clear();
        child<QPushButton>(&w, "Button2")->click();
        QVERIFY(w.controller().sending());
        // Closing is deferred, so the window stays visible until the message in progress finishes.
        // That third submission is the first number again, and the second number is reported as
        // failed instead of being sent.
        w.close();
        QVERIFY(w.isVisible());
        QVERIFY(waitUntil([&] { return !w.isVisible(); }));
        QCOMPARE(sim.submitted().size(), 3);
        QCOMPARE(prompts.shown.size(), 1);
        QVERIFY(prompts.last().startsWith(QStringLiteral("短信发送失败：13800000002")));
        // After the close the serial port is shut.
        QVERIFY(!w.comm().IsOpen());
        Clock::setFixed(QDateTime());
    }

    void settingsFromTheTool()
    {
        QTemporaryDir dir;
        test::ScriptedPrompter prompts;
        ModemSim sim;
        QVERIFY(sim.isValid());
        TSMSFORM w(dir.path());
        w.comm().setTiming(fastTiming());
        w.controller().setCleanupDelay(5);
        w.show();
        // Fills the modal settings dialog with the simulator's port and a centre number, then
        // presses OK.
        auto fill = [&](TSet_frm *d) {
            child<QComboBox>(d, "RzComboBox1")->setCurrentText(sim.devicePath());
            child<QLineEdit>(d, "RzEdit1")->setText("8613800100500");
            child<QPushButton>(d, "RzBitBtn1")->click();
        };
        // With the port closed there is nothing to wait for: the tool connects with the new values at once.
        test::onModal<TSet_frm>(fill);
        w.settingsClick();
        QVERIFY(waitUntil([&] { return w.controller().modemReady(); }));
        // No AT+CSCA is sent: the centre is not written to a closed modem.
        QVERIFY(sim.commandsStartingWith("AT+CSCA").isEmpty());
        QCOMPARE(w.settings().port, sim.devicePath());

        // With the port open the modem stores the centre first, then the tool connects again.
        sim.clearLog();
        test::onModal<TSet_frm>(fill);
        w.settingsClick();
        QVERIFY(waitUntil([&] { return !sim.commandsStartingWith("ATE0").isEmpty() && w.controller().modemReady(); }));
        // The centre goes out with a leading plus and number type 145.
        QCOMPARE(sim.commandsStartingWith("AT+CSCA"), QStringList{"AT+CSCA=\"+8613800100500\",145"});
        // The centre is stored before ATE0 starts the new connection.
        QVERIFY(sim.commands().indexOf(QRegularExpression("^AT\\+CSCA.*")) < sim.commands().indexOf("ATE0"));
    }

    void portThatWillNotOpen()
    {
        QTemporaryDir dir;
        test::ScriptedPrompter prompts;
        ModemSettings s;
        s.port = QStringLiteral("/dev/no-such-modem");
        QVERIFY(s.write(dir.path()));
        TSMSFORM w(dir.path());
        w.show();
        child<QPushButton>(&w, "RzButton1")->click();
        // A port that cannot be opened ends in the open-failure prompt, and the modem never
        // becomes ready.
        QCOMPARE(prompts.last(), QStringLiteral("打开串口失败请检查串口"));
        QVERIFY(!w.controller().modemReady());
    }
};

QTEST_MAIN(TestSmsWindows)
#include "tst_smswindows.moc"
