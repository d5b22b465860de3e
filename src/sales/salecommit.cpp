#include "sales/salecommit.h"

#include "core/dbfailure.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/points.h"
#include "core/rounding.h"
#include "core/storedtotals.h"
#include "members/memberrules.h"
#include "sales/refusal.h"
#include "sales/stockmoves.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <optional>

namespace hy {

namespace {

constexpr Quantity kMaxQuantity = Quantity::fromWhole(1'000'000'000);
constexpr int kDescriptionWidth = 255;

const QStringList kMemberSaleHead = {"hycardno", "hymingcheng", "hybianhao", "state",    "cpbianhao", "cpguige", "cpxinghao",  "other1",
                                     "other2",   "other3",      "other4",    "jine",     "jifen",     "buyriqi", "instalriqi", "yhjine",
                                     "zytc",     "KeHZDH",      "zyid",      "FaXPhoto", "KeHPJ",     "LeiJJF"};
const QStringList kMemberSaleCheckout = {"hybianhao", "hycardno", "xsid",     "yhkkh",    "jzlx",        "xfjine",
                                         "gkzhifu",   "zhaoling", "chuzhika", "xianjine", "daijinequan", "xinyongka",
                                         "zdingyi1",  "zdingyi2", "zdingyi3", "bcye",     "scye"};
// 折上折 goes with the line (the line dialog offers it), so the reprint and the member's sale list show the factor
// the amount was computed with.
const QStringList kMemberSaleLine = {"pid",    "spbianhao", "danjia", "shuliang", "zhekou", "Flzhekou", "jine",  "DoubleZK",
                                     "avgjia", "zyid",      "zytc",   "zyid2",    "zytc2",  "zyid3",    "zytc3", "kcbd"};

// The customer return (Tkhth_frm) and the quick checkout (Tfrm_QuickJZ) write fewer columns.
const QStringList kReturnHead = {"hycardno",   "hymingcheng", "hybianhao", "state",  "cpbianhao", "cpguige", "cpxinghao",
                                 "other1",     "other2",      "other3",    "other4", "jine",      "jifen",   "buyriqi",
                                 "instalriqi", "yhjine",      "zytc",      "zyid",   "LeiJJF"};
const QStringList kReturnCheckout = {"hybianhao", "hycardno", "xsid",        "yhkkh",     "jzlx",     "xfjine",   "gkzhifu", "zhaoling",
                                     "chuzhika",  "xianjine", "daijinequan", "xinyongka", "zdingyi1", "zdingyi2", "zdingyi3"};
const QStringList kReturnLine = {"pid", "spbianhao", "danjia", "shuliang", "zhekou", "avgjia", "zyid", "zytc", "zyid2", "zytc2", "kcbd"};
const QStringList kQuickCheckoutHead = {"hycardno",   "hymingcheng", "hybianhao", "state",  "cpbianhao", "cpguige", "cpxinghao",
                                        "other1",     "other2",      "other3",    "other4", "jine",      "jifen",   "buyriqi",
                                        "instalriqi", "yhjine",      "zytc",      "KeHZDH", "zyid",      "KeHPJ",   "LeiJJF"};
const QStringList kQuickCheckoutCheckout = {"hybianhao", "hycardno", "xsid", "jzlx", "xfjine",     "gkzhifu",
                                            "zhaoling",  "chuzhika", "bcye", "scye", "daijinequan"};
const QStringList kQuickCheckoutLine = {"pid", "spbianhao", "danjia", "shuliang", "zhekou", "Flzhekou", "avgjia", "kcbd"};

bool inRange(Money m) { return m.inRange(); }

[[noreturn]] void failed() { throw Refusal(saleFailedText()); }

// The description memo holds 600 characters; the column holds 255. A cut never splits a character.
QString fitDescription(const QString &text)
{
    if (text.size() <= kDescriptionWidth)
        return text;
    QString cut = text.left(kDescriptionWidth);
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

// Inserts the profile's columns of a table, taking their values from all (":column" keys).
void insertRow(Database &db, const QString &table, const QStringList &columns, const Params &all, qint64 *newId)
{
    // When the profile writes every value given, the values are bound as they are.
    Params params = all.size() == columns.size() ? all : Params();
    Q_ASSERT(params.isEmpty() || std::all_of(columns.begin(), columns.end(), [&](const QString &c) { return all.contains(u':' + c); }));
    if (params.isEmpty()) {
        for (const QString &c : columns) {
            const QString key = u':' + c;
            Q_ASSERT_X(all.contains(key), "insertRow", qPrintable(table + u'.' + c));
            params.insert(key, all.value(key));
        }
    }
    const QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
                        + QStringLiteral(") VALUES (:") + columns.join(QStringLiteral(", :")) + u')';
    if (newId)
        *newId = insertReturningId(db, sql, params, Reuse::Prepared);
    else
        exec(db, sql, params, Reuse::Prepared);
}

// The quick checkout's split on the member's figures as they are inside the transaction, not as the desk
// showed them: vouchers first, the balance for the rest.
void splitVouchersFirst(Database &db, qint64 memberId, Money amount, Jzmx &pay)
{
    Query q(db, QStringLiteral("SELECT ye, DaiJQ FROM hy WHERE id = :id"), {{":id", memberId}}, Reuse::Prepared);
    q.exec();
    if (!q.next())
        throw DbError(QStringLiteral("the sale's customer is missing"));
    const Money balance = Money::fromDb(q.value(0));
    const Money vouchers = std::max(Money::fromDb(q.value(1)), Money());
    const Money due = checkoutAmount(amount);
    if (balance + vouchers < due)
        throw Refusal(QStringLiteral("会员卡余额小于消费金额。"));
    pay.daijinequan = std::min(vouchers, due);
    pay.chuzhika = due - pay.daijinequan;
}

// The member's figures after the sale's change.
struct MemberAfter {
    Points points, accumulated;
    Money balance, vouchers;
    QString cardKind;
    qint64 cardKindId = 0;
};

// The member's points and balances moved in one statement, against the row as it is now: the card and voucher
// parts must be covered by what the member holds at this moment, not by what the screen was shown.
// sameVouchers also needs the vouchers the split was made on (all of them when they did not cover the amount).
// Nothing when the row did not qualify. The conditions are fixed fragments of this code.
std::optional<MemberAfter> updateMember(Database &db, qint64 memberId, int sign, Points points, Points accumulated, const Jzmx &pay,
                                        bool sameVouchers)
{
    const Money paid = sign < 0 ? -pay.chuzhika : pay.chuzhika;
    const Money vouchers = sign < 0 ? -pay.daijinequan : pay.daijinequan;
    // The member's totals stay inside the range (a row they would leave it is not updated).
    QString guard = QStringLiteral(" AND ") + staysInMoneyRange(QStringLiteral("jifen"), QStringLiteral(":pts")) + QStringLiteral(" AND ")
                    + staysInMoneyRange(QStringLiteral("LeiJJF"), QStringLiteral(":acc")) + QStringLiteral(" AND ")
                    + staysInMoneyRange(QStringLiteral("ye"), QStringLiteral("(0 - :paid)")) + QStringLiteral(" AND ")
                    + staysInMoneyRange(QStringLiteral("DaiJQ"), QStringLiteral("(0 - :vouch)"));
    Params hp{{":pts", points.toDb()}, {":acc", accumulated.toDb()}, {":paid", paid.toDb()}, {":vouch", vouchers.toDb()}, {":id", memberId}};
    // A refunded card paid its balance out: it pays for nothing after, nor takes a return's money back,
    // also when the refund was booked at another counter after this sale's window read the card.
    if (pay.chuzhika > Money() || pay.daijinequan > Money())
        guard += QStringLiteral(" AND COALESCE(sfyinchang, 0) <> 3");
    if (sign > 0 && pay.chuzhika > Money()) {
        guard += QStringLiteral(" AND COALESCE(ye, 0) >= :paid2 AND COALESCE(cardkindno, 0) <> 0");
        hp.insert(QStringLiteral(":paid2"), pay.chuzhika.toDb());
    }
    if (sign > 0 && sameVouchers && pay.chuzhika > Money()) {
        guard += QStringLiteral(" AND COALESCE(DaiJQ, 0) = :vouch2");
        hp.insert(QStringLiteral(":vouch2"), pay.daijinequan.toDb());
    } else if (sign > 0 && pay.daijinequan > Money()) {
        guard += QStringLiteral(" AND COALESCE(DaiJQ, 0) >= :vouch2");
        hp.insert(QStringLiteral(":vouch2"), pay.daijinequan.toDb());
    }
    Query after(db,
                QStringLiteral("UPDATE hy SET jifen = COALESCE(jifen, 0) + :pts, LeiJJF = COALESCE(LeiJJF, 0) + :acc, "
                               "ye = COALESCE(ye, 0) - :paid, DaiJQ = COALESCE(DaiJQ, 0) - :vouch WHERE id = :id")
                    + guard + QStringLiteral(" RETURNING jifen, LeiJJF, ye, DaiJQ, CardKind, cardkindno"),
                hp, Reuse::Prepared);
    after.exec();
    if (!after.next())
        return std::nullopt;
    return MemberAfter{Points::fromDb(after.value(0)), Points::fromDb(after.value(1)), Money::fromDb(after.value(2)),
                       Money::fromDb(after.value(3)),  after.value(4).toString(),      after.value(5).toLongLong()};
}

Money lineSum(const SaleDraft &draft)
{
    Money s;
    for (const SaleLine &l : draft.lines)
        s += l.amount;
    return s;
}

} // namespace

namespace {

// A route's profile over its columns, the rest as a member sale books it.
RouteProfile routeProfile(SaleRoute route, const QStringList &head, const QStringList &checkout, const QStringList &line)
{
    RouteProfile r;
    r.route = route;
    r.headColumns = head;
    r.checkoutColumns = checkout;
    r.lineColumns = line;
    return r;
}

} // namespace

const RouteProfile &RouteProfile::memberSale()
{
    static const RouteProfile p = routeProfile(SaleRoute::MemberSale, kMemberSaleHead, kMemberSaleCheckout, kMemberSaleLine);
    return p;
}

const RouteProfile &RouteProfile::customerReturn()
{
    static const RouteProfile p = [] {
        RouteProfile r = routeProfile(SaleRoute::Return, kReturnHead, kReturnCheckout, kReturnLine);
        r.accumulatedPoints = false;
        r.upgradeCardKind = false;
        r.stockSign = +1;
        r.amountSign = -1;
        return r;
    }();
    return p;
}

const RouteProfile &RouteProfile::quickCheckout()
{
    static const RouteProfile p = [] {
        RouteProfile r = routeProfile(SaleRoute::QuickCheckout, kQuickCheckoutHead, kQuickCheckoutCheckout, kQuickCheckoutLine);
        r.stockSign = 0;
        r.splitVouchersFirst = true;
        return r;
    }();
    return p;
}

void validateSale(const SaleRequest &request, const RouteProfile &profile)
{
    const Jzmx &p = request.payment;
    for (const SaleLine &l : request.draft.lines) {
        if (l.quantity > kMaxQuantity || l.quantity < -kMaxQuantity)
            failed();
        if (profile.positiveQuantities && l.quantity <= Quantity())
            throw Refusal(QStringLiteral("数量填写不正确，请填写大于0的数字"));
        if (!inRange(l.price) || !inRange(l.amount) || !inRange(l.cost) || l.price.isNegative() || l.amount.isNegative())
            failed();
        for (const StaffSlot &s : l.staff)
            if (!inRange(s.commission))
                failed();
    }
    // Each amount is at most a hundred billion, so a thousand of them cannot overflow the sum.
    if (request.draft.lines.size() > 1000)
        failed();
    if (!inRange(request.head.amount) || (request.head.amount.isNegative() && !profile.negativeChargeAllowed) || !inRange(lineSum(request.draft)))
        failed();
    // A sale's points stay inside the money range, as every stored figure does.
    if (!request.head.points.inRange())
        failed();
    const Money parts[] = {p.xfjine,    p.gkzhifu,    p.zhaoling,   p.chuzhika,   p.xianjine, p.daijinequan,
                           p.xinyongka, p.zdingyi[0], p.zdingyi[1], p.zdingyi[2], p.YuFJinE};
    for (const Money &m : parts)
        if (!inRange(m) || (m.isNegative() && !(profile.negativeChargeAllowed && &m == &parts[1]))) // [1]: gkzhifu
            failed();
    // What was paid, less the change, is what was charged; and it is the sale's amount.
    const Money paid = p.chuzhika + p.xianjine + p.daijinequan + p.xinyongka + p.zdingyi[0] + p.zdingyi[1] + p.zdingyi[2];
    // Change is paid out of cash only: the cash part, or a ticket's advance (paid in cash when it was opened).
    if (p.zhaoling > p.xianjine + p.YuFJinE)
        throw Refusal(QStringLiteral("支付金额不足，请填写正确的支付金额"));
    if (paid - p.zhaoling != p.gkzhifu)
        throw Refusal(QStringLiteral("支付金额不足，请填写正确的支付金额"));
    if (profile.dueIsHeadAmount && p.xfjine != checkoutAmount(request.head.amount))
        throw Refusal(QStringLiteral("支付金额不足，请填写正确的支付金额"));
    // The typed head texts by the boxes' rule; the description is cut to its column, so only its
    // characters are checked. A bill number over its column stays the database's refusal ("添加失败").
    const SaleHead &h = request.head;
    if (hasControlCharacters(h.description, true))
        throw Refusal(textEntryRefusal(QStringLiteral("消费描述"), h.description, {}, {}, true));
    const struct {
        const char *caption;
        const QString &text;
        const char *column;
    } texts[] = {{"规格", h.spec, "cpguige"},     {"型号", h.model, "cpxinghao"},  {"其他1", h.other[0], "other1"},
                 {"其他2", h.other[1], "other2"}, {"其他3", h.other[2], "other3"}, {"其他4", h.other[3], "other4"}};
    for (const auto &t : texts)
        if (QString why = textEntryRefusal(QString::fromUtf8(t.caption), t.text, QStringLiteral("xs"), QString::fromLatin1(t.column)); !why.isEmpty())
            throw Refusal(why);
}

SaleCommitResult commitSale(Database &db, const SaleRequest &request, const RouteProfile &profile, const CommitStepHook &hook)
{
    validateSale(request, profile);
    auto step = [&](CommitStep s) {
        if (hook)
            hook(s);
    };
    Jzmx pay = request.payment;
    const SaleHead &head = request.head;
    SaleDraft draft = request.draft;
    const int sign = profile.amountSign;
    if (profile.factorFollowsPayment)
        draft.factorApplies = pay.jzlx == paymentKindStored(PaymentKind::MemberCard);
    // The rows store what was charged: two decimals, as the checkout and the card take it.
    const Money charged = roundCents(head.amount);
    const Money discount = roundCents(lineSum(draft)) - charged;
    const Points points = sign < 0 ? -head.points : head.points;
    const Points accumulated = profile.accumulatedPoints ? points : Points();
    const bool upgrade = profile.upgradeCardKind && AutoUpgradeCardKind;

    SaleCommitResult result;
    runOperation(db, [&] {
        result = SaleCommitResult();
        pay = request.payment;
        // The checks are the conditional updates below.
        racePoint(db, "sale");
        // 1. The head.
        Params h;
        h.insert(":hycardno", request.customer.cardno);
        h.insert(":hymingcheng", request.customer.name);
        h.insert(":hybianhao", request.customer.id);
        h.insert(":state", head.pointsRule);
        h.insert(":cpbianhao", fitDescription(head.description));
        h.insert(":cpguige", head.spec);
        h.insert(":cpxinghao", head.model);
        for (int i = 0; i < 4; ++i)
            h.insert(QStringLiteral(":other%1").arg(i + 1), head.other[size_t(i)]);
        h.insert(":jine", (sign < 0 ? -charged : charged).toDb());
        h.insert(":jifen", points.toDb());
        h.insert(":buyriqi", db.toDb(head.buyDate));
        h.insert(":instalriqi", db.toDb(head.openedAt));
        h.insert(":yhjine", discount.toDb());
        h.insert(":zytc", Money().toDb());
        h.insert(":KeHZDH", head.billNo);
        h.insert(":zyid", head.handlingStaffId);
        h.insert(":FaXPhoto", head.photoJpeg.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(head.photoJpeg));
        h.insert(":KeHPJ", head.rating);
        h.insert(":LeiJJF", accumulated.toDb());
        insertRow(db, QStringLiteral("xs"), profile.headColumns, h, &result.saleId);
        step(CommitStep::Head);

        // 2. The member's figures, against the row as it is now: the card and voucher parts must be covered by
        // what the member holds at this moment, not by what the screen was shown.
        // The conditions are fixed fragments of this code, chosen by which parts the payment has.
        // The quick checkout first takes the split the desk computed, valid only while the vouchers it split
        // on are still there; otherwise it splits again on the figures as they are now.
        std::optional<MemberAfter> after = updateMember(db, request.customer.id, sign, points, accumulated, pay, profile.splitVouchersFirst);
        if (!after && profile.splitVouchersFirst) {
            splitVouchersFirst(db, request.customer.id, head.amount, pay);
            after = updateMember(db, request.customer.id, sign, points, accumulated, pay, false);
        }
        // A return credits the card part (and would credit vouchers).
        const Money paid = sign < 0 ? -pay.chuzhika : pay.chuzhika;
        const Money vouchers = sign < 0 ? -pay.daijinequan : pay.daijinequan;
        if (!after) {
            Query why(db, QStringLiteral("SELECT ye, DaiJQ, cardkindno, COALESCE(sfyinchang, 0), jifen, LeiJJF FROM hy WHERE id = :id"),
                      {{":id", request.customer.id}});
            why.exec();
            if (!why.next())
                throw DbError(QStringLiteral("the sale's customer is missing"));
            if (why.value(3).toInt() == 3)
                throw Refusal(QStringLiteral("该会员已退卡，不能进行操作"));
            if (!Points::checkedSum(Points::fromDb(why.value(4)), points) || !Points::checkedSum(Points::fromDb(why.value(5)), accumulated)
                || !Money::checkedSum(Money::fromDb(why.value(0)), -paid) || !Money::checkedSum(Money::fromDb(why.value(1)), -vouchers))
                throw Refusal(saleTotalsTooLargeText());
            if (pay.chuzhika > Money() && why.value(2).toLongLong() == 0)
                throw Refusal(QStringLiteral("无卡客户，不能进行储值卡结账"));
            if (pay.chuzhika > Money::fromDb(why.value(0)))
                throw Refusal(QStringLiteral("卡内剩余金额不足，请选择联合结账"));
            throw Refusal(QStringLiteral("卡内代金券金额不足，请选择联合结账"));
        }
        result.pointsAfter = after->points;
        result.balanceAfter = after->balance;
        result.vouchersAfter = after->vouchers;
        result.balanceBefore = result.balanceAfter + paid;
        result.vouchersBefore = result.vouchersAfter + vouchers;
        result.cardKind = after->cardKind;
        // A member without a card kind is not given one by the upgrade.
        if (upgrade && after->cardKindId != 0) {
            const QString kind = CardKindForPoints(db, after->accumulated, result.cardKind);
            if (kind.compare(result.cardKind, Qt::CaseInsensitive) != 0) {
                if (const auto kindId = CardKindIdByName(db, kind)) {
                    exec(db, QStringLiteral("UPDATE hy SET CardKind = :k, cardkindno = :n WHERE id = :id"),
                         {{":k", kind}, {":n", *kindId}, {":id", request.customer.id}}, Reuse::Prepared);
                    // The kind before and the kind given, so deleting the sale takes the raise back while the
                    // member still holds what it gave.
                    exec(db, QStringLiteral("UPDATE xs SET YuanKaLX = :k, XinKaLX = :given WHERE id = :id"),
                         {{":k", result.cardKind}, {":given", kind}, {":id", result.saleId}});
                    result.cardKind = kind;
                    result.cardKindChanged = true;
                }
            }
        }
        step(CommitStep::Member);

        // 3. The checkout.
        Params c;
        c.insert(":hybianhao", request.customer.id);
        c.insert(":hycardno", request.customer.cardno);
        c.insert(":xsid", result.saleId);
        c.insert(":yhkkh", pay.yhkkh);
        c.insert(":jzlx", pay.jzlx);
        const std::pair<const char *, Money> amounts[] = {{":xfjine", pay.xfjine},        {":gkzhifu", pay.gkzhifu},
                                                          {":zhaoling", pay.zhaoling},    {":chuzhika", pay.chuzhika},
                                                          {":xianjine", pay.xianjine},    {":daijinequan", pay.daijinequan},
                                                          {":xinyongka", pay.xinyongka},  {":zdingyi1", pay.zdingyi[0]},
                                                          {":zdingyi2", pay.zdingyi[1]},  {":zdingyi3", pay.zdingyi[2]},
                                                          {":bcye", result.balanceAfter}, {":scye", result.balanceBefore}};
        for (const auto &[key, value] : amounts) {
            // bcye and scye are the balances as they are; every other amount is the return's, negated.
            const bool balance = QLatin1String(key) == ":bcye" || QLatin1String(key) == ":scye";
            const Money stored = checkoutAmount(value);
            c.insert(QString::fromLatin1(key), (sign < 0 && !balance ? -stored : stored).toDb());
        }
        if (profile.checkoutColumns.contains(QStringLiteral("YuFJinE")))
            c.insert(QStringLiteral(":YuFJinE"), checkoutAmount(pay.YuFJinE).toDb());
        insertRow(db, QStringLiteral("xsjiezhang"), profile.checkoutColumns, c, nullptr);
        step(CommitStep::Checkout);

        // 4. The lines, and the stock of goods.
        for (int i = 0; i < draft.lines.size(); ++i) {
            const SaleLine &l = draft.lines.at(i);
            Params p;
            p.insert(":pid", result.saleId);
            p.insert(":spbianhao", l.productId);
            p.insert(":danjia", roundCents(l.price).toDb());
            p.insert(":shuliang", (sign < 0 ? -l.quantity : l.quantity).toDb());
            p.insert(":zhekou", l.memberFactor.rounded(2).toDb()); // as the checkout stores factors
            p.insert(":Flzhekou", l.categoryFactor.rounded(2).toDb());
            p.insert(":jine", roundCents(l.amount).toDb());
            if (profile.lineColumns.contains(QStringLiteral("DoubleZK")))
                p.insert(QStringLiteral(":DoubleZK"), l.doubleDiscount ? 1 : 0);
            p.insert(":avgjia", roundCents(l.cost).toDb());
            const char *ids[] = {":zyid", ":zyid2", ":zyid3"};
            const char *commissions[] = {":zytc", ":zytc2", ":zytc3"};
            for (int slot = 0; slot < 3; ++slot) {
                p.insert(QString::fromLatin1(ids[slot]), l.staff[size_t(slot)].id);
                p.insert(QString::fromLatin1(commissions[slot]), checkoutAmount(draft.effectiveCommission(i, slot)).toDb());
            }
            const bool movesStock = profile.stockSign != 0 && !l.isService();
            p.insert(":kcbd", movesStock ? 1 : 0);
            insertRow(db, QStringLiteral("xsc"), profile.lineColumns, p, nullptr);
            if (movesStock) {
                if (moveStock(db, l.productId, profile.stockSign < 0 ? -l.quantity : l.quantity) != 1)
                    throw DbError(QStringLiteral("the product of a sale line is missing"));
            }
            step(CommitStep::Line);
        }
        if (request.alsoInTransaction)
            request.alsoInTransaction(db, result.saleId);
        step(CommitStep::BeforeCommit);
    });
    return result;
}

SaleOutcome bookSale(Database &db, const SaleRequest &request, const RouteProfile &profile, const CommitStepHook &hook)
{
    SaleOutcome outcome;
    try {
        outcome.result = commitSale(db, request, profile, hook);
        outcome.status = SaleOutcome::Status::Committed;
    } catch (const Refusal &r) {
        outcome.status = SaleOutcome::Status::Refused;
        outcome.kind = DbError::Kind::Refused;
        outcome.message = r.message();
    } catch (const DbError &e) {
        outcome.status = SaleOutcome::Status::Failed;
        setFailure(outcome, e, saleFailedText());
    } catch (const std::exception &e) {
        outcome.status = SaleOutcome::Status::Failed;
        outcome.message = saleFailedText();
        outcome.detail = QString::fromUtf8(e.what());
        qWarning().noquote() << "sale not booked:" << outcome.detail;
    }
    return outcome;
}

} // namespace hy
