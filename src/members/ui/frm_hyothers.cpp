/*
 * Lists the related people of one member from hy_others and lets them be added, edited or deleted
 * through Tfrm_hyother_add. Each action writes with the reminder functions and then reruns the
 * whole query, which moves the selection to the first row. A database error is shown, and the list
 * is still reloaded afterwards.
 */
#include "members/ui/frm_hyothers.h"

#include "core/clock.h"
#include "core/dbfailure.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/ui/hygrid.h"
#include "members/reminders.h"
#include "members/ui/frm_hyother_add.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace hy {

Tfrm_hyothers::Tfrm_hyothers(Database &db, qint64 memberId, const QString &cardno, QWidget *parent)
    : QDialog(parent), m_db(db), m_memberId(memberId), m_cardno(cardno)
{
    setObjectName(QStringLiteral("frm_hyothers"));
    setWindowTitle(QStringLiteral("会员管理生日提醒"));
    resize(760, 420);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    auto *add = button("btnAdd", QStringLiteral("新增"));
    auto *edit = button("btnEdit", QStringLiteral("修改"));
    auto *del = button("btnDelete", QStringLiteral("删除"));
    bar->addStretch();
    layout->addLayout(bar);
    m_model = new SqlListModel(db, this);
    m_grid = new HyGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setLayoutSection(objectName());
    m_grid->setListModel(m_model);
    layout->addWidget(m_grid, 1);
    connect(add, &QPushButton::clicked, this, &Tfrm_hyothers::addPerson);
    connect(edit, &QPushButton::clicked, this, &Tfrm_hyothers::editPerson);
    connect(del, &QPushButton::clicked, this, &Tfrm_hyothers::deletePerson);
    // Activating a row edits the current row, the same as the edit button.
    connect(m_grid, &HyGrid::rowActivated, this, &Tfrm_hyothers::editPerson);
    reload();
}

void Tfrm_hyothers::reload()
{
    using Spec = SqlListModel::ColumnSpec;
    const QVector<Spec> columns = {{QStringLiteral("cardno"), QStringLiteral("卡号")},
                                   {QStringLiteral("name"), QStringLiteral("姓名")},
                                   {QStringLiteral("birthday"), QStringLiteral("生日"), Spec::Kind::Date},
                                   {QStringLiteral("ccbirthday"), QStringLiteral("农历生日"), Spec::Kind::Date},
                                   {QStringLiteral("dizhi"), QStringLiteral("地址")},
                                   {QStringLiteral("dianhua"), QStringLiteral("电话")},
                                   {QStringLiteral("area"), QStringLiteral("描述")}};
    try {
        // id is selected but not listed among the columns, so it is hidden yet still readable
        // through value() as the row key.
        m_model->setQuery(QStringLiteral("SELECT id, cardno, name, birthday, ccbirthday, dizhi, dianhua, area FROM hy_others WHERE hyid = :id"),
                          {{":id", m_memberId}}, columns, QStringLiteral("id"));
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    // The selection always returns to the first row, not the row just edited.
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
}

void Tfrm_hyothers::addPerson()
{
    Tfrm_hyother_add editor(this);
    RelatedPerson p;
    p.memberId = m_memberId;
    p.cardno = m_cardno;
    // A new person's birthday starts at Clock::today.
    p.birthday = Clock::today();
    editor.setPerson(p);
    if (QScreen *s = QGuiApplication::primaryScreen())
        editor.move(s->availableGeometry().center() - editor.rect().center());
    if (runDialog(dialogRunner, editor) != QDialog::Accepted)
        return;
    try {
        saveRelatedPerson(m_db, editor.person());
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    reload();
}

void Tfrm_hyothers::editPerson()
{
    const int row = m_grid->currentIndex().row();
    // Guards against no current row, and against a row past the end after a reload shrank the
    // list.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Reloads the person by id; a row deleted elsewhere returns quietly.
    const auto loaded = loadRelatedPerson(m_db, m_model->value(row, QStringLiteral("id")).toLongLong());
    if (!loaded)
        return;
    Tfrm_hyother_add editor(this);
    RelatedPerson p = *loaded;
    // The person belongs to the member this window shows.
    p.memberId = m_memberId;
    p.cardno = m_cardno;
    editor.setPerson(p);
    if (runDialog(dialogRunner, editor) != QDialog::Accepted)
        return;
    try {
        saveRelatedPerson(m_db, editor.person());
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    reload();
}

void Tfrm_hyothers::deletePerson()
{
    const int row = m_grid->currentIndex().row();
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The question defaults to No.
    if (!Prompter::instance().yesNoDefaultNo(QStringLiteral("你确定要删除此条记录？"), QStringLiteral("警告")))
        return;
    try {
        deleteRelatedPerson(m_db, m_model->value(row, QStringLiteral("id")).toLongLong());
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    reload();
}

} // namespace hy
