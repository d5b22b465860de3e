/*
 * Exercises the IC and M1 card settings windows and their read/write test windows against
 * simulated readers held by a CardReaderRig, which init() builds anew for each test. cleanup()
 * then checks that no reader handle is left open. Settings go through the rig's IniStore, and card
 * contents through CardImage files at each simulator's card path, so a test inserts or removes a
 * card by saving or deleting that file. ScriptedPrompter captures prompts, except in one test that
 * installs the real message-box prompter. FaultyMifare, swapped in with installCardReaders,
 * injects one failure into the Mifare calls so each message of the M1 window can be checked.
 */
#include "core/datamodule.h"
#include "core/ui/messageboxprompter.h"
#include "members/cardreader.h"
#include "members/cardworker.h"
#include "members/cardsettings.h"
#include "members/ui/ic_read_write_frm.h"
#include "members/ui/ic_setting_frm.h"
#include "members/ui/m1_read_write_frm.h"
#include "members/ui/m1_seting_frm.h"
#include "platform/cardreader/simulatedreader.h"
#include "support/formfixture.h"
#include "support/cardreaderrig.h"
#include "support/relayreader.h"
#include "support/scriptedprompter.h"
#include "modalhelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

using namespace hy;
using hy::test::child;

namespace {

// These are the secrets blank cards are made with: the SLE code, the Mifare key and the Mifare
// UID. Tests compare the settings forms' starting values against them.
const QByteArray kFactoryCode = QByteArray::fromHex("3A9C51");
const QByteArray kFactoryKey = QByteArray::fromHex("5e27b0c4d913");
const QByteArray kUid = QByteArray::fromHex("0BADF00D");

// Runs check on the modal window a click opens, then closes it, so the test never waits on a dialog. It looks
// for the window until it shows: a slow reader call before it lets the test's timers run first.
void onNextModal(std::function<void(QWidget *)> check)
{
    // The handler must be registered before the click that opens the window, because that click
    // returns only after the window closes; closing it here ends the modal loop.
    test::onModal<QDialog>([check](QDialog *modal) {
        check(modal);
        modal->close();
    });
}

// The simulated Mifare reader with one fault at the skip+1-th call of one name: kNoCard pulls the card out
// just before that call (its file goes, so the simulator itself finds no card), any other status is the call's
// answer without reaching the card (a reader another program holds, one that answers too late).
class FaultyMifare : public RelayMifare {
public:
    FaultyMifare(SimulatedMifare &inner, QString cardPath, QString at, int status, int skip)
        : RelayMifare(inner), m_cardPath(std::move(cardPath)), m_at(std::move(at)), m_status(status), m_skip(skip)
    {}

    // Every override asks fault() first and relays to the wrapped simulator when no status comes
    // back. fault() runs before the relayed call, so a card file removed for kNoCard is already
    // gone when the simulator looks.
    int rf_card(int handle, int mode, quint32 &serial) override { return fault("rf_card").value_or(RelayMifare::rf_card(handle, mode, serial)); }
    int rf_authentication(int handle, int mode, int sector) override
    {
        return fault("rf_authentication").value_or(RelayMifare::rf_authentication(handle, mode, sector));
    }
    int rf_read(int handle, int block, QByteArray &data) override { return fault("rf_read").value_or(RelayMifare::rf_read(handle, block, data)); }
    int rf_write(int handle, int block, const QByteArray &data) override
    {
        return fault("rf_write").value_or(RelayMifare::rf_write(handle, block, data));
    }
    int rf_write_hex(int handle, int block, const QString &hex) override
    {
        return fault("rf_write_hex").value_or(RelayMifare::rf_write_hex(handle, block, hex));
    }

private:
    std::optional<int> fault(const char *name)
    {
        // The short-circuit lets only calls of the named function reach the decrement. The
        // post-decrement passes skip matching calls through: skip 1 on rf_card lets the first
        // rf_card run and faults the second. After the fault m_skip is -1, so no later call faults
        // again.
        if (m_at != QLatin1String(name) || m_skip-- != 0)
            return std::nullopt;
        // Any status other than kNoCard is returned as the call's answer.
        if (m_status != readerstatus::kNoCard)
            return m_status;
        // For kNoCard the card file is deleted and the call still goes on to the simulator, which
        // then reports no card by itself.
        QFile::remove(m_cardPath);
        return std::nullopt;
    }

    QString m_cardPath;
    QString m_at;
    int m_status;
    int m_skip;
};

} // namespace

class TestCardReaderWindows : public QObject {
    Q_OBJECT

private:
    // Built by init() before each test and dropped by cleanup(), so card files, settings and open
    // handles never carry over from one test to the next.
    std::unique_ptr<test::CardReaderRig> m_rig;

    IniStore &ini() { return m_rig->dm.settings(); }
    // Reads back the SLE card at slot 0 using the factory secrets. A card that cannot be loaded
    // gives a default CardImage, and the checks then compare against that.
    CardImage card() const { return CardImage::load(m_rig->sle.cardPath(0), {kFactoryCode, kFactoryKey}).value_or(CardImage{}); }

private slots:
    // The rig is given the factory code and key as the secrets of the blank cards it handles.
    void init() { m_rig = std::make_unique<test::CardReaderRig>(CardImage::BlankSecrets{kFactoryCode, kFactoryKey}); }

    void cleanup()
    {
        // Both counts must be 0, so any test that opens a reader, directly or through a window,
        // must see it closed by the time it ends.
        QCOMPARE(m_rig->sle.openHandles(), 0);
        QCOMPARE(m_rig->rf.openHandles(), 0);
        m_rig.reset();
    }

    void icSettingsShowMaskedBytesAndRefuseAnInvalidPassword()
    {
        test::ScriptedPrompter prompts;
        // The password is stored as hex and the form shows each byte in decimal in edtmm1 to
        // edtmm3: 0A0B0C appears as 10, 11 and 12. M1 is enabled first so the test can show that
        // saving the IC form turns it off.
        ini().writeString(QStringLiteral("IC_setting"), QStringLiteral("mm"), QStringLiteral("0A0B0C"));
        ini().writeBool(QStringLiteral("M1_setting"), QStringLiteral("isM1"), true);
        Tic_setting_frm form;
        form.show(); // a shown dialog is where Qt would pick a default button
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("ic卡设置"));
        auto *b1 = child<QLineEdit>(&form, "edtmm1");
        QCOMPARE(b1->text(), QStringLiteral("10"));
        QCOMPARE(child<QLineEdit>(&form, "edtmm3")->text(), QStringLiteral("12"));
        QCOMPARE(b1->echoMode(), QLineEdit::Password);
        QCOMPARE(child<QComboBox>(&form, "cbbxinghao")->currentText(), QStringLiteral("4442默认IC卡"));
        QCOMPARE(child<QComboBox>(&form, "cbbbotelv")->currentText(), QStringLiteral("9600"));

        child<QCheckBox>(&form, "chkisIC")->setChecked(true);
        // 300 cannot fit in one byte.
        b1->setText(QStringLiteral("300"));
        // Enter in a box presses nothing: no save, no message.
        QTest::keyClick(b1, Qt::Key_Return);
        QVERIFY(prompts.shown.isEmpty());

        // The save with 300 is refused, and both the stored password and the IC switch are left as
        // they were.
        child<QPushButton>(&form, "btnSave")->click();
        QCOMPARE(prompts.last(), QStringLiteral("您写的密码无效，请再次输入"));
        QCOMPARE(icPasswordSetting(), QStringLiteral("0A0B0C"));
        QVERIFY(!icReaderEnabled());

        // Three valid bytes, 58, 156 and 81, are saved as the hex string 3A9C51.
        b1->setText(QStringLiteral("58"));
        child<QLineEdit>(&form, "edtmm2")->setText(QStringLiteral("156"));
        child<QLineEdit>(&form, "edtmm3")->setText(QStringLiteral("81"));
        child<QComboBox>(&form, "cbbduankou")->setCurrentText(QStringLiteral("com3"));
        auto *driver = child<QComboBox>(&form, "cbbqudong");
        driver->setCurrentIndex(driver->findText(QStringLiteral("PC/SC读卡器")));
        // Enter on the focused button presses it.
        auto *save = child<QPushButton>(&form, "btnSave");
        QTest::keyClick(save, Qt::Key_Return);
        QCOMPARE(prompts.last(), QStringLiteral("保存成功"));
        QCOMPARE(icPasswordSetting(), QStringLiteral("3A9C51"));
        QVERIFY(icReaderEnabled());
        QVERIFY(!m1ReaderEnabled()); // one reader at a time
        QCOMPARE(ini().readString(QStringLiteral("IC_setting"), QStringLiteral("duankou")), QStringLiteral("com3"));
        // Choosing the PC/SC entry in the driver list is kept as pcsc in the IC driver settings.
        QVERIFY(icReaderDriver().pcsc);
    }

    void icReadWriteWithoutReader()
    {
        test::ScriptedPrompter prompts;
        // With no card image saved and the port set to com2, the device check fails: exactly one
        // prompt appears and no test window opens.
        ini().writeString(QStringLiteral("IC_setting"), QStringLiteral("duankou"), QStringLiteral("com2"));
        Tic_setting_frm form;
        child<QPushButton>(&form, "btnReadWrite")->click();
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("设备检验失败，请检查端口号，和波特率")});
    }

    void icReadWriteOpensTheTestWindowOnTheOpenReader()
    {
        test::ScriptedPrompter prompts;
        // A blank card is placed in slot 0 so the reader check can pass.
        QVERIFY(CardImage::blankSle4442(kFactoryCode).save(m_rig->sle.cardPath(0)));
        Tic_setting_frm form;
        bool opened = false;
        // Runs while the test window is open, when exactly one SLE handle must be open.
        onNextModal([&](QWidget *w) {
            opened = w->windowTitle() == QStringLiteral("读写IC卡");
            QCOMPARE(m_rig->sle.openHandles(), 1);
        });
        child<QPushButton>(&form, "btnReadWrite")->click();
        QVERIFY(opened);
        // cleanup() checks that the closed test window closed the reader
    }

    void icTestWindowIssuesANewCard()
    {
        test::ScriptedPrompter prompts;
        ini().writeString(QStringLiteral("IC_setting"), QStringLiteral("mm"), QStringLiteral("010203"));
        QVERIFY(CardImage::blankSle4442(kFactoryCode).save(m_rig->sle.cardPath(0)));
        // The test opens the reader itself and passes the handle. Closing the window releases it,
        // as openHandles() shows right after btnClose.
        const int handle = OpenIcReader();
        QVERIFY(handle > 0);
        {
            TIC_read_write_frm window(handle, icPasswordSetting());
            QVERIFY(child<QRadioButton>(&window, "rbNewCard")->isChecked());
            // The number 123 is written left-padded with zeros to 15 digits, as the read-back
            // shows.
            child<QLineEdit>(&window, "edtNewCardNo")->setText(QStringLiteral("123"));
            child<QPushButton>(&window, "btnWriteCardNo")->click();
            QCOMPARE(prompts.last(), QStringLiteral("写入卡信息成功"));
            child<QPushButton>(&window, "btnReadCardNo")->click();
            QCOMPARE(child<QLineEdit>(&window, "edtCardNo")->text(), QStringLiteral("000000000000123"));

            // The card now carries the shop's password and this number: "新卡" again finds it issued and burns no
            // try on the factory password.
            child<QPushButton>(&window, "btnWriteCardNo")->click();
            QCOMPARE(prompts.last(), QStringLiteral("此卡已写有卡号123和企业密码，发卡已完成"));
            QCOMPARE(card().errorCounter, 3);
            // In issued-card mode the number 9 replaces 123 on a card that already carries the
            // shop's password.
            child<QRadioButton>(&window, "rbIssuedCard")->setChecked(true);
            child<QLineEdit>(&window, "edtNewCardNo")->setText(QStringLiteral("9"));
            child<QPushButton>(&window, "btnWriteCardNo")->click();
            QCOMPARE(prompts.last(), QStringLiteral("写入卡信息成功"));
            child<QPushButton>(&window, "btnClose")->click();
            QCOMPARE(m_rig->sle.openHandles(), 0);
        }
        // The number sits at card memory offset 32 as 15 ASCII digits, and the error counter is
        // still 3 after the whole sequence.
        QCOMPARE(card().memory.mid(32, 15), QByteArray("000000000000009"));
        QCOMPARE(card().errorCounter, 3);
    }

    // One try left on a card whose code is not the shop's: the real question box has "否" as its default,
    // Enter answers it, and the card is not touched.
    void icLastTryQuestionDefaultsToNo()
    {
        ini().writeString(QStringLiteral("IC_setting"), QStringLiteral("mm"), QStringLiteral("010203"));
        CardImage c = CardImage::blankSle4442(kFactoryCode);
        // One remaining try, on a card still holding the factory code, while the shop password is
        // 010203.
        c.errorCounter = 1;
        QVERIFY(c.save(m_rig->sle.cardPath(0)));
        const int handle = OpenIcReader();
        TIC_read_write_frm window(handle, icPasswordSetting());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The real message-box prompter replaces any scripted one for this click, so the question
        // appears as a QMessageBox. The previous prompter is restored right after.
        MessageBoxPrompter boxes;
        Prompter *previous = Prompter::install(&boxes);
        QString asked;
        test::onModal<QMessageBox>([&asked](QMessageBox *box) {
            // Joins the text and the default button's label into one string so both are compared
            // at once.
            asked = box->text() + u'|' + box->defaultButton()->text();
            if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
                box->grab().save(dir + QStringLiteral("/ic_last_try.png"));
            QTest::keyClick(box, Qt::Key_Return);
        });
        QTest::mouseClick(child<QPushButton>(&window, "btnReadCardNo"), Qt::LeftButton);
        Prompter::install(previous);
        QCOMPARE(asked, QStringLiteral("此卡只剩1次校验机会，继续将可能锁死此卡，是否继续？|否"));
        QCOMPARE(child<QLineEdit>(&window, "edtCardNo")->text(), QString());
        // The counter is still 1 and no number is shown, so answering with Enter skipped the
        // verification.
        QCOMPARE(card().errorCounter, 1);
        window.close();
    }

    // A reader that answers late: the click is answered at the bound with "读卡超时", the window's timers run and
    // the busy cursor shows while it waits.
    void slowReaderKeepsTheWindowAlive()
    {
        test::ScriptedPrompter prompts;
        ini().writeString(QStringLiteral("IC_setting"), QStringLiteral("mm"), QStringLiteral("010203"));
        // Here the card's code equals the shop password, so only the delay can make the read fail.
        QVERIFY(CardImage::blankSle4442(QByteArray::fromHex("010203")).save(m_rig->sle.cardPath(0)));
        const int handle = OpenIcReader();
        TIC_read_write_frm window(handle, icPasswordSetting());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Each simulated SLE call answers after 2500 ms, while a card call is allowed at most 500
        // ms.
        m_rig->sle.setAnswerDelay(2500);
        setCardCallBoundMs(500);
        int ticks = 0;
        bool busyCursor = false;
        QTimer timer;
        // Ticks every 20 ms show that the event loop keeps running during the click, and each tick
        // checks whether the busy cursor is up.
        connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            if (QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor)
                busyCursor = true;
        });
        timer.start(20);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(child<QPushButton>(&window, "btnReadCardNo"), Qt::LeftButton);
        const qint64 elapsed = clock.elapsed();
        timer.stop();
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("读卡超时，请检查读卡器和卡片")});
        // Far below the 2500 ms delay, so the answer came at the 500 ms bound.
        QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
        QVERIFY(ticks > 0);
        QVERIFY(busyCursor);
        // The override cursor is removed once the read has been answered.
        QVERIFY(!QGuiApplication::overrideCursor());
        window.close();
        m_rig->sle.setAnswerDelay(0);
        // The late call may still be running. waitForCardReaders() lets it end before cleanup()
        // counts open handles, and the bound is then set back to 3000 ms.
        waitForCardReaders();
        setCardCallBoundMs(3000);
    }

    void m1SettingsRefuseAnInvalidKeyAndPassTheShownValues()
    {
        test::ScriptedPrompter prompts;
        // IC starts enabled so the test can show that a refused save keeps it on and a valid M1
        // save turns it off.
        ini().writeBool(QStringLiteral("IC_setting"), QStringLiteral("isIC"), true);
        TM1_seting_frm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("M1卡设置"));
        auto *key = child<QLineEdit>(&form, "edtmm");
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        // The masked key box shows the rig's factory key in hex.
        QCOMPARE(key->text(), QStringLiteral("5e27b0c4d913"));
        QCOMPARE(child<QComboBox>(&form, "cbbbotelv")->currentText(), QStringLiteral("115200"));

        child<QCheckBox>(&form, "chkisM1")->setChecked(true);
        // Ten hex digits, one byte short of a key, are refused: the stored shop key and the IC
        // switch stay as they were.
        key->setText(QStringLiteral("a1a2a3a4a5"));
        child<QPushButton>(&form, "btnSave")->click();
        QCOMPARE(prompts.last(), QStringLiteral("您写的密码无效，请再次输入"));
        QCOMPARE(m1ShopKey(), QStringLiteral("5e27b0c4d913"));
        QVERIFY(icReaderEnabled());

        // The test window gets what the window shows, saved or not.
        key->setText(QStringLiteral("a1a2a3a4a5a6"));
        // The test window receives what the form shows, unsaved: com2 is passed as port 1 and the
        // shown rate 115200 as baud, while the stored key is still the old one.
        child<QComboBox>(&form, "cbbduankou")->setCurrentText(QStringLiteral("com2"));
        int port = -1;
        long baud = 0;
        onNextModal([&](QWidget *w) {
            auto *window = qobject_cast<TM1_read_write_frm *>(w);
            QVERIFY(window);
            QCOMPARE(window->windowTitle(), QStringLiteral("读写M1卡"));
            port = window->port();
            baud = window->baud();
        });
        child<QPushButton>(&form, "btnReadWrite")->click();
        QCOMPARE(port, 1);
        QCOMPARE(baud, 115200L);
        QCOMPARE(m1ShopKey(), QStringLiteral("5e27b0c4d913"));

        // The driver: the simulated reader until PC/SC is chosen; the reader list then opens, by port first.
        auto *driver = child<QComboBox>(&form, "cbbqudong");
        auto *reader = child<QComboBox>(&form, "cbbduka");
        QCOMPARE(driver->currentText(), QStringLiteral("模拟读卡器"));
        QVERIFY(!reader->isEnabled());
        QCOMPARE(reader->itemText(0), QStringLiteral("按通信端口"));
        driver->setCurrentIndex(driver->findText(QStringLiteral("PC/SC读卡器")));
        QVERIFY(reader->isEnabled());

        child<QPushButton>(&form, "btnSave")->click();
        QCOMPARE(prompts.last(), QStringLiteral("保存成功"));
        QVERIFY(m1ReaderDriver().pcsc);
        // Saved with the first reader entry selected, pcscReader is empty. The IC driver keeps its
        // own non-PC/SC setting.
        QCOMPARE(m1ReaderDriver().pcscReader, QString());
        QVERIFY(!icReaderDriver().pcsc);
        QCOMPARE(m1ShopKey(), QStringLiteral("a1a2a3a4a5a6"));
        QVERIFY(m1ReaderEnabled());
        QVERIFY(!icReaderEnabled());
    }

    void m1TestWindowIssuesAndReads()
    {
        test::ScriptedPrompter prompts;
        const QString shopKey = QStringLiteral("a1a2a3a4a5a6");
        // Port 0 and the shop key. With no card file, a read puts 没有插卡 into the number box and
        // shows no prompt.
        TM1_read_write_frm window(0, 115200, shopKey);
        child<QPushButton>(&window, "btnReadCardNo")->click();
        QCOMPARE(child<QLineEdit>(&window, "edtCardNo")->text(), QStringLiteral("没有插卡"));
        QVERIFY(prompts.shown.isEmpty());

        // A blank card with the factory key. Writing 123 issues it with the shop key, and success
        // shows no prompt.
        QVERIFY(CardImage::blankMifare1(kUid, kFactoryKey).save(m_rig->rf.cardPath(0)));
        child<QLineEdit>(&window, "edtNewCardNo")->setText(QStringLiteral("123"));
        child<QPushButton>(&window, "btnWriteCardNo")->click();
        QVERIFY(prompts.shown.isEmpty()); // success says nothing
        child<QPushButton>(&window, "btnReadCardNo")->click();
        // The M1 number reads back as 16 zero-padded digits.
        QCOMPARE(child<QLineEdit>(&window, "edtCardNo")->text(), QStringLiteral("0000000000000123"));

        // A window whose shop key is the factory key cannot authenticate the issued card, so the
        // write replaced the factory key. The read reports 验证失败 and then 读卡失败.
        TM1_read_write_frm withFactoryKey(0, 115200, QString::fromLatin1(kFactoryKey.toHex()));
        child<QPushButton>(&withFactoryKey, "btnReadCardNo")->click();
        QCOMPARE(prompts.shown, (QStringList{QStringLiteral("验证失败"), QStringLiteral("读卡失败")}));
    }

    // "出厂密码" beside the shop's key: masked, typed over with real keys, an invalid entry refused with the stored
    // key kept, a valid one stored for "新卡".
    void m1SettingsShowAndEditTheFactoryKey()
    {
        test::ScriptedPrompter prompts;
        TM1_seting_frm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *factory = child<QLineEdit>(&form, "edtfactorykey");
        QCOMPARE(factory->echoMode(), QLineEdit::Password);
        QCOMPARE(factory->text(), QStringLiteral("5e27b0c4d913"));
        auto *save = child<QPushButton>(&form, "btnSave");

        factory->setFocus();
        factory->selectAll();
        // selectAll and then typing replaces the masked text. Ten hex digits are refused, and the
        // stored factory key stays.
        QTest::keyClicks(factory, QStringLiteral("a0a1a2a3a4"));
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("您写的密码无效，请再次输入")});
        QCOMPARE(m1FactoryKey(), QStringLiteral("5e27b0c4d913"));

        factory->setFocus();
        factory->selectAll();
        QTest::keyClicks(factory, QStringLiteral("a0a1a2a3a4a5"));
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(prompts.last(), QStringLiteral("保存成功"));
        QCOMPARE(m1FactoryKey(), QStringLiteral("a0a1a2a3a4a5"));
        // A new form shows the saved factory key, so it was written to the settings and not only
        // kept in the first form.
        TM1_seting_frm again;
        QCOMPARE(child<QLineEdit>(&again, "edtfactorykey")->text(), QStringLiteral("a0a1a2a3a4a5"));
    }

    // Each card failure of "读写M1卡" in its own words, as the window shows them: no card, a card pulled out (at
    // each step), a wrong key, a reader another program holds, one that answers too late. A failed read leaves
    // no earlier number in "卡号：".
    void m1TestWindowTellsEachFailure_data()
    {
        QTest::addColumn<bool>("write");         // "4、写入卡号" with "新卡", else "5、读出卡号"
        QTest::addColumn<QByteArray>("cardKey"); // key A of the card in the reader; empty: no card
        QTest::addColumn<QString>("at");         // the faulty call
        QTest::addColumn<int>("status");         // kNoCard: the card is pulled out just before it
        // How many matching calls of at run normally before the fault.
        QTest::addColumn<int>("skip");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("box"); // "卡号：" after a read (it held an earlier number)
        using namespace readerstatus;
        const QByteArray factory = kFactoryKey;
        // The test window's shop key is other, so a card keyed with factory is blank for a write
        // and wrong for a read, a card keyed with other is issued, and stranger fits neither.
        const QByteArray other = QByteArray::fromHex("0102030405A6");
        const QByteArray stranger = QByteArray::fromHex("0F0E0D0C0B0A"); // neither factory, delivery nor shop key
        const QString pulled = QStringLiteral("卡片已被移开，请放好卡片后重试");
        const QString busy = QStringLiteral("读卡器正被其他程序占用，请关闭该程序后再试");
        const QString late = QStringLiteral("读卡超时，请检查读卡器和卡片");
        const QString failed = QStringLiteral("读卡失败");
        QTest::newRow("write, no card") << true << QByteArray() << QString() << 0 << 0 << QStringList{"没有插卡"} << QString();
        QTest::newRow("write, pulled out after the selection")
            << true << factory << "rf_authentication" << kNoCard << 0 << QStringList{pulled} << QString();
        QTest::newRow("write, pulled out at the number")
            << true << factory << "rf_write" << kNoCard << 0 << QStringList{"卡片在写入卡号时被移开，卡号可能没有写完整，请放好卡片后重新写入"}
            << QString();
        QTest::newRow("write, pulled out at the trailer") << true << factory << "rf_write_hex" << kNoCard << 0
                                                          << QStringList{"卡片在写入企业密码时被移开，发卡未完成，请放好卡片后再次写入"} << QString();
        // Skip 1 lets the first rf_card, the selection before writing, through and pulls the card
        // at the second, the selection for the read-back.
        QTest::newRow("write, pulled out at the read-back")
            << true << factory << "rf_card" << kNoCard << 1 << QStringList{"卡片在核对时被移开，无法确认是否发卡成功，请放好卡片后再次写入"}
            << QString();
        QTest::newRow("write, wrong key") << true << stranger << QString() << 0 << 0 << QStringList{"验证失败"} << QString();
        QTest::newRow("write, reader busy") << true << factory << "rf_card" << kBusy << 0 << QStringList{busy} << QString();
        QTest::newRow("write, reader late") << true << factory << "rf_authentication" << kTimedOut << 0 << QStringList{late} << QString();
        // With no card a read shows no prompt and puts 没有插卡 in the box. Every other failed read
        // adds 读卡失败 after its specific message and leaves the box empty.
        QTest::newRow("read, no card") << false << QByteArray() << QString() << 0 << 0 << QStringList{} << "没有插卡";
        QTest::newRow("read, pulled out") << false << other << "rf_authentication" << kNoCard << 0 << QStringList{pulled, failed} << QString();
        QTest::newRow("read, pulled out at the number") << false << other << "rf_read" << kNoCard << 0 << QStringList{pulled, failed} << QString();
        QTest::newRow("read, wrong key") << false << factory << QString() << 0 << 0 << QStringList{"验证失败", failed} << QString();
        QTest::newRow("read, reader busy") << false << other << "rf_card" << kBusy << 0 << QStringList{busy, failed} << QString();
        QTest::newRow("read, reader late") << false << other << "rf_authentication" << kTimedOut << 0 << QStringList{late, failed} << QString();
    }

    void m1TestWindowTellsEachFailure()
    {
        QFETCH(bool, write);
        QFETCH(QByteArray, cardKey);
        QFETCH(QString, at);
        QFETCH(int, status);
        QFETCH(int, skip);
        QFETCH(QStringList, shown);
        QFETCH(QString, box);
        test::ScriptedPrompter prompts;
        // The shop's key is "other": a blank card (factory key) is issued, an issued card (other) is read.
        const QString shopKey = QStringLiteral("0102030405a6");
        const QString path = m_rig->rf.cardPath(0);
        if (!cardKey.isEmpty()) {
            CardImage c = CardImage::blankMifare1(kUid, cardKey);
            // Block 4 holds the number 123, so only the injected fault or a key mismatch can stop
            // a read.
            c.blocks[4] = QByteArray("0000000000000123");
            QVERIFY(c.save(path));
        }
        FaultyMifare faulty(m_rig->rf, path, at, status, skip);
        // The faulty relay wraps the rig's own Mifare simulator. The guard reinstalls the plain
        // one even when a check returns early, and because it is declared after faulty it runs
        // before faulty is destroyed.
        installCardReaders(&m_rig->sle, &faulty);
        const auto back = qScopeGuard([this] { installCardReaders(&m_rig->sle, &m_rig->rf); });
        TM1_read_write_frm window(0, 115200, shopKey);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *number = child<QLineEdit>(&window, "edtCardNo");
        // The earlier number in the box shows whether a failed read clears it.
        number->setText(QStringLiteral("0000000000000999")); // an earlier card's number
        if (write) {
            QVERIFY(child<QRadioButton>(&window, "rbNewCard")->isChecked());
            // Typed with keys while rbNewCard is selected, the mode the table's write rows
            // describe.
            QTest::keyClicks(child<QLineEdit>(&window, "edtNewCardNo"), QStringLiteral("123"));
            QTest::mouseClick(child<QPushButton>(&window, "btnWriteCardNo"), Qt::LeftButton);
        } else {
            QTest::mouseClick(child<QPushButton>(&window, "btnReadCardNo"), Qt::LeftButton);
            QCOMPARE(number->text(), box);
        }
        QCOMPARE(prompts.shown, shown);
    }

    // A failed read in "读写IC卡" leaves no earlier number in "卡号：".
    void icTestWindowClearsTheNumberAfterAFailedRead()
    {
        test::ScriptedPrompter prompts;
        ini().writeString(QStringLiteral("IC_setting"), QStringLiteral("mm"), QStringLiteral("010203"));
        CardImage c = CardImage::blankSle4442(QByteArray::fromHex("010203"));
        // The number 123 is placed at memory offset 32 as 15 digits, on a card whose code is the
        // shop password.
        c.memory.replace(32, 15, "000000000000123");
        QVERIFY(c.save(m_rig->sle.cardPath(0)));
        const int handle = OpenIcReader();
        QVERIFY(handle > 0);
        TIC_read_write_frm window(handle, icPasswordSetting());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *number = child<QLineEdit>(&window, "edtCardNo");
        auto *read = child<QPushButton>(&window, "btnReadCardNo");
        QTest::mouseClick(read, Qt::LeftButton);
        QCOMPARE(number->text(), QStringLiteral("000000000000123"));
        // Deleting the card file takes the card out, so the second read finds none.
        QVERIFY(QFile::remove(m_rig->sle.cardPath(0)));
        QTest::mouseClick(read, Qt::LeftButton);
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("没有插卡")});
        QCOMPARE(number->text(), QString());
        window.close();
    }

    void m1TestWindowSectorPanel()
    {
        test::ScriptedPrompter prompts;
        TM1_read_write_frm window(0, 115200, QStringLiteral("a1a2a3a4a5a6"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *sector = child<QLineEdit>(&window, "edtsector");
        QVERIFY(!sector->isVisible());
        // F7 shows and hides the sector panel, and the sector starts at 1.
        QTest::keyClick(&window, Qt::Key_F7);
        QVERIFY(sector->isVisible());
        QCOMPARE(sector->text(), QStringLiteral("1"));
        sector->setFocus();
        sector->setText(QStringLiteral("3"));
        // When focus leaves the box, the sector is written to M1_setting and place() is updated at
        // once; the two block checks read it without reopening the window.
        child<QLineEdit>(&window, "edtblock")->setFocus(); // leaving the box saves it at once
        QCOMPARE(ini().readString(QStringLiteral("M1_setting"), QStringLiteral("sector")), QStringLiteral("3"));
        QCOMPARE(window.place().numberBlock, 12);
        QCOMPARE(window.place().trailerBlock, 7);
        QTest::keyClick(&window, Qt::Key_F7);
        QVERIFY(!sector->isVisible());
    }
};

QTEST_MAIN(TestCardReaderWindows)
#include "tst_cardreaderwindows.moc"
