#include "members/ui/memberdevices.h"

#include "core/datamodule.h"
#include "core/prompter.h"
#include "members/cardreader.h"
#include "members/cardsettings.h"

#include <QFile>

namespace hy {

bool memberCardReaderEnabled()
{
    return cardReaderEnabled();
}

MemberCardRead readMemberCard()
{
    const CardNumberRead read = ReadCardNumber();
    MemberCardRead r;
    switch (read.status) {
    case CardNumberRead::Status::Read: r.status = MemberCardRead::Status::Read; break;
    case CardNumberRead::Status::NoCard: r.status = MemberCardRead::Status::NoCard; break;
    case CardNumberRead::Status::Failed: r.status = MemberCardRead::Status::Failed; break;
    case CardNumberRead::Status::NoReader: r.status = MemberCardRead::Status::NoReader; break;
    }
    r.number = read.number;
    r.messages = read.messages;
    r.mifare = !icReaderEnabled() && m1ReaderEnabled();
    return r;
}

void printCardIssueReceipt(const ReportVariables &variables)
{
    Q_UNUSED(variables);
}

void designCardIssueReceipt(QWidget *parent)
{
    Q_UNUSED(parent);
    if (!QFile::exists(dm().path(QStringLiteral("report/会员办理.html"))))
        prompt(QStringLiteral("表格文件不存在"));
}

} // namespace hy
