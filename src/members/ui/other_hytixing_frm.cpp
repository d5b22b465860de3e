/*
 * Builds and runs a dialog that records one reminder for a member. "查询" looks a card up and fills
 * the member name and card number. The mode combo switches a stacked page between a single date,
 * seven weekday boxes and a day of the month. "确定" gathers every box into a ReminderInput for
 * addReminder. The combo's index is used both as the page index and, cast, as the ReminderMode, so
 * the three items, the three pages and the mode values must keep the same order. The dialog closes
 * with Accepted only when addReminder returns no refusal and raises no database error.
 */
#include "members/ui/other_hytixing_frm.h"

#include "core/clock.h"
#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/ui/datebox.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "members/reminders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace hy {

Tother_hytixing_frm::Tother_hytixing_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("other_hytixing_frm"));
    setWindowTitle(QStringLiteral("其它事件提醒"));
    auto *layout = new QVBoxLayout(this);
    auto *find = new QHBoxLayout;
    find->addWidget(new QLabel(QStringLiteral("请输入会员卡号："), this));
    m_typedCard = new QLineEdit(this);
    m_typedCard->setObjectName(QStringLiteral("edtfind"));
    keepSingleLine(m_typedCard);
    find->addWidget(m_typedCard, 1);
    auto *look = new QPushButton(QStringLiteral("查询"), this);
    look->setObjectName(QStringLiteral("btnFind"));
    look->setAutoDefault(false);
    find->addWidget(look);
    layout->addLayout(find);

    auto *form = new QFormLayout;
    // Each box is limited to its column of the "ohterhytixing" table. None of these boxes is
    // read-only, so the name and card number can also be typed without a lookup.
    auto edit = [&](const char *name, const QString &caption, const char *column) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        limitToColumn(e, QStringLiteral("ohterhytixing"), QString::fromLatin1(column));
        form->addRow(caption, e);
        return e;
    };
    m_name = edit("edthymc", QStringLiteral("会员名称："), "hymc");
    m_cardno = edit("edthycard", QStringLiteral("会员卡号："), "hycard");
    m_title = edit("edtcontent", QStringLiteral("提醒标题：*"), "content");
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("cbbfs"));
    m_mode->addItems({QStringLiteral("一次性提醒"), QStringLiteral("每周提醒"), QStringLiteral("每月提醒")});
    form->addRow(QStringLiteral("提醒方式："), m_mode);
    layout->addLayout(form);

    // The title starts as the first mode's text, and modeChanged keeps it in step with the combo.
    m_group = new QGroupBox(m_mode->currentText(), this);
    m_group->setObjectName(QStringLiteral("gbfs"));
    auto *groupLayout = new QVBoxLayout(m_group);
    m_pages = new QStackedWidget(m_group);
    m_pages->setObjectName(QStringLiteral("pcfs"));
    auto *once = new QWidget(m_pages);
    auto *onceRow = new QHBoxLayout(once);
    onceRow->addWidget(new QLabel(QStringLiteral("提醒日期："), once));
    // A one-off reminder defaults to today's date.
    m_date = new QDateEdit(Clock::today(), once);
    acceptWrittenDates(m_date);
    m_date->setObjectName(QStringLiteral("dtpriqi"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    onceRow->addWidget(m_date);
    onceRow->addStretch();
    m_pages->addWidget(once);
    auto *weekly = new QGroupBox(QStringLiteral("请选择要提醒的日期"), m_pages);
    weekly->setObjectName(QStringLiteral("cgweek"));
    auto *weekRow = new QHBoxLayout(weekly);
    // The order of these seven boxes is the order of the weekday flags built in accept: flag 0 is
    // 周一 and flag 6 is 周七.
    const QStringList days = {QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"), QStringLiteral("周四"),
                              QStringLiteral("周五"), QStringLiteral("周六"), QStringLiteral("周七")};
    for (int i = 0; i < days.size(); ++i) {
        auto *c = new QCheckBox(days.at(i), weekly);
        c->setObjectName(QStringLiteral("ckbweek%1").arg(i + 1));
        m_weekdays << c;
        weekRow->addWidget(c);
    }
    m_pages->addWidget(weekly);
    auto *monthly = new QWidget(m_pages);
    auto *monthRow = new QHBoxLayout(monthly);
    monthRow->addWidget(new QLabel(QStringLiteral("每月的："), monthly));
    m_monthDay = new QComboBox(monthly);
    m_monthDay->setObjectName(QStringLiteral("cbbday"));
    // The items run 1 to 31 in order, so accept turns an index into a day by adding one: index 14
    // gives day 15.
    for (int d = 1; d <= 31; ++d)
        m_monthDay->addItem(QString::number(d));
    monthRow->addWidget(m_monthDay);
    monthRow->addWidget(new QLabel(QStringLiteral("提醒"), monthly));
    monthRow->addStretch();
    m_pages->addWidget(monthly);
    groupLayout->addWidget(m_pages);
    layout->addWidget(m_group);

    layout->addWidget(new QLabel(QStringLiteral("提醒内容："), this));
    m_details = new QPlainTextEdit(this);
    m_details->setObjectName(QStringLiteral("mmocontext"));
    limitMemoToColumn(m_details, QStringLiteral("ohterhytixing"), QStringLiteral("context"), QStringLiteral("提醒内容"));
    layout->addWidget(m_details, 1);
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::Ok);

    connect(look, &QPushButton::clicked, this, &Tother_hytixing_frm::lookUpCard);
    // The signal passes the new index, which modeChanged uses directly as the page index.
    connect(m_mode, &QComboBox::currentIndexChanged, this, &Tother_hytixing_frm::modeChanged);
    connect(ok, &QPushButton::clicked, this, &Tother_hytixing_frm::accept);
    connect(cancel, &QPushButton::clicked, this, &Tother_hytixing_frm::reject);
}

void Tother_hytixing_frm::modeChanged(int mode)
{
    // The pages were added once, weekly, monthly, which matches the order of the combo's items.
    m_pages->setCurrentIndex(mode);
    m_group->setTitle(m_mode->currentText());
}

void Tother_hytixing_frm::lookUpCard()
{
    // Surrounding blanks are dropped. An empty box returns quietly, with no prompt, and leaves the
    // member boxes as they were.
    const QString typed = m_typedCard->text().trimmed();
    if (typed.isEmpty())
        return;
    try {
        const auto name = memberNameByCard(m_db, typed);
        // No name means no member holds this card: the prompt is shown and the boxes keep their
        // old values.
        if (!name) {
            prompt(kReminderCardNotFound);
            return;
        }
        m_name->setText(*name);
        // The card box takes the trimmed typed text, not a value read back from the database.
        m_cardno->setText(typed);
    } catch (const DbError &e) {
        showDbFailure(e);
    }
}

void Tother_hytixing_frm::accept()
{
    // Every page's values are collected whatever the mode. Which of date, weekdays or month day
    // counts is left to addReminder through in.mode.
    ReminderInput in;
    in.memberName = m_name->text();
    in.cardno = m_cardno->text();
    in.title = m_title->text();
    in.details = m_details->toPlainText();
    in.date = m_date->date();
    in.mode = ReminderMode(m_mode->currentIndex());
    for (QCheckBox *c : m_weekdays)
        in.weekdays << c->isChecked();
    // Index 0 is day 1, so the stored day runs 1 to 31.
    in.monthDay = m_monthDay->currentIndex() + 1;
    try {
        // A non-empty text is a refusal: it is shown, focus goes to the title box (the one marked
        // *), and the dialog stays open.
        if (const QString refusal = addReminder(m_db, in); !refusal.isEmpty()) {
            prompt(refusal);
            m_title->setFocus();
            return;
        }
    } catch (const DbError &e) {
        // A database failure is shown and the dialog stays open, so the entries are not lost.
        showDbFailure(e);
        return;
    }
    // Reached only after the reminder was added without refusal or error.
    QDialog::accept();
}

} // namespace hy
