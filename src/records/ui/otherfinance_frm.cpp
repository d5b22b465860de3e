/*
 * Provides the entry dialog for other income or expense and the list declaration that shows those
 * records. Both are driven by an OtherFinanceKind, which supplies the table, captions, form names
 * and report stems, and by the OtherFinance rules built from it. The dialog collects company,
 * item, amount, memo, date and staff into an OtherFinanceEntry. It asks the rules for a refusal,
 * stores the row and then offers the voucher. Voucher preview and voucher design share
 * voucherData, and the list's "查看", "设计打印单据" and delete reach the same kind through lambdas that
 * capture a pointer to it.
 */
#include "records/ui/otherfinance_frm.h"

#include "core/ui/datebox.h"
#include "core/ui/savefailure.h"
#include "core/chinesecapitals.h"
#include "core/clock.h"
#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/ui/moneykeyfilter.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/reportactions.h"
#include "core/ui/textlimit.h"
#include "sales/numbers.h"
#include "core/ui/workarea.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

namespace {

// Creates a line edit owned by parent, with a Latin-1 object name so other code can find it by
// name.
QLineEdit *lineEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

} // namespace

namespace {

// The voucher's values of a row for its template; false (and the message shown) when there is none.
bool voucherData(Database &db, const OtherFinanceKind &kind, qint64 id, ReportData *data)
{
    // The template is checked before any query, so a missing file shows reportMissingText and the
    // database is not read.
    if (!QFileInfo::exists(reportTemplatePath(kind.voucherStem))) {
        prompt(reportMissingText());
        return false;
    }
    try {
        // The row's values are used twice: as the report's variables and as its single data row.
        // The template can use them either way.
        const QHash<QString, QString> values = OtherFinance(kind).voucherValues(db, id);
        data->variables = values;
        // A database error is shown here and false is returned, so neither preview nor design runs
        // on empty data.
        data->addRow(values);
    } catch (const DbError &e) {
        showDbFailure(e);
        return false;
    }
    return true;
}

} // namespace

bool previewOtherFinanceVoucher(Database &db, const OtherFinanceKind &kind, qint64 id, QWidget *parent)
{
    ReportData data;
    // Short-circuits, so ReportPreview runs only when the data was filled; the result is the
    // preview's own.
    return voucherData(db, kind, id, &data) && ReportPreview(kind.voucherStem, data, parent);
}

bool designOtherFinanceVoucher(Database &db, const OtherFinanceKind &kind, qint64 id, QWidget *parent)
{
    ReportData data;
    if (!voucherData(db, kind, id, &data))
        return false;
    // ReportDesign's outcome is not inspected; true here only means the template and the row's
    // data were found.
    ReportDesign(kind.voucherStem, data, parent);
    return true;
}

TOtherFinanceEntry::TOtherFinanceEntry(Database &db, const OtherFinanceKind &kind, QWidget *parent) : QDialog(parent), m_db(db), m_rules(kind)
{
    setObjectName(kind.entryForm);
    setWindowTitle(kind.entryCaption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(kind.heading, this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    heading->setAlignment(Qt::AlignCenter);
    QFont f = heading->font();
    // The heading is 1.4 times the default point size and bold.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    heading->setFont(f);
    layout->addWidget(heading);

    m_company = lineEdit("edtgsmc", this);
    m_item = new QComboBox(this);
    m_item->setObjectName(QStringLiteral("cmbxm"));
    // The item combo is editable with NoInsert, so typed text is read through currentText but
    // never added to the list.
    m_item->setEditable(true);
    m_item->setInsertPolicy(QComboBox::NoInsert);
    m_amount = lineEdit("RzEdit2", this);
    installMoneyKeyFilter(m_amount);
    m_capitals = lineEdit("edtdxjine", this);
    m_capitals->setReadOnly(true);
    m_memo = lineEdit("edtbz", this);
    limitToColumn(m_company, kind.table, QStringLiteral("gsmc"));
    limitToColumn(m_item->lineEdit(), kind.table, kind.itemColumn);
    limitToColumn(m_memo, kind.table, QStringLiteral("bz"));
    // The date starts at Clock::today(), not the system date directly.
    m_date = new QDateEdit(Clock::today(), this);
    acceptWrittenDates(m_date);
    m_date->setObjectName(QStringLiteral("dtprq"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_staff = new QComboBox(this);
    m_staff->setObjectName(QStringLiteral("cmbywy"));

    auto *form = new QGridLayout;
    // Each caption sits in column 0 and its widget in column 1, in this order. The item and staff
    // captions come from the kind.
    const std::pair<QString, QWidget *> rows[] = {
        {QStringLiteral("公司名称："), m_company},
        {kind.itemCaption + QStringLiteral("："), m_item},
        {QStringLiteral("金额小写："), m_amount},
        {QStringLiteral("金额大写："), m_capitals},
        {QStringLiteral("摘　　要："), m_memo},
        {QStringLiteral("时　　间："), m_date},
        {kind.staffCaption, m_staff},
    };
    int r = 0;
    for (const auto &[caption, widget] : rows) {
        form->addWidget(new QLabel(caption, this), r, 0, Qt::AlignRight);
        form->addWidget(widget, r++, 1);
    }
    form->setColumnStretch(1, 1);
    layout->addLayout(form);
    // The OK button's object name "RzBitBtn1" is looked up again by findChild when a save fails.
    const auto [ok, cancel] = addOkCancelRow(this, layout, "RzBitBtn1", OkCancelRow::Enter::Neither, "RzBitBtn2");
    layout->addStretch();
    resize(420, 320);

    // Items and staff share one try. If items fail, the staff list stays empty and the staff combo
    // gets no entries, but the dialog still opens.
    try {
        m_item->addItems(m_rules.items(db));
        m_staffList = LoadStaffList(db);
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    // No item is preselected and the edit text is blank, so the user must pick or type one.
    m_item->setCurrentIndex(-1);
    m_item->setEditText(QString());
    // Names and Ids are parallel lists, walked by the Ids count. Each name carries its id,
    // converted to a long long, as item data.
    for (int i = 0; i < m_staffList.Ids.size(); ++i)
        m_staff->addItem(m_staffList.Names[i], m_staffList.Ids[i].toLongLong());
    // With no staff chosen, RzBitBtn1Click leaves staffId at the entry's default.
    m_staff->setCurrentIndex(-1);

    // The capitals follow editingFinished, which fires on Enter or on focus loss. RzBitBtn1Click
    // does not recompute them.
    connect(m_amount, &QLineEdit::editingFinished, this, &TOtherFinanceEntry::RzEdit2Exit);
    connect(ok, &QPushButton::clicked, this, &TOtherFinanceEntry::RzBitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TOtherFinanceEntry::showEvent(QShowEvent *event)
{
    // The dialog is centred only on its first show, so a position the user chose is kept when it
    // is shown again.
    if (!m_shown) {
        m_shown = true;
        centreOnWorkArea(this);
    }
    QDialog::showEvent(event);
}

void TOtherFinanceEntry::RzEdit2Exit() { m_capitals->setText(MoneyToChineseCapitals(moneyOrZero(m_amount->text()))); }

void TOtherFinanceEntry::RzBitBtn1Click()
{
    if (perhapsBooked(this))
        return; // perhaps booked: not again from this window
    OtherFinanceEntry e;
    e.company = m_company->text();
    e.item = m_item->currentText();
    e.amountText = m_amount->text();
    e.memo = m_memo->text();
    e.date = m_date->date();
    // The staff id is set only when a staff entry is selected (index 0 or more).
    if (m_staff->currentIndex() >= 0)
        e.staffId = m_staff->currentData().toLongLong();
    // The rules decide validity. A non-empty refusal is shown and nothing is stored.
    if (const QString refusal = m_rules.refusal(e); !refusal.isEmpty())
        return prompt(refusal);
    qint64 id = 0;
    try {
        // store returns the new row's id, which the voucher preview below needs.
        id = m_rules.store(m_db, e);
    } catch (const DbError &error) {
        // The failure is reported under "添加失败" together with the OK button. The fields keep their
        // values so the user can retry.
        return void(showSaveFailure(error, QStringLiteral("添加失败"), findChild<QPushButton *>(QStringLiteral("RzBitBtn1"))));
    }
    // Booked: the next "确定" starts a new entry, whatever the voucher does.
    m_amount->clear();
    // Company, item, date and staff stay for the next entry. Only amount, capitals and memo are
    // cleared.
    m_capitals->clear();
    m_memo->clear();
    if (ask(QStringLiteral("是否打印单据")))
        previewOtherFinanceVoucher(m_db, m_rules.kind(), id, this);
    // "添加成功" follows the voucher question whether or not a voucher was previewed or its template
    // existed.
    prompt(QStringLiteral("添加成功"));
}

ViewerSpec otherFinanceListDeclaration(const OtherFinanceKind &kind)
{
    using Kind = SqlListModel::Kind;
    // The rules object is used here only for the list's SELECT, FROM and date column.
    const OtherFinance rules(kind);
    ViewerSpec v;
    v.formName = kind.listForm;
    v.caption = kind.listCaption;
    ViewerSelect q;
    q.select = rules.listSelect();
    q.from = rules.listFrom();
    q.dateColumn = rules.listDateColumn();
    v.query.selects = {q};
    v.searchButtonText = QStringLiteral("查询");
    v.designButtonText = QStringLiteral("打印设计");
    v.filterRow = FilterRowMenu::None;
    // The id column is loaded but hidden, amounts are summed into the footer, and the item column
    // is the label.
    v.columns = {column(QStringLiteral("id"), QStringLiteral("编号"), Kind::Integer).hide(),
                 column(kind.itemColumn, kind.itemCaption).label(),
                 column(QStringLiteral("jine"), QStringLiteral("金额"), Kind::Money).sum(),
                 column(QStringLiteral("ywymc"), QStringLiteral("经办人")),
                 column(QStringLiteral("bz"), QStringLiteral("备注")),
                 column(QStringLiteral("gsmc"), QStringLiteral("公司名称")),
                 column(QStringLiteral("rq"), QStringLiteral("日期"), Kind::Date)};
    // Sorting by date, then id, keeps rows of the same day in the order they were stored.
    v.orderBy = QStringLiteral("rq, id");
    v.report = {kind.listStem};
    // reportData sets 开始日期 and 结束日期 first and calls this afterwards, so these prefixed texts
    // replace the plain dates. The kind's third variable is set to an empty string.
    v.reportVariables = [third = kind.thirdListVariable](const TRecordViewer &w, ReportData &data) {
        data.setVariable(QStringLiteral("开始日期"), QStringLiteral("从： ") + w.fromDate()->date().toString(QStringLiteral("yyyy-MM-dd")));
        data.setVariable(QStringLiteral("结束日期"), QStringLiteral("到： ") + w.toDate()->date().toString(QStringLiteral("yyyy-MM-dd")));
        data.setVariable(third, QString());
    };
    // The lambdas hold a pointer to kind, so the kind passed in must outlive the viewer built from
    // this declaration.
    const OtherFinanceKind *k = &kind;
    v.actions = {{QStringLiteral("查看"), QStringLiteral("actView"),
                  [k](TRecordViewer &w, const ViewerRow &row) { previewOtherFinanceVoucher(w.db(), *k, row.id(), &w); }},
                 {QStringLiteral("设计打印单据"), QStringLiteral("actDesignVoucher"),
                  [k](TRecordViewer &w, const ViewerRow &row) { designOtherFinanceVoucher(w.db(), *k, row.id(), &w); }}};
    ViewerDelete del;
    del.question = [](const ViewerRow &) { return QStringLiteral("确认要删除？"); };
    // Each delete builds a fresh OtherFinance from the kind and removes by the row's id.
    del.apply = [k](Database &db, const ViewerRow &row) { OtherFinance(*k).remove(db, row.id()); };
    v.remove = del;
    return v;
}

} // namespace hy
