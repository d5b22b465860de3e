#pragma once

#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace hy {

// The "确定" and "取消" row at the foot of a dialog, to the right (okName and cancelName name the buttons; a
// dialog whose buttons say otherwise, "确认" and "放弃", gives its captions).
struct OkCancelRow {
    QPushButton *ok;
    QPushButton *cancel;
    // What Enter in a box of the dialog presses: as Qt does (the focused or first button), neither (the
    // dialog's own keys decide), or always "确定".
    enum class Enter { AsQt, Neither, Ok };
};
OkCancelRow addOkCancelRow(QWidget *parent, QBoxLayout *layout, const char *okName, OkCancelRow::Enter enter = OkCancelRow::Enter::AsQt,
                           const char *cancelName = "btnCancel", const QString &okText = QStringLiteral("确定"),
                           const QString &cancelText = QStringLiteral("取消"));

// The same buttons at the end of a row the dialog builds itself: a stretch, "确定", "取消". Buttons of the
// dialog's own ("打印设计") go before them, or after with addWidget.
OkCancelRow addOkCancelButtons(QWidget *parent, QHBoxLayout *row, const char *okName, OkCancelRow::Enter enter = OkCancelRow::Enter::AsQt,
                               const char *cancelName = "btnCancel", const QString &okText = QStringLiteral("确定"),
                               const QString &cancelText = QStringLiteral("取消"));

// The same row above a status line showing hint ("StatusBar1").
OkCancelRow addOkCancelRowWithHint(QWidget *parent, QBoxLayout *layout, const char *okName, const char *hint);

} // namespace hy
