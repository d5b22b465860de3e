/*
 * Builds the button row at the foot of a dialog. addOkCancelButtons creates the two buttons and
 * appends a stretch and then the buttons to a given row. addOkCancelRow wraps that in a new
 * horizontal row and adds it to the dialog's layout. addOkCancelRowWithHint puts a status bar
 * showing a hint under that row.
 */
#include "core/ui/okcancelrow.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QStatusBar>

namespace hy {

OkCancelRow addOkCancelButtons(QWidget *parent, QHBoxLayout *row, const char *okName, OkCancelRow::Enter enter, const char *cancelName,
                               const QString &okText, const QString &cancelText)
{
    OkCancelRow buttons;
    buttons.ok = new QPushButton(okText, parent);
    buttons.ok->setObjectName(QLatin1String(okName));
    buttons.cancel = new QPushButton(cancelText, parent);
    buttons.cancel->setObjectName(QLatin1String(cancelName));
    // Neither clears autoDefault on both buttons, so Enter presses neither of them. Ok makes 确定
    // the default button. AsQt leaves Qt's settings unchanged.
    if (enter == OkCancelRow::Enter::Neither) {
        buttons.ok->setAutoDefault(false);
        buttons.cancel->setAutoDefault(false);
    } else if (enter == OkCancelRow::Enter::Ok) {
        buttons.ok->setDefault(true);
    }
    // The stretch before the buttons pushes them to the right.
    row->addStretch();
    row->addWidget(buttons.ok);
    row->addWidget(buttons.cancel);
    return buttons;
}

OkCancelRow addOkCancelRow(QWidget *parent, QBoxLayout *layout, const char *okName, OkCancelRow::Enter enter, const char *cancelName,
                           const QString &okText, const QString &cancelText)
{
    auto *row = new QHBoxLayout;
    const OkCancelRow buttons = addOkCancelButtons(parent, row, okName, enter, cancelName, okText, cancelText);
    layout->addLayout(row);
    return buttons;
}

OkCancelRow addOkCancelRowWithHint(QWidget *parent, QBoxLayout *layout, const char *okName, const char *hint)
{
    // Uses the default Enter mode, cancel name and captions.
    const OkCancelRow row = addOkCancelRow(parent, layout, okName);
    auto *status = new QStatusBar(parent);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    // The hint is read as UTF-8.
    status->showMessage(QString::fromUtf8(hint));
    layout->addWidget(status);
    return row;
}

} // namespace hy
