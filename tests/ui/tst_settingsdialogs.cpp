/*
 * Qt Test cases that drive the rounding, cash box and SMS settings dialogs against an IniStore
 * backed by a new file in its own QTemporaryDir, so no test sees another's settings. Each test
 * seeds the store, builds the dialog on it, finds widgets by object name, sets them and clicks OK
 * or Cancel. It then checks the dialog result and the stored keys, often through a second IniStore
 * opened on the same path. The SMS tests also create a ScriptedPrompter before the dialog and
 * afterwards read the messages it recorded.
 */
#include "core/inistore.h"
#include "core/ui/frmcashboxsetting.h"
#include "core/ui/setm0.h"
#include "core/ui/smsinfo_frm.h"
#include "support/scriptedprompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace hy;

namespace {

// Returns the file's raw bytes, or an empty array when it cannot be opened; tests compare
// snapshots to prove that Cancel or a refused OK leaves the file byte for byte unchanged.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// HY_SCREENSHOTS=folder keeps a picture of each dialog for a look by eye.
void keepPicture(QWidget &w, const char *name)
{
    const QString folder = qEnvironmentVariable("HY_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    // The widget is shown and pending events are processed before grab so the picture holds a
    // laid-out dialog.
    w.show();
    QCoreApplication::processEvents();
    w.grab().save(folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

} // namespace

class TestSettingsDialogs : public QObject {
    Q_OBJECT
private slots:
    // An empty store gives the defaults: an unticked checkbox and a range of "0".
    void roundingDialogShowsDefaults()
    {
        QTemporaryDir dir;
        IniStore settings(dir.filePath(QStringLiteral("sys.ini")));
        TSetM0 dialog(settings);
        keepPicture(dialog, "SetM0");
        QCOMPARE(dialog.windowTitle(), QStringLiteral("取整设置"));
        QVERIFY(!dialog.findChild<QCheckBox *>("chkIsRound")->isChecked());
        QCOMPARE(dialog.findChild<QLineEdit *>("edtRange")->text(), QStringLiteral("0"));
    }

    // Keys are typed one at a time, so the field's input filter drops any keystroke that would
    // make a value it does not accept. For example, with "12" the "1" is kept and the "2" is
    // refused, so 1 is stored. A lone "-" is stored as 0.
    void roundingDialogStores_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("stored");
        QTest::newRow("two") << "2" << 2;
        QTest::newRow("minus two") << "-2" << -2;
        QTest::newRow("minus alone is 0") << "-" << 0;
        QTest::newRow("two minus signs") << "--" << 0;
        QTest::newRow("12 cannot be typed") << "12" << 1;
        QTest::newRow("-12 cannot be typed") << "-12" << -1;
        QTest::newRow("other digits refused") << "3" << 0;
        QTest::newRow("letters refused") << "a1" << 1;
    }
    void roundingDialogStores()
    {
        QFETCH(QString, keys);
        QFETCH(int, stored);
        QTemporaryDir dir;
        IniStore settings(dir.filePath(QStringLiteral("sys.ini")));
        TSetM0 dialog(settings);
        auto *edit = dialog.findChild<QLineEdit *>("edtRange");
        // The field starts as "0", so without clearing it the typed keys would land next to that
        // default.
        edit->clear();
        QTest::keyClicks(edit, keys);
        dialog.findChild<QCheckBox *>("chkIsRound")->setChecked(true);
        dialog.findChild<QPushButton *>("btnOK")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        IniStore reread(settings.path());
        // The fallbacks of false and 99 make a missing key fail the check, because 99 matches no
        // expected value.
        QVERIFY(reread.readBool(QStringLiteral("取整设置"), QStringLiteral("是否取整"), false));
        QCOMPARE(reread.readInteger(QStringLiteral("取整设置"), QStringLiteral("取整范围"), 99), stored);
    }

    void roundingDialogLoadsAndCancels()
    {
        QTemporaryDir dir;
        IniStore settings(dir.filePath(QStringLiteral("sys.ini")));
        // The seeded "12" cannot be typed into the field, yet it loads as shown; loading bypasses
        // the typing filter.
        settings.writeBool(QStringLiteral("取整设置"), QStringLiteral("是否取整"), true);
        settings.writeString(QStringLiteral("取整设置"), QStringLiteral("取整范围"), QStringLiteral("12"));
        const QByteArray before = fileBytes(settings.path());
        {
            // The inner block destroys this dialog before the second one is built on the same
            // store.
            TSetM0 dialog(settings);
            QVERIFY(dialog.findChild<QCheckBox *>("chkIsRound")->isChecked());
            QCOMPARE(dialog.findChild<QLineEdit *>("edtRange")->text(), QStringLiteral("12"));
            dialog.findChild<QPushButton *>("btnCancel")->click();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(fileBytes(settings.path()), before);
        }
        // A place from a hand-edited file that the cut does not know is stored as 0.
        TSetM0 dialog(settings);
        dialog.findChild<QPushButton *>("btnOK")->click();
        // OK with the loaded "12" writes 0 over it, read back through the same store.
        QCOMPARE(settings.readInteger(QStringLiteral("取整设置"), QStringLiteral("取整范围"), 99), 0);
    }

    // An empty port or type means that key is left unwritten. The last row shows that an unknown
    // port falls back to LPT1 while an unknown printer type is shown as STAR系列兼容.
    void cashBoxDialog_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("shownPort");
        QTest::addColumn<QString>("shownType");
        QTest::newRow("defaults") << ""
                                  << ""
                                  << "LPT1"
                                  << "EPSON及POS58兼容";
        QTest::newRow("stored values") << "COM3"
                                       << "STAR系列兼容"
                                       << "COM3"
                                       << "STAR系列兼容";
        QTest::newRow("not in the lists") << "COM9"
                                          << "别的"
                                          << "LPT1"
                                          << "STAR系列兼容";
    }
    void cashBoxDialog()
    {
        QFETCH(QString, port);
        QFETCH(QString, type);
        QFETCH(QString, shownPort);
        QFETCH(QString, shownType);
        QTemporaryDir dir;
        IniStore settings(dir.filePath(QStringLiteral("sys.ini")));
        if (!port.isEmpty())
            settings.writeString(QStringLiteral("CashBoxSetting"), QStringLiteral("Port"), port);
        if (!type.isEmpty())
            settings.writeString(QStringLiteral("CashBoxSetting"), QStringLiteral("PrinterType"), type);
        TfrmCashBoxSetting dialog(settings);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("钱箱设置"));
        // No row writes the Avaiable key, so the box is unticked in every row.
        QVERIFY(!dialog.findChild<QCheckBox *>("chkAvaiable")->isChecked());
        QCOMPARE(dialog.findChild<QComboBox *>("cbbPort")->currentText(), shownPort);
        QCOMPARE(dialog.findChild<QComboBox *>("cbbPrinterType")->currentText(), shownType);
    }

    // Ticking the box and then pressing Cancel must not create the Avaiable key; only OK writes
    // it.
    void cashBoxDialogStoresOnOkOnly()
    {
        QTemporaryDir dir;
        IniStore settings(dir.filePath(QStringLiteral("sys.ini")));
        {
            TfrmCashBoxSetting dialog(settings);
            dialog.findChild<QCheckBox *>("chkAvaiable")->setChecked(true);
            dialog.findChild<QPushButton *>("btnCancel")->click();
            QVERIFY(!settings.contains(QStringLiteral("CashBoxSetting"), QStringLiteral("Avaiable")));
        }
        TfrmCashBoxSetting dialog(settings);
        keepPicture(dialog, "frmCashBoxSetting");
        dialog.findChild<QCheckBox *>("chkAvaiable")->setChecked(true);
        dialog.findChild<QComboBox *>("cbbPort")->setCurrentText(QStringLiteral("COM2"));
        dialog.findChild<QComboBox *>("cbbPrinterType")->setCurrentText(QStringLiteral("STAR系列兼容"));
        dialog.findChild<QPushButton *>("btnOK")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        IniStore reread(settings.path());
        QVERIFY(reread.readBool(QStringLiteral("CashBoxSetting"), QStringLiteral("Avaiable"), false));
        QCOMPARE(reread.readString(QStringLiteral("CashBoxSetting"), QStringLiteral("Port")), QStringLiteral("COM2"));
        QCOMPARE(reread.readString(QStringLiteral("CashBoxSetting"), QStringLiteral("PrinterType")), QStringLiteral("STAR系列兼容"));
    }

    void smsDialogLoadsAndSaves()
    {
        QTemporaryDir dir;
        // The prompter is created before the dialog and outlives it, so the test can read every
        // message the dialog shows.
        test::ScriptedPrompter prompts;
        IniStore settings(dir.filePath(QStringLiteral("sys.ini")));
        settings.writeBool(QStringLiteral("SMSInfo"), QStringLiteral("cz"), true);
        settings.writeString(QStringLiteral("SMSInfo"), QStringLiteral("czinfo"), QStringLiteral("充值[充值金额]元"));
        settings.writeBool(QStringLiteral("SMSInfo"), QStringLiteral("yd"), true);
        settings.writeString(QStringLiteral("SMSInfo"), QStringLiteral("ydinfo"), QStringLiteral("预订"));
        TSMSInfo_frm dialog(settings);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("短信设置"));
        QVERIFY(dialog.findChild<QCheckBox *>("chkcz")->isChecked());
        QCOMPARE(dialog.findChild<QPlainTextEdit *>("mmczinfo")->toPlainText(), QStringLiteral("充值[充值金额]元"));
        QVERIFY(!dialog.findChild<QCheckBox *>("chkxf")->isChecked());
        QCOMPARE(dialog.findChild<QLineEdit *>("edtchongcSPZDinfo")->text(), QStringLiteral("0"));
        // The dialog is shown first so that a false isVisible on chkyd means the row itself is
        // hidden, not just its parent.
        dialog.show();
        keepPicture(dialog, "SMSInfo_frm");
        QVERIFY(!dialog.findChild<QCheckBox *>("chkyd")->isVisible()); // the booking row is kept but hidden

        dialog.findChild<QCheckBox *>("chkxf")->setChecked(true);
        dialog.findChild<QPlainTextEdit *>("mmxfinfo")->setPlainText(QStringLiteral("消费[消费金额]\n余额[会员余额]"));
        dialog.findChild<QCheckBox *>("chkchongcSPZD")->setChecked(true);
        dialog.findChild<QLineEdit *>("edtchongcSPZDinfo")->setText(QStringLiteral("3"));
        dialog.findChild<QPushButton *>("btnOK")->click();
        // OK reports success with a prompt and leaves the dialog open instead of closing it.
        QCOMPARE(prompts.last(), QStringLiteral("保存成功"));
        QVERIFY(dialog.isVisible()); // stays open

        // Reading through SmsSettings on a new store checks the saved keys as events. TopUp and
        // Booking keep their seeded state and text even though the save did not touch them and
        // Booking's row is hidden.
        const SmsSettings back = SmsSettings::read(IniStore(settings.path()));
        QVERIFY(back.message(SmsEvent::Sale).enabled);
        QCOMPARE(back.message(SmsEvent::Sale).text, QStringLiteral("消费[消费金额]\n余额[会员余额]"));
        QVERIFY(back.message(SmsEvent::TopUp).enabled);
        QVERIFY(back.message(SmsEvent::LowUses).enabled);
        QCOMPARE(back.lowUsesThreshold, 3);
        QVERIFY(back.message(SmsEvent::Booking).enabled);
        QCOMPARE(back.message(SmsEvent::Booking).text, QStringLiteral("预订"));
    }

    // The threshold is ticked in every row, so each value must pass validation and each one fails.
    void smsDialogRefusesABadThreshold_data()
    {
        QTest::addColumn<QString>("threshold");
        QTest::newRow("zero") << "0";
        QTest::newRow("letters") << "abc";
        QTest::newRow("negative") << "-1";
    }
    void smsDialogRefusesABadThreshold()
    {
        QFETCH(QString, threshold);
        QTemporaryDir dir;
        test::ScriptedPrompter prompts;
        IniStore settings(dir.filePath(QStringLiteral("sys.ini")));
        // Seeding one key makes the file exist, so the before snapshot holds content rather than
        // an empty array.
        settings.writeString(QStringLiteral("SMSInfo"), QStringLiteral("bkinfo"), QStringLiteral("办卡"));
        const QByteArray before = fileBytes(settings.path());
        TSMSInfo_frm dialog(settings);
        dialog.findChild<QCheckBox *>("chkbk")->setChecked(true);
        dialog.findChild<QCheckBox *>("chkchongcSPZD")->setChecked(true);
        dialog.findChild<QLineEdit *>("edtchongcSPZDinfo")->setText(threshold);
        dialog.findChild<QPushButton *>("btnOK")->click();
        // Only the error prompt is shown; there is no success message.
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("充次商品低于次数应为大于0的数字！！！")});
        QCOMPARE(fileBytes(settings.path()), before);
    }

    // With the threshold box unticked, no validation runs: "abc" is saved as "0" and the save
    // reports success.
    void smsDialogUntickedThresholdIsStoredAsNumber()
    {
        QTemporaryDir dir;
        test::ScriptedPrompter prompts;
        IniStore settings(dir.filePath(QStringLiteral("sys.ini")));
        TSMSInfo_frm dialog(settings);
        dialog.findChild<QLineEdit *>("edtchongcSPZDinfo")->setText(QStringLiteral("abc"));
        dialog.findChild<QPushButton *>("btnOK")->click();
        QCOMPARE(prompts.last(), QStringLiteral("保存成功"));
        QCOMPARE(settings.readString(QStringLiteral("SMSInfo"), QStringLiteral("chongcSPZDinfo")), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestSettingsDialogs)
#include "tst_settingsdialogs.moc"
