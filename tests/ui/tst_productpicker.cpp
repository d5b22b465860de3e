/*
 * Tests the product list window Tzp_frm in its picker role. Each test seeds a fresh database with
 * two categories and three products, attaches a pick target, and calls pickRow on list rows. The
 * pick target is a SaleDraftPickTarget over a SaleDraft, or a ReturnProductTarget. The targets'
 * dialogRunner hooks stand in for the modal line dialog: they read its fields, tick its options
 * and accept it, so the tests see both what the dialog computed and what landed in the draft. With
 * no target set, the window stays in management mode and a pick has no effect. With a sale target,
 * the picker panel, its lines grid and its layout menu appear.
 */
#include "support/rates.h"
#include "core/db.h"
#include "core/inistore.h"
#include "core/listmodel.h"
#include "core/ui/hygrid.h"
#include "sales/commission.h"
#include "sales/ui/productpicktarget.h"
#include "sales/ui/xs_xz_frm.h"
#include "sales/ui/zp_frm.h"
#include "support/scriptedprompter.h"
#include "support/quantities.h"
#include "support/testdatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace hy;

namespace {

// Holds the ids that seed returns. Each product covers one case: a stocked product with stock, a
// service at stock zero, and a stocked product at stock zero.
struct Shop {
    qint64 shampoo = 0; // 100, category 0.9, stock 5
    qint64 haircut = 0; // service, 50, stock 0
    qint64 towel = 0;   // stocked, stock 0
};

Shop seed(Database &db)
{
    // The tests read S1's zk 9000 as category factor 0.9 and S2's 10000 as factor 1.
    exec(db, QStringLiteral("INSERT INTO spfl (keyid, parentid, CataName, zk) VALUES ('S1', '', '洗护', 9000), ('S2', '', '服务', 10000)"));
    Shop s;
    // Inserts one product with the same price in xsjia and hyjia and cost 0, and returns its new
    // id. Price and stock are converted through Money and Quantity into their database forms.
    auto add = [&](const QString &name, const QString &type, qint64 price, double stock, const QString &cat) {
        return insertReturningId(
            db,
            QStringLiteral("INSERT INTO sp (mingcheng, pinyin, splx, xsjia, hyjia, danjia, shuliang, spfl, leixing, isjf, notzk) "
                           "VALUES (:n, '', :t, :p, :p, 0, :s, :c, '', 1, 0)"),
            {{":n", name}, {":t", type}, {":p", Money::fromYuan(price).toDb()}, {":s", Quantity::fromDouble(stock).toDb()}, {":c", cat}});
    };
    s.shampoo = add(QStringLiteral("洗发水"), QStringLiteral("计库存商品"), 100, 5, QStringLiteral("S1"));
    s.haircut = add(QStringLiteral("剪发"), QStringLiteral("服务项目"), 50, 0, QStringLiteral("S2"));
    s.towel = add(QStringLiteral("毛巾"), QStringLiteral("计库存商品"), 10, 0, QStringLiteral("S2"));
    return s;
}

// Fetches every batch first, since canFetchMore/fetchMore models expose only the rows fetched so
// far. Returns -1 when the id is not listed.
int rowOf(Tzp_frm &w, qint64 id)
{
    SqlListModel *m = w.listModel();
    while (m->canFetchMore({}))
        m->fetchMore({});
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->value(r, QStringLiteral("id")).toLongLong() == id)
            return r;
    return -1;
}

// Builds a member-sale draft with card-kind factors 0.8 for stocked goods and 0.7 for services,
// and ten points per yuan. The later price assertions rest on these factors.
SaleDraft memberSale()
{
    SaleDraft d;
    d.route = SaleRoute::MemberSale;
    d.rules.PriceOption = 0;
    d.rules.StockDiscount = test::rate("0.8");
    d.rules.ServiceDiscount = test::rate("0.7");
    d.rules.PointsPerYuan = Rate::fromUnits(10 * Rate::kScale);
    return d;
}

} // namespace

// The product picker hands products to the window that opened it, and to nobody else.
class TestProductPicker : public QObject {
    Q_OBJECT
private slots:
    // A window without a pick target must not react to a pick: no dialog, no tempxsc row, and the
    // window is not closed.
    void managementModeIgnoresDoubleClicks()
    {
        test::TestDatabase t;
        const Shop s = seed(t.db());
        Tzp_frm w(t.db());
        bool dialogRun = false;
        // Records whether any dialog runs. Rejecting it guarantees nothing could be added even if
        // one did.
        w.dialogRunner = [&](QDialog &) {
            dialogRun = true;
            return int(QDialog::Rejected);
        };
        QVERIFY(!w.PickerMode());
        QVERIFY(!w.findChild<QWidget *>("pnlPicker")->isVisibleTo(&w));
        w.pickRow(rowOf(w, s.shampoo));
        QVERIFY(!dialogRun);
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM tempxsc")), 0);
    }

    void memberSaleLinesFromThePicker()
    {
        test::TestDatabase t;
        const Shop s = seed(t.db());
        SaleDraft draft = memberSale();
        SaleDraftPickTarget target(t.db(), draft, QStringLiteral("GridEHtemp"));
        QString member, category, total;
        bool doubleDiscount = false;
        bool accumulate = true;
        // Plays the line dialog. It reads both shown factors, optionally clicks 折上折, sets 累计 and
        // then reads the amount. The amount is read last so that it reflects the checkboxes.
        target.dialogRunner = [&](QDialog &dialog) {
            auto &d = static_cast<Txs_xz_frm &>(dialog);
            member = d.findChild<QLineEdit *>("edtzhekou")->text();
            category = d.findChild<QLineEdit *>("edt_spzk")->text();
            if (doubleDiscount)
                d.findChild<QCheckBox *>("ck_dzk")->click();
            d.findChild<QCheckBox *>("chbLeiJ")->setChecked(accumulate);
            total = d.findChild<QLineEdit *>("edtjine")->text();
            d.accept();
            return d.result();
        };
        Tzp_frm w(t.db());
        w.setPickTarget(&target);
        QVERIFY(w.PickerMode());
        QVERIFY(w.findChild<QWidget *>("pnlPicker")->isVisibleTo(&w));
        // The picker's lines grid shows the target's line model, so each accepted pick appears
        // there.
        QCOMPARE(w.findChild<QTableView *>("GridEHtemp")->model(), target.pickerLines());

        // Category 0.9 and card kind 0.8: both shown, the category wins the amount.
        w.pickRow(rowOf(w, s.shampoo));
        // Both factors are displayed, but the amount is 100 × 0.9 = 90. The category factor
        // replaces the member factor rather than multiplying it.
        QCOMPARE(member, QStringLiteral("0.80"));
        QCOMPARE(category, QStringLiteral("0.90"));
        QCOMPARE(total, QStringLiteral("90.00"));
        QCOMPARE(draft.lines.size(), 1);
        QCOMPARE(draft.lines[0].amount, Money::fromYuan(90));
        QCOMPARE(draft.lines[0].memberFactor, test::rate("0.8"));
        QCOMPARE(draft.lines[0].categoryFactor, test::rate("0.9"));
        QCOMPARE(target.pickerLines()->rowCount(), 1);

        // The same product again with 累计 ticked changes that line; 折上折 multiplies both.
        doubleDiscount = true;
        w.pickRow(rowOf(w, s.shampoo));
        // With 折上折 both factors multiply: 100 × 0.9 × 0.8 = 72. The line count stays 1 because 累计
        // merged the pick into the existing line.
        QCOMPARE(total, QStringLiteral("72.00"));
        QCOMPARE(draft.lines.size(), 1);
        QVERIFY(draft.lines[0].doubleDiscount);
        // With 累计 cleared the pick adds a second line.
        doubleDiscount = false;
        accumulate = false;
        w.pickRow(rowOf(w, s.shampoo));
        QCOMPARE(draft.lines.size(), 2);
        QCOMPARE(w.result(), int(QDialog::Rejected)); // the picker stays open
    }

    // "保存布局" of the picker panel keeps the caller's lines grid under the caller's section; the next
    // picker of that caller shows it so.
    void pickerPanelLayoutIsSavedUnderTheCallersSection()
    {
        test::TestDatabase t;
        // Captures every message the code under test shows, so outcomes are asserted by their
        // text.
        test::ScriptedPrompter prompts;
        seed(t.db());
        SaleDraft draft = memberSale();
        // The section name given to the target is the section the lines grid layout is saved
        // under.
        SaleDraftPickTarget target(t.db(), draft, QStringLiteral("zp_frmGridEHtemp"));
        {
            // This window lives in its own scope, so it is gone before the file is read and a
            // second window is built.
            Tzp_frm w(t.db());
            w.setPickTarget(&target);
            QCOMPARE(w.pickerMenu()->actions().first()->text(), QStringLiteral("保存布局"));
            // Width 211 is an arbitrary value, so the restored section can be told apart from the
            // default.
            w.findChild<QTableView *>("GridEHtemp")->horizontalHeader()->resizeSection(0, 211);
            w.pickerMenu()->actions().first()->trigger();
            QCOMPARE(prompts.last(), QStringLiteral("列状态保存成功!"));
        }
        // The saved state sits under the key "state" in the caller's section of
        // HyGrid::layoutFile.
        const IniStore saved(HyGrid::layoutFile());
        QVERIFY(!saved.readString(QStringLiteral("zp_frmGridEHtemp"), QStringLiteral("state")).isEmpty());
        Tzp_frm again(t.db());
        again.setPickTarget(&target);
        QCOMPARE(again.findChild<QTableView *>("GridEHtemp")->horizontalHeader()->sectionSize(0), 211);
        // A window without a caller's section has nothing to save.
        ReturnProductTarget gift(t.db(), false);
        Tzp_frm plain(t.db());
        plain.setPickTarget(&gift);
        // savePickerLayout reports failure both by its return value and by the failure prompt.
        QVERIFY(!plain.savePickerLayout());
        QCOMPARE(prompts.last(), QStringLiteral("列状态保存失败!"));
    }

    void cancelTakesBackTheLinesAddedMeanwhile()
    {
        test::TestDatabase t;
        const Shop s = seed(t.db());
        SaleDraft draft = memberSale();
        // One line exists before the picker opens, so InitialLineCount records 1. Cancel trims
        // back to that count instead of clearing the draft.
        draft.lines << SaleLine{};
        SaleDraftPickTarget target(t.db(), draft, QStringLiteral("GridEHtemp"));
        target.dialogRunner = [](QDialog &d) {
            d.accept();
            return d.result();
        };
        Tzp_frm w(t.db());
        w.setPickTarget(&target);
        QCOMPARE(target.InitialLineCount, 1);
        w.pickRow(rowOf(w, s.shampoo));
        w.pickRow(rowOf(w, s.haircut));
        QCOMPARE(draft.lines.size(), 3);
        // Cancel removes the two picked lines, keeps the earlier one and closes the window as
        // Rejected.
        w.findChild<QPushButton *>("btnPickCancel")->click();
        QCOMPARE(draft.lines.size(), 1);
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    void cardCheckoutFactorOnPickedLines()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const Shop s = seed(db);
        t.module().SaleCommissionMode = 2;
        // Adds the staff member later chosen in the dialog.
        exec(db, QStringLiteral("INSERT INTO zy (mingcheng, ticheng, zyfwtc) VALUES ('张三', 500, 500)"));
        CommissionSettings settings;
        settings.cardCheckout = QStringLiteral("1");
        settings.topUpPercent = Rate::fromUnits(10 * Rate::kScale);
        SaleDraft draft = memberSale();
        // Derives the checkout factor from the commission settings for the member-sale route.
        draft.cardCheckoutFactor = cardCheckoutFactor(settings, SaleRoute::MemberSale);
        draft.factorApplies = true; // the payment choice is the member card
        SaleDraftPickTarget target(db, draft, QStringLiteral("GridEHtemp"));
        // Sets the quantity to 4 and calls recomputeAmount before accepting, so the amount is
        // computed for four units. It also picks 张三 as the service staff.
        target.dialogRunner = [](QDialog &dialog) {
            auto &d = static_cast<Txs_xz_frm &>(dialog);
            d.findChild<QLineEdit *>("edtshuliang")->setText(QStringLiteral("4"));
            d.recomputeAmount();
            d.findChild<QComboBox *>("cbbzyxm")->setCurrentText(QStringLiteral("张三"));
            d.accept();
            return d.result();
        };
        Tzp_frm w(db);
        w.setPickTarget(&target);
        w.pickRow(rowOf(w, s.haircut));
        QCOMPARE(draft.lines.size(), 1);
        // 剪发 has category factor 1, so the card kind's service factor 0.7 prices it: 4 × 50 × 0.7 = 140.
        QCOMPARE(draft.lines[0].amount, Money::fromYuan(140));
        // The stored commission is 7. When factorApplies is set, the effective commission is 7 ×
        // 0.9 = 6.3; clearing the flag returns the stored value.
        QCOMPARE(draft.lines[0].staff[Technician].commission, Money::fromYuan(7));
        QCOMPARE(draft.effectiveCommission(0, Technician), *Money::parse(u"6.3"));
        draft.factorApplies = false; // paying cash
        QCOMPARE(draft.effectiveCommission(0, Technician), Money::fromYuan(7));
    }

    void giftRedemptionAsksAboutStock()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const Shop s = seed(t.db());
        // The same window with this target reports no picker mode, yet picks still reach the
        // target.
        ReturnProductTarget target(t.db(), true);
        Tzp_frm w(t.db());
        w.setPickTarget(&target);
        QVERIFY(!w.PickerMode());
        // The towel is a stocked product at stock 0, so the stock question is asked. With no
        // answer scripted, the pick ends Rejected and nothing is picked (pickedId 0).
        w.pickRow(rowOf(w, s.towel));
        QCOMPARE(prompts.questions, QStringList{QStringLiteral("库存数量不足，是否继续")});
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(target.pickedId(), qint64(0));
        // A service is offered without the question even at stock 0.
        w.pickRow(rowOf(w, s.haircut));
        QCOMPARE(prompts.questions.size(), 1);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(target.pickedId(), s.haircut);
    }
};

// Builds the Qt test application and runs each private slot as a test.
QTEST_MAIN(TestProductPicker)
#include "tst_productpicker.moc"
