/*
 * Builds the common frame of the member record dialogs: member boxes on top, then a grid bound to
 * a SqlListModel that each subclass fills with its query. Sizing and grid setup wait for the first
 * show. The id helpers let subclasses act on the current row and return to it after a reload.
 */
#include "sales/ui/countedrecordbase.h"

#include "core/datamodule.h"
#include "core/listmodel.h"
#include "core/ui/hygrid.h"
#include "members/ui/memberboxes.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace hy {

CountedRecordBase::CountedRecordBase(const MemberRecord &member, const char *name, const QString &caption, QWidget *parent)
    : QDialog(parent), m_member(member)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_layout = new QVBoxLayout(this);
    auto *boxes = new QGridLayout;
    addMemberBoxes(this, boxes, 0, member, nullptr);
    m_layout->addLayout(boxes);
    m_grid = new HyGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    // The grid's saved layout is keyed by the object name set above, so setObjectName has to run
    // first.
    m_grid->setLayoutSection(objectName());
    m_model = new SqlListModel(dm().db(), this);
    m_grid->setListModel(m_model);
    m_layout->addWidget(m_grid, 1);
}

void CountedRecordBase::showEvent(QShowEvent *event)
{
    if (!m_sized) {
        m_sized = true;
        // Done only on the first show, so a size the user changes survives when the dialog is
        // shown again.
        resize(760, 520);
        SetupGrid(m_grid, objectName());
    }
    QDialog::showEvent(event);
}

qint64 CountedRecordBase::currentId() const
{
    const int row = m_grid->currentIndex().row();
    // No current row gives id 0, which the delete helpers treat as nothing selected.
    return row < 0 ? 0 : m_model->value(row, QStringLiteral("id")).toLongLong();
}

void CountedRecordBase::reloadKeeping(qint64 id)
{
    // Read again at the row: its place from the database, not from fetching every page before it.
    int row = m_model->reloadAt(QStringLiteral("id"), id);
    // When the id is gone but rows remain, the first row becomes current; an empty list leaves no
    // current index.
    if (row < 0 && m_model->rowCount() > 0)
        row = 0;
    if (row >= 0)
        m_grid->setCurrentIndex(m_model->index(row, 0));
}

QString CountedRecordBase::spCaption(const char *key, const char *def)
{
    return dm().settings().readString(QStringLiteral("sp"), QString::fromLatin1(key), QString::fromUtf8(def));
}

} // namespace hy
