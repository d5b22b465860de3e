#include "core/session.h"
#include "core/ui/log_frm.h"
#include "core/ui/updata_frm.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace hy;

class TestLoginForm : public QObject {
    Q_OBJECT
private slots:
    void wrongPasswordStaysAndRightOneAccepts()
    {
        test::TestDatabase t(false);
        test::ScriptedPrompter prompts;
        exec(t.db(), QStringLiteral("UPDATE log SET password = 'Pw'"));
        Tlog_frm form(t.db(), t.programDir());
        auto *names = form.findChild<QComboBox *>("cbbName");
        auto *password = form.findChild<QLineEdit *>("edtPassword");
        QVERIFY(names && password);
        QCOMPARE(names->currentText(), QStringLiteral("admin")); // the first operator is preselected
        password->setText(QStringLiteral("nope"));
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(prompts.last(), QStringLiteral("您输入的密码有错误"));
        QCOMPARE(form.result(), 0);
        QVERIFY(!CurrentOperator());
        password->setText(QStringLiteral("pw"));
        form.findChild<QPushButton *>("btnLogin")->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(CurrentOperator()->OperatorName, QStringLiteral("admin"));
    }

    void cancelRejects()
    {
        test::TestDatabase t(false);
        Tlog_frm form(t.db(), t.programDir());
        form.findChild<QPushButton *>("btnCancel")->click();
        QCOMPARE(form.result(), int(QDialog::Rejected));
    }

    void upgradeDialogLogsARunOnACurrentDatabase()
    {
        test::TestDatabase t;
        Tupdata_frm form(t.db(), nullptr);
        form.findChild<QPushButton *>("btnNext")->click();
        QCOMPARE(form.findChild<QPushButton *>("btnNext")->text(), QStringLiteral("关闭(&C)"));
        form.findChild<QPushButton *>("Button1")->click();
        QCOMPARE(form.findChild<QPlainTextEdit *>("mmLog")->toPlainText(),
                 QStringLiteral("***********开始升级*************\n***********升级完成*************"));
    }
};

QTEST_MAIN(TestLoginForm)
#include "tst_loginform.moc"
