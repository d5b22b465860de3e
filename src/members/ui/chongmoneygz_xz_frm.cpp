/*
 * Edits one top-up bonus rule of either table. The constructor fills the card-kind choices from
 * the database and, for an existing id, fills the boxes from the stored rule. accept passes the
 * raw texts to checkTopUpRule and closes only when the check accepts, leaving the checked rule for
 * rule(). The table decides the value caption and whether the ratio example is shown.
 */
#include "members/ui/chongmoneygz_xz_frm.h"

#include "core/datamodule.h"
#include "core/prompter.h"
#include "core/ui/okcancelrow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace hy {

Tchongmoneygz_xz_frm::Tchongmoneygz_xz_frm(TopUpBonusTable table, qint64 ruleId, QWidget *parent) : QDialog(parent), m_table(table), m_ruleId(ruleId)
{
    setObjectName(QStringLiteral("chongmoneygz_xz_frm"));
    setWindowTitle(QStringLiteral("充值规则"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *grid = new QGridLayout(this);
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    m_lower = edit("edtLower");
    m_upper = edit("edtUpper");
    m_value = edit("edtValue");
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cmbCardKind"));
    const bool ratio = table == TopUpBonusTable::Ratio;
    grid->addWidget(new QLabel(QStringLiteral("充值下限："), this), 0, 0, Qt::AlignRight);
    grid->addWidget(m_lower, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("充值上限："), this), 1, 0, Qt::AlignRight);
    grid->addWidget(m_upper, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("-1表示无穷大"), this), 1, 2);
    auto *valueLabel = new QLabel(ratio ? QStringLiteral("赠送比率：") : QStringLiteral("赠送金额："), this);
    valueLabel->setObjectName(QStringLiteral("lblValue"));
    grid->addWidget(valueLabel, 2, 0, Qt::AlignRight);
    grid->addWidget(m_value, 2, 1);
    if (ratio) {
        auto *example = new QLabel(QStringLiteral("例0.1表示赠送10%"), this);
        example->setObjectName(QStringLiteral("lblExample"));
        grid->addWidget(example, 2, 2);
    }
    grid->addWidget(new QLabel(QStringLiteral("会员卡种类："), this), 3, 0, Qt::AlignRight);
    grid->addWidget(m_kind, 3, 1);
    auto *bl = new QHBoxLayout;
    const auto [ok, cancel] = addOkCancelButtons(this, bl, "btnOk");
    grid->addLayout(bl, 4, 0, 1, 3);
    connect(ok, &QPushButton::clicked, this, &Tchongmoneygz_xz_frm::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    for (const auto &[name, id] : loadCardKindChoices(dm().db()))
        m_kind->addItem(name, id);
    // No kind starts selected, so a new rule needs an explicit choice.
    m_kind->setCurrentIndex(-1);
    if (ruleId >= 0) {
        // If the id is not found, the boxes stay empty and m_rule keeps its default.
        if (const auto stored = topUpRuleById(dm().db(), table, ruleId)) {
            m_rule = *stored;
            m_lower->setText(plainMoneyText(stored->lower));
            m_upper->setText(plainMoneyText(stored->upper));
            m_value->setText(topUpRuleValueText(table, *stored));
            m_kind->setCurrentIndex(m_kind->findData(stored->cardKindId)); // -1 when the kind is gone
        }
    }
}

void Tchongmoneygz_xz_frm::accept()
{
    TopUpRuleEntry entry{m_lower->text(), m_upper->text(), m_value->text(), std::nullopt};
    // With no kind chosen, cardKindId stays nullopt; checkTopUpRule decides whether that is
    // refused.
    if (m_kind->currentIndex() >= 0)
        entry.cardKindId = m_kind->currentData().toLongLong();
    // The rule's own id is passed only when editing; a new rule passes nullopt.
    const TopUpRuleCheck check = checkTopUpRule(dm().db(), m_table, entry, m_ruleId >= 0 ? std::optional<qint64>(m_ruleId) : std::nullopt);
    if (!check.accepted()) {
        prompt(check.refusal);
        return;
    }
    // bianhao is not part of the entry, so the loaded rule's number is carried across the replace.
    // id becomes m_ruleId, which is -1 for a new rule.
    const QString bianhao = m_rule.bianhao;
    m_rule = check.rule;
    m_rule.id = m_ruleId;
    m_rule.bianhao = bianhao;
    QDialog::accept();
}

} // namespace hy
