#pragma once

#include <QHash>
#include <QString>

class QWidget;

namespace hy {

// The receipt "会员充值" straight after a top-up: no dialog, on the receipt printer of option/pos_setting.
struct TopUpReceiptPrint {
    bool ok = false;
    QString text; // where it went, or why it did not print
};
TopUpReceiptPrint printTopUpReceipt(const QHash<QString, QString> &variables);

// "打印设计": the receipt's template in the designer, with these values in its preview.
void designTopUpReceipt(const QHash<QString, QString> &sample, QWidget *parent);

} // namespace hy
