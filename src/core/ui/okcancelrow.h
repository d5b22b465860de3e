#pragma once

class QBoxLayout;
class QPushButton;
class QWidget;

namespace hy {

// The "确定" and "取消" row at the foot of a dialog, to the right ("btnCancel"; okName names "确定").
struct OkCancelRow {
    QPushButton *ok;
    QPushButton *cancel;
    // What Enter in a box of the dialog presses: as Qt does (the focused or first button), neither (the
    // dialog's own keys decide), or always "确定".
    enum class Enter { AsQt, Neither, Ok };
};
OkCancelRow addOkCancelRow(QWidget *parent, QBoxLayout *layout, const char *okName, OkCancelRow::Enter enter = OkCancelRow::Enter::AsQt);

// The same row above a status line showing hint ("StatusBar1").
OkCancelRow addOkCancelRowWithHint(QWidget *parent, QBoxLayout *layout, const char *okName, const char *hint);

} // namespace hy
