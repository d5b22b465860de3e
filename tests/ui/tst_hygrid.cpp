/*
 * Tests the list grid widget against a new database of 40 members built before each test. The
 * areas covered are its look, saving and restoring column layouts in the layout file, the popup
 * menu, row activation, the footer row, column widening, the filter row, band headers and
 * ControlBoundsIn. Each test gets a new model over the same query and column specs. It also gets a
 * scripted prompter, whose recorded messages the layout tests check.
 */
#include "core/listmodel.h"
#include "core/money.h"
#include "core/points.h"
#include "core/ui/controlbounds.h"
#include "core/ui/hygrid.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using hy::HyGrid;
using hy::Money;
using hy::SqlListModel;
using Kind = SqlListModel::Kind;
using Footer = SqlListModel::Footer;

namespace {

// There are six columns after the key id: a count, a caption, two sum footers, and a designed
// width of 150 for 卡类型 (column 2), which the layout tests look for.
QVector<SqlListModel::ColumnSpec> columns()
{
    return {{QStringLiteral("cardno"), QStringLiteral("会员卡号"), Kind::Text, Footer::Count},
            {QStringLiteral("mingcheng"), QStringLiteral("会员姓名"), Kind::Text, Footer::Caption},
            {QStringLiteral("cardkind"), QStringLiteral("卡类型"), Kind::Text, Footer::None, 150},
            {QStringLiteral("ye"), QStringLiteral("余额"), Kind::Money, Footer::Sum},
            {QStringLiteral("jifen"), QStringLiteral("积分"), Kind::Float, Footer::Sum},
            {QStringLiteral("bkriqi"), QStringLiteral("办卡日期"), Kind::DateTime}};
}

// id is the key column and is not one of the grid's columns, so grid column c is the c-th column
// spec.
const QString kSql = QStringLiteral("SELECT id, cardno, mingcheng, cardkind, ye, jifen, bkriqi FROM hy");

} // namespace

class TestHyGrid : public QObject {
    Q_OBJECT
private slots:
    // This runs before each test, so every test starts with a new TestDatabase, prompter and
    // model.
    void init()
    {
        m_db = std::make_unique<hy::test::TestDatabase>();
        m_prompter = std::make_unique<hy::test::ScriptedPrompter>();
        // The ten names cycle over 40 rows, so each name occurs four times; for 王芳 these are i =
        // 1, 11, 21, 31, which the filter test counts on.
        const QStringList names{"张伟", "王芳", "李娜", "刘洋", "陈静", "杨帆", "赵磊", "黄敏", "周杰", "吴桐"};
        const QStringList kinds{"普通卡", "银卡", "金卡"};
        hy::runInTransaction(m_db->db(), [&] {
            // Balances are 1234500 + 999 i units and points are 1.5 i. Dates start on 2024-01-01
            // and step three days, all at 09:30.
            for (int i = 0; i < 40; ++i)
                hy::exec(m_db->db(),
                         QStringLiteral(
                             "INSERT INTO hy (cardno, mingcheng, cardkind, cardkindno, ye, jifen, bkriqi) VALUES (:c, :n, :k, 1, :y, :j, :b)"),
                         {{":c", QStringLiteral("8800%1").arg(i, 4, 10, QChar(u'0'))},
                          {":n", names[i % names.size()]},
                          {":k", kinds[i % 3]},
                          {":y", Money::fromUnits(1234500 + i * 999).toDb()},
                          {":j", hy::Points::fromDouble(i * 1.5).toDb()},
                          {":b", m_db->db().toDb(QDateTime(QDate(2024, 1, 1).addDays(i * 3), QTime(9, 30)))}});
        });
        m_model = std::make_unique<SqlListModel>(m_db->db());
        m_model->setQuery(kSql, {}, columns(), QStringLiteral("id"));
    }
    void cleanup()
    {
        m_model.reset();
        m_prompter.reset();
        m_db.reset();
    }

    void look()
    {
        HyGrid grid;
        grid.setListModel(m_model.get());
        hy::SetupGrid(&grid, QStringLiteral("hy_ck_frm"));
        // SetupGrid gives the grey alternate row colour, whole-row selection, no editing and
        // centred titles.
        QCOMPARE(grid.palette().color(QPalette::AlternateBase), QColor(224, 224, 224));
        QVERIFY(grid.alternatingRowColors());
        QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid.horizontalHeader()->defaultAlignment(), Qt::AlignCenter);
        // No layout file: every column fitted to its content, the designed width not used.
        QVERIFY(grid.columnWidth(1) < 150);
        // The date-time column must be wide enough for a full date and time text.
        QVERIFY(grid.columnWidth(5) >= grid.fontMetrics().horizontalAdvance(QStringLiteral("2024-01-01 09:30:00")));

        // SetupGridColored takes the alternate row colour from its argument.
        hy::SetupGridColored(&grid, QStringLiteral("hy_ck_frm"), QColor(200, 230, 255));
        QCOMPARE(grid.palette().color(QPalette::AlternateBase), QColor(200, 230, 255));
    }

    // Order, widths and hidden columns survive the round trip through data/config.ini; other sections stay.
    void layoutRoundTrip()
    {
        // The layout file starts with another grid's section, which saving must leave as it is.
        QFile other(hy::HyGrid::layoutFile());
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("[xs_ck_frmDBGridEh1]\r\nColumns=legacy layout\r\n");
        other.close();
        {
            HyGrid grid;
            grid.setListModel(m_model.get());
            hy::SetupGrid(&grid, QStringLiteral("hy_ck_frm"));
            // The test widens column 1, moves column 3 to the front and hides column 4, then
            // saves.
            grid.horizontalHeader()->resizeSection(1, 177);
            grid.horizontalHeader()->moveSection(3, 0);
            grid.setColumnHidden(4, true);
            QVERIFY(grid.saveLayout());
            // The grid reports success through the prompter.
            QCOMPARE(m_prompter->last(), QStringLiteral("列状态保存成功!"));
            // Saving again replaces the section rather than adding to it.
            grid.horizontalHeader()->resizeSection(1, 188);
            QVERIFY(grid.saveLayout());
        }
        hy::IniStore ini(hy::HyGrid::layoutFile());
        QCOMPARE(ini.readString(QStringLiteral("xs_ck_frmDBGridEh1"), QStringLiteral("Columns")), QStringLiteral("legacy layout"));
        // The section holds two keys after two saves, so the second save replaced them instead of
        // adding to them.
        QCOMPARE(ini.keys(QStringLiteral("hy_ck_frm")).size(), 2);

        // A new model and grid read the saved section back.
        SqlListModel model(m_db->db());
        model.setQuery(kSql, {}, columns(), QStringLiteral("id"));
        HyGrid again;
        again.setListModel(&model);
        hy::SetupGrid(&again, QStringLiteral("hy_ck_frm"));
        QCOMPARE(again.columnWidth(1), 188);
        QCOMPARE(again.horizontalHeader()->visualIndex(3), 0);
        QVERIFY(again.isColumnHidden(4));
        // shownColumns lists the visible logical columns in visual order: 3 moved to the front,
        // then 0, 1, 2 and 5, with 4 hidden.
        QCOMPARE(again.shownColumns(), (QVector<int>{3, 0, 1, 2, 5}));
        QCOMPARE(again.horizontalHeader()->defaultAlignment(), Qt::AlignCenter);
    }

    // An existing file without the grid's section, or with a layout of other columns, keeps the designed columns.
    void missingOrForeignSection()
    {
        QFile file(hy::HyGrid::layoutFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // hy_ck_frm is absent, and hy_ck_frm2 names fields x and y, which match no column of this
        // list.
        file.write("[other_frm]\r\nHyFields=a,b\r\nHyHeaderState=AAAA\r\n[hy_ck_frm2]\r\nHyFields=x,y\r\nHyHeaderState=AAAA\r\n");
        file.close();
        for (const QString &section : {QStringLiteral("hy_ck_frm"), QStringLiteral("hy_ck_frm2")}) {
            HyGrid grid;
            grid.setListModel(m_model.get());
            hy::SetupGrid(&grid, section);
            QVERIFY(!grid.restoreLayout());
            // With nothing restored, column 2 keeps its designed width of 150 and the columns keep
            // their specified order.
            QCOMPARE(grid.columnWidth(2), 150);
            QCOMPARE(grid.shownColumns(), (QVector<int>{0, 1, 2, 3, 4, 5}));
        }
    }

    void saveFailure()
    {
        // A folder where the file should be: the rewrite cannot happen (file modes do not stop root).
        QVERIFY(QDir().mkpath(hy::HyGrid::layoutFile()));
        HyGrid grid;
        grid.setListModel(m_model.get());
        hy::SetupGrid(&grid, QStringLiteral("hy_ck_frm"));
        // The layout file path is now a directory, so saving fails and the failure message is the
        // only one shown.
        QVERIFY(!grid.saveLayout());
        QCOMPARE(m_prompter->shown, QStringList{QStringLiteral("列状态保存失败!")});
        // Without a section there is nowhere to save either.
        grid.setLayoutSection({});
        QVERIFY(!grid.saveLayout());
    }

    void popupMenu()
    {
        HyGrid grid;
        auto *del = new QAction(QStringLiteral("删除"), &grid);
        // Added popup actions come before the grid's own save-layout entry, which stays last.
        grid.addPopupAction(del);
        const QList<QAction *> actions = grid.popupMenu()->actions();
        QCOMPARE(actions.first(), del);
        QCOMPARE(actions.last(), grid.saveLayoutAction());
        QCOMPARE(grid.saveLayoutAction()->text(), QStringLiteral("保存布局"));
        grid.setListModel(m_model.get());
        grid.setLayoutSection(QStringLiteral("hy_ck_frm"));
        // The save-layout action saves once a model and a section are set.
        grid.saveLayoutAction()->trigger();
        QCOMPARE(m_prompter->last(), QStringLiteral("列状态保存成功!"));
    }

    void rowActivation()
    {
        HyGrid grid;
        grid.setListModel(m_model.get());
        grid.resize(600, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QSignalSpy spy(&grid, &HyGrid::rowActivated);
        grid.setCurrentIndex(m_model->index(3, 1));
        // Pressing Return on the current row emits rowActivated with that row's index.
        QTest::keyClick(&grid, Qt::Key_Return);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toInt(), 3);
        const QRect cell = grid.visualRect(m_model->index(2, 0));
        // The single click emits nothing; only the double click adds a signal, and it carries row
        // 2.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toInt(), 2);
    }

    // The footer sits under the rows, keeps each cell under its column through resizing, moving and
    // scrolling, and takes no row from view.
    void footerFollowsColumns()
    {
        HyGrid grid;
        grid.setListModel(m_model.get());
        hy::SetupGrid(&grid, QStringLiteral("hy_ck_frm"));
        grid.resize(420, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QWidget *footer = grid.footer();
        QVERIFY(footer->isVisible());
        const QRect vp = grid.viewport()->geometry();
        QCOMPARE(footer->geometry().top(), vp.bottom() + 1);
        QCOMPARE(footer->geometry().left(), vp.left());
        QCOMPARE(footer->width(), vp.width());
        // A footer cell counts as aligned when its left edge and width equal its header section's
        // position in the viewport and the column width.
        auto aligned = [&](int column) {
            const QRect cell = grid.footerCellRect(column);
            return cell.left() == grid.horizontalHeader()->sectionViewportPosition(column) && cell.width() == grid.columnWidth(column);
        };
        grid.horizontalHeader()->resizeSection(0, 140);
        grid.horizontalHeader()->moveSection(3, 0);
        // Scrolling to the far right moves the header sections, so alignment is also checked under
        // a scroll offset. The maximum above zero confirms that the 420-pixel grid really
        // scrolled.
        grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
        QVERIFY(grid.horizontalScrollBar()->maximum() > 0);
        for (int c = 0; c < m_model->columnCount(); ++c)
            QVERIFY2(aligned(c), qPrintable(QString::number(c)));
        // Column 3 sums to 40 × 1234500 + 999 × 780 = 50159220 units, shown as 5015.92.
        QCOMPARE(m_model->footerText(3), QStringLiteral("5015.92"));
        // Scrolled to the end, the last row is fully above the footer.
        grid.scrollToBottom();
        // After scrolling to the bottom, the last row's bottom must lie inside the viewport, so
        // the footer covers no row.
        const QRect last = grid.visualRect(m_model->index(m_model->rowCount() - 1, 0));
        QVERIFY(last.bottom() < grid.viewport()->height());

        // A list without footers gives its room back to the rows.
        SqlListModel plain(m_db->db());
        // The single column has no footer, so the footer is hidden and its space goes back to the
        // viewport.
        plain.setQuery(kSql, {}, {{QStringLiteral("cardno"), QStringLiteral("会员卡号")}});
        grid.setListModel(&plain);
        QVERIFY(footer->isHidden());
        QVERIFY(!grid.horizontalScrollBar()->isVisible());
        // The viewport then reaches the inside of the grid's bottom frame.
        QCOMPARE(grid.viewport()->geometry().bottom(), grid.height() - grid.frameWidth() - 1);
    }

    // Rows added later with wider amounts widen their columns once they are in view (and the footer's sum shows
    // whole); columns the operator's saved layout sized stay as saved, and nothing ever shrinks.
    void newRowsWidenTheirColumns()
    {
        HyGrid grid;
        grid.setListModel(m_model.get());
        hy::SetupGrid(&grid, QStringLiteral("hy_ck_frm"));
        grid.show();
        const int ye = 3;
        const int before = grid.columnWidth(ye);
        const int name = grid.columnWidth(1);
        hy::exec(m_db->db(), QStringLiteral("INSERT INTO hy (cardno, mingcheng, ye) VALUES ('X1', '短', :y)"),
                 {{":y", Money::fromUnits(9876543210000LL).toDb()}});
        // The reload picks up the inserted row of 9876543210000 units, which is far wider than the
        // existing balances.
        m_model->reload();
        QCOMPARE(grid.columnWidth(ye), before); // the new row is below the rows in view
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(m_model->index(0, 1)).center());
        // Ctrl+End moves to the last row, which brings it into view and so makes its column widen.
        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid.currentIndex().row(), m_model->rowCount() - 1);
        const QString wide = m_model->data(m_model->index(m_model->rowCount() - 1, ye)).toString();
        QVERIFY(grid.columnWidth(ye) > before);
        QVERIFY(grid.columnWidth(ye) >= grid.fontMetrics().horizontalAdvance(wide));
        QVERIFY(grid.columnWidth(ye) >= grid.fontMetrics().horizontalAdvance(m_model->footerText(ye)));
        QCOMPARE(grid.columnWidth(1), name);
    }

    // A total is never cut: a saved layout with a narrow column, and the operator dragging one narrower,
    // both leave the column as wide as its footer's text needs.
    void footerTextsStayWhole()
    {
        const int ye = 3;
        // Footer text is measured in the footer's font, made bold.
        auto footerNeed = [](const HyGrid &grid, const QString &text) {
            QFont bold = grid.footer()->font();
            bold.setBold(true);
            return QFontMetrics(bold).horizontalAdvance(text) + 12; // the painter's padding on both sides
        };
        {
            HyGrid grid;
            grid.setListModel(m_model.get());
            hy::SetupGrid(&grid, QStringLiteral("hy_ck_frm"));
            grid.show();
            // The test waits for the footer values before comparing widths, and processEvents lets
            // the grid react to them.
            QTRY_VERIFY(m_model->footersReady());
            QCoreApplication::processEvents();
            const int need = footerNeed(grid, m_model->footerText(ye));
            QVERIFY(grid.columnWidth(ye) >= need);
            // A column dragged narrower is widened back to what its footer needs.
            grid.horizontalHeader()->resizeSection(ye, 20);
            QVERIFY2(grid.columnWidth(ye) >= need, qPrintable(QString::number(grid.columnWidth(ye))));
            grid.setColumnHidden(ye, true); // hiding is no resize to undo
            QVERIFY(grid.isColumnHidden(ye));
            grid.setColumnHidden(ye, false);
            // Blocking the header's signals lets the width change through without the grid
            // reacting, so the saved layout carries a 20-pixel column.
            grid.horizontalHeader()->blockSignals(true); // a layout saved narrow, as older versions did
            grid.horizontalHeader()->resizeSection(ye, 20);
            grid.horizontalHeader()->blockSignals(false);
            QVERIFY(grid.saveLayout());
        }
        HyGrid again;
        again.setListModel(m_model.get());
        hy::SetupGrid(&again, QStringLiteral("hy_ck_frm"));
        again.show();
        // After the reload and its footers, the column restored at 20 pixels must be widened to
        // what its footer needs.
        m_model->reload();
        QTRY_VERIFY(m_model->footersReady());
        QCoreApplication::processEvents();
        QVERIFY2(again.columnWidth(ye) >= footerNeed(again, m_model->footerText(ye)), qPrintable(QString::number(again.columnWidth(ye))));
    }

    void filterRow()
    {
        HyGrid grid;
        grid.setListModel(m_model.get());
        hy::SetupGrid(&grid, QStringLiteral("hy_ck_frm"));
        grid.resize(700, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const int titleHeight = grid.horizontalHeader()->height();
        QVERIFY(!grid.filterEditor(1));
        // Showing the filter row makes the header taller and creates the editors.
        grid.setFilterRowVisible(true);
        QVERIFY(grid.isFilterRowVisible());
        QVERIFY(grid.horizontalHeader()->height() > titleHeight);
        QLineEdit *name = grid.filterEditor(1);
        QVERIFY(name);
        // Each editor is named filter_ followed by its column's field name.
        QCOMPARE(name->objectName(), QStringLiteral("filter_mingcheng"));
        QVERIFY(name->isVisible());
        // The editor sits under the title row and is aligned with its section to within a pixel.
        QVERIFY(name->geometry().top() >= titleHeight - 1);
        QVERIFY(qAbs(name->geometry().left() - grid.horizontalHeader()->sectionViewportPosition(1)) <= 1);
        QVERIFY(grid.viewport()->geometry().top() >= grid.horizontalHeader()->geometry().bottom());

        name->setFocus();
        name->insert(QStringLiteral("王芳")); // typed text (key clicks carry Latin-1 only)
        QTest::keyClick(name, Qt::Key_Return);
        // Return applies the name filter, giving four rows for 王芳, and the count footer follows.
        QCOMPARE(m_model->rowCount(), 4);
        QCOMPARE(m_model->footerText(0), QStringLiteral("4"));
        // Widening column 0 moves the name editor along with its section.
        grid.horizontalHeader()->resizeSection(0, 200);
        QVERIFY(qAbs(name->geometry().left() - grid.horizontalHeader()->sectionViewportPosition(1)) <= 1);

        // Hiding the filter row clears the filter, which brings all 40 rows back and restores the
        // header height.
        grid.setFilterRowVisible(false);
        QCOMPARE(m_model->rowCount(), 40);
        QCOMPARE(grid.horizontalHeader()->height(), titleHeight);
    }

    void controlBounds()
    {
        QWidget top;
        top.setObjectName(QStringLiteral("MainForm_frm"));
        auto *panel = new QWidget(&top);
        panel->setObjectName(QStringLiteral("pnlLeft"));
        panel->setGeometry(10, 20, 300, 200);
        auto *inner = new QWidget(panel);
        inner->setGeometry(5, 7, 100, 50);
        auto *button = new QWidget(inner);
        button->setGeometry(3, 4, 30, 20);
        QCOMPARE(hy::ControlBoundsIn(inner, QStringLiteral("pnlLeft")), QRect(5, 7, 100, 50));
        // Offsets add up along the parent chain to the named ancestor: (3 + 5 + 10, 4 + 7 + 20) =
        // (18, 31). With pnlLeft as the target, inner keeps its own geometry.
        QCOMPARE(hy::ControlBoundsIn(button, QStringLiteral("MainForm_frm")), QRect(18, 31, 30, 20));
        // A name that matches no ancestor, or a null widget, gives an empty QRect.
        QCOMPARE(hy::ControlBoundsIn(button, QStringLiteral("nosuch")), QRect());
        QCOMPARE(hy::ControlBoundsIn(nullptr, QStringLiteral("MainForm_frm")), QRect());
    }

    // A band title "转出会员|…" is one cell over all its columns: no separator inside the band row, one where
    // the band ends.
    void bandSpansItsColumns()
    {
        QVector<SqlListModel::ColumnSpec> banded = columns();
        // Captions split at | into a band title and a column title. The first three columns share
        // one band, the next two share another, and the date column has none.
        const char *captions[] = {"转出会员|会员卡号", "转出会员|会员姓名", "转出会员|卡类型", "转入会员|余额", "转入会员|积分"};
        for (int c = 0; c < 5; ++c)
            banded[c].caption = QString::fromUtf8(captions[c]);
        // The shared model is re-queried with the band captions; init builds a new one for the
        // next test.
        m_model->setQuery(kSql, {}, banded, QStringLiteral("id"));
        HyGrid grid;
        grid.setListModel(m_model.get());
        grid.resize(900, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QHeaderView *header = grid.horizontalHeader();
        const QImage image = header->grab().toImage();
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
            grid.grab().save(dir + QStringLiteral("/band_header.png"));
        const int y = header->height() / 8; // inside the band row
        // The band's background is sampled three pixels into section 0.
        const QColor background = image.pixelColor(header->sectionPosition(0) + 3, y);
        for (int section : {1, 2}) {
            // Section positions are in header coordinates, so subtracting the offset gives the
            // image x. The pixels on both sides of the boundaries of sections 1 and 2 must show no
            // separator.
            const int edge = header->sectionPosition(section) - header->offset();
            for (int x : {edge - 1, edge})
                QVERIFY2(image.pixelColor(x, y) == background, qPrintable(QStringLiteral("separator inside the band at %1").arg(x)));
        }
        // At the boundary between the two bands, at least one of the two pixels must differ from
        // the background.
        const int bandEnd = header->sectionPosition(3) - header->offset() - 1;
        QVERIFY(image.pixelColor(bandEnd, y) != background || image.pixelColor(bandEnd + 1, y) != background);
    }

    // HY_SCREENSHOT=<file.png> keeps a picture of the grid to look at.
    void screenshot()
    {
        const QString target = qEnvironmentVariable("HY_SCREENSHOT");
        if (target.isEmpty())
            QSKIP("set HY_SCREENSHOT to a PNG path to keep a picture");
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *grid = new HyGrid(&window);
        layout->addWidget(grid);
        grid->setListModel(m_model.get());
        hy::SetupGrid(grid, QStringLiteral("hy_ck_frm"));
        window.resize(760, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        grid->selectRow(2);
        QVERIFY(window.grab().save(target));
        grid->setFilterRowVisible(true);
        // The editor text is set for the picture, and the same filter is applied to the model
        // directly, without the Return key that the filter-row test uses.
        grid->filterEditor(2)->setText(QStringLiteral("金"));
        m_model->setColumnFilter(2, QStringLiteral("金"));
        // The second picture is saved next to the first, with -filter inserted before .png.
        QVERIFY(window.grab().save(QString(target).replace(QStringLiteral(".png"), QStringLiteral("-filter.png"))));
    }

private:
    // These are recreated by init before each test and released by cleanup afterwards.
    std::unique_ptr<hy::test::TestDatabase> m_db;
    std::unique_ptr<hy::test::ScriptedPrompter> m_prompter;
    std::unique_ptr<SqlListModel> m_model;
};

QTEST_MAIN(TestHyGrid)
#include "tst_hygrid.moc"
