/*
 * Provides TRecordViewer, a dialog built entirely from a ViewerSpec. build() lays out the date,
 * choice and search bar, the grid with its popup actions and an optional detail grid. run() turns
 * the bar into ViewerInputs, gets SQL from spec.buildQuery or buildViewerQuery, and loads the
 * Model, a SqlListModel with row colours and blank missing amounts. It applies the saved grid
 * layout once and selects the first row, which reloads the detail through currentRowChanged. Print
 * and design build ReportData from the shown columns, footers, dates and every row. Delete asks
 * first, applies spec.remove, then reloadOn puts the cursor back on the same or the following
 * record.
 */
#include "records/ui/recordviewer.h"

#include "core/ui/savefailure.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/inistore.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/datebox.h"
#include "core/ui/filedialogs.h"
#include "core/ui/gridexport.h"
#include "core/ui/hygrid.h"
#include "core/ui/reportactions.h"
#include "core/ui/textlimit.h"
#include "core/ui/workarea.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace hy {

// A captionSetting of the form "section/key" replaces the caption with that setting, using the
// spec's caption as the default. For example, "Grid/Col1" reads key "Col1" of section "Grid". With
// no slash, or a leading one, the caption is kept.
QVector<SqlListModel::ColumnSpec> resolvedColumns(const QVector<ViewerColumn> &columns, const IniStore &settings)
{
    QVector<SqlListModel::ColumnSpec> out;
    for (const ViewerColumn &c : columns) {
        SqlListModel::ColumnSpec s = c.spec;
        const qsizetype slash = c.captionSetting.indexOf(u'/');
        if (slash > 0)
            s.caption = settings.readString(c.captionSetting.left(slash), c.captionSetting.mid(slash + 1), s.caption);
        out << s;
    }
    return out;
}

// The list model with the viewer's row colours.
class TRecordViewer::Model : public SqlListModel {
public:
    // An empty foreground function leaves the base model's colours unchanged.
    Model(Database &db, std::function<QVariant(const ViewerRow &)> foreground, QObject *parent)
        : SqlListModel(db, parent), m_foreground(std::move(foreground))
    {}

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row's colour comes from the spec's callback, called with a ViewerRow of this model.
        if (role == Qt::ForegroundRole && m_foreground && index.isValid())
            return m_foreground(ViewerRow(*this, index.row()));
        // An amount the row does not have (a unit price of no quantity) shows empty, not "0.00".
        if (role == Qt::DisplayRole && index.isValid() && columns().value(index.column()).kind == Kind::Money
            && SqlListModel::data(index, Qt::UserRole).isNull())
            return QString();
        return SqlListModel::data(index, role);
    }

private:
    std::function<QVariant(const ViewerRow &)> m_foreground;
};

namespace {

// Every date box has the same format, a calendar popup and typed-date handling.
QDateEdit *dateEdit(const QDate &date, const char *name, QWidget *parent)
{
    auto *e = new QDateEdit(date, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    e->setMinimumWidth(e->sizeHint().width()); // the whole date stays readable in a narrow bar
    acceptWrittenDates(e);
    return e;
}

QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    // The minimum width is the text's advance plus 24 pixels, so the caption stays whole when the
    // bar is narrow.
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(text) + 24); // narrow screens: buttons give way first
    return b;
}

// Enter in the search box (the dialog's default button must not take it).
class EnterFilter : public QObject {
public:
    // Enter is consumed here, so it never reaches the dialog or its default button.
    EnterFilter(std::function<void()> onEnter, QObject *parent) : QObject(parent), m_onEnter(std::move(onEnter)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_onEnter();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnter;
};

} // namespace

// The spec is moved into m_spec before build(), which reads only the member.
TRecordViewer::TRecordViewer(Database &db, ViewerSpec spec, QWidget *parent) : QDialog(parent), m_db(db), m_spec(std::move(spec)) { build(); }

TRecordViewer::~TRecordViewer() = default;

SqlListModel *TRecordViewer::listModel() const { return m_model; }

void TRecordViewer::build()
{
    setObjectName(m_spec.formName);
    setWindowTitle(m_spec.caption);
    auto *layout = new QVBoxLayout(this);
    // The window takes its share of the screen even when the bar's widgets would ask for more.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // A page of another window keeps the bar's widgets (its dates carry the range) but never shows them.
    auto *top = new QWidget(this);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    // Without a bar the outer margins are zero, so an embedded viewer fills its place.
    if (!m_spec.bar)
        layout->setContentsMargins(0, 0, 0, 0);
    if (!m_spec.heading.isEmpty()) {
        auto *heading = new QLabel(m_spec.heading, this);
        heading->setObjectName(QStringLiteral("lblHeading"));
        heading->setAlignment(Qt::AlignCenter);
        QFont f = heading->font();
        f.setPointSizeF(f.pointSizeF() * 1.4);
        f.setBold(true);
        heading->setFont(f);
        topLayout->addWidget(heading);
    }
    // A search box appears when the spec asks for one, or when any select has search columns or a
    // card column.
    const bool searchBox = m_spec.searchBox || std::any_of(m_spec.query.selects.begin(), m_spec.query.selects.end(), [](const ViewerSelect &s) {
                               return !s.searchColumns.isEmpty() || !s.cardColumn.isEmpty();
                           });
    // A bar with several boxes and drop-downs takes two rows: the range and drop-downs, then boxes and buttons.
    auto *bar = new QHBoxLayout;
    // Two rows are used when more than one of choices, search box and quick filter exist. For
    // example, one choice plus a search box counts 2 and splits the bar, while a search box alone
    // counts 1 and stays on one row.
    const bool twoRows = m_spec.choices.size() + int(searchBox) + int(m_spec.quickFilter) > 1;
    // With one row, second is the same layout as bar, so boxes and buttons follow the dates
    // directly.
    auto *second = twoRows ? new QHBoxLayout : bar;
    const QDate today = Clock::today();
    // With MonthBack the range starts one month before today; otherwise both dates start at today.
    m_from = dateEdit(m_spec.dates == ViewerSpec::Dates::MonthBack ? today.addMonths(-1) : today, "DateTimePicker1", this);
    m_to = dateEdit(today, "DateTimePicker2", this);
    if (!m_spec.dateLabel.isEmpty())
        bar->addWidget(new QLabel(m_spec.dateLabel, this));
    bar->addWidget(new QLabel(m_spec.fromLabel, this));
    bar->addWidget(m_from);
    bar->addWidget(new QLabel(QStringLiteral("到："), this));
    bar->addWidget(m_to);
    for (const ViewerChoice &c : m_spec.choices) {
        bar->addWidget(new QLabel(c.label, this));
        auto *combo = new QComboBox(this);
        combo->setObjectName(c.objectName);
        for (const auto &[text, value] : c.items)
            combo->addItem(text, value);
        bar->addWidget(combo);
        // m_choices keeps the spec's order, which inputs() relies on when it fills in.choices.
        m_choices << combo;
    }
    if (searchBox) {
        second->addWidget(new QLabel(m_spec.searchLabel, this));
        m_search = new QLineEdit(this);
        m_search->setObjectName(QStringLiteral("sEdit2"));
        keepSingleLine(m_search);
        m_search->setMinimumWidth(90);
        // Enter in the search box follows the spec's EnterAction, while Enter in the quick box
        // always runs a plain search.
        m_search->installEventFilter(new EnterFilter([this] { enterSearch(); }, m_search));
        second->addWidget(m_search);
    }
    if (m_spec.quickFilter) {
        second->addWidget(new QLabel(m_spec.quickFilterLabel, this));
        m_quick = new QLineEdit(this);
        m_quick->setObjectName(QStringLiteral("sEdit1"));
        keepSingleLine(m_quick);
        m_quick->setMinimumWidth(90);
        m_quick->installEventFilter(new EnterFilter([this] { search(); }, m_quick));
        second->addWidget(m_quick);
    }
    QPushButton *find = button(m_spec.searchButtonText, "sbtbtnsearch", this);
    second->addWidget(find);
    connect(find, &QPushButton::clicked, this, &TRecordViewer::search);
    if (m_spec.exportable) {
        QPushButton *exp = button(QStringLiteral("导出"), "sBitBtn4", this);
        second->addWidget(exp);
        connect(exp, &QPushButton::clicked, this, &TRecordViewer::exportList);
    }
    if (!m_spec.report.stem.isEmpty()) {
        QPushButton *printButton = button(QStringLiteral("打印"), "btnPrint", this);
        QPushButton *designButton = button(m_spec.designButtonText, "btnDesign", this);
        second->addWidget(printButton);
        second->addWidget(designButton);
        connect(printButton, &QPushButton::clicked, this, &TRecordViewer::print);
        connect(designButton, &QPushButton::clicked, this, &TRecordViewer::design);
    }
    bar->addStretch();
    topLayout->addLayout(bar);
    if (twoRows) {
        second->addStretch();
        topLayout->addLayout(second);
    }
    layout->addWidget(top);
    // The bar is hidden when bar is false, but its widgets still exist, because inputs() reads the
    // dates from them.
    top->setVisible(m_spec.bar);

    m_model = new Model(m_db, m_spec.foreground, this);
    m_grid = new HyGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    // With a detail grid, the main grid's section gets the "DBGridEh1" suffix, so it does not
    // share formName with the detail grid's formName+gridName.
    m_grid->setLayoutSection(m_spec.detail ? m_spec.formName + QStringLiteral("DBGridEh1") : m_spec.formName);
    m_grid->setListModel(m_model);

    if (m_spec.activated)
        connect(m_grid, &HyGrid::rowActivated, this, [this](int row) {
            if (row >= 0 && row < m_model->rowCount())
                m_spec.activated(*this, ViewerRow(*m_model, row));
        });
    for (const ViewerAction &a : m_spec.actions) {
        auto *act = new QAction(a.text, this);
        act->setObjectName(a.objectName);
        // The action copies the run function, so it does not refer back into m_spec.actions.
        connect(act, &QAction::triggered, this, [this, run = a.run] {
            const int row = currentRow();
            if (row >= 0 && run)
                run(*this, ViewerRow(*m_model, row));
        });
        m_grid->addPopupAction(act);
    }
    if (m_spec.filterRow != FilterRowMenu::None) {
        const bool longWords = m_spec.filterRow == FilterRowMenu::Long;
        auto *show = new QAction(longWords ? QStringLiteral("显示过滤栏") : QStringLiteral("显示过滤"), this);
        show->setObjectName(QStringLiteral("actShowFilter"));
        auto *hide = new QAction(longWords ? QStringLiteral("取消过滤栏") : QStringLiteral("取消过滤"), this);
        hide->setObjectName(QStringLiteral("actHideFilter"));
        connect(show, &QAction::triggered, this, [this] { setFilterRowVisible(true); });
        connect(hide, &QAction::triggered, this, [this] { setFilterRowVisible(false); });
        m_grid->addPopupAction(show);
        m_grid->addPopupAction(hide);
    }
    if (m_spec.remove) {
        auto *del = new QAction(m_spec.remove->menuText, this);
        del->setObjectName(m_spec.remove->objectName);
        connect(del, &QAction::triggered, this, [this] { deleteCurrent(); });
        m_grid->addPopupAction(del);
    }

    if (m_spec.detail) {
        auto *split = new QSplitter(Qt::Vertical, this);
        split->addWidget(m_grid);
        m_detailModel = new SqlListModel(m_db, this);
        m_detailGrid = new HyGrid(split);
        m_detailGrid->setObjectName(m_spec.detail->gridName);
        m_detailGrid->setLayoutSection(m_spec.formName + m_spec.detail->gridName);
        m_detailGrid->setListModel(m_detailModel);
        split->addWidget(m_detailGrid);
        split->setStretchFactor(0, 3);
        split->setStretchFactor(1, 2);
        layout->addWidget(split, 1);
        // Detail captions are resolved once here. Main columns are resolved again on every run.
        m_detailColumns = resolvedColumns(m_spec.detail->columns, dm().settings());
        // Each reload of the heads refreshes the lines, even when the current row index stays the
        // same.
        connect(m_model, &SqlListModel::reloaded, this, [this] { loadDetail(); });
    } else {
        layout->addWidget(m_grid, 1);
    }
    // Connected for every viewer; only a viewer with a detail grid reloads its lines.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (m_detailModel)
            loadDetail();
    });
}

void TRecordViewer::showEvent(QShowEvent *event)
{
    if (!m_shown) {
        m_shown = true;
        // Sizing and the first search happen on the first show only; showing again keeps the size
        // and the rows.
        if (m_spec.workAreaSize)
            sizeToWorkArea(this);
        if (m_spec.searchOnShow)
            search();
    }
    QDialog::showEvent(event);
}

ViewerInputs TRecordViewer::inputs(ViewerInputs::Mode mode) const
{
    ViewerInputs in;
    in.from = m_from->date();
    in.to = m_to->date();
    in.search = m_search ? m_search->text() : QString();
    in.mode = mode;
    for (QComboBox *c : m_choices)
        in.choices << (c->currentIndex() > 0 ? c->currentData() : QVariant());
    return in;
}

void TRecordViewer::search() { run(ViewerInputs::Mode::Search); }

void TRecordViewer::enterSearch()
{
    // None ignores Enter, Search runs a normal search, and both exact-card actions run in Enter
    // mode.
    switch (m_spec.query.enter) {
    case EnterAction::None:
        return;
    case EnterAction::Search:
        run(ViewerInputs::Mode::Search);
        return;
    case EnterAction::ExactCard:
    case EnterAction::ExactCardAlways:
        run(ViewerInputs::Mode::Enter);
        return;
    }
}

void TRecordViewer::run(ViewerInputs::Mode mode)
{
    bool loaded = false;
    try {
        const BuiltQuery q = m_spec.buildQuery ? m_spec.buildQuery(m_db, inputs(mode)) : buildViewerQuery(m_db, m_spec.query, inputs(mode));
        // The columns are resolved on every run, so changed caption settings take effect on the
        // next search.
        m_model->setQuery(q.sql, q.params, resolvedColumns(m_spec.columns, dm().settings()), m_spec.orderBy, q.totalsSql, q.totalsParams);
        // The quick filter is applied after the new rows are set, and on every run.
        if (m_quick)
            m_model->setQuickFilter(m_quick->text());
        loaded = true;
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    // The saved layout is applied once, when the columns are first there.
    if (loaded && !m_gridSetUp) {
        m_gridSetUp = true;
        SetupGrid(m_grid, m_grid->layoutSection());
        for (int c = 0; c < m_spec.columns.size(); ++c)
            if (m_spec.columns[c].hidden)
                m_grid->setColumnHidden(c, true);
    }
    // Selecting row 0 reloads the detail through currentRowChanged. An empty list calls loadDetail
    // directly, so the lines are cleared.
    if (m_model->rowCount() > 0)
        setCurrentRow(0);
    else
        loadDetail();
}

int TRecordViewer::currentRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TRecordViewer::setCurrentRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The cursor goes to the first visible column. For example, with a hidden id in column 0 it
    // lands on column 1. The last column is taken even if it is hidden.
    int column = 0;
    while (column < m_model->columnCount() - 1 && m_grid->isColumnHidden(column))
        ++column;
    m_grid->setCurrentIndex(m_model->index(row, column));
}

void TRecordViewer::loadDetail()
{
    if (!m_detailModel)
        return;
    const int row = currentRow();
    // The lines follow the heads: no head, no lines.
    const QVariant key = row >= 0 ? m_model->value(row, m_spec.keyField) : QVariant(qlonglong(-1));
    try {
        // The detail SQL receives the head's keyField value as :key.
        m_detailModel->setQuery(m_spec.detail->sql, {{QStringLiteral(":key"), key}}, m_detailColumns, m_spec.detail->orderBy);
    } catch (const DbError &e) {
        showDbFailure(e);
        return;
    }
    // The detail grid's layout and hidden columns are set once, after its first load.
    if (!m_detailSetUp) {
        m_detailSetUp = true;
        SetupGrid(m_detailGrid, m_detailGrid->layoutSection());
        for (int c = 0; c < m_spec.detail->columns.size(); ++c)
            if (m_spec.detail->columns[c].hidden)
                m_detailGrid->setColumnHidden(c, true);
    }
}

void TRecordViewer::setFilterRowVisible(bool visible) { m_grid->setFilterRowVisible(visible); }

ReportData TRecordViewer::reportData() const
{
    ReportData data;
    // Column titles and footers are added only when the report asks for them, and only for columns
    // shown in the grid.
    const QVector<int> shown = m_spec.report.columnTitles ? m_grid->shownColumns() : QVector<int>();
    for (int i = 0; i < shown.size(); ++i) {
        QString title = m_model->headerData(shown[i], Qt::Horizontal).toString();
        // With bandTextOnly, a title such as "Band|Price" becomes "Price".
        if (m_spec.report.bandTextOnly) {
            const qsizetype bar = title.indexOf(u'|');
            if (bar >= 0)
                title = title.mid(bar + 1);
        }
        // Variables are numbered by shown position from 1, so 列2 and 合计2 belong to the second
        // visible column. Each title ends in CRLF.
        data.setVariable(QStringLiteral("列") + QString::number(i + 1), title + QStringLiteral("\r\n"));
        data.setVariable(QStringLiteral("合计") + QString::number(i + 1), m_model->footerText(shown[i]));
    }
    data.setVariable(QStringLiteral("开始日期"), m_from->date().toString(QStringLiteral("yyyy-MM-dd")));
    data.setVariable(QStringLiteral("结束日期"), m_to->date().toString(QStringLiteral("yyyy-MM-dd")));
    // The spec's variables come after the defaults, so they can replace 开始日期 and 结束日期.
    if (m_spec.reportVariables)
        m_spec.reportVariables(*this, data);
    const auto &columns = m_model->columns();
    QProgressDialog *progress = nullptr;
    // A progress dialog appears only for more than 5000 rows in a visible viewer. It has no cancel
    // button (empty text) and updates every 1000 rows.
    if (m_model->totalRows() > 5000 && isVisible()) {
        progress = new QProgressDialog(QStringLiteral("正在准备报表..."), QString(), 0, m_model->totalRows(), const_cast<TRecordViewer *>(this));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(300);
    }
    qint64 n = 0;
    m_model->forEachRow([&](const QVariantList &values) {
        QHash<QString, QString> row;
        // Each row is keyed by field name and holds display text formatted for the column's kind,
        // not the raw value.
        for (int c = 0; c < columns.size() && c < values.size(); ++c)
            row.insert(columns[c].field, SqlListModel::displayText(values[c], columns[c].kind));
        data.addRow(row);
        if (progress && ++n % 1000 == 0) {
            progress->setValue(int(n));
            QApplication::processEvents();
        }
    });
    delete progress;
    return data;
}

bool TRecordViewer::print()
{
    if (!QFileInfo::exists(reportTemplatePath(m_spec.report.stem))) {
        prompt(reportMissingText());
        return false;
    }
    try {
        return ReportPreview(m_spec.report.stem, reportData(), this);
    } catch (const DbError &e) {
        showDbFailure(e);
        return false;
    }
}

bool TRecordViewer::design()
{
    if (!QFileInfo::exists(reportTemplatePath(m_spec.report.stem))) {
        prompt(reportMissingText());
        return false;
    }
    try {
        ReportDesign(m_spec.report.stem, reportData(), this);
    } catch (const DbError &e) {
        showDbFailure(e);
        return false;
    }
    return true;
}

void TRecordViewer::exportList()
{
    QString filter;
    const QString chosen =
        exportFileChooser ? exportFileChooser(&filter) : chooseSaveFile(this, QStringLiteral("导出"), QString(), exportDialogFilter(), &filter);
    // The working directory is set back to the program directory whether or not a file was chosen.
    QDir::setCurrent(dm().programDir());
    if (chosen.isEmpty())
        return;
    const ExportFormat format = exportFormatForFilter(filter);
    // The maximum is at least 1, so an empty list still gives the progress dialog a valid range.
    QProgressDialog progress(QStringLiteral("正在导出..."), QStringLiteral("取消"), 0, qMax(1, m_model->totalRows()), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    QString error;
    // The callback clamps the written count to the maximum and returns false after a cancel, which
    // lets exportGrid stop early.
    const bool ok = exportGrid(*m_grid, exportFilePath(chosen, format), format, &error, [&](qint64 written) {
        progress.setValue(int(qMin<qint64>(written, progress.maximum())));
        QApplication::processEvents();
        return !progress.wasCanceled();
    });
    progress.reset();
    // An export that failed without an error text, such as a cancelled one, shows nothing.
    if (!ok && !error.isEmpty())
        Prompter::instance().error(error);
}

bool TRecordViewer::deleteCurrent()
{
    // Without a remove spec or an apply function, or with no current row, nothing is asked and
    // false is returned.
    if (!m_spec.remove || !m_spec.remove->apply)
        return false;
    const int row = currentRow();
    if (row < 0)
        return false;
    if (!checkDelete())
        return false;
    const ViewerDelete &del = *m_spec.remove;
    const ViewerRow current(*m_model, row);
    if (del.question && !askDefaultNo(del.question(current)))
        return false;
    // The key is read before the delete, while the row is still in the model, and reloadOn
    // searches for it afterwards.
    const QVariant key = current.value(m_spec.keyField);
    bool ok = false;
    try {
        del.apply(m_db, current);
        ok = true;
    } catch (const DbError &e) {
        // The spec's failure text can depend on the row; otherwise "删除失败" is shown as an error.
        showSaveFailure(e, del.failureText ? del.failureText(current) : QStringLiteral("删除失败"), nullptr, FailureBox::Error);
    }
    if (ok && !del.successText.isEmpty())
        prompt(del.successText);
    // The list reloads after a failure as well, so it shows what the database now holds.
    reloadOn(key, row);
    return ok;
}

void TRecordViewer::reloadOn(const QVariant &key, int row)
{
    int at = -1;
    try {
        // At the record again where it still is: its place from the database, not the pages before it.
        at = m_model->reloadAt(m_spec.keyField, key);
    } catch (const DbError &e) {
        showDbFailure(e);
        return;
    }
    // Gone (deleted): the record that took its row.
    while (at < 0 && m_model->canFetchMore({}) && m_model->rowCount() <= row) {
        m_model->fetchMore({});
        at = m_model->findRow(m_spec.keyField, key);
    }
    if (at < 0)
        at = qMin(row, m_model->rowCount() - 1);
    // An empty list leaves no row to select, so loadDetail clears the lines.
    if (at >= 0)
        setCurrentRow(at);
    else
        loadDetail();
}

} // namespace hy
