#pragma once

#include "sales/category.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace hy {

// The category dialog "商品分类" (callers set "产品分类" or "修改产品分类"): name, discount, and with points
// by category the points standard and rule.
class Tspfl_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tspfl_frm(QWidget *parent = nullptr);

    // Shows the input; the node the operation is about goes into the red Label3.
    void setInput(const CategoryInput &input, const QString &nodeText);
    CategoryInput input() const;
    // The points mode the dialog applied (option/JiFenFangShi); stored values depend on it.
    int pointsMode() const { return m_pointsMode; }
    // ApplyPointsMode: reads option/JiFenFangShi and enables the points boxes for points by category.
    void ApplyPointsMode();

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    int m_pointsMode = 0;
    QLineEdit *m_name;
    QLineEdit *m_discount;
    QLineEdit *m_standard;
    QLabel *m_standardLabel;
    QLabel *m_standardTail;
    QGroupBox *m_ruleBox;
    QButtonGroup *m_rules;
    QCheckBox *m_earnsPoints;
    QLabel *m_node;
};

} // namespace hy
