#pragma once

#include "sales/productrules.h"
#include "core/ui/dialogrunner.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace hy {

class Database;

// The product form "增加商品" / "修改商品".
class Tzp_add_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tzp_add_frm(Database &db, QWidget *parent = nullptr);

    // 0 add, 1 edit the product productId (every field filled from its row).
    void SetEditMode(int mode, qint64 productId = 0);
    int editMode() const { return m_mode; }
    // The product stored by OK.
    qint64 productId() const { return m_id; }
    // Whether the category picker changed categories while the form was open.
    bool categoriesChanged() const { return m_categoriesChanged; }
    // Sets the category as the picker would (name shown, key kept).
    void setCategory(const QString &key, const QString &name);
    ProductInput input() const;

    // Runs the category picker (tests replace it).
    DialogRunner dialogRunner;

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseCategory();
    void kindChanged();
    void updateCost();
    void fillInitials();

    Database &m_db;
    int m_mode = 0;
    qint64 m_id = 0;
    bool m_showCost;
    bool m_categoriesChanged = false;
    QString m_categoryKey;
    QLineEdit *m_name, *m_pinyin, *m_spec, *m_barcode, *m_cost, *m_stock, *m_points, *m_price, *m_memberPrice;
    QLineEdit *m_base, *m_tech, *m_asst, *m_category, *m_percent;
    QComboBox *m_unit;
    QButtonGroup *m_kinds;
    QRadioButton *m_stocked, *m_service, *m_noPoints, *m_points1;
    QCheckBox *m_noDiscount, *m_costCalc;
};

} // namespace hy
