/*
 * Dialog that edits the rounding settings in the IniStore under section 取整设置. The constructor
 * builds a check box and a place edit and loads both values. confirm checks the place, writes both
 * values and closes only when both writes succeed.
 */
#include "core/ui/setm0.h"

#include "core/inistore.h"
#include "core/precision.h"
#include "core/prompter.h"
#include "core/ui/okcancelrow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace hy {

TSetM0::TSetM0(IniStore &settings, QWidget *parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("SetM0"));
    setWindowTitle(QStringLiteral("取整设置"));
    m_enabled = new QCheckBox(QStringLiteral("是否取整"), this);
    m_enabled->setObjectName(QStringLiteral("chkIsRound"));
    m_place = new QLineEdit(QStringLiteral("0"), this);
    m_place->setObjectName(QStringLiteral("edtRange"));
    // Only the places the cut knows can be typed: "12" or "-12" would make every amount 0.
    m_place->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-2]?")), m_place));
    auto *explain = new QLabel(QStringLiteral("0：取整，1取一位小数前，2取两位小数前，\n-1取个位数字前，-2取十位数字前。"), this);
    explain->setObjectName(QStringLiteral("lblExplain"));

    auto *grid = new QGridLayout;
    grid->addWidget(m_enabled, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("取整范围"), this), 1, 0);
    grid->addWidget(m_place, 1, 1);
    grid->addWidget(explain, 2, 0, 1, 2);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    // Enter presses 确认, the caption given here instead of 确定; the cancel button rejects the
    // dialog.
    const auto [ok, cancel] = addOkCancelRow(this, main, "btnOK", OkCancelRow::Enter::Ok, "btnCancel", QStringLiteral("确认"));
    // A fixed size: the dialog is exactly as large as its layout asks.
    main->setSizeConstraint(QLayout::SetFixedSize);

    m_enabled->setChecked(m_settings.readBool(QStringLiteral("取整设置"), QStringLiteral("是否取整"), false));
    // setText is not checked by the validator, so the stored place reaches confirm unchecked and
    // is checked again there.
    m_place->setText(m_settings.readString(QStringLiteral("取整设置"), QStringLiteral("取整范围"), QStringLiteral("0")));

    connect(ok, &QPushButton::clicked, this, &TSetM0::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSetM0::confirm()
{
    bool isNumber = false;
    // After trimming, "" or "-" fails toInt, and isNumber stays false.
    int place = m_place->text().trimmed().toInt(&isNumber);
    // Not a number ("-", "--") is 0; so is a place a hand-edited file brought in from outside -2..2.
    if (!isNumber || !PrecisionSetting::isValidPlace(place))
        place = 0;
    bool saved = m_settings.writeBool(QStringLiteral("取整设置"), QStringLiteral("是否取整"), m_enabled->isChecked());
    // Both writes run even when the first fails: the call comes before && saved, so it is never
    // skipped.
    saved = m_settings.writeInteger(QStringLiteral("取整设置"), QStringLiteral("取整范围"), place) && saved;
    if (!saved) {
        Prompter::instance().error(QStringLiteral("设置保存失败"));
        return;
    }
    // The dialog closes only when both values were stored.
    accept();
}

} // namespace hy
