/*
 * Lists members matching the typed text and returns the one chosen to receive a transfer. The
 * constructor puts a search box over a grid backed by a SQL list model, then runs search once so
 * the list is filled before anything is typed. Each search rebuilds the query from the box text
 * and makes the first row current. Activating a row runs pickRow, which re-reads that member by
 * id, applies the card-state check and stores the member before accepting, so callers read
 * picked() only after exec returns Accepted.
 */
#include "members/ui/hy_selected_frm.h"

#include "core/clock.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/ui/hygrid.h"
#include "core/ui/textlimit.h"
#include "members/transfer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

Thy_selected_frm::Thy_selected_frm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("hy_selected_frm"));
    setWindowTitle(QStringLiteral("选择要转入的会员"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("请输入会员卡号或简码："), this));
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("edtfind"));
    keepSingleLine(m_text);
    bar->addWidget(m_text, 1);
    auto *find = new QPushButton(QStringLiteral("查找"), this);
    find->setObjectName(QStringLiteral("btnFind"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    bar->addWidget(find);
    bar->addWidget(close);
    layout->addLayout(bar);
    m_grid = new HyGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setLayoutSection(objectName());
    // The model uses the shared database connection and is parented to the dialog, so it is
    // deleted with it.
    m_model = new SqlListModel(dm().db(), this);
    m_grid->setListModel(m_model);
    layout->addWidget(m_grid, 1);
    resize(720, 460);
    // Typed, then Tab: on to the list, where the arrows choose and Enter takes the member. Enter in the box
    // searches, once (no button is the default).
    setTabOrder(m_text, m_grid);
    for (QPushButton *b : {find, close})
        b->setAutoDefault(false);
    connect(find, &QPushButton::clicked, this, &Thy_selected_frm::search);
    connect(m_text, &QLineEdit::returnPressed, this, &Thy_selected_frm::search);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &HyGrid::rowActivated, this, &Thy_selected_frm::pickRow);
    // Runs with the box still empty, so the first list is whatever the picker query gives for
    // empty text.
    search();
}

void Thy_selected_frm::search()
{
    using C = SqlListModel::ColumnSpec;
    using K = SqlListModel::Kind;
    Params params;
    // The helper builds the SQL and fills params; the two are handed together to setQuery.
    const QString sql = transferPickerSql(dm().db(), m_text->text(), &params);
    try {
        m_model->setQuery(sql, params,
                          {C{"cardno", QStringLiteral("会员卡号")}, C{"mingcheng", QStringLiteral("姓名")}, C{"cardkind", QStringLiteral("会员类别")},
                           C{"dianhua", QStringLiteral("电话")}, C{"dizhi", QStringLiteral("地址")}, C{"bkriqi", QStringLiteral("办卡日期"), K::Date},
                           C{"yxriqi", QStringLiteral("失效日期"), K::Date}},
                          QStringLiteral("id"));
        // Making row 0 current lets arrows and Enter on the grid start from the first hit.
        if (m_model->rowCount() > 0)
            m_grid->setCurrentIndex(m_model->index(0, 0));
    } catch (const DbError &e) {
        // A failed query is reported here instead of escaping the slot.
        showDbFailure(e);
    }
}

void Thy_selected_frm::pickRow(int row)
{
    // A negative row means no row was activated; both cases get the same prompt as an unknown
    // member.
    if (m_model->rowCount() == 0 || row < 0)
        return prompt(QStringLiteral("请选择相应的会员进行操作"));
    std::optional<MemberRecord> member;
    try {
        // Re-reading by id means the checks below see the member's current record rather than the
        // grid's copy.
        member = memberById(dm().db(), m_model->value(row, QStringLiteral("id")).toLongLong());
    } catch (const DbError &e) {
        showDbFailure(e);
        return;
    }
    // The member was removed after the list was loaded.
    if (!member)
        return prompt(QStringLiteral("请选择相应的会员进行操作"));
    if (const auto refusal = cardStateRefusal(*member, true, Clock::today()))
        return prompt(*refusal);
    // Set just before accept; on close or reject m_picked stays empty.
    m_picked = member;
    accept();
}

} // namespace hy
