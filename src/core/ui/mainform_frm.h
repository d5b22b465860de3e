#pragma once

#include <QMainWindow>

namespace hy {

// The main window the operator works in after the login.
class TMainForm_frm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm_frm(QWidget *parent = nullptr);

    // Runs the login; false when the operator cancelled it (the program then ends).
    bool runLogin();
};

} // namespace hy
