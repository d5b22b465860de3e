#pragma once

#include <QDialog>

namespace hy {

// "关于. . .": the product name as title and the seller's seven rows, read from the branding file each time
// the box opens.
class TAboutCompFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutCompFrm(const QString &programDir, const QString &scrambleKey, QWidget *parent = nullptr);
};

} // namespace hy
