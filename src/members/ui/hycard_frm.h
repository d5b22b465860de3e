#pragma once

#include "members/cardkinds.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace hy {

class HyGrid;
class SqlListModel;

// The card settings window "会员卡设置": card kinds, member grades and the two card options.
class Thycard_frm : public QDialog {
    Q_OBJECT
public:
    explicit Thycard_frm(QWidget *parent = nullptr);

    // The entrance of every opener: right 1 ("会员卡设置"), then the window, modally.
    static void open(QWidget *parent);

    HyGrid *kindGrid() const { return m_kindGrid; }
    HyGrid *gradeGrid() const { return m_gradeGrid; }
    SqlListModel *kindModel() const { return m_kinds; }
    SqlListModel *gradeModel() const { return m_grades; }
    bool editingGrade() const { return m_editingGrade.has_value(); }

public slots:
    void sSpeedButton1Click(); // kinds "新增"
    void sSpeedButton2Click(); // kinds "修改"
    void sSpeedButton3Click(); // kinds "删除"
    void rzBtnDJInsertClick(); // grades "添加"
    void rzBtnDJEditClick();   // grades "修改"
    void rzbtnDJCancelClick(); // grades "取消"
    void MenuItem1Click();     // grade pop-up "删除"
    void N2Click();            // grade pop-up "修改"
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void openLists();
    void resetGradeBoxes();
    GradeInput gradeInput() const;
    qint64 currentId(HyGrid *grid, SqlListModel *model) const;

    bool m_shown = false;
    std::optional<GradeRow> m_editingGrade;

    QTabWidget *m_pages = nullptr;
    SqlListModel *m_kinds = nullptr;
    SqlListModel *m_grades = nullptr;
    HyGrid *m_kindGrid = nullptr;
    HyGrid *m_gradeGrid = nullptr;
    QLineEdit *m_gradeName = nullptr;
    QLineEdit *m_gradeLower = nullptr;
    QLineEdit *m_gradeUpper = nullptr;
    QLineEdit *m_minSpend = nullptr;
    QLineEdit *m_spendRate = nullptr;
    QLineEdit *m_minTopUp = nullptr;
    QLineEdit *m_topUpBonus = nullptr;
    QPushButton *m_gradeAdd = nullptr;
    QPushButton *m_gradeEdit = nullptr;
    QPushButton *m_gradeCancel = nullptr;
    QCheckBox *m_autoUpgrade = nullptr;
    QCheckBox *m_inputCard = nullptr;
};

} // namespace hy
