#pragma once

#include <QColor>
#include <QTableView>

class QLabel;
class QLineEdit;
class QMenu;

namespace hy {

class SqlListModel;
class GridFooter;
class FilterHeader;

// The one data grid of the program: alternate row colour RGB(224,224,224), whole-row selection, centred
// titles, read-only, a footer row of sums and counts under the rows (kept aligned with the columns and the
// horizontal scroll; a column is never narrower than its footer's text), and its column layout saved by the
// pop-up item "保存布局" into "data/config.ini" under the grid's section ("列状态保存成功!" / "列状态保存失败!").
// Double-click or Enter on a row emits rowActivated.
class HyGrid : public QTableView {
    Q_OBJECT
public:
    static inline const QColor kAlternateRowColor = QColor(224, 224, 224);

    explicit HyGrid(QWidget *parent = nullptr);
    ~HyGrid() override;

    void setListModel(SqlListModel *model);
    SqlListModel *listModel() const { return m_model; }

    // The layout section this grid saves and restores (the form's name, with the grid's name behind it
    // where a window has several grids).
    void setLayoutSection(const QString &section) { m_section = section; }
    QString layoutSection() const { return m_section; }
    // Saves the header state into the section (replacing it) and shows the result message.
    bool saveLayout();
    // Restores the section saved by saveLayout; a missing section (or one saved for other columns, or by
    // another program) keeps the designed columns. Returns whether a saved layout was applied.
    bool restoreLayout();
    // "data/config.ini" under the program folder.
    static QString layoutFile();

    // Designed widths: the column specs' widths, content-fitted where a spec gives none.
    void applyDesignedWidths();
    // Fits every column to its content (the fetched rows), within a sensible maximum. When no row is
    // fetched yet, the fit happens once the first rows arrive.
    void fitColumns();

    // The filter row under the titles ("显示过滤栏" / "取消过滤栏" of the viewers): one box per column, applied
    // when the operator presses Enter or leaves the box (SqlListModel::setColumnFilter). Hiding it removes
    // the column filters.
    void setFilterRowVisible(bool visible);
    bool isFilterRowVisible() const;
    QLineEdit *filterEditor(int column) const;

    // Extra pop-up items a window adds before "保存布局".
    void addPopupAction(QAction *action);
    QMenu *popupMenu() const { return m_menu; }
    QAction *saveLayoutAction() const { return m_saveLayout; }
    // The footer strip under the rows; hidden while the model has no footer.
    QWidget *footer() const;
    // The footer cell of a model column, in the footer's coordinates (empty when hidden).
    QRect footerCellRect(int column) const;

    // Model columns as shown: visible ones in display order (export and printing follow the screen).
    QVector<int> shownColumns() const;

signals:
    void rowActivated(int row);

protected:
    // The widest content of a column over the rows the model holds (never fetching one to measure it), up to
    // the title row's resize precision; what fitting and the title divider's double-click size a column to.
    int sizeHintForColumn(int column) const override;
    void updateGeometries() override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateFooter();
    int footerHeight() const;
    int fittedWidth(int column) const;
    // A column's width to show its content in the rows in view (held ones).
    int widthInView(int column) const;
    // A content width within the fitted maximum, and never under the title's or the footer's.
    int boundedWidth(int column, int content) const;
    int heldContentWidth(int column, int limit) const;
    // The width that shows a column's footer text whole (0 without one); keepFootersWhole widens to it.
    int footerWidth(int column) const;
    void keepFootersWhole();
    // Widens each shown column that is narrower than the width given for it; none shrinks.
    void widenColumns(int (HyGrid::*needed)(int) const);

    friend class FilterHeader;
    void updateGeometriesNow();

    SqlListModel *m_model = nullptr;
    FilterHeader *m_header = nullptr;
    QString m_section;
    GridFooter *m_footer = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_saveLayout = nullptr;
    QAction *m_popupSeparator = nullptr;
    bool m_fitPending = false;
    bool m_savedLayout = false; // the operator's saved widths: a reload never changes them
    void widenToContents();
};

// SetupGrid / SetupGridColored: the look and the saved layout of a grid, called when its form is shown.
// The layout comes from the section of "data/config.ini" when that file exists (a missing section keeps the
// designed columns); without the file the columns are fitted to their content. The saved layout includes
// hidden columns, so a window that hides columns by the operator's rights does so after SetupGrid.
void SetupGrid(HyGrid *grid, const QString &section);
void SetupGridColored(HyGrid *grid, const QString &section, const QColor &color);

} // namespace hy
