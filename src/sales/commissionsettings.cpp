#include "core/datamodule.h"
#include "core/db.h"
#include "sales/commission.h"

namespace hy {

QString settingNumberText(Rate value) { return settingNumberText(Money::fromUnits(value.units())); }

QString settingNumberText(Money value)
{
    QString text = value.toString(4);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text == u"-0" ? QStringLiteral("0") : text;
}

Rate settingNumber(const QString &typed)
{
    // The one decimal reading of a number box, within the money range: "1e20", twenty nines or "-5" are no
    // commission figure, and count as 0 like any other text that is not a number.
    return Rate::parse(QStringView(typed).trimmed(), 4, false).value_or(Rate());
}

Money settingAmount(const QString &typed) { return Money::fromUnits(settingNumber(typed).units()); }

void CommissionSettings::save(Tdm &module, const CommissionSettings &v)
{
    Database &db = module.db();
    // In the order the shop's earlier versions wrote them.
    const QVector<QPair<QString, QString>> rows = {
        {QStringLiteral("小工提成"), settingNumberText(v.apprenticeAmount)},
        {QStringLiteral("会员充值员工提成"), settingNumberText(v.topUpPercent)},
        {QStringLiteral("员工介绍会员提成"), settingNumberText(v.introAmount)},
        {QStringLiteral("会员充次员工提成"), settingNumberText(v.countedTopUpPercent)},
        {QStringLiteral("会员销售员工提成方式"), QString::number(v.mode)},
        {QStringLiteral("会员卡结帐提成"), v.cardCheckoutOn() ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("技师提成"), settingNumberText(v.technicianPercent)},
        {QStringLiteral("助理提成"), settingNumberText(v.assistantPercent)},
    };
    runInTransaction(db, [&] {
        for (const auto &[name, value] : rows) {
            const int updated =
                exec(db, QStringLiteral("UPDATE xtsz SET szvalue = :v WHERE ") + db.equalsNoCase(QStringLiteral("szname"), QStringLiteral(":n")),
                     {{":v", value}, {":n", name}});
            if (updated == 0)
                exec(db, QStringLiteral("INSERT INTO xtsz (szname, szvalue) VALUES (:n, :v)"), {{":n", name}, {":v", value}});
        }
    });
    module.LoadCommissionSettings();
}

} // namespace hy
