/*
 * Wraps QFileDialog so every open, save and folder choice uses Qt's own dialog, with Chinese
 * labels, Chinese kind names, and sizes and dates in the program's locale. The three choose
 * functions set the modes and hand the dialog to run. run calls prepareFileDialog, executes the
 * dialog, and returns the first selected path or an empty string. prepareFileDialog installs the
 * shared icon provider and a LocaleDates proxy over the file model, then sizes the window and the
 * detail view's columns.
 */
#include "core/ui/filedialogs.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace hy {

namespace {

// The kinds the detail view shows for each entry.
class ChineseKinds : public QFileIconProvider {
public:
    // The checks run in this order, so a drive root is never called a folder, and a link to a
    // folder reads as a folder because isDir follows links. Other files show their suffix in upper
    // case: "a.bak" gives "BAK 文件", and a file without a suffix gives "文件".
    QString type(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return QStringLiteral("驱动器");
        if (info.isDir())
            return QStringLiteral("文件夹");
        if (info.isSymLink())
            return QStringLiteral("快捷方式");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }
};

// Sizes and modified dates in the program's locale (Qt's file model writes them in the system's, often English).
class LocaleDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Only display text is rewritten: the date column for every entry, and the size column for
    // files. Folders keep the source's size text, and every other role and column passes through
    // unchanged. The column numbers follow QFileSystemModel's order of name, size, type and date.
    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (files && role == Qt::DisplayRole && index.column() == kDateColumn)
            return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        if (files && role == Qt::DisplayRole && index.column() == kSizeColumn && !files->isDir(mapToSource(index)))
            return QLocale().formattedDataSize(files->size(mapToSource(index)));
        return QIdentityProxyModel::data(index, role);
    }
    static constexpr int kSizeColumn = 1;
    static constexpr int kKindColumn = 2;
    static constexpr int kDateColumn = 3;
};

// One provider serves the whole program. It is kept in a function static so it outlives every
// dialog that points at it; the dialog does not own it.
QAbstractFileIconProvider *chineseKinds()
{
    static ChineseKinds provider;
    return &provider;
}

// Returns an empty string both on cancel and when an accepted dialog has no selection.
// selectedFilter is written only on success, so a caller's earlier filter survives a cancel.
QString run(QFileDialog &dialog, QString *selectedFilter = nullptr)
{
    prepareFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

} // namespace

void prepareFileDialog(QFileDialog &dialog)
{
    // The system's own dialog would bring its own language and look; Qt's follows the program's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(chineseKinds());
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    // The accept button's text follows the modes already set, so the choose functions must set
    // them before run calls this. Save mode gives 保存, a folder choice gives 选择, and anything else
    // gives 打开.
    dialog.setLabelText(QFileDialog::Accept, dialog.acceptMode() == QFileDialog::AcceptSave ? QStringLiteral("保存")
                                             : dialog.fileMode() == QFileDialog::Directory  ? QStringLiteral("选择")
                                                                                            : QStringLiteral("打开"));
    // The proxy is parented to the dialog, which deletes it along with itself.
    dialog.setProxyModel(new LocaleDates(&dialog));
    dialog.setViewMode(QFileDialog::Detail);
    // The dialog only ever grows: a size smaller than 860 by 500 is raised to it, and a larger one
    // is kept.
    dialog.resize(qMax(dialog.width(), 860), qMax(dialog.height(), 500));
    // The detail view is looked up by Qt's internal object name. When it is not found, the columns
    // keep Qt's widths. The sample date and time has two digits in each of its month, day, hour
    // and minute.
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        // The modified column holds the longest date the locale writes, with room for the sort arrow.
        const QString longest = QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
        details->header()->resizeSection(LocaleDates::kDateColumn, details->fontMetrics().horizontalAdvance(longest) + 40);
        details->header()->resizeSection(0, 330);
        details->header()->resizeSection(LocaleDates::kKindColumn, 120);
    }
}

QString chooseOpenFile(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return run(dialog);
}

QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &folder, const QString &filter, QString *selectedFilter)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A filter remembered from an earlier call is preselected, and the same pointer then receives
    // the filter chosen this time.
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    return run(dialog, selectedFilter);
}

QString chooseFolder(QWidget *parent, const QString &caption, const QString &folder)
{
    QFileDialog dialog(parent, caption, folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return run(dialog);
}

} // namespace hy
