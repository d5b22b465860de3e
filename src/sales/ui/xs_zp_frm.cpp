/*
 * Redeems a member's points for a gift product. The caller hands over the member with takeMember,
 * which keeps the whole record and fills the read-only boxes; chooseGift runs the product picker
 * through a ReturnProductTarget and passes the picked id to setGift, which loads the product and
 * fills the gift name and its points. okClicked builds a GiftRedemption from the kept record and
 * the boxes, runs giftRedemptionRefusal against the member's points and only then redeemGift. The
 * dialog is accepted only when neither step returns a message.
 */
#include "sales/ui/xs_zp_frm.h"

#include "core/ui/datebox.h"
#include "core/ui/savefailure.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/prompter.h"
#include "core/ui/entermoveson.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "sales/giftredemption.h"
#include "sales/numbers.h"
#include "sales/productinfo.h"
#include "sales/ui/memberboxes.h"
#include "sales/ui/productpicktarget.h"
#include "sales/ui/zp_frm.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace hy {

Txs_zp_frm::Txs_zp_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("xs_zp_frm"));
    setWindowTitle(QStringLiteral("兑换赠品"));
    // Member captions come from settings section "hy", keyed by column, with the Chinese text as
    // the default; a full-width colon is appended.
    const IniStore &s = dm().settings();
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // Each member box is read-only and becomes one form row; only the points, date and note below
    // can be typed into.
    auto box = [&](const char *name, const QString &caption) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        form->addRow(caption, e);
        return e;
    };
    auto caption = [&](const char *key, const char *def) {
        return s.readString(QStringLiteral("hy"), QString::fromLatin1(key), QString::fromUtf8(def)) + QStringLiteral("：");
    };
    m_cardno = box("edthycardno", caption("cardno", "会员卡号"));
    m_name = box("edthymingcheng", caption("mingcheng", "会员姓名"));
    m_cardDate = box("edthybkriqi", caption("bkriqi", "办卡日期"));
    m_points = box("edtjifen", caption("jifen", "剩余积分"));
    m_gift = new QLineEdit(this);
    m_gift->setObjectName(QStringLiteral("edtspmingcheng"));
    m_gift->setReadOnly(true);
    auto *search = new QPushButton(QStringLiteral("..."), this);
    search->setObjectName(QStringLiteral("btnSelectGift"));
    search->setAutoDefault(false);
    search->setFixedWidth(32);
    auto *giftRow = new QHBoxLayout;
    giftRow->addWidget(m_gift, 1);
    giftRow->addWidget(search);
    form->addRow(QStringLiteral("选择赠品："), giftRow);
    m_pointsUsed = new QLineEdit(this);
    m_pointsUsed->setObjectName(QStringLiteral("edtxfjifen"));
    // The pattern accepts an optional leading minus and any run of digits and dots, empty
    // included, so text such as "1.2" or "1.2.3" passes here; the text goes on unconverted as
    // pointsText.
    m_pointsUsed->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9.]*")), m_pointsUsed));
    form->addRow(QStringLiteral("消费积分："), m_pointsUsed);
    // The date starts at the clock's current time when the dialog is built, not when it is shown.
    m_date = new QDateTimeEdit(Clock::now(), this);
    acceptWrittenDates(m_date);
    m_date->setObjectName(QStringLiteral("dtpriqi"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_date->setCalendarPopup(true);
    form->addRow(QStringLiteral("    日期："), m_date);
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(QStringLiteral("mmobz"));
    // The note's length is held to the bz column of table dhsp.
    limitMemoToColumn(m_note, QStringLiteral("dhsp"), QStringLiteral("bz"), QStringLiteral("备注"));
    m_note->setMaximumHeight(70);
    form->addRow(QStringLiteral("    备注："), m_note);
    layout->addLayout(form);
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOK", OkCancelRow::Enter::Neither);
    // Enter moves on from box to box (the note is one line, as the records show it) and presses the
    // button it reaches: "..." opens the picker, "确定" redeems.
    enterMovesOn({m_pointsUsed, m_date, m_note});
    m_pointsUsed->setFocus(); // the first box typed into; the member's boxes above are shown only
    connect(search, &QPushButton::clicked, this, &Txs_zp_frm::chooseGift);
    connect(ok, &QPushButton::clicked, this, &Txs_zp_frm::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Txs_zp_frm::takeMember(const MemberRecord &member)
{
    // The whole record is kept because okClicked reads its id, cardno, mingcheng and jifen; before
    // takeMember runs, these are the record's defaults.
    m_member = member;
    showMemberInBoxes({m_cardno, m_name, m_cardDate}, member);
    m_points->setText(shortestDecimal(member.jifen));
}

void Txs_zp_frm::chooseGift()
{
    // The picker's returning mode asks about goods below stock 1 before it returns them.
    ReturnProductTarget target(m_db, true);
    // The picker runs through dialogRunner, so a replaced runner also replaces this dialog.
    Tzp_frm picker(m_db, this);
    picker.setPickTarget(&target);
    // A cancelled picker or a pick without a positive id leaves the current gift and points as
    // they were.
    if (runDialog(dialogRunner, picker) == QDialog::Accepted && target.pickedId() > 0) {
        setGift(target.pickedId());
        // On to the points the gift costs, not back to "...", where Enter would open the picker again.
        m_pointsUsed->setFocus();
        m_pointsUsed->selectAll();
    }
}

void Txs_zp_frm::setGift(qint64 productId)
{
    // An id with no product returns here, so m_giftId and the boxes keep the previous gift.
    const auto product = loadProduct(m_db, productId);
    if (!product)
        return;
    m_giftId = product->id;
    m_gift->setText(product->name);
    m_gift->setProperty("hint", QString::number(product->id));
    // The points box is overwritten with the product's pointsNeeded, replacing anything already
    // typed.
    m_pointsUsed->setText(shortestDecimal(product->pointsNeeded));
}

void Txs_zp_frm::okClicked()
{
    // The OK button is found by the object name addOkCancelRow gave it; failures are shown against
    // it.
    QPushButton *ok = findChild<QPushButton *>(QStringLiteral("btnOK"));
    if (perhapsBooked(this))
        return; // perhaps booked: not again from this window
    GiftRedemption r;
    r.memberId = m_member.id;
    r.cardno = m_member.cardno;
    r.memberName = m_member.mingcheng;
    r.productId = m_giftId;
    r.productName = m_gift->text();
    r.pointsText = m_pointsUsed->text();
    r.date = m_date->dateTime();
    r.note = m_note->toPlainText();
    // The kind starts as Refused so a message from the local check shows as a refusal; redeemGift
    // gets the pointer and may set another kind.
    SaveFailure failure;
    failure.kind = DbError::Kind::Refused;
    // The check against the kept member points runs first; redeemGift runs only when it returns no
    // message.
    QString message = giftRedemptionRefusal(r, m_member.jifen);
    if (message.isEmpty())
        message = redeemGift(m_db, r, &failure);
    if (!message.isEmpty()) {
        showSaveFailure(failure.kind, message, ok);
        return;
    }
    // Reached only when both steps returned an empty message.
    accept();
}

} // namespace hy
