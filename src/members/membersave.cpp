/*
 * Validates the add and edit member form and writes members. checkMemberForm refuses bad input
 * with a message and the field to focus, and parseBatch reads a range of card numbers.
 * NewMemberWriter inserts a member and its opening ledger row. insertMember and updateMember wrap
 * the writes and the operation log in one transaction. addMembers drives single and batch adds. In
 * a batch each card number is its own transaction, so a failure or a cancel keeps the members
 * already added. Follow-up work runs only after each commit, and its errors are collected in the
 * report instead of thrown.
 */
#include "members/membersave.h"

#include "core/clock.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/helpers.h"
#include "core/password.h"
#include "core/points.h"
#include "members/memberhooks.h"

#include <QLocale>
#include <QRegularExpression>

namespace hy {

namespace {

// Any Unicode whitespace counts, tabs and full-width spaces included.
bool hasBlank(const QString &text)
{
    for (QChar c : text)
        if (c.isSpace())
            return true;
    return false;
}

bool allDigits(const QString &text)
{
    // Only ASCII 0 to 9 pass. Empty text, a sign, blanks or full-width digits fail, so toLongLong
    // never sees "+5" or " 5".
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The points box after checkMemberForm accepted it: empty is 0.
Points pointsOrZero(const QString &text) { return Points::parse(text.trimmed(), 4, true).value_or(Points()); }

// Fills in the message and the field to focus. Accepting paths return a default MemberCheck
// instead.
MemberCheck refuse(const QString &message, MemberField field)
{
    MemberCheck c;
    c.message = message;
    c.field = field;
    return c;
}

} // namespace

MemberCheck parseBatch(const QString &startText, const QString &endText, BatchNumbers *out)
{
    bool ok = false;
    // ok stays false both when the text is not all digits and when toLongLong overflows, so one
    // test covers both cases.
    const qint64 start = allDigits(startText) ? startText.toLongLong(&ok) : 0;
    if (!ok)
        return refuse(QStringLiteral("起始会员卡号输入不是有效整数"), MemberField::BatchStart);
    ok = false;
    const qint64 end = allDigits(endText) ? endText.toLongLong(&ok) : 0;
    if (!ok)
        return refuse(QStringLiteral("结束会员卡号输入不是有效整数"), MemberField::BatchEnd);
    // Equal lengths keep one width across a range such as "0001" to "0099". That width, taken from
    // the end text, is stored with the numbers.
    if (startText.size() != endText.size())
        return refuse(QStringLiteral("起始会员卡号，必须和结束会员卡号长度相等"), MemberField::BatchStart);
    if (end < start)
        return refuse(QStringLiteral("结束会员卡号不能小于起始会员卡号"), MemberField::BatchEnd);
    // out may be null when only the check is wanted, as checkMemberForm calls it.
    if (out)
        *out = BatchNumbers{start, end, int(endText.size())};
    return {};
}

MemberCheck checkMemberForm(const MemberForm &form, bool editMode)
{
    // A batch applies only when adding. In edit mode the batch boxes are ignored and the single
    // card number is used.
    const bool batch = !editMode && form.batch;
    if (batch) {
        const MemberCheck b = parseBatch(form.batchStart, form.batchEnd, nullptr);
        if (!b.ok())
            return b;
    }
    // In batch mode the start number is the one tested by the required and width checks below.
    const QString cardno = batch ? form.batchStart : form.cardno;
    if (form.mingcheng.trimmed().isEmpty())
        return refuse(QStringLiteral("会员姓名为必填项"), MemberField::Name);
    if (cardno.isEmpty())
        return refuse(QStringLiteral("会员卡卡号为必填项"), MemberField::CardNo);
    if (form.cardKindId < 0)
        return refuse(QStringLiteral("请选择会员卡类型"), MemberField::CardKind);

    // The widths of the member columns, in characters as the database counts them (one outside the basic
    // plane is one), and no control characters; a card number or phone with blanks would never be found.
    auto column = [](const char *caption, const QString &text, const char *name) {
        return textEntryRefusal(QString::fromUtf8(caption), text, QStringLiteral("hy"), QString::fromLatin1(name));
    };
    if (const QString r = column("会员姓名", form.mingcheng, "mingcheng"); !r.isEmpty())
        return refuse(r, MemberField::Name);
    // Card numbers are checked only on add, since updateMember never writes cardno.
    if (!editMode) {
        if (hasBlank(cardno))
            return refuse(QStringLiteral("会员卡号不能包含空格"), MemberField::CardNo);
        if (const QString r = column("会员卡号", cardno, "cardno"); !r.isEmpty())
            return refuse(r, MemberField::CardNo);
        if (batch) {
            if (const QString r = column("会员卡号", form.batchEnd, "cardno"); !r.isEmpty())
                return refuse(r, MemberField::BatchEnd);
        }
    }
    if (hasBlank(form.dianhua))
        return refuse(QStringLiteral("电话不能包含空格"), MemberField::Phone);
    if (const QString r = column("电话", form.dianhua, "dianhua"); !r.isEmpty())
        return refuse(r, MemberField::Phone);
    if (const QString r = column("地址", form.dizhi, "dizhi"); !r.isEmpty())
        return refuse(r, MemberField::Address);
    if (const QString r = column("描述", form.area, "area"); !r.isEmpty())
        return refuse(r, MemberField::Area);

    // The one decimal reading of number boxes: "NaN", "inf", "1e20", "0x10" or full-width digits are refused,
    // never stored or silently taken as 0.
    if (const QString points = form.jifen.trimmed(); !points.isEmpty() && !parseDecimal(points, 4, true))
        return refuse(QStringLiteral("积分输入有误，请输入最多四位小数的数字！"), MemberField::Points);
    // The points box is also held to the money range.
    if (isBeyondMoneyRange(form.jifen))
        return refuse(QStringLiteral("积分超出范围，请填写正确的积分"), MemberField::Points);

    // Compared as typed, before any hashing. clearPasswords tells the dialog to empty both boxes.
    if (form.password != form.confirm) {
        MemberCheck c = refuse(QStringLiteral("密码和确认密码不一致，请从新填写密码"), MemberField::Password);
        c.clearPasswords = true;
        return c;
    }
    // The valid-until date must be strictly later than the card date, so the same day is refused.
    // An invalid (empty) valid-until date passes.
    if (form.yxriqi.isValid() && !(form.bkriqi.date() < form.yxriqi)) {
        MemberCheck c = refuse(QStringLiteral("有效日期必须大于办卡日期！"), MemberField::ValidUntil);
        c.clearValidUntil = true;
        return c;
    }
    if (form.buyfirst.isValid() && !memberLunarCovers(form.buyfirst)) // an empty birthday stays empty
        return refuse(QStringLiteral("会员生日超出农历日期范围（1901-01-01至2051-02-10），请重新选择"), MemberField::Birthday);

    // Opening vouchers and balance matter only when adding, because updateMember never writes ye
    // or DaiJQ.
    if (!editMode) {
        const Money vouchers = openingVouchers(form);
        if (vouchers > Money::fromYuan(kMaxOpeningAmount) || vouchers.isNegative())
            return refuse(QStringLiteral("代金券余额输入超限！"), MemberField::Vouchers);
        const QString ye = form.ye.trimmed();
        // The balance is checked only for a card kind other than 0. openingBalance likewise yields
        // zero for kind 0, so that box is then ignored.
        if (!ye.isEmpty() && form.cardKindId != 0) {
            const auto balance = Money::parse(ye, 2, true);
            if (!balance)
                return refuse(QStringLiteral("储值卡余额输入有误，请输入最多两位小数的数字！"), MemberField::Balance);
            if (*balance > Money::fromYuan(kMaxOpeningAmount) || balance->isNegative())
                return refuse(QStringLiteral("储值卡余额输入超限！"), MemberField::Balance);
        }
    }
    return {};
}

Money openingBalance(const MemberForm &form)
{
    if (form.cardKindId == 0)
        return {};
    // Unparseable text gives zero. On the add path checkMemberForm has refused such text before.
    return Money::parse(form.ye.trimmed(), 2, true).value_or(Money());
}

Money openingVouchers(const MemberForm &form)
{
    // The voucher box is read-only here; anything that is not a number counts as 0.
    return Money::parse(form.daiJQ.trimmed(), 4, true).value_or(Money());
}

bool cardNoTaken(const Database &db, const QString &cardno, qint64 exceptId)
{
    // cardNumberCondition builds the card-number match on :c, which is bound here. exceptId lets a
    // member's own row be left out of the search.
    Query q(db, QStringLiteral("SELECT 1 FROM hy WHERE ") + cardNumberCondition(db, cardno) + QStringLiteral(" AND id <> :id LIMIT 1"),
            {{":c", cardno}, {":id", exceptId}});
    q.exec();
    return q.next();
}

// Both statements are built once per writer and rebound on each write.
NewMemberWriter::NewMemberWriter(Database &db)
    : m_db(db),
      m_member(std::make_unique<Query>(
          db,
          QStringLiteral("INSERT INTO hy (mingcheng, pinyin, cardno, cardkind, cardkindno, jifen, bkriqi, mm, dianhua, dizhi, area, buyfirst, ye, "
                         "sfyinchang, zyid, zyxm, zytc, iscc, yxriqi, LeiJJF, DaiJQ, state, temppid, personsex, nlbirthday) VALUES "
                         "(:mingcheng, :pinyin, :cardno, :cardkind, :cardkindno, :jifen, :bkriqi, :mm, :dianhua, :dizhi, :area, :buyfirst, :ye, "
                         "0, :zyid, :zyxm, :zytc, :iscc, :yxriqi, :leijjf, :daijq, 0, 0, :personsex, :nlbirthday) RETURNING id"))),
      m_ledger(std::make_unique<Query>(
          db, QStringLiteral("INSERT INTO hychongmoney (hybianhao, hycardno, cardkindno, riqi, sfmoney, czmoney, shuoming, bz, fkfangshi, DaiJQ) "
                             "VALUES (:id, :cardno, :kind, :riqi, :sf, :cz, :shuoming, :bz, :pay, :daijq)")))
{}

NewMemberWriter::~NewMemberWriter() = default;

qint64 NewMemberWriter::write(const MemberForm &form, const QString &cardno, const QString &passwordStored, Points accumulatedPoints)
{
    Database &db = m_db;
    const Money balance = openingBalance(form);
    const Money vouchers = openingVouchers(form);
    Query &q = *m_member;
    q.bind(QStringLiteral(":mingcheng"), form.mingcheng)
        .bind(QStringLiteral(":pinyin"), memberPinyin(form.mingcheng))
        .bind(QStringLiteral(":cardno"), cardno)
        .bind(QStringLiteral(":cardkind"), form.cardKindName)
        .bind(QStringLiteral(":cardkindno"), form.cardKindId)
        .bind(QStringLiteral(":jifen"), pointsOrZero(form.jifen).toDb())
        .bind(QStringLiteral(":bkriqi"), db.toDb(form.bkriqi))
        .bind(QStringLiteral(":mm"), passwordStored)
        .bind(QStringLiteral(":dianhua"), form.dianhua)
        .bind(QStringLiteral(":dizhi"), form.dizhi)
        .bind(QStringLiteral(":area"), form.area)
        .bind(QStringLiteral(":buyfirst"), db.toDb(form.buyfirst))
        .bind(QStringLiteral(":ye"), balance.toDb())
        .bind(QStringLiteral(":zyid"), form.zyid)
        .bind(QStringLiteral(":zyxm"), form.zyxm)
        .bind(QStringLiteral(":zytc"), dm().IntroCommission.toDb())
        .bind(QStringLiteral(":iscc"), form.iscc ? 1 : 0)
        .bind(QStringLiteral(":yxriqi"), db.toDb(form.yxriqi))
        .bind(QStringLiteral(":leijjf"), accumulatedPoints.toDb())
        .bind(QStringLiteral(":daijq"), vouchers.toDb())
        .bind(QStringLiteral(":personsex"), form.personsex)
        .bind(QStringLiteral(":nlbirthday"), memberLunarText(form.buyfirst))
        .exec();
    // RETURNING id yields the new id as a result row. Without one the write throws, which aborts
    // the surrounding transaction.
    if (!q.next())
        throw DbError(QStringLiteral("insert returned no id: hy"));
    const qint64 id = q.value(0).toLongLong();
    // finish releases the insert's result before the ledger statement runs and before this query
    // is bound again.
    q.raw().finish();
    // The opening balance goes through the ledger, so ledger and balance agree from the first day.
    if (!balance.isZero() || !vouchers.isZero()) {
        m_ledger->bind(QStringLiteral(":id"), id)
            .bind(QStringLiteral(":cardno"), cardno)
            .bind(QStringLiteral(":kind"), form.cardKindId)
            .bind(QStringLiteral(":riqi"), db.toDb(Clock::today()))
            .bind(QStringLiteral(":sf"), balance.toDb())
            .bind(QStringLiteral(":cz"), balance.toDb())
            .bind(QStringLiteral(":shuoming"), QStringLiteral("会员期初金额"))
            .bind(QStringLiteral(":bz"), QStringLiteral("会员期初金额"))
            .bind(QStringLiteral(":pay"), form.payment)
            .bind(QStringLiteral(":daijq"), vouchers.toDb())
            .exec();
    }
    return id;
}

qint64 insertMember(Database &db, const MemberForm &form, const QString &cardno, const QString &passwordStored)
{
    qint64 id = 0;
    // The member row, its ledger row and the log entry commit together or not at all.
    runInTransaction(db, [&] {
        NewMemberWriter writer(db);
        id = writer.write(form, cardno, passwordStored);
        WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("新增了会员卡：") + form.mingcheng);
    });
    return id;
}

void updateMember(Database &db, const MemberRecord &loaded, const MemberForm &form)
{
    QStringList sets = {QStringLiteral("mingcheng = :mingcheng"),
                        QStringLiteral("pinyin = :pinyin"),
                        QStringLiteral("cardkind = :cardkind"),
                        QStringLiteral("cardkindno = :cardkindno"),
                        QStringLiteral("bkriqi = :bkriqi"),
                        QStringLiteral("dianhua = :dianhua"),
                        QStringLiteral("dizhi = :dizhi"),
                        QStringLiteral("area = :area"),
                        QStringLiteral("buyfirst = :buyfirst"),
                        QStringLiteral("zyid = :zyid"),
                        QStringLiteral("zyxm = :zyxm"),
                        QStringLiteral("zytc = :zytc"),
                        QStringLiteral("iscc = :iscc"),
                        QStringLiteral("personsex = :personsex"),
                        QStringLiteral("nlbirthday = :nlbirthday")};
    Params p{{":mingcheng", form.mingcheng},
             {":pinyin", memberPinyin(form.mingcheng)},
             {":cardkind", form.cardKindName},
             {":cardkindno", form.cardKindId},
             {":bkriqi", db.toDb(form.bkriqi)},
             {":dianhua", form.dianhua},
             {":dizhi", form.dizhi},
             {":area", form.area},
             {":buyfirst", db.toDb(form.buyfirst)},
             {":zyid", form.zyid},
             {":zyxm", form.zyxm},
             {":zytc", dm().IntroCommission.toDb()},
             {":iscc", form.iscc ? 1 : 0},
             {":personsex", form.personsex},
             {":nlbirthday", memberLunarText(form.buyfirst)},
             {":id", loaded.id}};
    // An emptied valid-until box keeps the stored date.
    if (form.yxriqi.isValid()) {
        sets << QStringLiteral("yxriqi = :yxriqi");
        p.insert(QStringLiteral(":yxriqi"), db.toDb(form.yxriqi));
    }
    if (!form.password.isEmpty()) {
        sets << QStringLiteral("mm = :mm");
        p.insert(QStringLiteral(":mm"), PasswordHasher::hash(form.password));
    }
    // Points change with every sale; only a value the operator changed replaces them.
    const Points points = pointsOrZero(form.jifen);
    if (points != loaded.jifen) {
        sets << QStringLiteral("jifen = :jifen");
        p.insert(QStringLiteral(":jifen"), points.toDb());
    }
    runInTransaction(db, [&] {
        // Only the fixed columns and the optional ones added above are set. A vanished id throws,
        // which also rolls back the log entry.
        if (exec(db, QStringLiteral("UPDATE hy SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = :id"), p) != 1)
            throw DbError(QStringLiteral("会员不存在"));
        WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("修改会员卡：") + form.mingcheng);
    });
}

QString duplicatesMessage(const QStringList &numbers)
{
    if (numbers.isEmpty())
        return {};
    QString text;
    for (const QString &n : numbers) {
        text += n + u' ';
        // A newline follows whenever the running length, right after a number and its space, is a
        // multiple of 20. Example: 3-digit numbers take 4 characters each, so a break follows
        // every fifth one.
        if (text.size() % 20 == 0)
            text += u'\n';
    }
    return QStringLiteral("会员卡号：\n") + text + QStringLiteral("\n已存在，不能重复创建");
}

AddReport addMembers(Database &db, const MemberForm &form, const AfterMemberAdded &after, const AddProgress &progress)
{
    AddReport report;
    QString stored;
    try {
        // Hashed once for the whole run, before any write. A hashing failure ends the add as a
        // refusal with nothing written.
        stored = form.password.isEmpty() ? QString() : PasswordHasher::hash(form.password);
    } catch (const PasswordHashError &e) {
        report.refusal = QString::fromUtf8(e.what());
        return report;
    }
    const Money balance = openingBalance(form);

    // Runs after a member's transaction has committed. Queueing the card-issue message and the
    // caller's hook each record their failures in afterErrors, so they never undo or stop the
    // adds.
    auto afterCommit = [&](qint64 id, const QString &cardno) {
        try {
            const QString notQueued = queueCardIssueMessage(db, form.dianhua, form.mingcheng, cardno, balance);
            if (!notQueued.isEmpty())
                report.afterErrors << notQueued;
        } catch (const DbError &e) {
            report.afterErrors << dbFailureText(e);
        } catch (const std::exception &e) {
            report.afterErrors << failureText(e);
        }
        if (!after)
            return;
        try {
            after(id, cardno);
        } catch (const DbError &e) {
            report.afterErrors << dbFailureText(e);
        } catch (const std::exception &e) {
            report.afterErrors << failureText(e);
        }
    };
    auto addOne = [&](const QString &cardno) -> bool {
        try {
            const qint64 id = insertMember(db, form, cardno, stored);
            report.ids << id;
            report.cardnos << cardno;
            afterCommit(id, cardno);
            return true;
        } catch (const DbError &e) {
            report.failures << QStringLiteral("添加失败,原因：") + dbFailureText(e);
            return false;
        }
    };

    if (!form.batch) {
        // A single add refuses a taken number outright, whereas a batch only collects taken
        // numbers for the duplicates message.
        if (cardNoTaken(db, form.cardno)) {
            report.refusal = QStringLiteral("会员卡号不能重复");
            return report;
        }
        addOne(form.cardno);
        return report;
    }

    BatchNumbers numbers;
    // A range that does not parse ends the batch with an empty report and nothing written.
    if (!parseBatch(form.batchStart, form.batchEnd, &numbers).ok())
        return report;
    QStringList taken;
    const qint64 total = numbers.count();
    qint64 done = 0;
    // The loop ends on n == end rather than testing n <= end, so n never steps past end even when
    // end is the largest qint64. Progress is asked before each number: with start 1 and end 3 the
    // calls are (0,3), (1,3), (2,3) and then (3,3) below. A false answer cancels before the next
    // number.
    for (qint64 n = numbers.start;; ++n, ++done) {
        if (progress && !progress(done, total)) {
            report.cancelled = true;
            break;
        }
        const QString cardno = numbers.number(n);
        if (cardNoTaken(db, cardno))
            taken << cardno;
        else
            addOne(cardno);
        if (n == numbers.end)
            break;
    }
    // A final call reports completion. A cancelled run skips it.
    if (progress && !report.cancelled)
        progress(total, total);
    report.duplicatesMessage = duplicatesMessage(taken);
    return report;
}

} // namespace hy
