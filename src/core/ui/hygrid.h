#pragma once

#include <QTableView>

class QLabel;

namespace hy {

class SqlListModel;

// The one data grid of the program: alternate row colour RGB(224,224,224), whole-row selection, centred
// titles, a footer row of sums and counts, and its column layout saved by the pop-up item "保存布局" into
// "data/config.ini" under the grid's section ("列状态保存成功!" / "列状态保存失败!").
class HyGrid : public QTableView {
    Q_OBJECT
public:
    explicit HyGrid(QWidget *parent = nullptr);

    void setListModel(SqlListModel *model);
    SqlListModel *listModel() const { return m_model; }

    // The layout section this grid saves and restores (the form's name, with the grid's name behind it
    // where a window has several grids).
    void setLayoutSection(const QString &section) { m_section = section; }
    QString layoutSection() const { return m_section; }
    bool saveLayout();
    void restoreLayout();

    // Extra pop-up items a window adds before "保存布局".
    void addPopupAction(QAction *action);
    QWidget *footer() const;

signals:
    void rowActivated(int row);

private:
    void updateFooter();

    SqlListModel *m_model = nullptr;
    QString m_section;
    QWidget *m_footer = nullptr;
    QList<QAction *> m_popup;
};

// SetupGrid / SetupGridColored: the look and the saved layout of a grid, called when its form is shown.
void SetupGrid(HyGrid *grid, const QString &section);
void SetupGridColored(HyGrid *grid, const QString &section, const QColor &color);

} // namespace hy
