#pragma once

#include "core/sheetimport.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTableWidget;

namespace hy {

class SheetReader;

// The four steps of an Excel import, shared by the goods and the member import: "第一步" the file (an
// .xls or .xlsx workbook, only read), "第二步" the preview of its first sheet, "第三步" the mapping of its
// columns ("导入Excel字段" / "对应数据库字段"), "第四步" the import with progress. Pages change only through
// the "下一步" buttons; every page has "退出".
class ImportWizard : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        QString objectName;
        QString caption;
        QVector<ImportField> fields;
        QString what; // the closing message's noun ("商品", "会员")
        // The refusal of page 1's "下一步" before the file is looked at (empty: go on).
        std::function<QString()> beforeFile;
        // The mapping checks of page 3 (empty: accepted).
        std::function<QString(const ImportMapping &)> checkMapping;
        // The import itself; throws ImportFailure (nothing written).
        std::function<ImportReport(const SheetReader &, const ImportMapping &, const ImportProgress &)> run;
    };

    explicit ImportWizard(Setup setup, QWidget *parent = nullptr);
    ~ImportWizard() override;

    static inline const QString kFilter = QStringLiteral("Microsoft Office Excel 文件(*.xls *.xlsx)");

    int page() const;
    const SheetReader *sheet() const { return m_sheet.get(); }
    QTableWidget *mappingEditor() const { return m_mapping; }
    // The mapping chosen on page 3, once accepted.
    const ImportMapping &mapping() const { return m_accepted; }
    // Picks the caption for a sheet column on page 3 ("" for none).
    void chooseCaption(int column, const QString &caption);

    // The file dialog of the browse button (tests replace it): the chosen path, empty when cancelled.
    std::function<QString()> fileChooser;
    // The report of the finished import.
    const ImportReport &report() const { return m_report; }

    void next();      // the current page's "下一步"
    void runImport(); // "导入"
    void reject() override;

signals:
    // After a completed import, before the wizard closes with OK.
    void imported();

private:
    void browse();
    void nextFromFile();
    void nextFromPreview();
    void nextFromMapping();
    QWidget *makePage(const QString &title, QWidget *body, QPushButton *action, int index);

    Setup m_setup;
    std::unique_ptr<SheetReader> m_sheet;
    ImportMapping m_accepted;
    ImportReport m_report;
    bool m_importing = false;
    bool m_ran = false; // one import per wizard, held by the wizard itself and not only by its disabled button
    QStackedWidget *m_pages;
    QLineEdit *m_file;
    QTableView *m_preview;
    QTableWidget *m_mapping;
    QProgressBar *m_progress;
    QPushButton *m_import;
    QList<QPushButton *> m_exits;
};

} // namespace hy
