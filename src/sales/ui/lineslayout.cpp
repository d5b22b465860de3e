/*
 * Saves and restores the header layout of a lines grid in the shared layout file, and gives such
 * grids their look and pop-up menu. Each layout lives in its own section and is stored together
 * with the column captions it was saved for. restoreLinesLayout applies a stored state only when
 * those captions match the caller's exactly, so callers should build the fields string with
 * headerFields both when saving and when restoring. saveLinesLayoutShown is saveLinesLayout
 * followed by a prompt reporting the result.
 */
#include "sales/ui/lineslayout.h"

#include "core/inistore.h"
#include "core/prompter.h"
#include "core/ui/hygrid.h"

#include <QFileInfo>
#include <QAbstractItemModel>
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

namespace hy {

namespace {

// Key names inside a layout section: the caption list and the base64 header state.
const QString kFields = QStringLiteral("fields");
const QString kState = QStringLiteral("state");

} // namespace

bool saveLinesLayout(const QHeaderView &header, const QString &section, const QString &fields)
{
    // With no section name there is nowhere to write, so the save reports failure.
    if (section.isEmpty())
        return false;
    IniStore store(HyGrid::layoutFile());
    // The fields and the state are written in one call, so a section always holds the state next
    // to the columns it belongs to.
    return store.replaceSection(section, {{kFields, fields}, {kState, QString::fromLatin1(header.saveState().toBase64())}});
}

bool restoreLinesLayout(QHeaderView &header, const QString &section, const QString &fields)
{
    // A missing layout file returns false before anything is read, and the header keeps its
    // current layout.
    if (section.isEmpty() || !QFileInfo(HyGrid::layoutFile()).isFile())
        return false;
    const IniStore store(HyGrid::layoutFile());
    const QString state = store.readString(section, kState);
    // A stored layout for other columns is ignored, so a state saved for "名称,数量" is not applied to
    // a grid that now shows "名称,数量,金额"; an empty state is also ignored.
    if (store.readString(section, kFields) != fields || state.isEmpty())
        return false;
    // The result is Qt's own answer on whether the stored state could be applied.
    return header.restoreState(QByteArray::fromBase64(state.toLatin1()));
}

void setupLinesGrid(QTableView &grid)
{
    grid.setObjectName(QStringLiteral("DBGridEh1"));
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.setAlternatingRowColors(true);
    grid.setTabKeyNavigation(false); // Tab leaves the lines for the next box; the arrows walk them
    grid.setStyleSheet(QStringLiteral("QTableView { alternate-background-color: rgb(224,224,224); }"));
    grid.horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid.verticalHeader()->hide();
    grid.setContextMenuPolicy(Qt::CustomContextMenu);
}

QMenu *setupLinesMenu(QTableView &grid, QWidget *window, const LinesMenuActions &actions)
{
    auto *menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    // Each caption is paired with a pointer to its handler; connect copies the function, so the
    // actions struct only needs to live through this call.
    const std::pair<const char *, const std::function<void()> *> items[] = {{"添加", &actions.add},
                                                                            {"修改", &actions.edit},
                                                                            {"删除", &actions.remove}};
    for (const auto &[caption, action] : items) {
        QAction *a = menu->addAction(QString::fromUtf8(caption));
        // Object names are "act" plus the caption, for example "act添加".
        a->setObjectName(QStringLiteral("act") + QString::fromUtf8(caption));
        QObject::connect(a, &QAction::triggered, window, *action);
    }
    QAction *save = menu->addAction(QStringLiteral("保存布局"));
    save->setObjectName(QStringLiteral("actSaveLayout"));
    QObject::connect(save, &QAction::triggered, window, actions.saveLayout);
    QTableView *view = &grid;
    // The menu is the connection's context, so the connection ends with the menu; the position
    // arrives in viewport coordinates and is mapped from the viewport.
    QObject::connect(view, &QWidget::customContextMenuRequested, menu,
                     [view, menu](const QPoint &pos) { menu->popup(view->viewport()->mapToGlobal(pos)); });
    return menu;
}

QString headerFields(const QAbstractItemModel &model)
{
    QStringList fields;
    // Captions are joined with commas, so a model with three columns gives "a,b,c" and a model
    // with no columns gives an empty string.
    for (int c = 0; c < model.columnCount(); ++c)
        fields << model.headerData(c, Qt::Horizontal).toString();
    return fields.join(u',');
}

bool saveLinesLayoutShown(const QHeaderView &header, const QString &section, const QString &fields)
{
    const bool ok = saveLinesLayout(header, section, fields);
    prompt(ok ? QStringLiteral("列状态保存成功!") : QStringLiteral("列状态保存失败!"));
    return ok;
}

} // namespace hy
