#include "members/memberimport.h"

#include "core/clock.h"
#include "core/datetext.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/points.h"
#include "members/memberlist.h"
#include "members/membersave.h"
#include "platform/sheet/sheetreader.h"

#include <QSet>

#include <cmath>

namespace hy {

namespace {

QString cardKey(const QString &cardno) { return cardno.toCaseFolded(); }

} // namespace

QStringList memberImportFieldNames()
{
    return {QStringLiteral("mingcheng"), QStringLiteral("cardno"), QStringLiteral("jifen"), QStringLiteral("bkriqi"),   QStringLiteral("mm"),
            QStringLiteral("dianhua"),   QStringLiteral("dizhi"),  QStringLiteral("area"),  QStringLiteral("buyfirst"), QStringLiteral("ye")};
}

QVector<ImportField> memberImportFields(const IniStore &settings)
{
    return importFields(memberImportFieldNames(), [&settings](const QString &field) { return memberCaption(settings, field); });
}

QString checkMemberMapping(const ImportMapping &mapping) { return mapping.check({QStringLiteral("mingcheng"), QStringLiteral("cardno")}); }

QString checkImportCardKind(qint64 cardKindId) { return cardKindId == 0 ? QStringLiteral("没有选择正确的会员卡类型，不能继续") : QString(); }

namespace {

// The two shapes sheets mostly hold, "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss", read from their digits (the
// general parse below builds a local date-time per format tried, each with a time-zone look-up, which made
// the dates the dearest part of a big import); anything else goes the general way.
std::optional<QDateTime> plainImportDate(const QString &t)
{
    const QStringView v(t);
    if (t.size() != 10 && (t.size() != 19 || t.at(10) != u' '))
        return std::nullopt;
    const auto date = plainDate(v.left(10));
    const auto time = t.size() == 10 ? std::optional<QTime>(QTime(0, 0)) : plainTime(v.mid(11));
    if (!date || !time)
        return std::nullopt;
    const QDateTime value(*date, *time);
    if (!value.isValid())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QDateTime> importDate(const QString &text)
{
    const QString t = text.trimmed();
    if (const auto plain = plainImportDate(t))
        return plain;
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "yyyy/M/d", "yyyy/M/d H:mm:ss"}) {
        const QDateTime v = QDateTime::fromString(t, QString::fromLatin1(format));
        if (v.isValid())
            return v;
    }
    return std::nullopt;
}

MemberForm memberRowForm(const SheetReader &sheet, int row, const ImportMapping &mapping, qint64 cardKindId, const QString &cardKindName,
                         QStringList *notNumbers)
{
    auto text = [&](const char *field) { return mapping.text(sheet, row, QString::fromLatin1(field)).trimmed(); };
    // A blank cell is 0 without a note.
    auto noted = [&](const char *field, bool isNumber) {
        if (!isNumber && !text(field).isEmpty() && notNumbers)
            *notNumbers << QString::fromLatin1(field);
    };
    MemberForm f;
    f.mingcheng = text("mingcheng");
    f.cardno = text("cardno");
    f.cardKindId = cardKindId;
    f.cardKindName = cardKindName;
    // The cell's text read as an exact decimal (the sheet's 0.30000000000000004 is 0.3); no number reads 0.
    const auto points = sheetMoney(text("jifen"));
    noted("jifen", points.has_value());
    f.jifen = Points::fromUnits(points.value_or(Money()).units()).toString();
    if (const auto opened = importDate(text("bkriqi")))
        f.bkriqi = *opened;
    else
        f.bkriqi = QDateTime(Clock::today(), QTime(0, 0));
    // A birthday of "today" would remind of every imported member each year; without a date there is none.
    if (const auto birthday = importDate(text("buyfirst")))
        f.buyfirst = birthday->date();
    // An amount that is no number counts as 0 (and is noted); its range is the member add's.
    const auto balance = sheetMoney(text("ye"));
    noted("ye", balance.has_value());
    f.ye = balance ? plainMoneyText(*balance) : QStringLiteral("0");
    f.dianhua = text("dianhua");
    f.dizhi = text("dizhi");
    f.area = text("area");
    f.iscc = false; // reminded by the Gregorian birthday the sheet gives
    f.personsex.clear();
    f.payment = QStringLiteral("导入");
    return f;
}

ImportReport importMembers(Database &db, const SheetReader &sheet, const ImportMapping &mapping, qint64 cardKindId, const QString &cardKindName,
                           const ImportProgress &progress)
{
    QSet<QString> taken;
    QStringList notNumbers;
    bool loaded = false;
    std::unique_ptr<NewMemberWriter> writer;
    auto importRow = [&](int row) -> QString {
        if (!loaded) {
            // The card numbers already held, read inside the import's transaction.
            Query q(db, QStringLiteral("SELECT cardno FROM hy WHERE cardno IS NOT NULL AND cardno <> ''"));
            q.exec();
            while (q.next())
                taken.insert(cardKey(q.value(0).toString()));
            writer = std::make_unique<NewMemberWriter>(db);
            loaded = true;
            racePoint(db, "member import");
        }
        QStringList rowNotNumbers;
        MemberForm form = memberRowForm(sheet, row, mapping, cardKindId, cardKindName, &rowNotNumbers);
        // The member add's checks; a missing birthday is no refusal here.
        MemberForm checked = form;
        if (!checked.buyfirst.isValid())
            checked.buyfirst = Clock::today();
        if (const MemberCheck c = checkMemberForm(checked, false); !c.ok())
            return c.message;
        const QString key = cardKey(form.cardno);
        if (taken.contains(key))
            return QStringLiteral("会员卡号\"%1\"已存在").arg(form.cardno);
        // The accumulated points start as the points the sheet gives.
        writer->write(form, form.cardno, QString(), Points::parse(form.jifen.trimmed(), 4, true).value_or(Points()));
        taken.insert(key);
        for (const QString &field : rowNotNumbers)
            notNumbers << importCellNote(row, mapping.captionOf(field), mapping.text(sheet, row, field));
        return {};
    };
    ImportReport report = runSheetImport(
        db, sheet, mapping, importRow, false, progress,
        [&](const ImportReport &r) { WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("导入会员：%1").arg(r.imported)); },
        [&] {
            taken.clear();
            notNumbers.clear();
            writer.reset();
            loaded = false;
        });
    report.noteNotNumbers(notNumbers);
    return report;
}

} // namespace hy
