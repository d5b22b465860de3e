/*
 * Drives a four-page import dialog held in a QStackedWidget: the file page opens a SheetReader,
 * the preview page shows it through SheetModel, the mapping page offers one combo box per sheet
 * column, and the last page calls Setup::run with a progress callback. Every "下一步" button lands in
 * next(), which dispatches on the current page. A step moves to the next page only when its checks
 * pass, so m_sheet is set before the preview and mapping steps run, and m_accepted before the
 * import. The Setup callbacks supply the refusals and the import itself, and their messages go to
 * prompt. m_ran and m_importing limit each wizard to one import and keep the dialog open while it
 * runs.
 */
#include "core/ui/importwizard.h"

#include "core/prompter.h"
#include "core/ui/filedialogs.h"
#include "platform/sheet/sheetreader.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace hy {

namespace {

// The preview: column 0 the row number (0 for the header row), then the sheet's cells, without copying them.
class SheetModel : public QAbstractTableModel {
public:
    // Holds only a reference to the reader, so the SheetReader it reads must stay alive for as
    // long as this model is set on the preview.
    explicit SheetModel(const SheetReader &sheet, QObject *parent) : QAbstractTableModel(parent), m_sheet(sheet) {}
    // Every sheet row is a model row, the header row included as row 0; the extra column is the
    // row number, so a sheet of 3 columns gives 4 model columns.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_sheet.rowCount(); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_sheet.columnCount() + 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Column 0 shows the row index itself (0 for the header, then 1, 2, …); other columns
        // shift by one into the sheet, so view column 2 reads sheet column 1.
        return index.column() == 0 ? QVariant(index.row()) : QVariant(m_sheet.cell(index.row(), index.column() - 1));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        // Column titles are blank above the row-number column and otherwise the column's position
        // from 1, matching the shifted sheet column plus one.
        return section == 0 ? QString() : QString::number(section);
    }

private:
    const SheetReader &m_sheet;
};

// Auto-default is turned off so that a focused step button does not become the default button that
// Enter would press.
QPushButton *button(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Pages are added in step order, so the stack index is always the step number minus one; page()
// and every setCurrentIndex call rely on that.
ImportWizard::ImportWizard(Setup setup, QWidget *parent) : QDialog(parent), m_setup(std::move(setup))
{
    setObjectName(m_setup.objectName);
    setWindowTitle(m_setup.caption);
    resize(760, 520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(m_pages, 1);

    // 第一步
    auto *fileBody = new QWidget(this);
    auto *fileRow = new QHBoxLayout(fileBody);
    m_file = new QLineEdit(fileBody);
    m_file->setObjectName(QStringLiteral("edtFile"));
    auto *browseButton = new QToolButton(fileBody);
    browseButton->setObjectName(QStringLiteral("btnBrowse"));
    browseButton->setText(QStringLiteral("…"));
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browseButton);
    auto *next1 = button(this, QStringLiteral("btnNext1"), QStringLiteral("下一步"));
    m_pages->addWidget(makePage(QStringLiteral("选择导入文件路径："), fileBody, next1, 1));

    // 第二步
    m_preview = new QTableView(this);
    m_preview->setObjectName(QStringLiteral("sgPreview"));
    m_preview->verticalHeader()->hide();
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *next2 = button(this, QStringLiteral("btnNext2"), QStringLiteral("下一步"));
    m_pages->addWidget(makePage(QStringLiteral("选择下一步导入上表数据"), m_preview, next2, 2));

    // 第三步
    m_mapping = new QTableWidget(0, 2, this);
    m_mapping->setObjectName(QStringLiteral("vleMapping"));
    m_mapping->setHorizontalHeaderLabels({QStringLiteral("导入Excel字段"), QStringLiteral("对应数据库字段")});
    m_mapping->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_mapping->verticalHeader()->hide();
    auto *next3 = button(this, QStringLiteral("btnNext3"), QStringLiteral("下一步"));
    m_pages->addWidget(makePage(QStringLiteral("请选择对应字段："), m_mapping, next3, 3));

    // 第四步
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbImport"));
    // A placeholder range until nextFromMapping sets it from the sheet's row count.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_import = button(this, QStringLiteral("btnImport"), QStringLiteral("导入"));
    m_pages->addWidget(makePage(QStringLiteral("导入进度："), m_progress, m_import, 4));

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    status->showMessage(QStringLiteral("数据量大的情况下，可能会出现未响应的状态，请耐心等待，不要关闭"));
    layout->addWidget(status);

    // The default chooser opens the file dialog with kFilter; tests replace fileChooser before
    // browse runs.
    fileChooser = [this] { return chooseOpenFile(this, QString(), QString(), kFilter); };
    connect(browseButton, &QToolButton::clicked, this, &ImportWizard::browse);
    for (QPushButton *b : {next1, next2, next3})
        connect(b, &QPushButton::clicked, this, &ImportWizard::next);
    connect(m_import, &QPushButton::clicked, this, &ImportWizard::runImport);
}

ImportWizard::~ImportWizard() = default;

// Each page gets its own exit button, collected in m_exits so that runImport can disable all of
// them together; index names the page and its button.
QWidget *ImportWizard::makePage(const QString &title, QWidget *body, QPushButton *action, int index)
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet%1").arg(index));
    // index picks one character of the four-character string, e.g. index 3 takes the third.
    page->setWindowTitle(QStringLiteral("第%1步").arg(QString(QStringLiteral("一二三四")).at(index - 1)));
    auto *v = new QVBoxLayout(page);
    auto *label = new QLabel(title, page);
    label->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));
    v->addWidget(label);
    v->addWidget(body, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(action);
    auto *exit = button(page, QStringLiteral("btnExit%1").arg(index), QStringLiteral("退出"));
    connect(exit, &QPushButton::clicked, this, &ImportWizard::reject);
    m_exits << exit;
    buttons->addWidget(exit);
    v->addLayout(buttons);
    return page;
}

// Steps are numbered from 1, unlike the stack's 0-based index.
int ImportWizard::page() const { return m_pages->currentIndex() + 1; }

void ImportWizard::browse()
{
    // A cancelled chooser returns an empty path and leaves the typed path unchanged.
    const QString path = fileChooser ? fileChooser() : QString();
    if (!path.isEmpty())
        m_file->setText(path);
}

void ImportWizard::next()
{
    switch (page()) {
    case 1:
        nextFromFile();
        break;
    case 2:
        nextFromPreview();
        break;
    case 3:
        nextFromMapping();
        break;
    default:
        break;
    }
}

// The checks run in order: the setup's own refusal, then the path, then opening the workbook (its
// SheetError message is shown), then the header row; only when all pass does the new reader
// replace m_sheet.
void ImportWizard::nextFromFile()
{
    if (m_setup.beforeFile) {
        if (const QString refusal = m_setup.beforeFile(); !refusal.isEmpty()) {
            prompt(refusal);
            return;
        }
    }
    const QString path = m_file->text().trimmed();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        prompt(QStringLiteral("不存在该文件，请从新选择"));
        return;
    }
    std::unique_ptr<SheetReader> sheet;
    try {
        sheet = SheetReader::open(path);
    } catch (const SheetError &e) {
        prompt(e.message());
        return;
    }
    // Without a header row there is nothing to map; say so here rather than on the mapping page.
    if (const QString refusal = checkSheetHeader(*sheet); !refusal.isEmpty()) {
        prompt(refusal);
        return;
    }
    // The reader is stored before the model is built on it, and the old model is deleted only
    // after the view holds the new one, so the view never points at a deleted model.
    m_sheet = std::move(sheet);
    auto *old = m_preview->model();
    m_preview->setModel(new SheetModel(*m_sheet, this));
    delete old;
    m_pages->setCurrentIndex(1);
}

void ImportWizard::nextFromPreview()
{
    // The leading empty caption is entry 0 of every box, the "no field" choice that chooseCaption
    // falls back to.
    QStringList captions{QString()};
    for (const ImportField &f : m_setup.fields)
        captions << f.caption;
    // Dropping all rows first discards the items and boxes of an earlier pass, so returning to
    // this step rebuilds the list from the current sheet.
    m_mapping->setRowCount(0);
    m_mapping->setRowCount(m_sheet->columnCount());
    for (int c = 0; c < m_sheet->columnCount(); ++c) {
        // Row c's key is the header cell (sheet row 0) of column c; with only the enabled flag it
        // can be neither edited nor selected.
        auto *key = new QTableWidgetItem(m_sheet->cell(0, c));
        key->setFlags(Qt::ItemIsEnabled);
        m_mapping->setItem(c, 0, key);
        auto *box = new QComboBox(m_mapping);
        box->setObjectName(QStringLiteral("cbbField%1").arg(c));
        box->addItems(captions);
        m_mapping->setCellWidget(c, 1, box);
    }
    m_pages->setCurrentIndex(2);
}

void ImportWizard::chooseCaption(int column, const QString &caption)
{
    if (auto *box = qobject_cast<QComboBox *>(m_mapping->cellWidget(column, 1)))
        box->setCurrentIndex(std::max(0, box->findText(caption)));
}

void ImportWizard::nextFromMapping()
{
    // chosen[c] is the caption picked for sheet column c, empty where a row has no box.
    QStringList chosen;
    for (int c = 0; c < m_mapping->rowCount(); ++c) {
        auto *box = qobject_cast<QComboBox *>(m_mapping->cellWidget(c, 1));
        chosen << (box ? box->currentText() : QString());
    }
    const ImportMapping mapping(m_setup.fields, chosen);
    const QString refusal = m_setup.checkMapping ? m_setup.checkMapping(mapping) : QString();
    if (!refusal.isEmpty()) {
        // The choices are dropped, as the message says what to choose again.
        for (int c = 0; c < m_mapping->rowCount(); ++c)
            chooseCaption(c, QString());
        prompt(refusal);
        return;
    }
    m_accepted = mapping;
    // The header row is not imported, so a sheet of 101 rows gives a total of 100; an empty sheet
    // gives 0, and the range's minimum of 1 keeps the bar from becoming 0..0.
    const int total = std::max(0, m_sheet->rowCount() - 1);
    m_progress->setRange(0, std::max(1, total));
    m_progress->setValue(0);
    m_pages->setCurrentIndex(3);
}

void ImportWizard::runImport()
{
    // Guards against a second run, against re-entry while processEvents lets clicks through during
    // the import, and against a missing sheet.
    if (m_ran || m_importing || !m_import->isEnabled() || !m_sheet)
        return;
    // One import per wizard: the button stays disabled, whatever the outcome (after a commit left unknown the
    // rows may be stored: the operator looks before importing again in a new wizard).
    m_ran = true;
    m_import->setEnabled(false);
    m_importing = true;
    for (QPushButton *b : m_exits)
        b->setEnabled(false);
    // The callback lets run rescale the bar on each call; a total of 0 shows the bar full (value 1
    // of range 1).
    auto progress = [this](int done, int total) {
        m_progress->setRange(0, std::max(1, total));
        m_progress->setValue(total == 0 ? 1 : done);
        // The window is repainted and moved while it works; its buttons are disabled meanwhile.
        QApplication::processEvents();
    };
    bool ok = false;
    try {
        m_report = m_setup.run(*m_sheet, m_accepted, progress);
        ok = true;
    } catch (const ImportFailure &f) {
        m_importing = false;
        for (QPushButton *b : m_exits)
            b->setEnabled(true);
        Prompter::instance().error(f.message());
        return;
    }
    m_importing = false;
    for (QPushButton *b : m_exits)
        b->setEnabled(true);
    if (ok) {
        // imported is emitted before accept, so listeners run while the wizard is still open; the
        // report's message uses Setup::what as its noun.
        prompt(m_report.message(m_setup.what));
        emit imported();
        accept();
    }
}

// Covers both the exit buttons and Escape, since each of them reaches reject.
void ImportWizard::reject()
{
    // Closing while rows are written would leave the transaction to a destroyed window.
    if (m_importing)
        return;
    QDialog::reject();
}

} // namespace hy
