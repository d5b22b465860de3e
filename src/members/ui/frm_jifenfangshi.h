#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;

namespace hy {

// The points-mode dialog "积分方式": points by card kind or by goods category, and whether discounted
// amounts earn points.
class Tfrm_jifenfangshi : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_jifenfangshi(QWidget *parent = nullptr);

public slots:
    void btnOkClick(); // "确定": stores both and closes with OK

private:
    QButtonGroup *m_mode = nullptr;
    QCheckBox *m_discount = nullptr;
};

} // namespace hy
