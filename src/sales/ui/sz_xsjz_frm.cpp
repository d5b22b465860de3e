/*
 * Edits the names of the three custom payment kinds. Each box starts from customPaymentName with
 * the NamesDialog default, and OK stores all three together through storeCustomPaymentNames.
 */
#include "sales/ui/sz_xsjz_frm.h"

#include "core/prompter.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "sales/payment.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

Tsz_xsjz_frm::Tsz_xsjz_frm(IniStore &settings, QWidget *parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("sz_xsjz_frm"));
    setWindowTitle(QStringLiteral("自定义结账"));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("商品自定义结账选项"), this);
    header->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold;"));
    layout->addWidget(header);
    auto *grid = new QGridLayout;
    // Index 0 to 2 maps to labels and object names numbered 1 to 3, for example i = 0 gives
    // "自定义结账1：" and "edtzdingyi1".
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QStringLiteral("自定义结账%1：").arg(i + 1), this), i, 0);
        m_names[i] = new QLineEdit(customPaymentName(settings, i, CustomNameDefault::NamesDialog), this);
        m_names[i]->setObjectName(QStringLiteral("edtzdingyi%1").arg(i + 1));
        keepSingleLine(m_names[i]);
        grid->addWidget(m_names[i], i, 1);
    }
    layout->addLayout(grid);
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOk");
    connect(ok, &QPushButton::clicked, this, &Tsz_xsjz_frm::accept);
    connect(cancel, &QPushButton::clicked, this, &Tsz_xsjz_frm::reject);
}

void Tsz_xsjz_frm::accept()
{
    // If storing fails, the prompt appears and the dialog stays open with the typed names; only a
    // successful store closes it.
    if (!storeCustomPaymentNames(m_settings, {m_names[0]->text(), m_names[1]->text(), m_names[2]->text()})) {
        prompt(QStringLiteral("保存失败"));
        return;
    }
    QDialog::accept();
}

} // namespace hy
