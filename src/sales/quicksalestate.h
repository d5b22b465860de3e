#pragma once

#include "core/money.h"
#include "members/memberdesk.h"
#include "sales/pricing.h"
#include "sales/salecommit.h"
#include "sales/saledraft.h"

#include <QString>
#include <QVector>

#include <optional>

namespace hy {

class Database;

// A customer the search found, as the pick list shows it; picking re-reads the row by id.
struct CustomerHit {
    qint64 id = 0;
    QString cardno;
    QString name; // mingcheng
    QString pinyin;
};

// The head fields of the quick-sale page that go with a sale.
struct QuickSaleDetails {
    QString description; // 消费描述
    QString billNo;      // 单号
    qint64 handlingStaffId = 0;
    int rating = 0; // 客户评价
};

// The quick-sale page without its widgets: one customer at a time, the lines in memory, the amount
// charged (the lines' sum unless typed over) and the checkout through the sale engine's quick-sale route.
class QuickSaleState {
public:
    QuickSaleState(Database &db, int pointsMode, const PrecisionSetting &truncation);

    // The customers a search finds: name, card number, pinyin initials or phone containing the text as
    // typed (literally), leaving out temporary customers and stopped or refunded cards.
    QVector<CustomerHit> search(const QString &typed) const;
    // The same search as a SELECT of id, cardno, mingcheng and pinyin without ORDER BY, for the pick list
    // to page by id.
    MemberLookupQuery searchQuery(const QString &typed) const;

    // ShowMemberTotals: the customer (re-read by id) and its card kind's rules, the lines emptied; none
    // clears the page. Returns false when the customer is gone.
    bool showCustomer(std::optional<qint64> customerId);
    // The shown customer's balance, vouchers and points read again (the lines stay).
    void refreshCustomer();
    bool hasCustomer() const { return m_customer.has_value(); }
    const MemberRecord &customer() const { return *m_customer; }
    // "消费合计：" followed by the customer's sales and counted-goods spending, empty when there is none.
    QString spendingText() const { return m_spending; }
    // "正常", "暂停", "停用"; empty without a customer.
    QString cardStateText() const;

    SaleDraft &draft() { return m_draft; }
    const SaleDraft &draft() const { return m_draft; }
    // The line dialog's preset for a product without a line yet.
    LinePreset presetFor(const ProductInfo &product) const;
    // After the lines changed: 金额 becomes their sum again.
    void linesChanged();

    Money linesTotal() const;
    Money amount() const { return m_amount; }
    // The amount typed over the lines' sum; the difference is the sale's discount.
    void setAmount(Money amount) { m_amount = amount; }
    // The lines' points (the typed amount does not change them).
    Points points() const { return m_draft.totals().points; }

    // The sale as the engine books it, for the payment given.
    SaleRequest request(const Jzmx &payment, const QuickSaleDetails &details) const;
    // Books the sale; on success the page is emptied before anything after the commit runs, and the
    // request and result are returned for the receipt and the message. A commit that stays unknown empties
    // it too: those lines are not booked a second time.
    SaleOutcome book(const Jzmx &payment, const QuickSaleDetails &details, SaleRequest *booked = nullptr, const CommitStepHook &hook = {});
    // No customer, no lines.
    void clear();

private:
    Database &m_db;
    std::optional<MemberRecord> m_customer;
    QString m_spending;
    SaleDraft m_draft;
    Money m_amount;
};

} // namespace hy
