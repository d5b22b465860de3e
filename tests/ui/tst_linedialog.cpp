/*
 * Drives the sale-line dialog Txs_xz_frm against a fresh TestDatabase in each test. Each case
 * seeds rows (goods in sp, staff in zy, settings), fills the dialog with presetNew or
 * presetFromLine, edits its named widgets, then calls accept or clicks btnOk. A ScriptedPrompter
 * catches prompts, so its shown and questions lists and its scripted answers let the tests check
 * messages and the Accepted or Rejected result. Results are read from the boxes, from amount,
 * Commission1–3 and baseCommission, and through writeTo into a SaleLine. One case books that line
 * with bookSale and reads the stored commission back from xsc.
 */
#include "support/rates.h"
#include "core/db.h"
#include "core/datamodule.h"
#include "sales/membersalelines.h"
#include "sales/payment.h"
#include "sales/salecommit.h"
#include "sales/ui/xs_xz_frm.h"
#include "support/salerequest.h"
#include "support/saleshop.h"
#include "support/scriptedprompter.h"
#include "support/quantities.h"
#include "support/testdatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace hy;

namespace {

// Inserts one goods row with sale price 100, the given stock and type, and returns its new id;
// stockShortageAsks passes a service type to get a row that never asks about stock.
qint64 addGoods(Database &db, double stock, const QString &type = QStringLiteral("计库存商品"))
{
    return insertReturningId(db,
                             QStringLiteral("INSERT INTO sp (mingcheng, splx, xsjia, shuliang, jztc, danjia) VALUES ('洗发水', :t, :p, :s, :b, :c)"),
                             {{":t", type},
                              {":p", Money::fromYuan(100).toDb()},
                              {":s", Quantity::fromDouble(stock).toDb()},
                              {":b", Money::fromYuan(10).toDb()},
                              {":c", Money::fromYuan(30).toDb()}});
}

// Looks a QLineEdit up by object name; a missing name ends the run at once through qFatal instead
// of letting the test dereference null.
QLineEdit *box(QWidget &w, const char *name)
{
    auto *e = w.findChild<QLineEdit *>(QString::fromLatin1(name));
    if (!e)
        qFatal("no box %s", name);
    return e;
}

// Qt emits textEdited only for user edits, never for setText, so the signal is raised by hand to
// run what the dialog does while the operator types.
void type(QLineEdit *e, const QString &text)
{
    e->setText(text);
    emit e->textEdited(text);
}

} // namespace

// The line dialog 销售选择: its amount, its checks and the staff commissions.
class TestLineDialog : public QObject {
    Q_OBJECT
private slots:
    void amountFollowsTheBoxes()
    {
        test::TestDatabase t;
        Txs_xz_frm d(t.db());
        // Price 100, quantity 2, member factor 0.8, category factor 0.9.
        d.presetNew(LinePreset{Money::fromYuan(100), test::q(2), test::rate("0.8"), test::rate("0.9")});
        QCOMPARE(box(d, "edtzhekou")->text(), QStringLiteral("0.80"));
        QCOMPARE(box(d, "edt_spzk")->text(), QStringLiteral("0.90"));
        // Until the double-discount box is ticked only the category factor applies: 100 × 2 × 0.9
        // = 180.
        QCOMPARE(box(d, "edtjine")->text(), QStringLiteral("180.00"));
        QVERIFY(box(d, "edtjine")->isReadOnly());
        d.findChild<QCheckBox *>("ck_dzk")->click();
        // With ck_dzk ticked both factors apply: 100 × 2 × 0.8 × 0.9 = 144.
        QCOMPARE(box(d, "edtjine")->text(), QStringLiteral("144.00"));
        type(box(d, "edtshuliang"), QStringLiteral("3"));
        // 100 × 3 × 0.8 × 0.9 = 216, so the amount follows each edit of the quantity box.
        QCOMPARE(d.amount(), Money::fromYuan(216));
        type(box(d, "edtdanjia"), QStringLiteral("abc")); // unreadable text counts as 0 while typing
        QCOMPARE(d.amount(), Money());
        // A new line starts with chbLeiJ ticked, the confirm prompt in lbltext and an apprentice
        // commission of 0.
        QVERIFY(d.findChild<QCheckBox *>("chbLeiJ")->isChecked());
        QCOMPARE(d.findChild<QLabel *>("lbltext")->text(), QStringLiteral("请确认该商品的信息"));
        QCOMPARE(box(d, "RzEdit1")->text(), QStringLiteral("0"));
    }

    void amountIsCutWhenTheSettingSaysSo()
    {
        test::TestDatabase t;
        // Whole-yuan rounding is switched on with range 0 before the dialog is created.
        dm().settings().writeBool(QStringLiteral("取整设置"), QStringLiteral("是否取整"), true);
        dm().settings().writeInteger(QStringLiteral("取整设置"), QStringLiteral("取整范围"), 0);
        Txs_xz_frm d(t.db());
        d.presetNew(LinePreset{*Money::parse(u"9.9"), test::q(1), Rate::one(), Rate::one()});
        // 9.9 becomes 9.00, not 10.00: under this setting the amount is cut down rather than
        // rounded to nearest.
        QCOMPARE(box(d, "edtjine")->text(), QStringLiteral("9.00"));
    }

    // Each row names a box, the text put in it and the single message expected when accept refuses
    // that text.
    void badInputIsRefused_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("price with letters") << "edtdanjia"
                                            << "1o"
                                            << "单价填写不正确，请填写不小于0的数字（最多四位小数）";
        QTest::newRow("price with five decimals") << "edtdanjia"
                                                  << "1.00001"
                                                  << "单价填写不正确，请填写不小于0的数字（最多四位小数）";
        QTest::newRow("quantity with two points") << "edtshuliang"
                                                  << "1.2.3"
                                                  << "数量填写不正确，请填写不小于0的数字（最多四位小数）";
        QTest::newRow("member factor above 1") << "edtzhekou"
                                               << "8"
                                               << "折扣填写不正确，请填写0到1之间的数字";
        // An empty factor box is refused at accept, unlike unreadable text while typing, which
        // only counts as 0.
        QTest::newRow("category factor empty") << "edt_spzk"
                                               << ""
                                               << "折扣填写不正确，请填写0到1之间的数字";
        QTest::newRow("apprentice not a number") << "RzEdit1"
                                                 << "1.2.3"
                                                 << "小工提成填写不正确，请填写不小于0的数字";
    }
    void badInputIsRefused()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, text);
        QFETCH(QString, message);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Txs_xz_frm d(t.db());
        d.GoodsId = addGoods(t.db(), 10);
        d.presetNew(LinePreset{Money::fromYuan(10), test::q(1), Rate::one(), Rate::one()});
        // Set without textEdited, so the text reaches the dialog only through the checks that
        // accept runs.
        box(d, boxName.toLatin1().constData())->setText(text);
        d.accept();
        QCOMPARE(prompts.last(), message);
        // A refused check leaves the dialog unaccepted, so no line is added.
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    // Figures beyond the money range, typed key by key, are refused as too large and the dialog adds no line;
    // so is a price and a quantity each in the range whose amount is not.
    void figuresBeyondTheRangeAreTooLarge_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // 100000000000 is itself refused, so every accepted figure stays below it.
        QTest::newRow("price at the bound") << "edtdanjia"
                                            << "100000000000"
                                            << "单价超出范围，请填写正确的单价";
        QTest::newRow("price of twenty nines") << "edtdanjia"
                                               << "99999999999999999999"
                                               << "单价超出范围，请填写正确的单价";
        QTest::newRow("quantity at the bound") << "edtshuliang"
                                               << "100000000000"
                                               << "数量超出范围，请填写正确的数量";
        // Quantity 20000000000 times the preset price 10 gives 200000000000, past the bound,
        // although the quantity alone is below it.
        QTest::newRow("amount beyond the bound") << "edtshuliang"
                                                 << "20000000000"
                                                 << "总价超出范围，请填写正确的单价和数量";
        QTest::newRow("apprentice at the bound") << "RzEdit1"
                                                 << "100000000000"
                                                 << "小工提成超出范围，请填写正确的小工提成";
    }
    void figuresBeyondTheRangeAreTooLarge()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Txs_xz_frm d(t.db());
        d.GoodsId = addGoods(t.db(), 10);
        d.presetNew(LinePreset{Money::fromYuan(10), test::q(1), Rate::one(), Rate::one()});
        QLineEdit *e = box(d, boxName.toLatin1().constData());
        // Selecting all first makes the typed keys replace the preset text instead of appending to
        // it.
        e->selectAll();
        QTest::keyClicks(e, typed);
        QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
        // Exactly one message must follow the OK click, which shows each figure is refused once
        // rather than prompting repeatedly.
        QCOMPARE(prompts.shown, QStringList{message});
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    void stockShortageAsks()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Txs_xz_frm d(t.db());
        // Stock 2 against the quantity 3 preset below.
        d.GoodsId = addGoods(t.db(), 2);
        d.CheckStock = true;
        d.presetNew(LinePreset{Money::fromYuan(10), test::q(3), Rate::one(), Rate::one()});
        // With no answer scripted yet, the shortage question leaves the dialog rejected.
        d.accept();
        QCOMPARE(prompts.questions, QStringList{QStringLiteral("库存数量不足，是否继续添加")});
        QCOMPARE(d.result(), int(QDialog::Rejected));
        // A scripted Yes lets the second accept go through; that accept asks the same question
        // again.
        prompts.answer(Prompter::Answer::Yes);
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Services hold no stock and never ask.
        Txs_xz_frm s(t.db());
        s.GoodsId = addGoods(t.db(), 0, QStringLiteral("服务项目"));
        s.CheckStock = true;
        s.presetNew(LinePreset{Money::fromYuan(10), test::q(3), Rate::one(), Rate::one()});
        s.accept();
        QCOMPARE(s.result(), int(QDialog::Accepted));
        // Both questions came from the first dialog; the service row with stock 0 added none.
        QCOMPARE(prompts.questions.size(), 2);
    }

    void staffCommissionsWithTheCardCheckoutFactor()
    {
        test::TestDatabase t;
        Database &db = t.db();
        // Under mode 2, 张三's ticheng 500 and 李四's 1000 act as rates 0.05 and 0.10 of the line
        // amount, as the expected figures below show.
        t.module().SaleCommissionMode = 2;
        exec(db, QStringLiteral("INSERT INTO zy (mingcheng, ticheng, zyfwtc) VALUES ('张三', 500, 1000), ('李四', 1000, 1000)"));
        // The xtsz value 3 fills the apprentice box as 3.00 once an apprentice is chosen.
        exec(db, QStringLiteral("INSERT INTO xtsz (szname, szvalue) VALUES ('小工提成', '3')"));
        Txs_xz_frm d(db);
        d.GoodsId = addGoods(db, 10);
        // The card-checkout factor 0.9 scales Commission1 and Commission2 but not the stored base
        // commission.
        d.CardCheckoutFactor = test::rate("0.9");
        d.presetNew(LinePreset{Money::fromYuan(100), test::q(2), Rate::one(), Rate::one()});
        d.findChild<QComboBox *>("cbbzyxm")->setCurrentText(QStringLiteral("张三"));
        d.findChild<QComboBox *>("cbbzyxm2")->setCurrentText(QStringLiteral("李四"));
        d.findChild<QComboBox *>("cbbzyxm3")->setCurrentText(QStringLiteral("李四"));
        QCOMPARE(box(d, "RzEdit1")->text(), QStringLiteral("3.00")); // per line, whatever the quantity
        // Computed when the staff box changes, not again when the quantity changes afterwards.
        type(box(d, "edtshuliang"), QStringLiteral("5"));
        box(d, "RzEdit1")->setText(QStringLiteral("4.5")); // the operator may overwrite it
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // 200 × 0.05 = 10 uses the amount 100 × 2 at the time 张三 was chosen; the later quantity 5
        // (amount 500) would have given 25.
        QCOMPARE(d.baseCommission(Technician), Money::fromYuan(10));
        // Commission1 is 10 × 0.9 = 9; Commission2 is 200 × 0.10 × 0.9 = 18 for 李四.
        QCOMPARE(d.Commission1, Money::fromYuan(9));
        QCOMPARE(d.Commission2, Money::fromYuan(18));
        // The overwritten apprentice figure is taken as typed, with no factor applied.
        QCOMPARE(d.Commission3, *Money::parse(u"4.5"));
        SaleLine line;
        d.writeTo(line);
        QCOMPARE(line.staff[Technician].name, QStringLiteral("张三"));
        QCOMPARE(line.staff[Technician].commission, Money::fromYuan(10)); // stored before the factor
        QCOMPARE(line.staff[Apprentice].commission, *Money::parse(u"4.5"));
        // The line takes the later quantity and the amount 100 × 5 = 500, while the commissions
        // stay as computed at 200.
        QCOMPARE(line.quantity, test::q(5.0));
        QCOMPARE(line.amount, Money::fromYuan(500));
        // Choosing nobody again clears the slot.
        d.findChild<QComboBox *>("cbbzyxm3")->setCurrentIndex(0);
        d.accept();
        d.writeTo(line);
        QCOMPARE(line.staff[Apprentice].id, qint64(0));
        QCOMPARE(line.staff[Apprentice].commission, Money());
    }

    // A member-card sale's commission is the amount × rate × card-checkout factor rounded once: what the
    // dialog shows, what it hands back, what the sale stores when the card pays, and the plain commission when
    // the payment leaves the card. Staff 0.05 (goods) and 0.15 (service); expected values worked out with
    // Python's decimal; the one-rounding figures of each mode are in tst_commission.
    void cardSaleCommissionRoundedOnce_data()
    {
        // Mode is the commission mode, type the product type, plain the commission without the
        // factor, byCard the once-rounded figure with it.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("byCard");
        const QString goods = QStringLiteral("计库存商品");
        const QString service = QStringLiteral("服务项目");
        // 100.10 × 0.05 = 5.005 gives plain 5.01; 100.10 × 0.05 × 0.9 = 4.5045 gives 4.50, whereas
        // rounding twice (5.01 × 0.9 = 4.509) would give 4.51.
        QTest::newRow("100.10 x 0.05 x 0.9") << 2 << goods << "100.10"
                                             << "0.9"
                                             << "5.01"
                                             << "4.50";
        // The service rate 0.15 gives 15.015, so 15.02 plain; × 0.95 = 14.26425, so 14.26.
        QTest::newRow("100.10 x 0.15 x 0.95") << 2 << service << "100.10"
                                              << "0.95"
                                              << "15.02"
                                              << "14.26";
        // 2.925 gives 2.93; × 0.9 = 2.6325 gives 2.63, where 2.93 × 0.9 = 2.637 would round to
        // 2.64.
        QTest::newRow("58.50 x 0.05 x 0.9") << 2 << goods << "58.50"
                                            << "0.9"
                                            << "2.93"
                                            << "2.63";
        // Mode 7 with the TechnicianCommission rate 5 set below yields the same figures as mode 2
        // for goods.
        QTest::newRow("mode 7, 5 % of 100.10 x 0.9") << 7 << goods << "100.10"
                                                     << "0.9"
                                                     << "5.01"
                                                     << "4.50";
    }
    void cardSaleCommissionRoundedOnce()
    {
        QFETCH(int, mode);
        QFETCH(QString, type);
        QFETCH(QString, price);
        QFETCH(QString, factor);
        QFETCH(QString, plain);
        QFETCH(QString, byCard);
        test::TestDatabase t;
        Database &db = t.db();
        const test::SaleShop shop = test::seedSaleShop(db);
        // Gives the member a balance of 1000, above every price here, for the card payment below.
        exec(db, QStringLiteral("UPDATE hy SET ye = :ye WHERE id = :id"), {{":ye", Money::fromYuan(1000).toDb()}, {":id", shop.member}});
        t.module().SaleCommissionMode = mode;
        t.module().TechnicianCommission = test::rate("5");
        // 赵六's 500 and 1500 are the goods and service rates 0.05 and 0.15 named in the comment
        // above.
        exec(db, QStringLiteral("INSERT INTO zy (mingcheng, ticheng, zyfwtc) VALUES ('赵六', 500, 1500)"));
        const qint64 product = insertReturningId(db, QStringLiteral("INSERT INTO sp (mingcheng, splx, xsjia, shuliang) VALUES ('护理', :t, :p, 10)"),
                                                 {{":t", type}, {":p", Money::parse(price)->toDb()}});
        Txs_xz_frm d(db);
        d.GoodsId = product;
        // Both factors take the row's value, so the figure shown in the dialog and the one stored
        // by the card route use the same factor.
        d.CardCheckoutFactor = test::rate(factor);
        d.RouteCardFactor = test::rate(factor);
        d.presetNew(LinePreset{*Money::parse(price), test::q(1), Rate::one(), Rate::one()});
        auto *technician = d.findChild<QComboBox *>("cbbzyxm");
        technician->setFocus();
        // The list: nobody, 王五 (the shop's), 赵六.
        QTest::keyClick(technician, Qt::Key_Down);
        QTest::keyClick(technician, Qt::Key_Down);
        QCOMPARE(technician->currentText(), QStringLiteral("赵六"));
        // The label already shows the once-rounded card figure before OK is pressed.
        QCOMPARE(d.findChild<QLabel *>("lblzytc")->text(), QStringLiteral("提成：") + byCard);
        QTest::mouseClick(d.findChild<QPushButton *>("btnOk"), Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.Commission1, *Money::parse(byCard));
        // baseCommission keeps the plain figure, rounded from price × rate alone.
        QCOMPARE(d.baseCommission(Technician), *Money::parse(plain));

        // Books the same dialog line twice in separate sales, once paid by card and once by cash.
        for (const bool paidByCard : {true, false}) {
            SaleRequest r = test::saleOf(db, shop.member, {});
            r.draft.cardCheckoutFactor = test::rate(factor);
            // When the factor does not apply, as with cash, the stored zytc must fall back to the
            // plain commission.
            r.draft.factorApplies = paidByCard;
            SaleLine line = lineFromProduct(*loadProduct(db, product));
            d.writeTo(line);
            r.draft.lines = {line};
            // The head amount comes from checkedLineTotal of the draft; the dereference assumes
            // the total passes its check.
            r.head.amount = *checkedLineTotal(r.draft);
            r.payment = paidByCard ? jzmxMemberCard(r.head.amount) : jzmxCash(r.head.amount, r.head.amount);
            const SaleOutcome out = bookSale(db, r, RouteProfile::memberSale());
            QVERIFY2(out.committed(), qPrintable(out.message));
            // Each sale must store exactly one xsc row, and its zytc holds the technician's
            // commission.
            Query l(db, QStringLiteral("SELECT zytc FROM xsc WHERE pid = :p"), {{":p", out.result.saleId}});
            l.exec();
            QVERIFY(l.next());
            QCOMPARE(Money::fromDb(l.value(0)), *Money::parse(paidByCard ? byCard : plain));
            QVERIFY(!l.next());
        }
    }

    void presetFromAnExistingLine()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 staff = insertReturningId(db, QStringLiteral("INSERT INTO zy (mingcheng, ticheng) VALUES ('张三', 500)"));
        Txs_xz_frm d(db);
        SaleLine line;
        line.price = Money::fromYuan(50);
        line.quantity = test::q(2);
        line.memberFactor = test::rate("0.8");
        line.categoryFactor = Rate::one();
        line.doubleDiscount = true;
        line.staff[Technician] = StaffSlot{staff, QStringLiteral("张三"), Money::fromYuan(4)};
        // Id 999 is absent from zy, so the assistant combo cannot select it.
        line.staff[Assistant] = StaffSlot{999, QStringLiteral("已离职"), Money::fromYuan(1)};
        d.presetFromLine(line);
        QCOMPARE(d.findChild<QLabel *>("lbltext")->text(), QStringLiteral("该商品已经存在，请选择要修改的内容"));
        QCOMPARE(d.findChild<QComboBox *>("cbbzyxm")->currentText(), QStringLiteral("张三"));
        QCOMPARE(d.findChild<QComboBox *>("cbbzyxm2")->currentIndex(), 0); // a missing id selects the empty entry
        // doubleDiscount applies both factors: 50 × 2 × 0.8 × 1 = 80.
        QCOMPARE(box(d, "edtjine")->text(), QStringLiteral("80.00"));
        d.accept();
        QCOMPARE(d.Commission1, Money::fromYuan(4)); // kept: no staff box changed
    }
};

QTEST_MAIN(TestLineDialog)
#include "tst_linedialog.moc"
