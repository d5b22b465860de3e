#include "members/ui/topupreceipt.h"

#include "core/datamodule.h"

#include <QFileInfo>

namespace hy {

// Stand-in until the report layer is in place.
TopUpReceiptPrint printTopUpReceipt(const QHash<QString, QString> &variables)
{
    Q_UNUSED(variables);
    if (!QFileInfo::exists(dm().path(QStringLiteral("report/会员充值.html"))))
        return {false, QStringLiteral("表格文件不存在")};
    return {false, QStringLiteral("打印尚不可用")};
}

void designTopUpReceipt(const QHash<QString, QString> &sample, QWidget *parent)
{
    Q_UNUSED(sample);
    Q_UNUSED(parent);
}

} // namespace hy
