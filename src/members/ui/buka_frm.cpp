/*
 * Books a member's card replacement. The dialog shows the current card number, name and card date
 * read-only and takes a new card number, the password twice, a remark and a date. On OK the texts
 * go to cardReplacementInputRefusal, then to replaceCard. The member record is copied in at
 * construction and is not read again. The dialog closes only when replaceCard returns an empty
 * text and throws nothing; every other outcome prompts and leaves it open for another try.
 */
#include "members/ui/buka_frm.h"

#include "core/clock.h"
#include "core/db.h"
#include "core/password.h"
#include "core/prompter.h"
#include "core/ui/datebox.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "members/cardreplacement.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

Tbuka_frm::Tbuka_frm(Database &db, const MemberRecord &member, QWidget *parent) : QDialog(parent), m_db(db), m_member(member)
{
    setObjectName(QStringLiteral("buka_frm"));
    setWindowTitle(QStringLiteral("补/换卡"));
    // Read-only boxes get a grey background, which tells the shown fields apart from the ones to
    // fill in.
    setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: #eeeeee; }"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // Adds a labelled read-only box. The "hint" property is set only when a hint is given, so the
    // card number box carries the card kind number, the name box carries the member id, and the
    // date box carries none.
    auto shown = [&](int row, const QString &caption, const char *name, const QString &value, const QString &hint) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        auto *e = new QLineEdit(value, this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        if (!hint.isNull())
            e->setProperty("hint", hint);
        grid->addWidget(e, row, 1);
    };
    shown(0, QStringLiteral("会员卡号："), "edthycardno", member.cardno, QString::number(member.cardkindno));
    shown(1, QStringLiteral("会员姓名："), "edthymingcheng", member.mingcheng, QString::number(member.id));
    // A member without a valid card date shows an empty box.
    shown(2, QStringLiteral("办卡日期："), "edthybkriqi", member.bkriqi.isValid() ? member.bkriqi.toString(QStringLiteral("yyyy-MM-dd")) : QString(),
          QString());
    // Adds an editable box capped at 50 characters; masked boxes hide what is typed for the two
    // password fields.
    auto entry = [&](int row, const QString &caption, const char *name, bool masked) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(50);
        if (masked)
            e->setEchoMode(QLineEdit::Password);
        grid->addWidget(e, row, 1);
        return e;
    };
    m_newCardNo = entry(3, QStringLiteral("新会员卡号："), "edtcardno", false);
    m_password = entry(4, QStringLiteral("密码："), "edtmm", true);
    m_confirm = entry(5, QStringLiteral("确认密码："), "edtsure", true);
    m_remark = entry(6, QStringLiteral("备注："), "sEdit1", false);
    limitToColumn(m_newCardNo, QStringLiteral("hy"), QStringLiteral("cardno"));
    limitToColumn(m_remark, QStringLiteral("changehycardno"), QStringLiteral("bz"));
    grid->addWidget(new QLabel(QStringLiteral("日期："), this), 7, 0);
    m_date = new QDateEdit(Clock::today(), this);
    acceptWrittenDates(m_date);
    m_date->setObjectName(QStringLiteral("DateTimePicker1"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    grid->addWidget(m_date, 7, 1);
    layout->addLayout(grid);
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOk");
    connect(ok, &QPushButton::clicked, this, &Tbuka_frm::accept);
    connect(cancel, &QPushButton::clicked, this, &Tbuka_frm::reject);
}

void Tbuka_frm::accept()
{
    const QString refusal = cardReplacementInputRefusal(m_newCardNo->text(), m_password->text(), m_confirm->text());
    if (!refusal.isEmpty()) {
        prompt(refusal);
        // An empty new card number puts the focus back on it. Any other refusal concerns the
        // passwords, so both are cleared and must be typed again together.
        if (m_newCardNo->text().trimmed().isEmpty()) {
            m_newCardNo->setFocus();
        } else {
            m_password->clear();
            m_confirm->clear();
            m_password->setFocus();
        }
        return;
    }
    CardReplacement r;
    r.memberId = m_member.id;
    r.memberName = m_member.mingcheng;
    r.oldCardNo = m_member.cardno;
    r.newCardNo = m_newCardNo->text();
    r.password = m_password->text();
    r.date = m_date->date();
    r.remark = m_remark->text();
    try {
        // A non-empty text is a refusal such as a number another member holds; the number is
        // selected so it can be retyped at once.
        const QString taken = replaceCard(m_db, r);
        if (!taken.isEmpty()) {
            prompt(taken);
            m_newCardNo->setFocus();
            m_newCardNo->selectAll();
            return;
        }
    } catch (const DbError &) {
        // Any database failure gives the same generic text, and the dialog stays open.
        prompt(QStringLiteral("添加失败"));
        return;
    } catch (const PasswordHashError &e) {
        // A password hashing failure shows its own message instead.
        prompt(QString::fromUtf8(e.what()));
        return;
    }
    // Reached only after replaceCard succeeded.
    QDialog::accept();
}

} // namespace hy
