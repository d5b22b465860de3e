#pragma once

#include "members/topuprules.h"

#include <QDialog>

#include <functional>

class QRadioButton;
class QTimer;

namespace hy {

class HyGrid;
class SqlListModel;

// "充值规则设置": the two bonus rule lists, their add, edit and delete, and the switch between them. The lists
// follow changes made elsewhere every 500 ms while the window is shown.
class Tchongmoneygz_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tchongmoneygz_frm(QWidget *parent = nullptr);

    // Runs the rule dialog for a new rule or the list's current one (tests drive the dialog through this).
    void setDialogRunner(std::function<int(QDialog &)> runner) { m_runDialog = std::move(runner); }
    void refreshLists();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    HyGrid *list(TopUpBonusTable table) const;
    SqlListModel *model(TopUpBonusTable table) const;
    void reload(TopUpBonusTable table);
    void addRule(TopUpBonusTable table);
    void editRule(TopUpBonusTable table);
    void deleteRule(TopUpBonusTable table);
    void saveSwitch();
    qint64 currentId(TopUpBonusTable table) const;

    QRadioButton *m_fixed;
    QRadioButton *m_ratio;
    HyGrid *m_fixedList;
    HyGrid *m_ratioList;
    SqlListModel *m_fixedModel;
    SqlListModel *m_ratioModel;
    QTimer *m_timer;
    std::function<int(QDialog &)> m_runDialog;
};

} // namespace hy
