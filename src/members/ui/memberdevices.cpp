/*
 * Wraps the card reader and report calls behind functions for the member windows. readMemberCard
 * maps the reader's status one to one into MemberCardRead. It flags the result as Mifare when the
 * M1 reader is enabled and the IC reader is not. The receipt functions turn the variable pairs
 * into ReportData for the "会员办理" template.
 */
#include "members/ui/memberdevices.h"

#include "core/datamodule.h"
#include "core/inistore.h"
#include "members/cardreader.h"
#include "members/cardsettings.h"

#include "core/ui/reportactions.h"

#include <stdexcept>

namespace hy {

bool memberCardReaderEnabled() { return cardReaderEnabled(); }

CardControls memberCardControls()
{
    // IsInputCard defaults to true when it is not stored.
    return {cardReaderEnabled(), dm().settings().readBool(QStringLiteral("HyCark"), QStringLiteral("IsInputCard"), true)};
}

MemberCardRead readMemberCard()
{
    const CardNumberRead read = ReadCardNumber();
    MemberCardRead r;
    switch (read.status) {
    case CardNumberRead::Status::Read:
        r.status = MemberCardRead::Status::Read;
        break;
    case CardNumberRead::Status::NoCard:
        r.status = MemberCardRead::Status::NoCard;
        break;
    case CardNumberRead::Status::Failed:
        r.status = MemberCardRead::Status::Failed;
        break;
    case CardNumberRead::Status::NoReader:
        r.status = MemberCardRead::Status::NoReader;
        break;
    }
    r.number = read.number;
    r.messages = read.messages;
    // The mifare flag comes from the reader settings alone, not from the outcome of this read.
    r.mifare = !icReaderEnabled() && m1ReaderEnabled();
    return r;
}

namespace {

ReportData receiptData(const ReportVariables &variables)
{
    ReportData data;
    // Each pair becomes one report variable, with the first element as the name and the second as
    // the value.
    for (const auto &v : variables)
        data.setVariable(v.first, v.second);
    return data;
}

const QString kReceiptStem = QStringLiteral("会员办理");

} // namespace

void printCardIssueReceipt(const ReportVariables &variables)
{
    // One copy is printed. Only the TemplateMissing and Failed statuses throw; any other status
    // returns normally.
    const PrintOutcome outcome = ReportPrintDirect(kReceiptStem, receiptData(variables), 1);
    if (outcome.status == PrintStatus::TemplateMissing || outcome.status == PrintStatus::Failed)
        throw std::runtime_error(outcome.statusText().toStdString());
}

void designCardIssueReceipt(QWidget *parent, const ReportVariables &variables) { ReportDesign(kReceiptStem, receiptData(variables), parent); }

} // namespace hy
