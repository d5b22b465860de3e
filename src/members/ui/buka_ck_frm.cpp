/*
 * Shows the card replacement records of a chosen range of days in a grid. The constructor builds
 * the "从：" and "到：" date boxes, both starting at today, the "查找" button and a grid over a
 * SqlListModel, then runs search once so the window opens on today's records. Each search binds
 * the two days to the query from cardReplacementRecordsSql and reloads the model. The first show
 * sizes the window to the work area and sets up the grid's layout under the dialog's object name.
 */
#include "members/ui/buka_ck_frm.h"

#include "core/clock.h"
#include "core/dbfailure.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/ui/datebox.h"
#include "core/ui/hygrid.h"
#include "members/cardreplacement.h"
#include "core/ui/workarea.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

Tbuka_ck_frm::Tbuka_ck_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    // The grid's layout section further down is read from this object name, so the name has to be
    // set first.
    setObjectName(QStringLiteral("buka_ck_frm"));
    setWindowTitle(QStringLiteral("补/换卡记录"));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("从："), this));
    m_from = new QDateEdit(Clock::today(), this);
    acceptWrittenDates(m_from);
    m_from->setObjectName(QStringLiteral("DateTimePicker1"));
    m_from->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_from->setCalendarPopup(true);
    bar->addWidget(m_from);
    bar->addWidget(new QLabel(QStringLiteral("到："), this));
    m_to = new QDateEdit(Clock::today(), this);
    acceptWrittenDates(m_to);
    m_to->setObjectName(QStringLiteral("DateTimePicker2"));
    m_to->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_to->setCalendarPopup(true);
    bar->addWidget(m_to);
    auto *find = new QPushButton(QStringLiteral("查找"), this);
    find->setObjectName(QStringLiteral("btnFind"));
    bar->addWidget(find);
    bar->addStretch();
    layout->addLayout(bar);
    m_grid = new HyGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setLayoutSection(objectName());
    m_model = new SqlListModel(db, this);
    m_grid->setListModel(m_model);
    layout->addWidget(m_grid, 1);
    connect(find, &QPushButton::clicked, this, &Tbuka_ck_frm::search);
    // Both boxes hold today here, so the first list covers today only.
    search();
}

void Tbuka_ck_frm::search()
{
    using Spec = SqlListModel::ColumnSpec;
    const QVector<Spec> columns = {
        {QStringLiteral("hymingcheng"), QStringLiteral("会员姓名"), Spec::Kind::Text, Spec::Footer::Caption, 0, QStringLiteral("合计")},
        {QStringLiteral("cardno"), QStringLiteral("原会员卡号")},
        {QStringLiteral("newcardno"), QStringLiteral("新会员卡号")},
        {QStringLiteral("riqi"), QStringLiteral("日期"), Spec::Kind::Date},
        {QStringLiteral("bz"), QStringLiteral("备注")},
    };
    try {
        m_model->setQuery(cardReplacementRecordsSql(m_db),
                          {{":from", m_db.toDb(m_from->date())}, {":dayAfterTo", m_db.toDb(m_to->date().addDays(1))}}, columns, QStringLiteral("id"));
    } catch (const DbError &e) {
        // A failure is only shown, and the grid keeps the rows it already had, so no DbError
        // leaves the slot.
        showDbFailure(e);
    }
}

void Tbuka_ck_frm::showEvent(QShowEvent *event)
{
    // The flag limits sizing and grid setup to the first show, so reopening keeps the size the
    // user left.
    if (!m_sized) {
        m_sized = true;
        sizeToWorkArea(this);
        SetupGrid(m_grid, objectName());
    }
    QDialog::showEvent(event);
}

} // namespace hy
