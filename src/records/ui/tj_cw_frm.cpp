/*
 * Builds the business summary dialog: a heading, a ticking clock, a from/to date bar with count,
 * print and design buttons, and grouped figure labels registered by object name in m_labels.
 * RzBitBtn1Click loads SummaryFigures for the range into m_figures, derives the totals and writes
 * each value into its label by name. On a database failure it shows the failure and keeps the
 * previous figures and labels. The first show centres the window, resets both dates to today and
 * runs the count once. print and design build report variables from m_figures, the range label and
 * the custom kind names, so they follow the last successful count.
 */
#include "records/ui/tj_cw_frm.h"

#include "core/clock.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/ui/datebox.h"
#include "core/ui/reportactions.h"
#include "core/ui/workarea.h"

#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace hy {

namespace {

// The report template stem shared by print and design; design first checks that reportTemplatePath
// of this stem exists.
const QString kStem = QStringLiteral("8_营业额汇总");

// Buttons get an object name for lookup, and autoDefault is turned off so a button does not become
// the dialog's default when it takes focus.
QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QDateEdit *dateEdit(const char *name, QWidget *parent)
{
    auto *e = new QDateEdit(Clock::today(), parent);
    acceptWrittenDates(e);
    e->setObjectName(QString::fromLatin1(name));
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    return e;
}

} // namespace

Ttj_cw_frm::Ttj_cw_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("tj_cw_frm"));
    setWindowTitle(QStringLiteral("营业汇总"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The three custom payment kind names are read from settings once, at construction; they
    // caption rows 4 to 6 of the sales group and feed the report variables, so a settings change
    // shows only in a newly built window.
    m_kindNames = BusinessSummary::customKindNames(dm().settings());

    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("营业汇总"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    heading->setAlignment(Qt::AlignCenter);
    QFont f = heading->font();
    // The heading is 1.6 times the inherited point size, in bold.
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    heading->setFont(f);
    layout->addWidget(heading);

    auto *info = new QHBoxLayout;
    info->addWidget(new QLabel(QStringLiteral("当前时间："), this));
    m_clock = new QLabel(this);
    m_clock->setObjectName(QStringLiteral("lblClock"));
    info->addWidget(m_clock);
    info->addSpacing(20);
    info->addWidget(new QLabel(QStringLiteral(" 统计时间："), this));
    m_range = new QLabel(this);
    m_range->setObjectName(QStringLiteral("lblRange"));
    info->addWidget(m_range);
    // The template's "星期几" has always read this text.
    auto *week = new QLabel(QStringLiteral("week"), this);
    week->setObjectName(QStringLiteral("lblWeek"));
    week->hide();
    info->addStretch();
    layout->addLayout(info);

    auto *bar = new QHBoxLayout;
    m_from = dateEdit("DateTimePicker1", this);
    m_to = dateEdit("DateTimePicker2", this);
    bar->addWidget(new QLabel(QStringLiteral("从："), this));
    bar->addWidget(m_from);
    bar->addWidget(new QLabel(QStringLiteral("到："), this));
    bar->addWidget(m_to);
    QPushButton *count = button(QStringLiteral("统计"), "RzBitBtn1", this);
    QPushButton *printButton = button(QStringLiteral("打印"), "btnPrint", this);
    QPushButton *designButton = button(QStringLiteral("设计"), "btnDesign", this);
    bar->addWidget(count);
    bar->addWidget(printButton);
    bar->addWidget(designButton);
    bar->addStretch();
    layout->addLayout(bar);

    // Each group box gets its own grid, handed back through grid so the following addFigure calls
    // fill it; column 1, the values, takes the spare width. g is reused for every group, so a
    // group's figures must be added before the next group call.
    auto group = [this](const QString &title, QGridLayout **grid) {
        auto *box = new QGroupBox(title, this);
        *grid = new QGridLayout(box);
        (*grid)->setColumnStretch(1, 1);
        return box;
    };
    auto *groups = new QGridLayout;
    QGridLayout *g = nullptr;
    QGroupBox *sales = group(QStringLiteral("会员消费"), &g);
    addFigure(g, 0, QStringLiteral("现金消费："), QStringLiteral("cashSales"));
    addFigure(g, 1, QStringLiteral("代金券消费："), QStringLiteral("voucherSales"));
    addFigure(g, 2, QStringLiteral("会员卡消费："), QStringLiteral("cardSales"));
    addFigure(g, 3, QStringLiteral("信用卡消费："), QStringLiteral("creditSales"));
    // Rows 4 to 6 get object names custom1 to custom3, numbered from 1 while kind names are
    // indexed from 0; a missing name in m_kindNames gives an empty caption rather than an error.
    for (int i = 0; i < 3; ++i)
        addFigure(g, 4 + i, m_kindNames.value(i), QStringLiteral("custom") + QString::number(i + 1));
    addFigure(g, 7, QStringLiteral("预付费金额："), QStringLiteral("prepaid"));
    addFigure(g, 8, QStringLiteral("       合计："), QStringLiteral("salesTotal"));
    // The sales group spans all three rows of column 0; top-ups, counted and other stack in column
    // 1; refunds and the totals box share column 2, with totals spanning rows 1 and 2.
    groups->addWidget(sales, 0, 0, 3, 1);

    QGroupBox *topUps = group(QStringLiteral("会员充值"), &g);
    addFigure(g, 0, QStringLiteral("现金充值："), QStringLiteral("cashTopUps"));
    addFigure(g, 1, QStringLiteral("信用卡充值："), QStringLiteral("bankTopUps"));
    addFigure(g, 2, QStringLiteral("初始充值："), QStringLiteral("openingTopUps"));
    addFigure(g, 3, QStringLiteral("       合计："), QStringLiteral("topUpTotal"));
    groups->addWidget(topUps, 0, 1);

    QGroupBox *counted = group(QStringLiteral("会员充次"), &g);
    addFigure(g, 0, QStringLiteral("金    额："), QStringLiteral("countedGoods"));
    groups->addWidget(counted, 1, 1);

    QGroupBox *other = group(QStringLiteral("其它收支"), &g);
    addFigure(g, 0, QStringLiteral("其它收入："), QStringLiteral("otherIncome"));
    addFigure(g, 1, QStringLiteral("其它支出："), QStringLiteral("otherExpense"));
    addFigure(g, 2, QStringLiteral("       合计："), QStringLiteral("otherNet"));
    groups->addWidget(other, 2, 1);

    QGroupBox *refunds = group(QStringLiteral("会员退卡"), &g);
    addFigure(g, 0, QStringLiteral("充值余额："), QStringLiteral("refundStored"));
    addFigure(g, 1, QStringLiteral("  充次余额："), QStringLiteral("refundCounted"));
    addFigure(g, 2, QStringLiteral("       合计："), QStringLiteral("refundTotal"));
    groups->addWidget(refunds, 0, 2);

    QGroupBox *totals = group(QString(), &g);
    addFigure(g, 0, QStringLiteral("总    计："), QStringLiteral("grandTotal"));
    addFigure(g, 1, QStringLiteral("现金合计(含初始充值)："), QStringLiteral("cashTotal"));
    addFigure(g, 2, QStringLiteral("信用卡合计："), QStringLiteral("creditTotal"));
    groups->addWidget(totals, 1, 2, 2, 1);
    layout->addLayout(groups, 1);

    // A one-second timer refreshes the clock label; showClock also runs at once so the label is
    // filled before the first tick.
    auto *clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, &Ttj_cw_frm::showClock);
    clock->start(1000);
    showClock();
    connect(count, &QPushButton::clicked, this, &Ttj_cw_frm::RzBitBtn1Click);
    connect(printButton, &QPushButton::clicked, this, &Ttj_cw_frm::print);
    connect(designButton, &QPushButton::clicked, this, &Ttj_cw_frm::design);
    resize(760, 520);
}

// The caption sits right-aligned in column 0 and the selectable value label in column 1. The value
// is registered in m_labels under its object name, which is how RzBitBtn1Click and figure() reach
// it; a name used twice would replace the earlier entry.
QLabel *Ttj_cw_frm::addFigure(QGridLayout *grid, int row, const QString &caption, const QString &name)
{
    grid->addWidget(new QLabel(caption, this), row, 0, Qt::AlignRight);
    auto *value = new QLabel(this);
    value->setObjectName(name);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(value, row, 1);
    m_labels.insert(name, value);
    return value;
}

void Ttj_cw_frm::showClock() { m_clock->setText(Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))); }

void Ttj_cw_frm::showEvent(QShowEvent *event)
{
    // Only the first show resets the dates and counts; a later show after hiding keeps the user's
    // range and figures.
    if (!m_shown) {
        m_shown = true;
        centreOnWorkArea(this);
        m_from->setDate(Clock::today());
        m_to->setDate(Clock::today());
        RzBitBtn1Click();
    }
    QDialog::showEvent(event);
}

void Ttj_cw_frm::RzBitBtn1Click()
{
    try {
        // load may throw DbError; the early return leaves the range text and every label as they
        // were from the previous count.
        m_figures = BusinessSummary::load(m_db, m_from->date(), m_to->date());
    } catch (const DbError &e) {
        showDbFailure(e);
        return;
    }
    m_range->setText(BusinessSummary::rangeText(m_from->date(), m_to->date()));
    const SummaryFigures &f = m_figures;
    const SummaryTotals t = BusinessSummary::totals(f);
    // Pairs each label name with its value; an empty optional is turned into text by
    // BusinessSummary::text. Every name here must match one given to addFigure, since the hash
    // lookup below is used without a null check. refundTotal comes from the figures, not from the
    // computed totals.
    const std::pair<const char *, std::optional<Money>> shown[] = {
        {"cashSales", f.cashSales},
        {"voucherSales", f.voucherSales},
        {"cardSales", f.cardSales},
        {"creditSales", f.creditSales},
        {"custom1", f.custom[0]},
        {"custom2", f.custom[1]},
        {"custom3", f.custom[2]},
        {"prepaid", f.prepaid},
        {"salesTotal", t.sales},
        {"cashTopUps", f.cashTopUps},
        {"bankTopUps", f.bankTopUps},
        {"openingTopUps", f.openingTopUps},
        {"topUpTotal", t.topUps},
        {"countedGoods", f.countedGoods},
        {"otherIncome", f.otherIncome},
        {"otherExpense", f.otherExpense},
        {"otherNet", t.otherNet},
        {"refundStored", f.refundStored},
        {"refundCounted", f.refundCounted},
        {"refundTotal", f.refundTotal},
        {"grandTotal", t.grand},
        {"cashTotal", t.cash},
        {"creditTotal", t.credit},
    };
    for (const auto &[name, value] : shown)
        m_labels.value(QString::fromLatin1(name))->setText(BusinessSummary::text(value));
}

ReportData Ttj_cw_frm::reportData() const
{
    ReportData data;
    // One report variable per SummaryVariable, built from m_figures and the range label of the
    // last successful count rather than the current date boxes.
    for (const SummaryVariable &v : BusinessSummary::reportVariables(m_figures, m_range->text(), m_kindNames))
        data.setVariable(v.name, v.value);
    return data;
}

bool Ttj_cw_frm::print() { return ReportPreview(kStem, reportData(), this); }

bool Ttj_cw_frm::design()
{
    // design refuses when the template file is missing, prompting and returning false; print makes
    // no such check here and returns ReportPreview's result.
    if (!QFileInfo::exists(reportTemplatePath(kStem))) {
        prompt(reportMissingText());
        return false;
    }
    ReportDesign(kStem, reportData(), this);
    return true;
}

} // namespace hy
