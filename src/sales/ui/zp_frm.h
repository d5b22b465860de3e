#pragma once

#include "core/listmodel.h"
#include "core/ui/dialogrunner.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QTableView;
class QWidget;

namespace hy {

class CategoryActions;
class CategoryTree;
class Database;
class HyGrid;
class ProductPickTarget;
class SqlListModel;

// The product grid's columns: captions from settings section sp, "合计：" under the name, the row count
// under the unit, sums of stock and stock value; cost and stock value only with showCost.
QVector<SqlListModel::ColumnSpec> productGridColumns(bool showCost);

// The products window "商品设置": the category tree beside the product list, with adding, editing, deleting
// and searching. Opened with a pick target it is the product picker of that window: a double click hands
// the product to the target, and the target's lines show in the picker panel.
class Tzp_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tzp_frm(Database &db, QWidget *parent = nullptr);

    // The opener that takes picked products (not owned). Without one the window only manages products.
    void setPickTarget(ProductPickTarget *target);
    bool PickerMode() const { return m_pickerMode; }
    // The stock view of the navigation window hides the toolbar.
    void setToolbarVisible(bool visible);

    CategoryTree *tree() const { return m_tree; }
    HyGrid *grid() const { return m_grid; }
    SqlListModel *listModel() const { return m_model; }
    CategoryActions *categoryActions() const { return m_actions; }
    // The current product's id (0 when the list is empty).
    qint64 currentProductId() const;

    // Reopens the list for the chosen category and the search text.
    void reloadList();
    // A double click on a product row.
    void pickRow(int row);
    void addProduct();
    void editProduct();
    void deleteProduct();
    // "导出": the product list as a workbook, text or HTML file.
    void exportList();
    // "导入": the category picker, then the goods import into the chosen category.
    void importGoods();

    // Runs the product form and the category dialogs (tests replace it).
    DialogRunner dialogRunner;
    // Asks for the export file: returns the chosen name (empty: cancelled) and sets the chosen filter.
    std::function<QString(QString *selectedFilter)> exportFileChooser;

protected:
    void showEvent(QShowEvent *event) override;

public:
    // "保存布局" of the picker panel: the caller's lines grid under the caller's section
    // ("zp_frmGridEHtemp" for the member sale, "zp_frmGridEHtemp_th" for returns).
    bool savePickerLayout();
    QMenu *pickerMenu() const { return m_pickerMenu; }

private:
    void pickerCancel();
    void restorePickerLayout();
    QMenu *m_pickerMenu = nullptr;

    Database &m_db;
    ProductPickTarget *m_target = nullptr;
    bool m_pickerMode = false;
    bool m_sized = false;
    bool m_showCost;
    QWidget *m_toolbar;
    QLineEdit *m_search;
    CategoryTree *m_tree;
    CategoryActions *m_actions;
    HyGrid *m_grid;
    SqlListModel *m_model;
    QWidget *m_pickerPanel;
    QTableView *m_pickerLines;
};

} // namespace hy
