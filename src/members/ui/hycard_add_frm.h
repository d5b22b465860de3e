#pragma once

#include "members/cardkinds.h"

#include <QDialog>

class QButtonGroup;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace hy {

// The card kind dialog "会员卡增加": a new card kind, or the one the card settings window shows.
class Thycard_add_frm : public QDialog {
    Q_OBJECT
public:
    explicit Thycard_add_frm(QWidget *parent = nullptr);

    // 0 add ("增加卡类型"), 1 edit ("修改卡类型") of the kind with this id.
    void SetEditMode(int mode, qint64 kindId = 0);
    qint64 resultKindId() const { return m_resultId; }

public slots:
    void btnOkClick(); // "确定"

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    CardKindInput gather() const;
    void priceOptionChanged();

    bool m_edit = false;
    std::optional<CardKindRow> m_loaded;
    qint64 m_resultId = 0;

    QLabel *m_title = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_rule = nullptr;
    QButtonGroup *m_rounding = nullptr;
    QLineEdit *m_lower = nullptr;
    QLineEdit *m_upper = nullptr;
    QButtonGroup *m_price = nullptr;
    QGroupBox *m_factors = nullptr;
    QDoubleSpinBox *m_stockFactor = nullptr;
    QDoubleSpinBox *m_serviceFactor = nullptr;
};

} // namespace hy
