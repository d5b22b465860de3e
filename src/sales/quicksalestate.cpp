/*
 * Holds the quick-sale page's state without its widgets: the chosen member, that member's spending
 * text, a SaleDraft of lines and the amount to charge. showCustomer replaces the member and the
 * card-kind rules and empties the lines. Lines edited through draft() must be followed by
 * linesChanged, which resets the amount to their sum; setAmount can override it afterwards. book
 * builds a SaleRequest from this state through request and hands it to bookSale on the quick-sale
 * route, then clears the page or refreshes the member depending on the outcome.
 */
#include "sales/quicksalestate.h"

#include "core/clock.h"
#include "core/db.h"
#include "sales/cardkindrules.h"

namespace hy {

namespace {

// The customer's spending: sales plus the counted goods bought on the card ("会员消费预存商品"); empty
// when neither has a row.
QString spendingOf(const Database &db, qint64 id)
{
    // The two sums are read separately; SUM over no rows gives NULL, and that is how "no row" is
    // detected below.
    Query sales(db, QStringLiteral("SELECT SUM(jine) FROM xs WHERE hybianhao = :id"), {{":id", id}});
    sales.exec();
    const QVariant a = sales.next() ? sales.value(0) : QVariant();
    Query counted(db, QStringLiteral("SELECT SUM(jine) FROM chongsp WHERE hybianhao = :id AND shuoming = :k"),
                  {{":id", id}, {":k", QStringLiteral("会员消费预存商品")}});
    counted.exec();
    const QVariant b = counted.next() ? counted.value(0) : QVariant();
    if (a.isNull() && b.isNull())
        return {};
    // Example: sales of 120.5 and counted goods of 30 give the text with two decimals, 150.50.
    return (Money::fromDb(a) + Money::fromDb(b)).toString(2);
}

} // namespace

// The Database is held by reference, so it must outlive this state.
QuickSaleState::QuickSaleState(Database &db, int pointsMode, const PrecisionSetting &truncation) : m_db(db)
{
    // The quick sale takes no card-checkout factor, whatever the commission settings say.
    m_draft = SaleDraft::begin(SaleRoute::QuickSale, CardKindRules(), pointsMode, truncation, CommissionSettings());
}

MemberLookupQuery QuickSaleState::searchQuery(const QString &typed) const
{
    MemberSearchScope scope;
    // Stopped cards are not offered for a sale at all.
    scope.members = QStringLiteral("state <> 2 AND COALESCE(sfyinchang, 0) NOT IN (2, 3)");
    return memberLookupQuery(m_db, typed, scope);
}

QVector<CustomerHit> QuickSaleState::search(const QString &typed) const
{
    const MemberLookupQuery found = searchQuery(typed);
    // Columns are read by position (id, cardno, mingcheng, pinyin) in the order searchQuery
    // selects them.
    Query q(m_db, found.sql + QStringLiteral(" ORDER BY id"), found.params);
    q.exec();
    QVector<CustomerHit> rows;
    while (q.next())
        rows << CustomerHit{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    return rows;
}

bool QuickSaleState::showCustomer(std::optional<qint64> customerId)
{
    // Everything tied to the previous customer is reset first. An id that no longer finds a row
    // therefore leaves an empty page with default rules, and the method returns false.
    m_customer.reset();
    m_spending.clear();
    m_draft.rules = CardKindRules();
    if (customerId) {
        m_customer = memberById(m_db, *customerId);
        if (m_customer) {
            m_spending = spendingOf(m_db, m_customer->id);
            m_draft.rules = CardKindRules::load(m_db, m_customer->cardkindno, SaleRoute::QuickSale, m_draft.pointsMode);
        }
    }
    m_draft.lines.clear();
    linesChanged();
    // Returns true either for no id, when the page was cleared on purpose, or for an id that was
    // found.
    return !customerId || m_customer.has_value();
}

void QuickSaleState::refreshCustomer()
{
    if (!m_customer)
        return;
    // Only balance, vouchers, the points fields and mm are replaced; the card kind and the loaded
    // rules stay. If the row is gone, nothing changes.
    if (const auto fresh = memberById(m_db, m_customer->id)) {
        m_customer->ye = fresh->ye;
        m_customer->DaiJQ = fresh->DaiJQ;
        m_customer->jifen = fresh->jifen;
        m_customer->LeiJJF = fresh->LeiJJF;
        m_customer->mm = fresh->mm;
    }
}

QString QuickSaleState::cardStateText() const { return m_customer ? m_customer->stateText() : QString(); }

LinePreset QuickSaleState::presetFor(const ProductInfo &product) const { return dialogPreset(SaleRoute::QuickSale, product, m_draft.rules); }

Money QuickSaleState::linesTotal() const
{
    Money s;
    for (const SaleLine &l : m_draft.lines)
        s += l.amount;
    return s;
}

// Any amount typed over the sum is lost here.
void QuickSaleState::linesChanged() { m_amount = linesTotal(); }

SaleRequest QuickSaleState::request(const Jzmx &payment, const QuickSaleDetails &details) const
{
    SaleRequest r;
    // Without a customer the request keeps its default customer fields.
    if (m_customer)
        r.customer = {m_customer->id,    m_customer->cardno, m_customer->mingcheng, m_customer->dianhua,
                      m_customer->dizhi, m_customer->area,   m_customer->bkriqi};
    r.head.pointsRule = pointsRuleText(m_draft.rules);
    r.head.description = details.description;
    r.head.amount = m_amount;
    // Points come from the lines, not from m_amount. A typed-over amount therefore changes the
    // charge and the discount but not the points.
    r.head.points = points();
    r.head.buyDate = r.head.openedAt = Clock::now();
    r.head.billNo = details.billNo;
    r.head.handlingStaffId = details.handlingStaffId;
    r.head.rating = details.rating;
    r.draft = m_draft;
    r.payment = payment;
    return r;
}

SaleOutcome QuickSaleState::book(const Jzmx &payment, const QuickSaleDetails &details, SaleRequest *booked, const CommitStepHook &hook)
{
    // The request is built once, and this same copy is handed back through booked, so the receipt
    // shows exactly what was sent.
    const SaleRequest r = request(payment, details);
    const SaleOutcome outcome = bookSale(m_db, r, RouteProfile::quickSale(), hook);
    if (outcome.committed()) {
        if (booked)
            *booked = r;
        clear();
    } else if (outcome.kind == DbError::Kind::CommitUnknown) {
        // Perhaps booked: the lines go, so the same sale is not booked twice; the operator looks at the records.
        clear();
    } else if (outcome.status == SaleOutcome::Status::Refused) {
        // The figures shown were old: the customer's own, the lines kept.
        try {
            // A failed re-read is swallowed, so the refusal's outcome is still returned.
            refreshCustomer();
        } catch (const DbError &) {
        }
    }
    return outcome;
}

void QuickSaleState::clear()
{
    // m_amount also goes back to zero, so the next sale starts from an empty sum.
    m_customer.reset();
    m_spending.clear();
    m_draft.rules = CardKindRules();
    m_draft.lines.clear();
    m_amount = Money();
}

} // namespace hy
