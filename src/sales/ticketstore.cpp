/*
 * Keeps the front desk's tickets in the database: a ticket is a customer's hy row carrying state
 * and temppid, its lines are tempxsc rows whose pid is that ticket number, and a temporary
 * customer's advance is a TempXS row. Each writing method runs its statements inside runOperation.
 * The line edits, the hand-over and the cancel first re-read the ticket through requireOpen or
 * requireLineAsShown, so a change made at another counter raises Refusal(kTicketChangedElsewhere)
 * before anything is written. Lines are read through kLineSelect and lineFromQuery, whose column
 * positions must agree, and are written with the parameter set lineValues builds.
 */
#include "sales/ticketstore.h"

#include "core/clock.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/pinyin.h"
#include "core/rate.h"
#include "sales/productinfo.h"
#include "sales/refusal.h"

namespace hy {

namespace {

// Shared by openTicket and handOver: the member already holds a ticket, or another counter claimed
// one first.
const QString kBusy = QStringLiteral("请选择没有在消费的会员");

// Amounts as the line edit writes them: two decimals, halves away from zero (factors: Rate::rounded(2)).
Money twoDecimals(Money m) { return m.rounded(2, Rounding::HalfAway); }

// lineFromQuery reads these 27 columns by position (0 to 26), so adding or reordering one shifts
// every index there. The trailing space lets callers append their WHERE directly. The LEFT JOINs
// keep a line whose product or category row is gone; those fields then read as null.
const char *kLineSelect = "SELECT t.id, t.spbianhao, t.danjia, t.shuliang, t.zhekou, t.Flzhekou, t.DoubleZK, t.jine, t.avgjia, "
                          "t.zyid, t.zytc, t.zyxm, t.zyid2, t.zytc2, t.zyxm2, t.zyid3, t.zytc3, t.zyxm3, "
                          "sp.mingcheng, sp.danwei, sp.guige, sp.splx, sp.jztc, sp.isjf, f.isjf, f.jifenbiaozhun, f.jifenguize "
                          "FROM tempxsc t LEFT JOIN sp ON sp.id = t.spbianhao LEFT JOIN spfl f ON f.keyid = sp.spfl ";

// Builds one TicketLine from the current row of a query that starts with kLineSelect.
TicketLine lineFromQuery(const Query &q)
{
    TicketLine t;
    t.id = q.value(0).toLongLong();
    SaleLine &l = t.line;
    l.productId = q.value(1).toLongLong();
    l.price = Money::fromDb(q.value(2));
    l.quantity = Quantity::fromDb(q.value(3));
    // zhekou holds the member factor and Flzhekou the category factor.
    l.memberFactor = Rate::fromDb(q.value(4));
    // Lines written before the category factor existed hold none: 1.
    l.categoryFactor = q.value(5).isNull() ? Rate::one() : Rate::fromDb(q.value(5));
    // Any nonzero DoubleZK counts as 折上折 on.
    l.doubleDiscount = q.value(6).toInt() != 0;
    l.amount = Money::fromDb(q.value(7));
    l.cost = Money::fromDb(q.value(8));
    // Each staff slot takes three columns (id, commission, name) starting at 9: slot s reads 9+3s,
    // 10+3s and 11+3s, so slot 2 reads 15, 16 and 17.
    for (int s = 0; s < 3; ++s) {
        l.staff[size_t(s)].id = q.value(9 + 3 * s).toLongLong();
        l.staff[size_t(s)].commission = Money::fromDb(q.value(10 + 3 * s));
        l.staff[size_t(s)].name = q.value(11 + 3 * s).toString();
    }
    l.name = q.value(18).toString();
    l.unit = q.value(19).toString();
    l.spec = q.value(20).toString();
    l.type = q.value(21).toString();
    l.baseCommission = Money::fromDb(q.value(22));
    // A product isjf of 2 defers to the category's isjf (column 24); otherwise the product's own
    // value decides. Only 1 earns points: sp.isjf 2 with f.isjf 1 earns, while sp.isjf 0 does not,
    // whatever the category says.
    const int isjf = q.value(23).toInt();
    l.earnsPoints = (isjf == 2 ? q.value(24).toInt() : isjf) == 1;
    l.categoryStandard = Money::fromDb(q.value(25));
    // A category without a rule reads as rule 1.
    l.categoryRule = q.value(26).isNull() ? 1 : q.value(26).toInt();
    return t;
}

// The parameters shared by the line insert and both line updates. When rounded is true, price,
// amount and commissions go through twoDecimals and quantity and both factors are rounded to two
// places; when false, values are stored as computed. Product id, cost and pid are not included;
// the insert adds them.
Params lineValues(const SaleLine &l, bool rounded)
{
    Params p;
    p.insert(":danjia", (rounded ? twoDecimals(l.price) : l.price).toDb());
    p.insert(":shuliang", (rounded ? l.quantity.rounded(2) : l.quantity).toDb());
    p.insert(":zhekou", (rounded ? l.memberFactor.rounded(2) : l.memberFactor).toDb());
    p.insert(":Flzhekou", (rounded ? l.categoryFactor.rounded(2) : l.categoryFactor).toDb());
    p.insert(":jine", (rounded ? twoDecimals(l.amount) : l.amount).toDb());
    p.insert(":DoubleZK", l.doubleDiscount ? 1 : 0);
    const char *ids[] = {":zyid", ":zyid2", ":zyid3"};
    const char *commissions[] = {":zytc", ":zytc2", ":zytc3"};
    const char *names[] = {":zyxm", ":zyxm2", ":zyxm3"};
    // Slot 0 binds :zyid/:zytc/:zyxm, slot 1 the same names with suffix 2, and slot 2 with suffix
    // 3.
    for (int s = 0; s < 3; ++s) {
        const StaffSlot &slot = l.staff[size_t(s)];
        p.insert(QString::fromLatin1(ids[s]), slot.id);
        p.insert(QString::fromLatin1(commissions[s]), (rounded ? twoDecimals(slot.commission) : slot.commission).toDb());
        p.insert(QString::fromLatin1(names[s]), slot.name);
    }
    return p;
}

// Tests pass a hook to fail at a chosen step; normal callers pass an empty one, and nothing is
// called.
void step(const TicketStepHook &hook, TicketStep s)
{
    if (hook)
        hook(s);
}

} // namespace

QStringList OpenTicket::texts() const
{
    // Balance is written with two decimals; the order here is the one the header promises to other
    // operations.
    return {cardno, QString::number(cardKindId), balance.toString(2), QString::number(customerId), QString::number(state), QString::number(ticketNo),
            sex};
}

bool ticketTakesCardFactor(const CommissionSettings &settings, const QString &ticketCardNo)
{
    // The number is trimmed before the comparison, so " 0 " does not take the factor, while an
    // empty number does.
    return settings.cardCheckoutOn() && ticketCardNo.trimmed() != u"0";
}

QVector<OpenTicket> TicketStore::openTickets(const QString &sex, const QDate &today) const
{
    // The page's list, loaded or refreshed by the operator: a restore at another counter since is told.
    m_db.catchUpWithRestore();
    // State and ticket number must both be nonzero (null counts as 0), and sfyinchang 2 and 3, the
    // stopped and refunded cards, are left out. The text ends in "AND " so that the validity
    // fragment completes the WHERE clause; that fragment may add its own parameters to p.
    QString sql = QStringLiteral("SELECT id, mingcheng, cardno, cardkindno, ye, state, temppid, personsex FROM hy "
                                 "WHERE COALESCE(state, 0) <> 0 AND COALESCE(temppid, 0) <> 0 AND COALESCE(sfyinchang, 0) NOT IN (2, 3) "
                                 "AND ");
    Params p;
    sql += cardValiditySql(m_db, QStringLiteral("yxriqi"), today, p);
    // An empty sex applies no filter.
    if (!sex.isEmpty()) {
        sql += QStringLiteral(" AND personsex = :sex");
        p.insert(QStringLiteral(":sex"), sex);
    }
    // Ordered by ticket number, then customer id.
    sql += QStringLiteral(" ORDER BY temppid, id");
    Query q(m_db, sql, p);
    q.exec();
    QVector<OpenTicket> rows;
    while (q.next()) {
        OpenTicket t;
        t.customerId = q.value(0).toLongLong();
        t.name = q.value(1).toString();
        t.cardno = q.value(2).toString();
        t.cardKindId = q.value(3).toLongLong();
        t.balance = Money::fromDb(q.value(4));
        t.state = q.value(5).toInt();
        t.ticketNo = q.value(6).toLongLong();
        t.sex = q.value(7).toString();
        rows << t;
    }
    return rows;
}

namespace {

// The search over whichever columns the caller selects: free customers only (none on an open ticket).
MemberLookupQuery ticketSearch(const Database &db, const QString &columns, const QString &typed)
{
    MemberSearchScope scope;
    scope.columns = columns;
    scope.members = QStringLiteral("state = 0");
    scope.trimmedExceptPhone = true;
    return memberLookupQuery(db, typed, scope);
}

} // namespace

QVector<MemberRecord> TicketStore::search(const QString &typed) const
{
    // The full member columns, ordered by id.
    const MemberLookupQuery found = ticketSearch(m_db, memberColumnList(), typed);
    Query q(m_db, found.sql + QStringLiteral(" ORDER BY id"), found.params);
    q.exec();
    QVector<MemberRecord> rows;
    while (q.next())
        rows << memberFromQuery(q);
    return rows;
}

MemberLookupQuery TicketStore::searchQuery(const QString &typed) const
{
    // The same filter with only the pick list's four columns and no ORDER BY, so the caller can
    // add its own paging.
    return ticketSearch(m_db, QStringLiteral("id, cardno, mingcheng, pinyin"), typed);
}

std::optional<QString> TicketStore::searchRefusal(const MemberRecord &m, const QDate &today)
{
    // The checks run in order, so a stopped card that has also expired gets the stopped message.
    if (m.sfyinchang == 2)
        return QStringLiteral("该会员卡已经暂停使用");
    if (m.sfyinchang == 3)
        return QStringLiteral("该会员已退卡，不能进行操作");
    if (cardExpired(m.yxriqi, today))
        return QStringLiteral("该会员卡已过有效期，不能进行操作");
    return std::nullopt;
}

OpenTicket TicketStore::openTicket(qint64 customerId)
{
    OpenTicket t;
    runOperation(m_db, [&] {
        const auto m = memberById(m_db, customerId);
        if (!m)
            throw DbError(QStringLiteral("the ticket's customer is missing"));
        // A temporary customer (state 2) keeps its existing ticket number and state, and nothing
        // is written for it.
        qint64 ticket = m->temppid;
        int state = m->state;
        if (state != 2) {
            // Any other member must have no ticket and state 0; every other combination is refused
            // as busy.
            if (m->temppid != 0 || state != 0)
                throw Refusal(kBusy);
            // The new ticket number.
            ticket = NextRowId(m_db);
            state = 1;
            racePoint(m_db, "ticket open");
            // Only a member without a ticket: another counter may have opened one meanwhile.
            if (exec(m_db, QStringLiteral("UPDATE hy SET state = 1, temppid = :t WHERE id = :id AND COALESCE(temppid, 0) = 0"),
                     {{":t", ticket}, {":id", customerId}})
                != 1)
                throw Refusal(kBusy);
        }
        // t is filled only after every check passes; when the operation throws, nothing is
        // returned.
        t = {m->id, m->mingcheng, m->cardno, m->cardkindno, m->ye, state, ticket, m->personsex};
    });
    return t;
}

namespace {

// The hy row of a walk-in customer ("非会员散客", state 2) on a ticket number (0: none).
qint64 insertWalkIn(Database &db, const TemporaryCustomer &c, qint64 ticketNo)
{
    // The current time goes into both bkriqi and buyfirst, bound under two names, one per column.
    const QVariant now = db.toDb(Clock::now());
    // The walk-in row has an empty card number, card kind 0, balance 0, state 2 and sfyinchang 0,
    // pinyin initials taken from the name, and the trimmed phone. It returns the new row's id.
    return insertReturningId(
        db,
        QStringLiteral("INSERT INTO hy (cardno, mingcheng, pinyin, cardkind, cardkindno, jifen, bkriqi, buyfirst, mm, dizhi, area, dianhua, "
                       "ye, zyid, zyxm, zytc, personsex, state, sfyinchang, temppid) VALUES ('', :n, :py, :k, 0, 0, :now, :now2, '', '', '', "
                       ":phone, 0, 0, '', 0, :sex, 2, 0, :t)"),
        {{":n", c.name},
         {":py", PinyinInitials(c.name, PinyinKind::Name)},
         {":k", QStringLiteral("非会员散客")},
         {":now", now},
         {":now2", now},
         {":phone", c.phone.trimmed()},
         {":sex", c.sex},
         {":t", ticketNo}});
}

} // namespace

// The customer row, the advance row and the log row are written in one operation, with a hook call
// after each of the first two so a test can fail between them.
qint64 TicketStore::addTemporaryCustomer(const TemporaryCustomer &c, qint64 ticketNo, const TicketStepHook &hook)
{
    qint64 id = 0;
    runOperation(m_db, [&] {
        id = insertWalkIn(m_db, c, ticketNo);
        step(hook, TicketStep::CustomerWritten);
        // The advance is money the customer handed over: it is stored with the customer or not at all.
        exec(m_db, QStringLiteral("INSERT INTO TempXS (PID, YuFJinE, XiaFRQ) VALUES (:p, :y, :d)"),
             {{":p", ticketNo}, {":y", c.advance.toDb()}, {":d", m_db.toDb(Clock::today())}});
        step(hook, TicketStep::AdvanceWritten);
        WriteOperationLog(m_db, QStringLiteral("基本操作"), QStringLiteral("增加临时会员：") + c.name);
    });
    return id;
}

// Unlike addTemporaryCustomer, this writes temppid 0, no TempXS row, and makes no hook calls.
qint64 TicketStore::addWalkInCustomer(const TemporaryCustomer &c)
{
    qint64 id = 0;
    runOperation(m_db, [&] {
        id = insertWalkIn(m_db, c, 0);
        WriteOperationLog(m_db, QStringLiteral("基本操作"), QStringLiteral("增加临时会员：") + c.name);
    });
    return id;
}

QVector<TicketLine> TicketStore::lines(qint64 ticketNo) const
{
    // In id order, which is the order the lines were inserted.
    Query q(m_db, QString::fromLatin1(kLineSelect) + QStringLiteral("WHERE t.pid = :p ORDER BY t.id"), {{":p", ticketNo}});
    q.exec();
    QVector<TicketLine> rows;
    while (q.next())
        rows << lineFromQuery(q);
    return rows;
}

Money TicketStore::advance(qint64 ticketNo) const
{
    // Only the first row by id counts; a ticket without one gives Money().
    Query q(m_db, QStringLiteral("SELECT YuFJinE FROM TempXS WHERE PID = :p ORDER BY id"), {{":p", ticketNo}});
    q.exec();
    return q.next() ? Money::fromDb(q.value(0)) : Money();
}

qint64 TicketStore::writePickedLine(const OpenTicket &ticket, qint64 lineId, const SaleLine &line, const SaleLine &shown)
{
    qint64 written = 0;
    runOperation(m_db, [&] {
        // Unrounded values, unlike updateLine.
        Params p = lineValues(line, false);
        // Overwriting an existing line first checks that it still matches what was shown. Product,
        // cost (avgjia) and pid stay as stored, and all three staff slots are rewritten.
        if (lineId != 0) {
            requireLineAsShown(ticket, lineId, shown);
            racePoint(m_db, "ticket line");
            p.insert(QStringLiteral(":id"), lineId);
            exec(m_db,
                 QStringLiteral("UPDATE tempxsc SET danjia = :danjia, shuliang = :shuliang, zhekou = :zhekou, Flzhekou = :Flzhekou, "
                                "jine = :jine, DoubleZK = :DoubleZK, zyid = :zyid, zytc = :zytc, zyxm = :zyxm, zyid2 = :zyid2, "
                                "zytc2 = :zytc2, zyxm2 = :zyxm2, zyid3 = :zyid3, zytc3 = :zytc3, zyxm3 = :zyxm3 WHERE id = :id"),
                 p);
            written = lineId;
            // This return leaves only the lambda and ends the operation.
            return;
        }
        // A new line needs only the ticket to still be open on its customer.
        requireOpen(ticket);
        racePoint(m_db, "ticket line");
        p.insert(QStringLiteral(":pid"), ticket.ticketNo);
        p.insert(QStringLiteral(":sp"), line.productId);
        // Cost is stored only when the line is created.
        p.insert(QStringLiteral(":avgjia"), line.cost.toDb());
        written = insertReturningId(
            m_db,
            QStringLiteral("INSERT INTO tempxsc (pid, spbianhao, danjia, shuliang, zhekou, Flzhekou, jine, DoubleZK, avgjia, zyid, zytc, zyxm, "
                           "zyid2, zytc2, zyxm2, zyid3, zytc3, zyxm3) VALUES (:pid, :sp, :danjia, :shuliang, :zhekou, :Flzhekou, :jine, "
                           ":DoubleZK, :avgjia, :zyid, :zytc, :zyxm, :zyid2, :zytc2, :zyxm2, :zyid3, :zytc3, :zyxm3)"),
            p);
    });
    return written;
}

void TicketStore::updateLine(const OpenTicket &ticket, qint64 lineId, const SaleLine &shown, const SaleLine &edited)
{
    // Built from the edited line before the transaction starts, rounded to two decimals.
    Params p = lineValues(edited, true);
    // The slot-3 parameters are dropped to match the statement below, which leaves the
    // apprentice's id, commission and name as stored.
    for (const char *k : {":zyid3", ":zytc3", ":zyxm3"})
        p.remove(QString::fromLatin1(k));
    p.insert(QStringLiteral(":id"), lineId);
    runOperation(m_db, [&] {
        requireLineAsShown(ticket, lineId, shown);
        racePoint(m_db, "ticket line");
        exec(m_db,
             QStringLiteral("UPDATE tempxsc SET danjia = :danjia, shuliang = :shuliang, zhekou = :zhekou, Flzhekou = :Flzhekou, "
                            "jine = :jine, DoubleZK = :DoubleZK, zyid = :zyid, zytc = :zytc, zyxm = :zyxm, zyid2 = :zyid2, "
                            "zytc2 = :zytc2, zyxm2 = :zyxm2 WHERE id = :id"),
             p);
    });
}

void TicketStore::deleteLine(const OpenTicket &ticket, qint64 lineId, const SaleLine &shown)
{
    runOperation(m_db, [&] {
        requireLineAsShown(ticket, lineId, shown);
        racePoint(m_db, "ticket line");
        exec(m_db, QStringLiteral("DELETE FROM tempxsc WHERE id = :id"), {{":id", lineId}});
    });
}

CardKindRules TicketStore::rulesFor(qint64 cardKindId, int pointsMode) const
{
    // Always loads the rules for the front-desk route.
    return CardKindRules::load(m_db, cardKindId, SaleRoute::FrontDesk, pointsMode);
}

CardKindRules TicketStore::handOver(const OpenTicket &ticket, qint64 memberId, const CommissionSettings &settings, int pointsMode,
                                    const TicketStepHook &hook)
{
    CardKindRules rules;
    runOperation(m_db, [&] {
        requireOpen(ticket);
        racePoint(m_db, "ticket hand-over");
        const auto member = memberById(m_db, memberId);
        if (!member)
            throw DbError(QStringLiteral("the new customer of the ticket is missing"));
        // A member holding a ticket is refused, unless it is the ticket's current customer;
        // handing a ticket to its own customer only reprices the lines.
        if (member->temppid != 0 && member->id != ticket.customerId)
            throw Refusal(kBusy);
        // The rules are loaded before the first write, so a failure here leaves everything
        // unchanged.
        rules = rulesFor(member->cardkindno, pointsMode);
        exec(m_db, QStringLiteral("UPDATE hy SET temppid = :t, state = 1 WHERE id = :id"), {{":t", ticket.ticketNo}, {":id", memberId}});
        step(hook, TicketStep::NewOwnerSet);
        // When the ticket stays with the same customer, there is nothing to release: the UPDATE
        // above has just set it.
        if (member->id != ticket.customerId) {
            // Released only when it still holds this ticket.
            if (ticket.isTemporary())
                exec(m_db, QStringLiteral("UPDATE hy SET temppid = 0 WHERE id = :id AND temppid = :t"),
                     {{":id", ticket.customerId}, {":t", ticket.ticketNo}});
            else
                exec(m_db, QStringLiteral("UPDATE hy SET temppid = 0, state = 0 WHERE id = :id AND temppid = :t"),
                     {{":id", ticket.customerId}, {":t", ticket.ticketNo}});
        }
        step(hook, TicketStep::PreviousReleased);
        // Whether the factor applies follows the new member's card number, not the previous
        // customer's.
        const bool factored = ticketTakesCardFactor(settings, member->cardno);
        const Rate factor = cardCheckoutFactor(settings, SaleRoute::FrontDesk);
        // The lines are re-read inside the transaction, not taken from the page.
        for (const TicketLine &t : lines(ticket.ticketNo)) {
            const auto product = loadProduct(m_db, t.line.productId);
            // A line whose product cannot be loaded is left as stored.
            if (!product)
                continue;
            SaleLine l = t.line;
            // A no-discount product keeps its stored member factor.
            if (!product->noDiscount)
                l.memberFactor = rules.discountFor(product->type);
            // Only the first two staff slots are recomputed; a slot with id 0 keeps its stored
            // commission, and the third slot is never touched.
            Money commission[2] = {l.staff[Technician].commission, l.staff[Assistant].commission};
            for (int slot = 0; slot < 2; ++slot) {
                const StaffSlot &s = l.staff[size_t(slot)];
                if (s.id == 0)
                    continue;
                CommissionValues v;
                v.price = l.price;
                v.quantity = l.quantity;
                v.discount = l.memberFactor;
                // Stored as the line dialog stores it: the value for a member-card payment, the factor inside
                // the product.
                commission[slot] = LineCommission(m_db, settings, QString::number(s.id), QString::number(l.productId), slot, v,
                                                  CommissionVariant::SaleCommission, factored ? factor : Rate::one());
            }
            // Only zhekou, zytc and zytc2 change; price, quantity, amount and the category factor
            // stay as stored.
            exec(m_db, QStringLiteral("UPDATE tempxsc SET zhekou = :z, zytc = :c1, zytc2 = :c2 WHERE id = :id"),
                 {{":z", l.memberFactor.toDb()}, {":c1", commission[0].toDb()}, {":c2", commission[1].toDb()}, {":id", t.id}});
            step(hook, TicketStep::LineRepriced);
        }
    });
    return rules;
}

void TicketStore::requireOpen(const OpenTicket &ticket) const
{
    // Ticket number 0 is never open. Otherwise, the customer's current temppid must still equal
    // the ticket number the page holds.
    if (ticket.ticketNo == 0
        || ScalarInteger(m_db, QStringLiteral("SELECT COALESCE(temppid, 0) FROM hy WHERE id = :id"), {{":id", ticket.customerId}}) != ticket.ticketNo)
        throw Refusal(kTicketChangedElsewhere);
}

void TicketStore::requireLineAsShown(const OpenTicket &ticket, qint64 lineId, const SaleLine &shown) const
{
    requireOpen(ticket);
    // The pid condition also refuses a line id that belongs to another ticket.
    Query q(m_db, QStringLiteral("SELECT spbianhao, shuliang, jine FROM tempxsc WHERE id = :id AND pid = :t"),
            {{":id", lineId}, {":t", ticket.ticketNo}});
    q.exec();
    // Only product, quantity and amount are compared, so a change elsewhere to price or staff
    // alone passes this check.
    if (!q.next() || q.value(0).toLongLong() != shown.productId || Quantity::fromDb(q.value(1)) != shown.quantity
        || Money::fromDb(q.value(2)) != shown.amount)
        throw Refusal(kTicketChangedElsewhere);
}

void TicketStore::cancelTicket(const OpenTicket &ticket)
{
    runOperation(m_db, [&] {
        requireOpen(ticket);
        // Offered only for a ticket without lines: one that gained a line at another counter stays open.
        if (ScalarInteger(m_db, QStringLiteral("SELECT COUNT(*) FROM tempxsc WHERE pid = :t"), {{":t", ticket.ticketNo}}) != 0)
            throw Refusal(kTicketChangedElsewhere);
        racePoint(m_db, "ticket cancel");
        // Inside this operation, so the state reset joins the same transaction as the checks.
        closeTicket(ticket.customerId);
    });
}

void TicketStore::closeTicket(qint64 customerId)
{
    // State 2 stays 2 and every other state becomes 0, and temppid is cleared. This runs no open
    // check of its own, so callers outside cancelTicket must know the ticket is theirs.
    exec(m_db, QStringLiteral("UPDATE hy SET state = CASE WHEN state = 2 THEN 2 ELSE 0 END, temppid = 0 WHERE id = :id"), {{":id", customerId}});
}

} // namespace hy
