/*
 * Builds one purchase or purchase-return voucher in memory and books it. The upper grid lists
 * stocked goods, filtered as the find box is typed in. A double click runs Tjh_xz_frm for price
 * and quantity and appends the resulting line to m_voucher. The lower table is redrawn from
 * m_voucher.lines by showLines after each change. save copies staff, date and kind into the
 * voucher and hands it to savePurchase; on success, reset proposes a new number, sets today's date
 * and clears the lines.
 */
#include "sales/ui/jh_xs_frm.h"

#include "core/ui/datebox.h"
#include "core/ui/savefailure.h"
#include "core/clock.h"
#include "core/dbfailure.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/hygrid.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "sales/numbers.h"
#include "sales/productinfo.h"
#include "sales/refusal.h"
#include "sales/ui/jh_xz_frm.h"
#include "core/ui/workarea.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace hy {

Tjh_xs_frm::Tjh_xs_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("jh_xs_frm"));
    setWindowTitle(QStringLiteral("进货"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);

    auto *goodsBox = new QGroupBox(QStringLiteral("双击表格中的商品，进行进货明细的添加"), this);
    auto *goodsLayout = new QVBoxLayout(goodsBox);
    auto *findRow = new QHBoxLayout;
    findRow->addWidget(new QLabel(QStringLiteral("查找："), goodsBox));
    m_find = new QLineEdit(goodsBox);
    m_find->setObjectName(QStringLiteral("edtFind"));
    keepSingleLine(m_find);
    findRow->addWidget(m_find, 1);
    goodsLayout->addLayout(findRow);
    m_model = new SqlListModel(db, this);
    m_goods = new HyGrid(goodsBox);
    m_goods->setObjectName(QStringLiteral("DBGridEh1"));
    m_goods->setLayoutSection(objectName() + QStringLiteral("DBGridEh1"));
    m_goods->setListModel(m_model);
    goodsLayout->addWidget(m_goods);
    layout->addWidget(goodsBox, 3);

    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("经办职员："), this));
    m_staffBox = new QComboBox(this);
    m_staffBox->setObjectName(QStringLiteral("cbbzy"));
    // Room for a long name (eight characters) whatever names the list holds.
    m_staffBox->setMinimumContentsLength(8);
    m_staffBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    head->addWidget(m_staffBox);
    head->addWidget(new QLabel(QStringLiteral("入库单号："), this));
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("edtbianhao"));
    m_number->setReadOnly(true);
    head->addWidget(m_number);
    head->addWidget(new QLabel(QStringLiteral("日期："), this));
    m_date = new QDateEdit(this);
    acceptWrittenDates(m_date);
    m_date->setObjectName(QStringLiteral("dtpriqi"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    head->addWidget(m_date);
    head->addWidget(new QLabel(QStringLiteral("进退货选择："), this));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cbbjth"));
    m_kind->addItems({kPurchase, kPurchaseReturn});
    head->addWidget(m_kind);
    head->addStretch();
    layout->addLayout(head);

    m_lines = new QTableWidget(0, 6, this);
    m_lines->setObjectName(QStringLiteral("DBGridEh2"));
    m_lines->setHorizontalHeaderLabels({QStringLiteral("商品名称"), QStringLiteral("单位"), QStringLiteral("规格"), QStringLiteral("单价"),
                                        QStringLiteral("数量"), QStringLiteral("金额")});
    m_lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lines->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lines->setAlternatingRowColors(true);
    m_lines->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_lines->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *remove = new QAction(QStringLiteral("删除"), m_lines);
    remove->setObjectName(QStringLiteral("N1"));
    m_lines->addAction(remove);
    layout->addWidget(m_lines, 2);

    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::Neither);

    using Spec = SqlListModel::ColumnSpec;
    const QVector<Spec> columns = {{QStringLiteral("mingcheng"), QStringLiteral("商品名称")},
                                   {QStringLiteral("danwei"), QStringLiteral("单位")},
                                   {QStringLiteral("guige"), QStringLiteral("规格")},
                                   {QStringLiteral("xinghao"), QStringLiteral("条形码")},
                                   {QStringLiteral("danjia"), QStringLiteral("成本价"), Spec::Kind::Money}};
    try {
        // Only goods of kind kStockedGoods are listed, keyed on id, which addLine reads back to
        // load the product.
        m_model->setQuery(QStringLiteral("SELECT id, mingcheng, danwei, guige, xinghao, danjia FROM sp WHERE splx = :k"), {{":k", kStockedGoods}},
                          columns, QStringLiteral("id"));
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    m_staff = LoadStaffList(db);
    m_staffBox->addItems(m_staff.Names);
    // Index -1 leaves no staff member chosen unless the linked operator is found below; save then
    // books an empty name and id 0.
    m_staffBox->setCurrentIndex(-1);
    // An operator linked to a staff member purchases as that member.
    const qint64 own = linkedStaffId(db);
    // The lookup runs only for a nonzero linked id; when the id is found, the box is locked so
    // another staff member cannot be picked.
    if (const int at = own ? m_staff.indexOfId(own) : -1; at >= 0) {
        m_staffBox->setCurrentIndex(at);
        m_staffBox->setEnabled(false);
    }

    // Each keystroke filters the goods grid at once through the model's quick filter.
    connect(m_find, &QLineEdit::textChanged, this, [this](const QString &text) { m_model->setQuickFilter(text); });
    connect(m_goods, &HyGrid::rowActivated, this, &Tjh_xs_frm::addLine);
    connect(remove, &QAction::triggered, this, &Tjh_xs_frm::removeCurrentLine);
    connect(ok, &QPushButton::clicked, this, &Tjh_xs_frm::save);
    connect(cancel, &QPushButton::clicked, this, &Tjh_xs_frm::reject);
    // reset fills in the number, the date and the empty lines for the first time.
    reset();
}

void Tjh_xs_frm::showEvent(QShowEvent *event)
{
    if (!m_sized) {
        m_sized = true;
        sizeToWorkArea(this);
        SetupGrid(m_goods, m_goods->layoutSection());
    }
    QDialog::showEvent(event);
}

void Tjh_xs_frm::reset()
{
    try {
        // A failure leaves the number box blank instead of showing a stale number; the date and
        // lines are still reset.
        m_number->setText(proposedVoucherNo(m_db));
    } catch (const DbError &e) {
        m_number->clear();
        showDbFailure(e);
    }
    m_date->setDate(Clock::today());
    m_voucher.lines.clear();
    showLines();
}

void Tjh_xs_frm::addLine(int goodsRow)
{
    // A row outside the model, such as -1, is ignored.
    if (goodsRow < 0 || goodsRow >= m_model->rowCount())
        return;
    // The product is loaded again by id so the line dialog gets the stored data; a product that
    // cannot be loaded adds nothing.
    const auto product = loadProduct(m_db, m_model->value(goodsRow, QStringLiteral("id")).toLongLong());
    if (!product)
        return;
    Tjh_xz_frm dialog(*product, this);
    // Cancelling the line dialog adds no line.
    if (runDialog(dialogRunner, dialog) != QDialog::Accepted)
        return;
    m_voucher.lines << dialog.line();
    showLines();
    // The new line is always the last one, so size - 1 selects it; a third line, for example,
    // selects row 2.
    m_lines->selectRow(int(m_voucher.lines.size()) - 1);
}

void Tjh_xs_frm::removeCurrentLine()
{
    const int row = m_lines->currentRow();
    // No selected row (-1) or a row past the lines is ignored.
    if (row < 0 || row >= m_voucher.lines.size())
        return;
    m_voucher.lines.removeAt(row);
    showLines();
}

void Tjh_xs_frm::showLines()
{
    // The row count follows the lines first, then every cell is replaced with a new item, so no
    // text from the previous state is left behind.
    m_lines->setRowCount(int(m_voucher.lines.size()));
    for (int r = 0; r < m_voucher.lines.size(); ++r) {
        const PurchaseLine &l = m_voucher.lines.at(r);
        // The amount comes from the line's amount(), and price and amount show two decimals.
        const QStringList texts = {l.name, l.unit, l.spec, l.price.toString(2), l.quantity.toString(), l.amount().toString(2)};
        for (int c = 0; c < texts.size(); ++c) {
            auto *item = new QTableWidgetItem(texts.at(c));
            // Columns 3 to 5 hold price, quantity and amount and are right-aligned.
            if (c >= 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_lines->setItem(r, c, item);
        }
    }
}

void Tjh_xs_frm::save()
{
    // The OK button is found by its object name so that showSaveFailure can act on it.
    QPushButton *ok = findChild<QPushButton *>(QStringLiteral("btnOk"));
    if (perhapsBooked(this))
        return; // perhaps booked: not again from this window
    const int staff = m_staffBox->currentIndex();
    // Index -1, when nobody is chosen, gives an empty name and staff id 0; Names and Ids are read
    // at the same index, so the two lists must stay in step.
    m_voucher.staffName = staff >= 0 ? m_staff.Names.at(staff) : QString();
    m_voucher.staffId = staff >= 0 ? m_staff.Ids.at(staff).toLongLong() : 0;
    m_voucher.date = m_date->date();
    // The kind is stored as the combo's text, which is one of kPurchase or kPurchaseReturn.
    m_voucher.kind = m_kind->currentText();
    try {
        savePurchase(m_db, m_voucher);
    } catch (const Refusal &r) {
        prompt(r.message());
        return;
    } catch (const DbError &e) {
        // Rolled back (or perhaps booked, and ok stays off): the lines stay as they were.
        showSaveFailure(e, QStringLiteral("添加失败"), ok, FailureBox::Error);
        return;
    }
    // After success the voucher is cleared with a new number, the goods list is reloaded, and only
    // then does the success message show.
    reset();
    m_model->reload();
    prompt(QStringLiteral("添加成功"));
}

} // namespace hy
