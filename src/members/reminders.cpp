/*
 * Stores and checks the shop's own reminders and the persons related to a member. A reminder's
 * schedule is kept as a mode number fs plus a text qtriqi. addReminder builds qtriqi from the
 * chosen mode: a date, the weekday digits from weekdayDigits, or a day number. reminderDue and
 * reminderDateText read that same text back, so all three must keep the same format. Related
 * persons get a pinyin and a lunar-birthday text rebuilt from the name and birthday on every save.
 */
#include "members/reminders.h"

#include "core/helpers.h"
#include "members/memberdesk.h"
#include "members/memberhooks.h"

namespace hy {

// fs 0, 1 and 2 match ReminderMode's values, and any other fs gives an empty text. Example: fs 1
// with qtriqi "137" reads "每周137提醒".
QString reminderDateText(int fs, const QString &qtriqi)
{
    switch (fs) {
    case 0:
        return QStringLiteral("一次提醒：日期") + qtriqi;
    case 1:
        return QStringLiteral("每周") + qtriqi + QStringLiteral("提醒");
    case 2:
        return QStringLiteral("每月") + qtriqi + QStringLiteral("号提醒");
    default:
        return {};
    }
}

// A weekly reminder is due when the digit of the day's weekday appears anywhere in qtriqi, with Qt
// counting Monday 1 to Sunday 7, so "137" is due on Monday, Wednesday and Sunday. A monthly "31"
// is due only in months that have a 31st.
bool reminderDue(int fs, const QString &qtriqi, const QDate &day)
{
    switch (fs) {
    case 0:
        return qtriqi.trimmed() == day.toString(QStringLiteral("yyyy-MM-dd"));
    case 1:
        return qtriqi.contains(QString::number(day.dayOfWeek()));
    case 2: {
        bool ok = false;
        const int n = qtriqi.trimmed().toInt(&ok);
        return ok && n == day.day();
    }
    default:
        return false;
    }
}

QList<qint64> dueReminderIds(const Database &db, const QDate &day)
{
    // Every row is read and tested in reminderDue, because the weekly and monthly rules are
    // matched on the text rather than in SQL.
    Query q(db, QStringLiteral("SELECT id, fs, qtriqi FROM ohterhytixing ORDER BY id"));
    q.exec();
    QList<qint64> ids;
    while (q.next())
        if (reminderDue(q.value(1).toInt(), q.value(2).toString(), day))
            ids << q.value(0).toLongLong();
    return ids;
}

// Indexes 0 to 5 give the digits 1 to 6, and index 6 (and any later index) gives 7. Example:
// [true,false,true,false,false,false,true] gives "137", the format reminderDue reads.
QString weekdayDigits(const QList<bool> &ticked)
{
    QString digits;
    for (int i = 0; i < ticked.size(); ++i)
        if (ticked.at(i))
            digits += QString::number(i < 6 ? i + 1 : 7);
    return digits;
}

// The title check runs first, then each text is checked against its column in the order listed.
// The first refusal is returned and nothing is written.
QString addReminder(Database &db, const ReminderInput &in)
{
    if (in.title.trimmed().isEmpty())
        return kReminderTitleRequired;
    const struct {
        const char *caption;
        const QString &text;
        const char *column;
        bool multiLine;
    } texts[] = {{"会员名称", in.memberName, "hymc", false},
                 {"会员卡号", in.cardno, "hycard", false},
                 {"提醒标题", in.title, "content", false},
                 {"提醒内容", in.details, "context", true}};
    for (const auto &t : texts)
        if (QString why =
                textEntryRefusal(QString::fromUtf8(t.caption), t.text, QStringLiteral("ohterhytixing"), QString::fromLatin1(t.column), t.multiLine);
            !why.isEmpty())
            return why;
    QString when;
    switch (in.mode) {
    case ReminderMode::Once:
        when = in.date.toString(QStringLiteral("yyyy-MM-dd"));
        break;
    case ReminderMode::Weekly:
        when = weekdayDigits(in.weekdays);
        break;
    case ReminderMode::Monthly:
        when = QString::number(in.monthDay);
        break;
    }
    // riqi always holds the date box, even for weekly and monthly reminders. fs stores the mode's
    // number, which reminderDateText and reminderDue switch on.
    exec(db,
         QStringLiteral("INSERT INTO ohterhytixing (hymc, hycard, content, context, riqi, fs, qtriqi) "
                        "VALUES (:hymc, :hycard, :content, :context, :riqi, :fs, :qtriqi)"),
         {{":hymc", in.memberName},
          {":hycard", in.cardno},
          {":content", in.title},
          {":context", in.details},
          {":riqi", db.toDb(in.date)},
          {":fs", int(in.mode)},
          {":qtriqi", when}});
    return {};
}

void deleteReminder(Database &db, qint64 id) { exec(db, QStringLiteral("DELETE FROM ohterhytixing WHERE id = :id"), {{":id", id}}); }

std::optional<QString> memberNameByCard(const Database &db, const QString &cardno)
{
    // Compared as stored (SQLite's column compares without letter case), through the card-number index.
    Query q(db, QStringLiteral("SELECT mingcheng FROM hy WHERE ") + cardNumberCondition(db, cardno) + QStringLiteral(" AND cardno = :c ORDER BY id"),
            {{":c", cardno}});
    q.exec();
    // When several members match, ORDER BY id returns the one with the lowest id.
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

qint64 saveRelatedPerson(Database &db, const RelatedPerson &p)
{
    const Params params{{":hyid", p.memberId},
                        {":cardno", p.cardno},
                        {":name", p.name},
                        {":pinyin", memberPinyin(p.name)},
                        {":dianhua", p.dianhua},
                        {":dizhi", p.dizhi},
                        {":area", p.area},
                        {":birthday", db.toDb(p.birthday)},
                        {":nlbirthday", memberLunarText(p.birthday)}};
    // An id of 0 inserts a row and returns the new id. Any other id updates that row and returns
    // the same id. The pinyin and lunar texts are rebuilt on each save, so they follow edits to
    // the name and birthday.
    if (p.id == 0)
        return insertReturningId(db,
                                 QStringLiteral("INSERT INTO hy_others (hyid, cardno, name, pinyin, dianhua, dizhi, area, birthday, nlbirthday) "
                                                "VALUES (:hyid, :cardno, :name, :pinyin, :dianhua, :dizhi, :area, :birthday, :nlbirthday)"),
                                 params);
    Params withId = params;
    withId.insert(QStringLiteral(":id"), p.id);
    exec(db,
         QStringLiteral("UPDATE hy_others SET hyid = :hyid, cardno = :cardno, name = :name, pinyin = :pinyin, dianhua = :dianhua, "
                        "dizhi = :dizhi, area = :area, birthday = :birthday, nlbirthday = :nlbirthday WHERE id = :id"),
         withId);
    return p.id;
}

std::optional<RelatedPerson> loadRelatedPerson(const Database &db, qint64 id)
{
    Query q(db, QStringLiteral("SELECT id, hyid, cardno, name, dianhua, dizhi, area, birthday FROM hy_others WHERE id = :id"), {{":id", id}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    // Only the typed fields are loaded, because saveRelatedPerson rebuilds the derived pinyin and
    // lunar texts.
    RelatedPerson p;
    p.id = q.value(0).toLongLong();
    p.memberId = q.value(1).toLongLong();
    p.cardno = q.value(2).toString();
    p.name = q.value(3).toString();
    p.dianhua = q.value(4).toString();
    p.dizhi = q.value(5).toString();
    p.area = q.value(6).toString();
    p.birthday = Database::dateFromDb(q.value(7));
    return p;
}

void deleteRelatedPerson(Database &db, qint64 id) { exec(db, QStringLiteral("DELETE FROM hy_others WHERE id = :id"), {{":id", id}}); }

} // namespace hy
