#pragma once

#include "members/topuprules.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

namespace hy {

// "充值规则": one bonus rule of either table, new (ruleId -1) or edited.
class Tchongmoneygz_xz_frm : public QDialog {
    Q_OBJECT
public:
    Tchongmoneygz_xz_frm(TopUpBonusTable table, qint64 ruleId, QWidget *parent = nullptr);

    // The checked values after OK.
    const TopUpRule &rule() const { return m_rule; }
    void accept() override;

private:
    TopUpBonusTable m_table;
    qint64 m_ruleId;
    TopUpRule m_rule;
    QLineEdit *m_lower;
    QLineEdit *m_upper;
    QLineEdit *m_value;
    QComboBox *m_kind;
};

} // namespace hy
