#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include "core/ui/cardsearchbar.h"

class QWidget;

namespace hy {

// The card read and the card-issue receipt of the member windows, each behind one function.

// Whether a card reader is enabled (IC_setting/isIC or M1_setting/isM1): the "读卡" buttons show only then.
bool memberCardReaderEnabled();
// The card controls of the member searches, from the reader settings and HyCark/IsInputCard.
CardControls memberCardControls();

struct MemberCardRead {
    enum class Status { Read, NoCard, Failed, NoReader };
    Status status = Status::NoReader;
    QString number;
    QStringList messages; // to show, in order
    bool mifare = false;  // the Mifare reader answered (its failure empties the box)
};
MemberCardRead readMemberCard();

// The card-issue receipt "report/会员办理" with its variables, printed without a dialog on the printer of
// option/pos_setting. Throws std::runtime_error on failure.
using ReportVariables = QVector<QPair<QString, QString>>;
void printCardIssueReceipt(const ReportVariables &variables);
// "打印设计": the receipt template in the report designer, previewed with the dialog's values.
void designCardIssueReceipt(QWidget *parent, const ReportVariables &variables);

} // namespace hy
