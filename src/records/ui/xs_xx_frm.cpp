/*
 * Shows one sale read-only: twelve line edits from kBoxes, a disabled rating combo and a grid of
 * the sale's lines. The caller sets SaleId before showing; the first show runs load, which binds
 * the lines query to SaleId and fills the boxes from one join of xs, hy and zy, keeping the member
 * id. reportData turns the box captions into variable names and adds the member's current balance
 * and points and one row per line, for both print and print design.
 */
#include "records/ui/xs_xx_frm.h"

#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/listmodel.h"
#include "core/money.h"
#include "core/prompter.h"
#include "core/ui/entermoveson.h"
#include "core/ui/hygrid.h"
#include "core/ui/reportactions.h"
#include "records/salerecords.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

namespace {

using Kind = SqlListModel::Kind;

// An object name with its caption; the caption without its final character is also the box's
// report variable name.
struct Box {
    const char *name;
    const char *label;
};
// The boxes in their order on the form: member, then sale.
const Box kBoxes[] = {{"edthycardno", "会员卡号："}, {"edthymingcheng", "会员姓名："}, {"edthybkriqi", "办卡日期："},
                      {"edtdianhua", "电话："},      {"edtdizhi", "地址："},           {"edtarea", "描述："},
                      {"edtbuyriqi", "消费日期："},  {"edtKeHZDH", "客户账单号："},    {"edtcpbianhao", "消费描述："},
                      {"edtjine", "金额："},         {"edtjifen", "积分："},           {"edtjbr", "经办人："}};

} // namespace

Txs_xx_frm::Txs_xx_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("xs_xx_frm"));
    setWindowTitle(QStringLiteral("销售明细"));
    resize(760, 560);
    // Every box only shows the sale: greyed as the other windows' read-only boxes are.
    setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: #eeeeee; }"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    int i = 0;
    for (const Box &b : kBoxes) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(b.name));
        e->setReadOnly(true);
        // Three boxes per row: box i goes to row i / 3, its label at column (i % 3) * 2 and the
        // edit just right of it; for i = 7 ("客户账单号") that is row 2, columns 2 and 3.
        form->addWidget(new QLabel(QString::fromUtf8(b.label), this), i / 3, (i % 3) * 2);
        form->addWidget(e, i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    m_rating = new QComboBox(this);
    m_rating->setObjectName(QStringLiteral("cmbKeHPJ"));
    m_rating->addItems({QStringLiteral("满意"), QStringLiteral("一般"), QStringLiteral("不满意")});
    m_rating->setEnabled(false);
    // The rating continues the same layout with i = 12, so it lands on row 4, columns 0 and 1.
    form->addWidget(new QLabel(QStringLiteral("客户评价："), this), i / 3, (i % 3) * 2);
    form->addWidget(m_rating, i / 3, (i % 3) * 2 + 1);
    layout->addLayout(form);

    m_lines = new SqlListModel(db, this);
    m_grid = new HyGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setListModel(m_lines);
    layout->addWidget(m_grid, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *print = new QPushButton(QStringLiteral("打印"), this);
    print->setObjectName(QStringLiteral("btnPrint"));
    auto *design = new QPushButton(QStringLiteral("打印设计"), this);
    design->setObjectName(QStringLiteral("btnDesign"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {print, design, cancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // Print and design share the "提货单查看详细" template and rebuild the report data at each click.
    connect(print, &QPushButton::clicked, this, [this] { ReportPreview(QStringLiteral("提货单查看详细"), reportData(), this); });
    connect(design, &QPushButton::clicked, this, [this] { ReportDesign(QStringLiteral("提货单查看详细"), reportData(), this); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Finds the box by object name among the dialog's children; a name not in kBoxes gives null.
QLineEdit *Txs_xx_frm::box(const QString &name) const { return findChild<QLineEdit *>(name); }

void Txs_xx_frm::showEvent(QShowEvent *event)
{
    // Loads only on the first show, so SaleId must be set before the dialog is shown; later shows
    // keep the loaded content.
    if (!m_loaded)
        load();
    QDialog::showEvent(event);
}

void Txs_xx_frm::load()
{
    // Set first, so a load that fails is not retried on the next show.
    m_loaded = true;
    const QVector<SqlListModel::ColumnSpec> columns = {
        {QStringLiteral("spmc"), QStringLiteral("商品名称")},
        {QStringLiteral("danwei"), QStringLiteral("单位")},
        {QStringLiteral("guige"), QStringLiteral("规格")},
        {QStringLiteral("danjia"), QStringLiteral("单价"), Kind::Money},
        {QStringLiteral("shuliang"), QStringLiteral("数量"), Kind::Quantity},
        {QStringLiteral("zhekou"), QStringLiteral("折扣"), Kind::Rate},
        {QStringLiteral("jine"), QStringLiteral("金额"), Kind::Money, SqlListModel::Footer::Sum},
    };
    try {
        // The lines query is bound even when SaleId is 0, so the grid gets its columns and footer;
        // for 0 the boxes stay empty and m_memberId is left as it was.
        m_lines->setQuery(saleLinesSql(m_db, PrecisionSetting::read(dm().settings())), {{QStringLiteral(":key"), SaleId}}, columns,
                          QStringLiteral("id"));
        SetupGrid(m_grid, objectName());
        if (SaleId == 0)
            return;
        Query q(m_db,
                QStringLiteral("SELECT xs.hycardno, hy.mingcheng, hy.bkriqi, hy.dianhua, hy.dizhi, hy.area, xs.buyriqi, xs.KeHZDH, xs.cpbianhao, "
                               "xs.jine, xs.jifen, zy.mingcheng, COALESCE(xs.KeHPJ, 0), xs.hybianhao "
                               "FROM xs LEFT JOIN hy ON hy.id = xs.hybianhao LEFT JOIN zy ON zy.id = xs.zyid WHERE xs.id = :id"),
                {{":id", SaleId}});
        q.exec();
        // With no head row for the id, the boxes stay empty while the lines remain as queried.
        if (!q.next())
            return;
        // The order matches kBoxes index by index, since the loop below pairs texts[i] with the
        // i-th box; query columns 12 and 13 are the rating and the member id.
        const QString texts[] = {q.value(0).toString(),
                                 q.value(1).toString(),
                                 Database::dateFromDb(q.value(2)).toString(QStringLiteral("yyyy-MM-dd")),
                                 q.value(3).toString(),
                                 q.value(4).toString(),
                                 q.value(5).toString(),
                                 Database::dateTimeFromDb(q.value(6)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                 q.value(7).toString(),
                                 q.value(8).toString(),
                                 Money::fromDb(q.value(9)).toString(2),
                                 SqlListModel::displayText(q.value(10), Kind::Points),
                                 q.value(11).toString()};
        int i = 0;
        for (const Box &b : kBoxes)
            box(QString::fromLatin1(b.name))->setText(texts[i++]);
        // A null KeHPJ becomes 0 in the query and other values are clamped to the three items,
        // e.g. 5 shows "不满意" and -1 shows "满意".
        m_rating->setCurrentIndex(qBound(0, q.value(12).toInt(), 2));
        // Kept for reportData, which looks up the member's current balance and points by it.
        m_memberId = q.value(13).toLongLong();
    } catch (const DbError &e) {
        showDbFailure(e);
    }
}

ReportData Txs_xx_frm::reportData() const
{
    ReportData data;
    for (const Box &b : kBoxes) {
        QString label = QString::fromUtf8(b.label);
        // Drops the trailing full-width colon, so "会员卡号：" becomes the variable 会员卡号.
        label.chop(1);
        data.setVariable(label, box(QString::fromLatin1(b.name))->text());
    }
    data.setVariable(QStringLiteral("客户评价"), m_rating->currentText());
    // Balance and points default to zero when the member row is missing or the query fails; the
    // three variables below are set even after a failure.
    Money balance;
    QVariant points = 0;
    try {
        Query q(m_db, QStringLiteral("SELECT ye, jifen FROM hy WHERE id = :id"), {{":id", m_memberId}});
        q.exec();
        if (q.next()) {
            balance = Money::fromDb(q.value(0));
            points = q.value(1);
        }
        // Each line becomes a report row keyed by field name, with the same display text the grid
        // uses.
        m_lines->forEachRow([&](const QVariantList &values) {
            QHash<QString, QString> row;
            for (int c = 0; c < m_lines->columns().size(); ++c)
                row.insert(m_lines->columns()[c].field, SqlListModel::displayText(values[c], m_lines->columns()[c].kind));
            data.addRow(row);
        });
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    data.setVariable(QStringLiteral("可用余额"), balance.toString(2));
    data.setVariable(QStringLiteral("可用积分"), SqlListModel::displayText(points, Kind::Points));
    // Column 6 is jine, the only column declared with a Sum footer.
    data.setVariable(QStringLiteral("合计金额"), m_lines->footerText(6));
    return data;
}

void Txs_xx_frm::keyPressEvent(QKeyEvent *event)
{
    // Enter moves to the next box, as in the other forms of the desk.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter is consumed here and never reaches QDialog, so it neither accepts the dialog nor
        // clicks a button; with no focus widget it does nothing.
        if (QWidget *box = focusWidget())
            moveFocusOn(box);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace hy
