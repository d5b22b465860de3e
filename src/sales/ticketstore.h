#pragma once

#include "core/money.h"
#include "members/memberdesk.h"
#include "sales/cardkindrules.h"
#include "sales/commission.h"
#include "sales/saleline.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

namespace hy {

// A ticket checked out, handed over or changed at another counter since this page loaded it.
inline const QString kTicketChangedElsewhere = QStringLiteral("该消费单已在其他收银台更改，请核对后重新操作");

class Database;

// One open front-desk ticket as the ticket list shows it.
struct OpenTicket {
    qint64 customerId = 0; // hy.id
    QString name;          // mingcheng: the item's caption
    QString cardno;
    qint64 cardKindId = 0; // cardkindno
    Money balance;         // ye
    int state = 0;         // 1 a member's ticket, 2 a temporary customer
    qint64 ticketNo = 0;   // temppid
    QString sex;           // personsex

    bool isTemporary() const { return state == 2; }
    // The item's seven texts, in the order other operations address them: card number, card kind id,
    // balance, customer id, state, ticket number, sex.
    QStringList texts() const;
};

// A line of a ticket (tempxsc) with what the lines grid shows of its product. The technician's and the
// assistant's commissions are kept as stored: the value for a member-card payment.
struct TicketLine {
    qint64 id = 0; // tempxsc.id
    SaleLine line;
};

// A walk-in customer added at the front desk ("新增临时客户").
struct TemporaryCustomer {
    QString name;
    QString sex;   // "男" or "女"
    QString phone; // trimmed when stored
    Money advance; // 预付金 (TempXS.YuFJinE)
};

// Steps of the multi-statement operations, for tests that make one fail.
enum class TicketStep { CustomerWritten, AdvanceWritten, NewOwnerSet, PreviousReleased, LineRepriced };
using TicketStepHook = std::function<void(TicketStep)>;

// The front desk's tickets in the database: hy.state and hy.temppid, the lines in tempxsc and a
// temporary customer's advance payment in TempXS. Nothing of a ticket lives only in memory.
class TicketStore {
public:
    explicit TicketStore(Database &db) : m_db(db) {}

    // The open tickets (state not 0, a ticket number, card neither stopped nor refunded, and valid by the
    // shared rule: no valid-until date, or that day or later), by ticket number; sex empty: all.
    QVector<OpenTicket> openTickets(const QString &sex, const QDate &today) const;

    // The members a search finds: state 0, name, card number or pinyin initials containing the trimmed
    // text, or the phone containing the text as typed (all literal, letter case ignored).
    QVector<MemberRecord> search(const QString &typed) const;
    // The same search as a SELECT of id, cardno, mingcheng and pinyin without ORDER BY, for the pick list
    // to page by id.
    MemberLookupQuery searchQuery(const QString &typed) const;
    // Why a found member cannot open a ticket: stopped, refunded, expired before today.
    static std::optional<QString> searchRefusal(const MemberRecord &member, const QDate &today);

    // Opens a ticket for a member (state 1, a new ticket number); a temporary customer keeps state 2 and
    // its number. Returns the ticket. Throws Refusal("请选择没有在消费的会员") when the member has one already.
    OpenTicket openTicket(qint64 customerId);

    // The temporary customer, its advance payment and the log row in one transaction; the ticket number
    // was taken before the dialog opened. Returns the customer's id. Throws DbError: nothing is stored.
    qint64 addTemporaryCustomer(const TemporaryCustomer &customer, qint64 ticketNo, const TicketStepHook &hook = {});
    // The quick sale's walk-in customer: no ticket (temppid 0), no advance row; the log row as above.
    qint64 addWalkInCustomer(const TemporaryCustomer &customer);

    QVector<TicketLine> lines(qint64 ticketNo) const;
    // The stored advance payment of a ticket (0 when none).
    Money advance(qint64 ticketNo) const;

    // The line edits check again inside their transaction what the page showed: the ticket still open on its
    // customer, and a line they change still holding the product, quantity and amount shown; otherwise
    // Refusal(kTicketChangedElsewhere) and nothing is written (the ticket was checked out, handed over or
    // changed at another counter). Each is one operation with its key (runOperation).
    //
    // The picker's line: a new line of the ticket (lineId 0), or the line lineId, as shown, overwritten.
    // Returns its id.
    qint64 writePickedLine(const OpenTicket &ticket, qint64 lineId, const SaleLine &line, const SaleLine &shown = {});
    // The line edit: price, quantity, both factors, amount, technician, assistant and 折上折, numbers to two
    // decimals; the apprentice stays as it was.
    void updateLine(const OpenTicket &ticket, qint64 lineId, const SaleLine &shown, const SaleLine &edited);
    void deleteLine(const OpenTicket &ticket, qint64 lineId, const SaleLine &shown);

    // Hands the ticket to another member in one transaction: the member gets it (state 1), the previous
    // customer is released (a temporary customer keeps state 2), and each discountable line takes the new
    // card kind's member factor; technician and assistant commissions are recomputed by SaleCommission and
    // stored as for a member-card payment (the card-checkout factor when the new ticket's card number is not
    // "0"). Amounts stay. Returns the new card kind's rules. Throws Refusal when the member holds a ticket, and
    // Refusal(kTicketChangedElsewhere) when the ticket was checked out or handed over at another counter.
    CardKindRules handOver(const OpenTicket &ticket, qint64 memberId, const CommissionSettings &settings, int pointsMode,
                           const TicketStepHook &hook = {});

    // "取消结账" and the end of a checkout: the ticket closed on the customer (a temporary customer keeps
    // state 2). The TempXS row stays.
    void closeTicket(qint64 customerId);
    // "取消结账" from the page: closeTicket in a transaction that finds the ticket still open on its customer
    // and still without lines; otherwise Refusal(kTicketChangedElsewhere) and nothing changes.
    void cancelTicket(const OpenTicket &ticket);

    // The card-kind rules of a ticket's customer (no card kind: the values for a customer without one).
    CardKindRules rulesFor(qint64 cardKindId, int pointsMode) const;

private:
    // Inside a transaction: the ticket still open on its customer, else Refusal(kTicketChangedElsewhere).
    void requireOpen(const OpenTicket &ticket) const;
    // Inside a transaction: the ticket open, and its line lineId holding the product, quantity and amount
    // shown, else Refusal(kTicketChangedElsewhere).
    void requireLineAsShown(const OpenTicket &ticket, qint64 lineId, const SaleLine &shown) const;

    Database &m_db;
};

// Whether the card-checkout factor belongs to a ticket: the setting is on and the ticket's card number,
// trimmed, is not "0" (a temporary customer's empty number takes it).
bool ticketTakesCardFactor(const CommissionSettings &settings, const QString &ticketCardNo);

} // namespace hy
