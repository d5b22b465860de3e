/*
 * Builds a two-tab reminder dialog. The birthday tab lists members whose birthdays fall within the
 * chosen number of days from today, using the SQL that BirthdayQuery builds, and can hand every
 * listed phone to the SMS tool. The other tab lists rows of ohterhytixing, either those due today
 * or all of them, and shows the selected row's context text below. openReminders remembers its
 * last filter, so delete and add reload the same view. The constructor fills both lists, and grid
 * layouts are applied on the first show only.
 */
#include "members/ui/hytixing_frm.h"

#include "members/memberlist.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/inistore.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/ui/hygrid.h"
#include "members/birthdayquery.h"
#include "members/reminders.h"
#include "members/ui/memberhandover.h"
#include "members/ui/other_hytixing_frm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace hy {

namespace {

// Creates a named button in the row with autoDefault off, so giving a button focus does not make
// it the button that Enter presses.
QPushButton *button(QWidget *parent, QBoxLayout *row, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

// Loops until canFetchMore reports nothing left, so rowCount covers the whole result and not just
// the rows fetched so far.
void fetchAll(SqlListModel *m)
{
    while (m->canFetchMore({}))
        m->fetchMore({});
}

} // namespace

Thytixing_frm::Thytixing_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("hytixing_frm"));
    setWindowTitle(QStringLiteral("事件提醒"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(900, 560);
    IniStore &settings = dm().settings();
    // Writes 农历 to hy/iscc only when the stored text is empty, so a value already chosen is kept.
    if (settings.readString(QStringLiteral("hy"), QStringLiteral("iscc")).isEmpty())
        settings.writeString(QStringLiteral("hy"), QStringLiteral("iscc"), QStringLiteral("农历"));

    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(m_tabs);

    auto *birthdayPage = new QWidget(m_tabs);
    birthdayPage->setObjectName(QStringLiteral("TabSheet1"));
    auto *bv = new QVBoxLayout(birthdayPage);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("提前天数"), birthdayPage));
    m_days = new QSpinBox(birthdayPage);
    m_days->setObjectName(QStringLiteral("edtdays"));
    // Looks ahead between 0 and 365 days, starting at 5.
    m_days->setRange(0, 365);
    m_days->setValue(5);
    bar->addWidget(m_days);
    auto *find = button(birthdayPage, bar, "btnFind", QStringLiteral("查找"));
    m_sms = button(birthdayPage, bar, "btnSms", QStringLiteral("发送短信"));
    // The SMS tool takes the numbers once it is there.
    m_sms->setEnabled(hasMemberTarget(MemberTarget::SmsTool));
    bar->addStretch();
    bv->addLayout(bar);
    m_birthdayModel = new SqlListModel(db, this);
    m_birthdays = new HyGrid(birthdayPage);
    m_birthdays->setObjectName(QStringLiteral("DBGridEh1"));
    // The layout key joins the window's and the grid's object names, e.g. "hytixing_frmDBGridEh1",
    // so each grid keeps its own saved layout; it relies on objectName being set above.
    m_birthdays->setLayoutSection(objectName() + QStringLiteral("DBGridEh1"));
    m_birthdays->setListModel(m_birthdayModel);
    bv->addWidget(m_birthdays, 1);
    m_tabs->addTab(birthdayPage, QStringLiteral("生日提醒"));

    auto *otherPage = new QWidget(m_tabs);
    otherPage->setObjectName(QStringLiteral("TabSheet2"));
    auto *ov = new QVBoxLayout(otherPage);
    auto *obar = new QHBoxLayout;
    auto *today = button(otherPage, obar, "btnToday", QStringLiteral("当日提醒"));
    auto *all = button(otherPage, obar, "btnAll", QStringLiteral("全部提醒"));
    auto *del = button(otherPage, obar, "btnDelete", QStringLiteral("删除提醒"));
    auto *add = button(otherPage, obar, "btnAdd", QStringLiteral("添加提醒"));
    obar->addStretch();
    ov->addLayout(obar);
    m_reminderModel = new SqlListModel(db, this);
    m_reminders = new HyGrid(otherPage);
    m_reminders->setObjectName(QStringLiteral("DBGridEh2"));
    m_reminders->setLayoutSection(objectName() + QStringLiteral("DBGridEh2"));
    m_reminders->setListModel(m_reminderModel);
    ov->addWidget(m_reminders, 1);
    ov->addWidget(new QLabel(QStringLiteral("选中记录的提醒内容："), otherPage));
    m_details = new QPlainTextEdit(otherPage);
    m_details->setObjectName(QStringLiteral("mmocontext"));
    m_details->setReadOnly(true);
    m_details->setMaximumHeight(90);
    ov->addWidget(m_details);
    m_tabs->addTab(otherPage, QStringLiteral("其它提醒"));

    connect(find, &QPushButton::clicked, this, &Thytixing_frm::searchBirthdays);
    connect(m_sms, &QPushButton::clicked, this, &Thytixing_frm::sendSms);
    connect(today, &QPushButton::clicked, this, &Thytixing_frm::showDue);
    connect(all, &QPushButton::clicked, this, &Thytixing_frm::showAll);
    connect(del, &QPushButton::clicked, this, &Thytixing_frm::deleteReminder);
    connect(add, &QPushButton::clicked, this, &Thytixing_frm::addReminder);
    connect(m_reminders, &QAbstractItemView::clicked, this, &Thytixing_frm::showDetails);
    // Each reload, whether from a view switch, a delete or an add, also refreshes the detail box,
    // so it never shows text from a row that is gone.
    connect(m_reminderModel, &SqlListModel::reloaded, this, &Thytixing_frm::showDetails);
    // Both lists are filled before the window first shows: birthdays for the default days, and
    // today's reminders.
    searchBirthdays();
    showDue();
}

void Thytixing_frm::showEvent(QShowEvent *event)
{
    // m_sized makes SetupGrid run on the first show only, not again each time the window is shown.
    if (!m_sized) {
        m_sized = true;
        SetupGrid(m_birthdays, m_birthdays->layoutSection());
        SetupGrid(m_reminders, m_reminders->layoutSection());
    }
    QDialog::showEvent(event);
}

void Thytixing_frm::searchBirthdays()
{
    using Spec = SqlListModel::ColumnSpec;
    const IniStore &settings = dm().settings();
    QVector<Spec> columns;
    // Captions come from memberCaption with the current settings; buyfirst is typed as a date,
    // iscc as a bool, and the rest keep the default kind.
    for (const char *f : {"cardno", "mingcheng", "pinyin", "cardkind", "dianhua", "area", "dizhi", "buyfirst", "nlbirthday", "iscc"}) {
        Spec s;
        s.field = QString::fromLatin1(f);
        s.caption = memberCaption(settings, s.field);
        if (s.field == u"buyfirst")
            s.kind = Spec::Kind::Date;
        else if (s.field == u"iscc")
            s.kind = Spec::Kind::Bool;
        columns << s;
    }
    Params params;
    // The query is built for today plus the spin box's day count and fills params with the values
    // it binds.
    const QString sql = BirthdayQuery::sql(m_db, Clock::today(), m_days->value(), &params);
    try {
        m_birthdayModel->setQuery(sql, params, columns, QStringLiteral("id, mingcheng, buyfirst"));
    } catch (const DbError &e) {
        // A failing query is reported and the window stays open.
        showDbFailure(e);
    }
}

QStringList Thytixing_frm::listedPhones() const
{
    // Fetches every row before counting, so phones in rows not yet fetched are included too.
    fetchAll(m_birthdayModel);
    QStringList phones;
    for (int r = 0; r < m_birthdayModel->rowCount(); ++r)
        phones << m_birthdayModel->value(r, QStringLiteral("dianhua")).toString();
    return phones;
}

void Thytixing_frm::sendSms()
{
    // Does nothing when the SMS tool is absent; the same check disabled the button in the
    // constructor.
    if (!hasMemberTarget(MemberTarget::SmsTool))
        return;
    // The current row is remembered and put back after the SMS tool returns, but only if that row
    // still exists.
    const int row = m_birthdays->currentIndex().row();
    MemberHandOver handOver;
    handOver.phones = listedPhones();
    openMemberTarget(MemberTarget::SmsTool, this, handOver);
    if (row >= 0 && row < m_birthdayModel->rowCount())
        m_birthdays->setCurrentIndex(m_birthdayModel->index(row, 0));
}

void Thytixing_frm::openReminders(const QString &where, const Params &params)
{
    // Kept so deleteReminder and addReminder reload the same view, today's or all.
    m_lastWhere = where;
    m_lastParams = params;
    using Spec = SqlListModel::ColumnSpec;
    // context is selected but not listed as a column; showDetails reads it by name. txriqi is the
    // readable form built by the CASE.
    const QVector<Spec> columns = {{QStringLiteral("id"), QStringLiteral("编号"), Spec::Kind::Integer},
                                   {QStringLiteral("hymc"), QStringLiteral("会员名称")},
                                   {QStringLiteral("hycard"), QStringLiteral("会员卡号")},
                                   {QStringLiteral("content"), QStringLiteral("提醒内容")},
                                   {QStringLiteral("txriqi"), QStringLiteral("提醒日期")},
                                   {QStringLiteral("qtriqi"), QStringLiteral("日期")},
                                   {QStringLiteral("fs"), QStringLiteral("方式"), Spec::Kind::Integer}};
    // The shown "提醒日期" is worked out as reminderDateText does.
    const QString sql =
        QStringLiteral(
            "SELECT id, hymc, hycard, content, context, qtriqi, fs, CASE fs WHEN 0 THEN '一次提醒：日期' || COALESCE(qtriqi, '') "
            "WHEN 1 THEN '每周' || COALESCE(qtriqi, '') || '提醒' WHEN 2 THEN '每月' || COALESCE(qtriqi, '') || '号提醒' ELSE '' END AS txriqi "
            "FROM ohterhytixing")
        + where;
    try {
        m_reminderModel->setQuery(sql, params, columns, QStringLiteral("id"));
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    // Spec order makes column 5 qtriqi and column 6 fs. These raw values are hidden, leaving
    // txriqi to show them.
    m_reminders->setColumnHidden(5, true);
    m_reminders->setColumnHidden(6, true);
    // Selects the first row so its details show; with no rows, showDetails clears the box.
    if (m_reminderModel->rowCount() > 0)
        m_reminders->setCurrentIndex(m_reminderModel->index(0, 0));
    showDetails();
}

void Thytixing_frm::showDue()
{
    QList<qint64> ids;
    try {
        // If the lookup fails, ids stays empty and the list shows nothing due.
        ids = dueReminderIds(m_db, Clock::today());
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    if (ids.isEmpty()) {
        // An always-false filter gives an empty list with its columns. An empty IN () is not valid
        // SQL, and no filter would list everything.
        openReminders(QStringLiteral(" WHERE 1 = 0"), {});
        return;
    }
    QStringList names;
    Params params;
    // Binds each id as its own named parameter. For ids {7, 9} the filter is " WHERE id IN (:i0,
    // :i1)" with :i0=7 and :i1=9.
    for (int i = 0; i < ids.size(); ++i) {
        names << QStringLiteral(":i%1").arg(i);
        params.insert(names.last(), ids.at(i));
    }
    openReminders(QStringLiteral(" WHERE id IN (") + names.join(QStringLiteral(", ")) + u')', params);
}

// An empty filter lists every reminder.
void Thytixing_frm::showAll() { openReminders(QString(), {}); }

void Thytixing_frm::showDetails()
{
    const int row = m_reminders->currentIndex().row();
    // With no valid current row the detail box is cleared.
    m_details->setPlainText(row >= 0 && row < m_reminderModel->rowCount() ? m_reminderModel->value(row, QStringLiteral("context")).toString()
                                                                          : QString());
}

void Thytixing_frm::deleteReminder()
{
    const int row = m_reminders->currentIndex().row();
    // Nothing to delete when the list is empty or no row is current.
    if (m_reminderModel->rowCount() == 0 || row < 0)
        return;
    // The confirmation defaults to No.
    if (!Prompter::instance().yesNoDefaultNo(QStringLiteral("确实要删除所选中的数据么?"), QStringLiteral("提示框")))
        return;
    try {
        // If the delete fails, the error is shown and the list is reloaded anyway.
        hy::deleteReminder(m_db, m_reminderModel->value(row, QStringLiteral("id")).toLongLong());
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    openReminders(m_lastWhere, m_lastParams);
}

void Thytixing_frm::addReminder()
{
    // The reminder form runs through dialogRunner, which tests replace. The list is reloaded
    // whatever the form's result.
    Tother_hytixing_frm form(m_db, this);
    runDialog(dialogRunner, form);
    openReminders(m_lastWhere, m_lastParams);
}

} // namespace hy
