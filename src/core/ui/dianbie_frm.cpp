/*
 * Builds a small fixed-size dialog with one line edit holding the branch name read from the data
 * module. save stores the edited text and closes with accept, or shows a failure message and keeps
 * the dialog open.
 */
#include "core/ui/dianbie_frm.h"

#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"

#include "core/branchname.h"
#include "core/datamodule.h"
#include "core/prompter.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace hy {

Tdianbie_frm::Tdianbie_frm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dianbie_frm"));
    setWindowTitle(QStringLiteral("店别"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("店别标识："), this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edtdianbie"));
    m_edit->setText(storedBranchName(dm()));
    keepSingleLine(m_edit); // a pasted line break would become a line of the settings file
    row->addWidget(m_edit, 1);
    layout->addLayout(row);
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::Ok);
    connect(ok, &QPushButton::clicked, this, &Tdianbie_frm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The width is fixed at 320 and the height taken from the layout's size hint, so the dialog
    // cannot be resized; it is then centred on the primary screen.
    setFixedSize(320, sizeHint().height());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Tdianbie_frm::save()
{
    if (!storeBranchName(dm(), m_edit->text())) {
        prompt(QStringLiteral("店别保存失败"));
        return;
    }
    accept();
}

} // namespace hy
