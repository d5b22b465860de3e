#pragma once

// The one frame of every record list ("viewer"): a window sized to the screen, "从："/"到：", a search box,
// "查找", "打印", "设计" (and "导出"), the shared grid over the list model with its footer row, the pop-up with
// "保存布局" and the filter row, and, where the list deletes, one guarded reversal. A viewer is a declaration:
//
//     ViewerSpec s;
//     s.formName = "dhsp_ck_frm";                  // object name and layout section
//     s.caption = "兑换积分查看";
//     s.query.selects = {{"dhsp.id, hy.mingcheng AS hymc, dhsp.hycardno, dhsp.xhjifen, dhsp.riqi",
//                         "dhsp LEFT JOIN hy ON hy.id = dhsp.hybianhao", {}, {}, "dhsp.riqi",
//                         {"hy.mingcheng", "dhsp.hycardno", "hy.pinyin"}, "dhsp.hycardno"}};
//     s.query.searchText = SearchText::AsTyped;    // or Trimmed (the default)
//     s.query.enter = EnterAction::ExactCard;      // None, Search, ExactCard, ExactCardAlways
//     s.columns = {column("hymc", "会员姓名").setting("hy/mingcheng").label(),
//                  column("hycardno", "会员卡号").setting("hy/cardno").count(),
//                  column("xhjifen", "消耗积分", Kind::Float).sum(),
//                  column("riqi", "兑换日期", Kind::DateTime)};
//     s.orderBy = "riqi, id";
//     s.report = {"4_兑换积分查看"};                 // report/4_兑换积分查看.html
//     s.remove = ViewerDelete{...};                 // optional: the reversal
//     TRecordViewer w(db, s, parent);
//
// What the frame does with a declaration:
// - Size: 90 % × 85 % of the work area, centred (workAreaSize false keeps the designed size).
// - Dates: "从："/"到：" (fromLabel may say more), both today, or a month back to today (dates); searched when
//   shown (searchOnShow). A bar with more than one box or drop-down takes two rows. A day range is
//   "riqi >= :from AND riqi < :dayAfterTo", so both days are whole and a start after the end lists nothing.
// - "查找" (sbtbtnsearch) and the search box (sEdit2, label searchLabel): each select's searchColumns contain
//   the text (trimmed or as typed; blank adds nothing; %, _ and \ literal; letter case ignored). Enter in the
//   box does what query.enter says. The drop-downs (choices) add "column = value" past their first item.
// - quickFilter: a "全文检索：" box (sEdit1, label quickFilterLabel; Enter searches) filters the list model over its text columns after each search
//   (a text found in no row leaves the list unfiltered, as the list model's quick filter does).
// - Captions: a column's setting("hy/cardno") reads section hy, key cardno of the settings, the designed
//   caption as default. "a|b" captions are two-level titles (band a over title b).
// - Footers: the list model's footers, from one aggregate query over the same conditions.
// - Pop-up: the actions, the delete, the filter row ("显示过滤栏"/"取消过滤栏", or the short words), and the
//   grid's "保存布局" into data/config.ini under formName (formName + grid name when there is a detail grid).
// - "打印"/"设计": report/<stem>.html through the report layer ("表格文件不存在" when missing), with the shown
//   columns' titles as variables "列1".."列N" (caption + CR LF; bandTextOnly passes the text after "|") and
//   every row of the query, fields by their SELECT names; "合计1".."合计N" the footers of those columns,
//   "开始日期"/"结束日期" the range; reportVariables adds the list's own.
// - activated: double-click or Enter on a row.
// - "导出" (exportable): the save dialog, the exporter (every row, with progress), the current folder set back
//   to the program folder.
// - Delete: no row → nothing; role "1" → "您没有对数据进行删除的权限"; the question (when declared; No stops);
//   apply() in its own transaction; a DbError → failureText (default "删除失败") with every table as it was;
//   successText after the commit; the list reloaded on the same key, or its neighbour when it is gone.
// - A database error while searching shows the error box; the window stays usable.

#include "core/listmodel.h"
#include "records/viewerquery.h"
#include "core/ui/dialogrunner.h"

#include <QDialog>
#include <QVector>

#include <functional>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace hy {

class HyGrid;
class IniStore;
struct ReportData;

// A column of a viewer: the list model's column, where its caption may come from, and whether it is shown.
struct ViewerColumn {
    SqlListModel::ColumnSpec spec;
    QString captionSetting; // "section/key" of the settings store; the designed caption is the default
    bool hidden = false;

    ViewerColumn &sum()
    {
        spec.footer = SqlListModel::Footer::Sum;
        return *this;
    }
    ViewerColumn &count()
    {
        spec.footer = SqlListModel::Footer::Count;
        return *this;
    }
    // The static footer text, "合计：" unless given ("合计").
    ViewerColumn &label(const QString &text = SqlListModel::kFooterCaption)
    {
        spec.footer = SqlListModel::Footer::Caption;
        spec.footerLabel = text;
        return *this;
    }
    ViewerColumn &setting(const QString &sectionKey)
    {
        captionSetting = sectionKey;
        return *this;
    }
    ViewerColumn &hide()
    {
        hidden = true;
        return *this;
    }
    ViewerColumn &width(int pixels)
    {
        spec.width = pixels;
        return *this;
    }
};

inline ViewerColumn column(const QString &field, const QString &caption, SqlListModel::Kind kind = SqlListModel::Kind::Text)
{
    ViewerColumn c;
    c.spec.field = field;
    c.spec.caption = caption;
    c.spec.kind = kind;
    return c;
}

// The columns with their captions as the settings name them.
QVector<SqlListModel::ColumnSpec> resolvedColumns(const QVector<ViewerColumn> &columns, const IniStore &settings);

// A row of the list, as the actions and the delete see it.
class ViewerRow {
public:
    ViewerRow(const SqlListModel &model, int row) : m_model(model), m_row(row) {}
    QVariant value(const QString &field) const { return m_model.value(m_row, field); }
    QString text(const QString &field) const { return value(field).toString(); }
    qint64 id(const QString &field = QStringLiteral("id")) const { return value(field).toLongLong(); }
    int row() const { return m_row; }

private:
    const SqlListModel &m_model;
    int m_row;
};

// A drop-down of the search bar: its first item lists everything; any other adds "column = value" (the
// column per select in ViewerSelect::choiceColumns, in the order of the choices).
struct ViewerChoice {
    QString label;                           // "结账方式："
    QString objectName;                      // "cmbJieZFS"
    QVector<QPair<QString, QVariant>> items; // (shown text, compared value); the first one's value is ignored
};

// The reversal of a deleting viewer.
struct ViewerDelete {
    QString menuText = QStringLiteral("删除");
    QString objectName = QStringLiteral("actDelete");
    std::function<QString(const ViewerRow &)> question; // asked first when set; anything but Yes stops
    // Reverses the record's effects and removes it in one transaction; throws DbError (rolled back).
    std::function<void(Database &, const ViewerRow &)> apply;
    QString successText;                                   // shown after the commit when not empty
    std::function<QString(const ViewerRow &)> failureText; // "删除失败" when not set
};

class TRecordViewer;

// A pop-up item that works on the current row ("查看明细"); nothing happens without a row.
struct ViewerAction {
    QString text;
    QString objectName;
    std::function<void(TRecordViewer &, const ViewerRow &)> run;
};

// A second grid under the list with the lines of the current row (the heads' key bound as :key).
struct ViewerDetail {
    QString gridName = QStringLiteral("DBGridEh2");
    QString sql;
    QVector<ViewerColumn> columns;
    QString orderBy;
};

struct ViewerReport {
    QString stem;              // report/<stem>.html
    bool bandTextOnly = false; // titles "a|b" go to the report as "b"
    bool columnTitles = true;  // false: no "列1".."列N" (and "合计1".."合计N") variables
};

enum class FilterRowMenu { Long, Short, None }; // "显示过滤栏"/"取消过滤栏", "显示过滤"/"取消过滤", none

struct ViewerSpec {
    QString formName;
    QString caption;
    QString heading;
    ViewerQuerySpec query;
    QVector<ViewerColumn> columns;
    QString orderBy;
    QString keyField = QStringLiteral("id");
    QString fromLabel = QStringLiteral("从：");
    QString searchLabel = QStringLiteral("会员卡号：");
    bool quickFilter = false;
    QString quickFilterLabel = QStringLiteral("全文检索：");
    QString dateLabel; // before "从：" ("退卡日期："), when given
    QString searchButtonText = QStringLiteral("查找");
    QString designButtonText = QStringLiteral("设计");
    QVector<ViewerChoice> choices;
    enum class Dates { Today, MonthBack } dates = Dates::Today;
    bool searchOnShow = true;
    bool workAreaSize = true;
    FilterRowMenu filterRow = FilterRowMenu::Long;
    ViewerReport report;
    // The list's own report variables, set after the frame's (replacing them where the names meet).
    std::function<void(const TRecordViewer &, ReportData &)> reportVariables;
    bool exportable = false;
    std::optional<ViewerDelete> remove;
    QVector<ViewerAction> actions;
    std::optional<ViewerDetail> detail;
    // Double-click (or Enter) on a row, e.g. the record's info window.
    std::function<void(TRecordViewer &, const ViewerRow &)> activated;
    // Text colour of a row (Qt::ForegroundRole), e.g. stopped cards; invalid keeps the grid's colour.
    std::function<QVariant(const ViewerRow &)> foreground;
    // The statement for the window's inputs, in place of query (conditions a declaration cannot say).
    std::function<BuiltQuery(const Database &, const ViewerInputs &)> buildQuery;
    bool searchBox = false; // the search box also when no select declares search columns (buildQuery reads it)
    bool bar = true;        // false: no heading and no search bar (a page of a window with its own bar)
};

class TRecordViewer : public QDialog {
    Q_OBJECT
public:
    TRecordViewer(Database &db, ViewerSpec spec, QWidget *parent = nullptr);
    ~TRecordViewer() override;

    // "查找", and Enter in the search box.
    void search();
    void enterSearch();
    // "打印" and "设计"; false when the template is missing.
    bool print();
    bool design();
    // "导出": the save dialog (or exportFileChooser), the export, the current folder set back.
    void exportList();
    // The delete of the current row; true when something was deleted.
    bool deleteCurrent();
    // The report's values: titles "列1".."列N" of the shown columns and every row of the query.
    ReportData reportData() const;
    // The pop-up's filter-row item: shows or hides the grid's filter row.
    void setFilterRowVisible(bool visible);

    const ViewerSpec &spec() const { return m_spec; }
    Database &db() { return m_db; }
    HyGrid *grid() const { return m_grid; }
    SqlListModel *listModel() const;
    HyGrid *detailGrid() const { return m_detailGrid; }
    SqlListModel *detailModel() const { return m_detailModel; }
    QDateEdit *fromDate() const { return m_from; }
    QDateEdit *toDate() const { return m_to; }
    QLineEdit *searchBox() const { return m_search; }
    QLineEdit *quickFilterBox() const { return m_quick; }
    QComboBox *choice(int i) const { return m_choices.value(i); }
    int currentRow() const;
    void setCurrentRow(int row);

    // How the window runs the dialogs it opens (tests close them without a nested event loop).
    DialogRunner dialogRunner;
    // Tests choose the export file without the dialog: returns the name, sets the chosen filter.
    std::function<QString(QString *filter)> exportFileChooser;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void run(ViewerInputs::Mode mode);
    void reloadOn(const QVariant &key, int row);
    void loadDetail();
    ViewerInputs inputs(ViewerInputs::Mode mode) const;

    Database &m_db;
    ViewerSpec m_spec;
    class Model;
    Model *m_model = nullptr;
    HyGrid *m_grid = nullptr;
    SqlListModel *m_detailModel = nullptr;
    HyGrid *m_detailGrid = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QLineEdit *m_search = nullptr;
    QLineEdit *m_quick = nullptr;
    QVector<QComboBox *> m_choices;
    QVector<SqlListModel::ColumnSpec> m_detailColumns;
    bool m_shown = false;
    bool m_gridSetUp = false;
    bool m_detailSetUp = false;
};

} // namespace hy
