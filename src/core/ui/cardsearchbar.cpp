/*
 * Builds the card search row's widgets and keeps a registry of every live bar. The constructor
 * adds the bar and the destructor removes it, so applyToAll reaches exactly the bars that exist.
 * The widgets are children of the parent widget, and the bar itself is a QObject child of it.
 */
#include "core/ui/cardsearchbar.h"

#include "core/ui/textlimit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace hy {

namespace {

// The bars alive now, on the window thread.
std::vector<CardSearchBar *> &bars()
{
    static std::vector<CardSearchBar *> all;
    return all;
}

} // namespace

CardSearchBar::CardSearchBar(QHBoxLayout *row, QWidget *parent, const Names &names, int boxMinimumWidth) : QObject(parent)
{
    m_read = new QPushButton(QStringLiteral("读卡R"), parent);
    m_read->setObjectName(names.readButton);
    row->addWidget(m_read);
    row->addWidget(new QLabel(QStringLiteral("请输入会员卡号："), parent));
    m_box = new QLineEdit(parent);
    m_box->setObjectName(names.cardBox);
    keepSingleLine(m_box);
    m_box->setMinimumWidth(boxMinimumWidth);
    row->addWidget(m_box);
    m_find = new QPushButton(QStringLiteral("查找"), parent);
    m_find->setObjectName(names.findButton);
    row->addWidget(m_find);
    bars().push_back(this);
}

CardSearchBar::~CardSearchBar() { std::erase(bars(), this); }

void CardSearchBar::applyCardControls(const CardControls &controls)
{
    m_read->setVisible(controls.readerEnabled);
    // The box becomes read-only, with no find button, only when a reader is on and typing is off.
    // Every other case leaves the box editable and the find button shown; for example, no reader
    // with typing off stays editable.
    const bool readOnly = controls.readerEnabled && !controls.typingAllowed;
    m_find->setVisible(!readOnly);
    m_box->setReadOnly(readOnly);
}

void CardSearchBar::applyToAll(const CardControls &controls)
{
    for (CardSearchBar *bar : bars())
        bar->applyCardControls(controls);
}

} // namespace hy
