#include "core/ui/okcancelrow.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QStatusBar>

namespace hy {

OkCancelRow addOkCancelRow(QWidget *parent, QBoxLayout *layout, const char *okName, OkCancelRow::Enter enter)
{
    auto *buttons = new QHBoxLayout;
    OkCancelRow row;
    row.ok = new QPushButton(QStringLiteral("确定"), parent);
    row.ok->setObjectName(QLatin1String(okName));
    row.cancel = new QPushButton(QStringLiteral("取消"), parent);
    row.cancel->setObjectName(QStringLiteral("btnCancel"));
    if (enter == OkCancelRow::Enter::Neither) {
        row.ok->setAutoDefault(false);
        row.cancel->setAutoDefault(false);
    } else if (enter == OkCancelRow::Enter::Ok) {
        row.ok->setDefault(true);
    }
    buttons->addStretch();
    buttons->addWidget(row.ok);
    buttons->addWidget(row.cancel);
    layout->addLayout(buttons);
    return row;
}

OkCancelRow addOkCancelRowWithHint(QWidget *parent, QBoxLayout *layout, const char *okName, const char *hint)
{
    const OkCancelRow row = addOkCancelRow(parent, layout, okName);
    auto *status = new QStatusBar(parent);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    status->showMessage(QString::fromUtf8(hint));
    layout->addWidget(status);
    return row;
}

} // namespace hy
