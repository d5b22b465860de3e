#include "members/ui/memberdevices.h"

#include "core/datamodule.h"
#include "core/prompter.h"

#include <QFile>

namespace hy {

bool memberCardReaderEnabled()
{
    IniStore &s = dm().settings();
    return s.readBool(QStringLiteral("IC_setting"), QStringLiteral("isIC"), false) ||
           s.readBool(QStringLiteral("M1_setting"), QStringLiteral("isM1"), false);
}

MemberCardRead readMemberCard()
{
    MemberCardRead r;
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
