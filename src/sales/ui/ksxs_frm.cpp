/*
 * Runs the quick sale page. A customer is found by card number, card read or pick list, or added
 * as a walk-in, and shown in the top panel; the sale area is enabled only while m_state holds a
 * customer. Products from the grid or from a barcode go into the draft held by m_state, and
 * linesChanged then refreshes the lines model, 金额, the points and the hidden commission box. An
 * amount typed over 金额 reaches m_state through takeTypedAmount. checkout runs the payment step,
 * books through m_state, empties the page and then hands the receipt, SMS values and copies to
 * runAfterSale.
 */
#include "sales/ui/ksxs_frm.h"

#include "core/ui/savefailure.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/hygrid.h"
#include "core/ui/rowchosen.h"
#include "core/ui/memberpickpanel.h"
#include "core/ui/moneykeyfilter.h"
#include "core/ui/reportactions.h"
#include "core/ui/textlimit.h"
#include "members/cardreader.h"
#include "members/ui/hy_tempadd_frm.h"
#include "sales/numbers.h"
#include "sales/productinfo.h"
#include "sales/productrules.h"
#include "sales/salereceipt.h"
#include "sales/ticketstore.h"
#include "sales/ui/aftersale.h"
#include "sales/ui/lineslayout.h"
#include "sales/ui/membersearch.h"
#include "sales/ui/paymentstep.h"
#include "sales/ui/productpicktarget.h"
#include "sales/ui/xs_xz_frm.h"
#include "sales/ui/zp_frm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

namespace hy {

namespace {

const QString kSection = QStringLiteral("ksxs_frm");
// Maximum length of the 消费描述 memo.
constexpr int kMemoLength = 600;

// The customer fields of the top panel: object name suffix, caption.
const std::pair<const char *, const char *> kFields[] = {{"cardno", "会员卡号："},  {"bkriqi", "办卡日期："},  {"mingcheng", "客户姓名："},
                                                         {"cardkind", "卡类型："},  {"state", "卡状态："},     {"yxriqi", "有效期至："},
                                                         {"jifen", "会员积分："},   {"total", "消费合计："},   {"ye", "可用余额："},
                                                         {"DaiJQ", "代金券余额："}, {"dianhua", "电话："},     {"dizhi", "地址："},
                                                         {"area", "描述："},        {"buyfirst", "会员生日："}};

// An invalid date shows as an empty label.
QString dateText(const QDateTime &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

} // namespace

// Rounds half away from zero to two places, then puts a comma every three digits of the whole
// part, counting from the right; e.g. a whole part 1234567 gets a comma at 4, then at 1, giving
// 1,234,567, and the fraction follows unchanged.
QString groupedMoneyText(Money amount)
{
    const Money r = amount.rounded(2, Rounding::HalfAway);
    QString plain = plainMoneyText(r);
    // The sign is set aside first, so -123 does not become -,123.
    const bool negative = plain.startsWith(u'-');
    if (negative)
        plain.remove(0, 1);
    const qsizetype dot = plain.indexOf(u'.');
    QString whole = dot < 0 ? plain : plain.left(dot);
    const QString fraction = dot < 0 ? QString() : plain.mid(dot);
    // i > 0 keeps a comma off the front; e.g. 123456 gets only one comma, at 3.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, u',');
    return (negative ? QStringLiteral("-") : QString()) + whole + fraction;
}

// m_state is built with the points mode and precision settings, and the lines model shows
// m_state's draft; showCustomer at the end leaves the sale area disabled while no customer is set.
Tksxs_frm::Tksxs_frm(Database &db, QWidget *parent) : QWidget(parent), m_db(db), m_state(db, dm().PointsMode, PrecisionSetting::read(dm().settings()))
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("快速消费"));
    m_linesModel = std::make_unique<MemberSaleLinesModel>(m_state.draft(), dm().settings());
    auto *layout = new QVBoxLayout(this);
    buildTop(layout);
    buildSale(layout);
    showCustomer();
}

Tksxs_frm::~Tksxs_frm() = default;

void Tksxs_frm::buildTop(QVBoxLayout *layout)
{
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("请输入会员卡号："), this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("edt_hyk"));
    keepSingleLine(m_search);
    m_search->setMinimumWidth(200);
    m_search->installEventFilter(this);
    bar->addWidget(m_search);
    m_readButton = new QPushButton(QStringLiteral("读卡R(F3)"), this);
    m_readButton->setObjectName(QStringLiteral("btnReadCard"));
    auto *find = new QPushButton(QStringLiteral("查找"), this);
    find->setObjectName(QStringLiteral("btnSearch"));
    find->setToolTip(QStringLiteral("查找"));
    auto *temp = new QPushButton(QStringLiteral("新增临时客户"), this);
    temp->setObjectName(QStringLiteral("btnTempAdd"));
    for (QPushButton *b : {m_readButton, find, temp}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    bar->addStretch();
    layout->addLayout(bar);
    connect(m_readButton, &QPushButton::clicked, this, &Tksxs_frm::readCard);
    connect(find, &QPushButton::clicked, this, &Tksxs_frm::search);
    connect(temp, &QPushButton::clicked, this, &Tksxs_frm::addTemporaryCustomer);

    // The pick list sits right below the search box.
    m_pickPanel = new MemberPickPanel(m_db, this);
    m_pickPanel->setMaximumHeight(200);
    // Choosing a row in the pick panel loads that customer through pickCurrent.
    connect(m_pickPanel, &MemberPickPanel::accepted, this, &Tksxs_frm::pickCurrent);
    layout->addWidget(m_pickPanel);

    auto *panel = new QGroupBox(this);
    panel->setObjectName(QStringLiteral("pnlCustomer"));
    auto *g = new QGridLayout(panel);
    int i = 0;
    // 14 fields, four per row: field i goes to row i/4 and label column (i%4)*2; e.g. i=9 (代金券余额)
    // sits at row 2, columns 2 and 3. m_values keys each label by its suffix for showCustomer.
    for (const auto &[key, caption] : kFields) {
        g->addWidget(new QLabel(QString::fromUtf8(caption), panel), i / 4, (i % 4) * 2, Qt::AlignRight);
        auto *value = new QLabel(panel);
        value->setObjectName(QStringLiteral("val_") + QString::fromLatin1(key));
        value->setStyleSheet(QStringLiteral("color:#1a365d; font-weight:bold;"));
        g->addWidget(value, i / 4, (i % 4) * 2 + 1);
        m_values.insert(QString::fromLatin1(key), value);
        ++i;
    }
    layout->addWidget(panel);
}

void Tksxs_frm::buildSale(QVBoxLayout *layout)
{
    // m_saleArea holds all of the sale controls, and showCustomer enables it only with a customer.
    m_saleArea = new QWidget(this);
    m_saleArea->setObjectName(QStringLiteral("pnlSale"));
    auto *sl = new QVBoxLayout(m_saleArea);
    sl->setContentsMargins(0, 0, 0, 0);
    auto *pickRow = new QHBoxLayout;
    pickRow->addWidget(new QLabel(QStringLiteral("选择商品："), m_saleArea));
    pickRow->addStretch();
    pickRow->addWidget(new QLabel(QStringLiteral("条码快速检索："), m_saleArea));
    m_barcode = new QLineEdit(m_saleArea);
    m_barcode->setObjectName(QStringLiteral("edt_tiaoma"));
    keepSingleLine(m_barcode);
    m_barcode->installEventFilter(this);
    pickRow->addWidget(m_barcode);
    sl->addLayout(pickRow);
    m_products = new HyGrid(m_saleArea);
    m_products->setObjectName(QStringLiteral("DBGridEh1"));
    m_products->setLayoutSection(kSection + QStringLiteral("_DBGridEh1"));
    m_productModel = new SqlListModel(m_db, this);
    m_products->setListModel(m_productModel);
    // Activating a product row adds the product with that row's id column.
    connect(m_products, &HyGrid::rowActivated, this, [this](int row) { addProduct(m_productModel->value(row, QStringLiteral("id")).toLongLong()); });
    // Tab leaves the grids (their rows are picked with the arrows and Enter) instead of walking their cells.
    m_products->setTabKeyNavigation(false);
    sl->addWidget(m_products, 3);

    sl->addWidget(new QLabel(QStringLiteral("销售明细："), m_saleArea));
    m_lines = new QTableView(m_saleArea);
    setupLinesGrid(*m_lines);
    m_lines->setObjectName(QStringLiteral("DBGridEh2"));
    m_lines->setModel(m_linesModel.get());
    m_lines->setTabKeyNavigation(false);
    // The commission column is hidden here and again after each layout restore in showEvent.
    m_lines->setColumnHidden(MemberSaleLinesModel::Commission, true);
    m_lines->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *save = new QAction(QStringLiteral("保存布局"), m_lines);
    save->setObjectName(QStringLiteral("actSaveLayout"));
    connect(save, &QAction::triggered, this, [this] { saveLinesLayout(); });
    m_lines->addAction(save);
    onRowChosen(m_lines, [this](int row) { editLine(row); }); // a double click, or Enter on the current line
    sl->addWidget(m_lines, 2);

    auto *g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("经办职员："), m_saleArea), 0, 0);
    m_staff = new QComboBox(m_saleArea);
    m_staff->setObjectName(QStringLiteral("cbbJingBR"));
    g->addWidget(m_staff, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("金额："), m_saleArea), 0, 2);
    m_amount = new QLineEdit(m_saleArea);
    m_amount->setObjectName(QStringLiteral("edtjine"));
    m_amount->setStyleSheet(QStringLiteral("color: red; font-size: 16px; font-weight: bold;"));
    // The filter switches 金额 between its plain and grouped forms on focus in and out.
    m_amount->installEventFilter(this);
    installMoneyKeyFilter(m_amount);
    g->addWidget(m_amount, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("积分："), m_saleArea), 0, 4);
    m_points = new QLineEdit(m_saleArea);
    m_points->setObjectName(QStringLiteral("edtjifen"));
    m_points->setReadOnly(true);
    m_points->setFocusPolicy(Qt::ClickFocus); // nothing to type: Tab passes it
    g->addWidget(m_points, 0, 5);
    g->addWidget(new QLabel(QStringLiteral("客户评价："), m_saleArea), 0, 6);
    m_rating = new QComboBox(m_saleArea);
    m_rating->setObjectName(QStringLiteral("cbbKeHPJ"));
    m_rating->addItems({QStringLiteral("满意"), QStringLiteral("一般"), QStringLiteral("不满意")});
    g->addWidget(m_rating, 0, 7);
    g->addWidget(new QLabel(QStringLiteral("消费描述："), m_saleArea), 1, 0, Qt::AlignTop);
    m_memo = new QPlainTextEdit(m_saleArea);
    m_memo->setObjectName(QStringLiteral("memMiaoShu"));
    m_memo->setMaximumHeight(56);
    limitMemo(m_memo, kMemoLength, QStringLiteral("消费描述"));
    g->addWidget(m_memo, 1, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("单号："), m_saleArea), 1, 4);
    m_billNo = new QLineEdit(m_saleArea);
    m_billNo->setObjectName(QStringLiteral("edtKeHZDH"));
    limitToColumn(m_billNo, QStringLiteral("xs"), QStringLiteral("KeHZDH"));
    g->addWidget(m_billNo, 1, 5);
    // Hidden, but kept equal to the draft's technician total by linesChanged.
    m_commission = new QLineEdit(m_saleArea);
    m_commission->setObjectName(QStringLiteral("edtzytc"));
    m_commission->hide();
    m_kind = new QButtonGroup(this);
    // checkout reads the checked id of m_kind as the payment kind.
    auto *payBox = paymentKindBox(m_saleArea, m_kind, PaymentKind::Cash);
    g->addWidget(payBox, 2, 0, 1, 5);
    g->addWidget(new QLabel(QStringLiteral("打印份数："), m_saleArea), 2, 5);
    m_copies = new QLineEdit(QStringLiteral("1"), m_saleArea);
    m_copies->setObjectName(QStringLiteral("edtPrintCount"));
    // Dots are allowed here, but copiesFromBox turns text that toInt rejects into 1.
    m_copies->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9.]*$")), m_copies));
    g->addWidget(m_copies, 2, 6);
    // The checkout has its key on its caption, as the member sale's buttons do, so a sale is finished
    // from the keyboard.
    auto *checkoutButton = new QPushButton(QStringLiteral("结  账(F9)"), m_saleArea);
    checkoutButton->setObjectName(QStringLiteral("btnCheckout"));
    checkoutButton->setShortcut(QKeySequence(Qt::Key_F9));
    auto *design = new QPushButton(QStringLiteral("打印设计"), m_saleArea);
    design->setObjectName(QStringLiteral("btnDesign"));
    auto *br = new QHBoxLayout;
    br->addWidget(checkoutButton);
    br->addWidget(design);
    g->addLayout(br, 2, 7);
    sl->addLayout(g);
    layout->addWidget(m_saleArea, 1);
    connect(checkoutButton, &QPushButton::clicked, this, &Tksxs_frm::checkout);
    // The print design uses a sample request from the current state with an empty Jzmx and a
    // default SaleCommitResult.
    connect(design, &QPushButton::clicked, this, [this] {
        SaleRequest sample = m_state.request(Jzmx(), {});
        ReportDesign(QStringLiteral("提货单"), memberSaleReceipt(sample, SaleCommitResult(), {m_staff->currentText(), QString(), dm().BranchName}),
                     this);
    });

    // Names and ids are filled in step, so combo index i maps to m_staffIds[i].
    const TStaffList staff = LoadStaffList(m_db);
    for (int i = 0; i < staff.Ids.size(); ++i) {
        m_staff->addItem(staff.Names.at(i));
        m_staffIds << staff.Ids.at(i).toLongLong();
    }
}

void Tksxs_frm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The cost-price right decides which product grid columns are shown.
    const bool showCost = hasRight(Right::CostPrices);
    try {
        m_productModel->setQuery(productListSelect(m_db), {}, productGridColumns(showCost), QStringLiteral("id"));
        // The query is reloaded on every show, but the grid is set up only the first time.
        if (!m_shown)
            SetupGrid(m_products, m_products->layoutSection());
        m_shown = true;
        // Another page may have changed the customer's figures meanwhile.
        m_state.refreshCustomer();
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    // The saved state is restored only when its stored field list equals the model's current field
    // names, so a layout saved for other columns is ignored.
    IniStore store(HyGrid::layoutFile());
    const QString section = kSection + QStringLiteral("_DBGridEh2");
    const QString saved = store.readString(section, QStringLiteral("state"));
    if (store.readString(section, QStringLiteral("fields")) == MemberSaleLinesModel::fieldNames().join(u',') && !saved.isEmpty())
        m_lines->horizontalHeader()->restoreState(QByteArray::fromBase64(saved.toLatin1()));
    // Hidden again because restoreState may have shown the commission column.
    m_lines->setColumnHidden(MemberSaleLinesModel::Commission, true);
    showCustomer();
    // The page opens ready to type: the card box until a customer is found, then the barcode box.
    (m_state.hasCustomer() ? m_barcode : m_search)->setFocus();
}

bool Tksxs_frm::saveLinesLayout()
{
    IniStore store(HyGrid::layoutFile());
    // Writes the field list alongside the state, which is the same pair that showEvent compares
    // before restoring.
    const bool ok = store.replaceSection(kSection + QStringLiteral("_DBGridEh2"),
                                         {{QStringLiteral("fields"), MemberSaleLinesModel::fieldNames().join(u',')},
                                          {QStringLiteral("state"), QString::fromLatin1(m_lines->horizontalHeader()->saveState().toBase64())}});
    prompt(ok ? QStringLiteral("列状态保存成功!") : QStringLiteral("列状态保存失败!"));
    return ok;
}

void Tksxs_frm::showCustomer()
{
    const bool has = m_state.hasCustomer();
    const MemberRecord c = has ? m_state.customer() : MemberRecord();
    // Every key used below is in kFields, and m_values.value would give a null label for any
    // other.
    auto set = [this](const char *key, const QString &text) { m_values.value(QString::fromLatin1(key))->setText(text); };
    set("cardno", c.cardno);
    set("bkriqi", dateText(c.bkriqi));
    set("mingcheng", c.mingcheng);
    set("cardkind", c.cardkind);
    set("state", m_state.cardStateText());
    set("yxriqi", c.yxriqi.isValid() ? c.yxriqi.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    set("jifen", has ? shortestDecimal(c.jifen) : QString());
    set("total", m_state.spendingText());
    set("ye", has ? c.ye.toString(2) : QString());
    set("DaiJQ", has ? c.DaiJQ.toString(2) : QString());
    set("dianhua", c.dianhua);
    set("dizhi", c.dizhi);
    set("area", c.area);
    set("buyfirst", dateText(c.buyfirst));
    // Without a customer the sale area is disabled, so no lines, barcode or checkout can be used.
    m_saleArea->setEnabled(has);
    linesChanged();
}

void Tksxs_frm::linesChanged()
{
    m_state.linesChanged();
    // Any typed amount is dropped: 金额 is rewritten from m_state's amount and the invalid mark is
    // cleared.
    m_amountInvalid = false;
    m_linesModel->refresh();
    // Shows the plain form while the box has focus, and the grouped form otherwise.
    showAmount(m_amount->hasFocus());
    m_points->setText(shortestDecimal(m_state.points()));
    m_commission->setText(m_state.draft().totals().technician.toString(2));
}

void Tksxs_frm::showAmount(bool plain)
{
    // While it is being edited the box holds the plain amount, so what the operator types is read as typed;
    // the grouped form is for showing only and is never parsed.
    m_shownAmount = plain ? plainMoneyText(m_state.amount()) : groupedMoneyText(m_state.amount());
    m_amount->setText(m_shownAmount);
}

bool Tksxs_frm::takeTypedAmount()
{
    // Text that is unchanged since it was last shown, and not marked invalid, is kept as m_state's
    // amount, so the grouped form with its commas is never parsed.
    if (!m_amountInvalid && m_amount->text() == m_shownAmount)
        return true;
    // Parsed with up to 4 decimals.
    const auto typed = Money::parse(m_amount->text().trimmed(), 4, false);
    if (!typed) {
        // The mark makes the next call parse again even if the text has not changed, and it keeps
        // the rejected text in the box on focus changes.
        m_amountInvalid = true;
        return false;
    }
    m_state.setAmount(*typed);
    m_amountInvalid = false;
    return true;
}

// Visibility is checked relative to this page, so an open list counts even while the page itself
// is hidden; isVisibleTo takes a non-const pointer, hence the const_cast.
bool Tksxs_frm::pickListOpen() const { return m_pickPanel->isVisibleTo(const_cast<Tksxs_frm *>(this)); }

void Tksxs_frm::search()
{
    MemberSearchSteps steps;
    // One match shows that customer at once; several open the pick list and keep focus in the
    // search box for the arrow keys.
    steps.one = [this](qint64 id) {
        m_state.showCustomer(id);
        showCustomer();
        m_barcode->setFocus();
    };
    steps.several = [this] {
        m_pickPanel->show();
        m_search->setFocus();
    };
    steps.failed = [](const DbError &e) { showDbFailure(e); };
    searchMembers(
        *m_pickPanel, [this] { return m_state.searchQuery(m_search->text()); }, steps);
}

void Tksxs_frm::pickCurrent()
{
    const qint64 id = m_pickPanel->currentId();
    m_pickPanel->hide();
    // An id of 0 is ignored after the list has been closed.
    if (id == 0)
        return;
    // A database failure is shown, and showCustomer still redraws from whatever m_state holds.
    try {
        m_state.showCustomer(id);
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    showCustomer();
    m_barcode->setFocus();
}

void Tksxs_frm::readCard()
{
    const CardNumberRead read = ReadCardNumber(IcReadCheck::PasswordReadBack);
    for (const QString &message : read.messages)
        prompt(message);
    if (!read.isRead())
        return;
    // The card's own number is searched, whatever pick list an earlier search left open.
    m_pickPanel->hide();
    m_search->setText(read.number);
    search();
}

void Tksxs_frm::addTemporaryCustomer()
{
    qint64 number = 0;
    try {
        // The next row id is used only to name the temporary customer; if it fails, the dialog
        // never opens.
        number = NextRowId(m_db);
    } catch (const DbError &e) {
        return showDbFailure(e);
    }
    Thy_tempadd_frm dialog(this);
    dialog.setName(QStringLiteral("临时客户") + QString::number(number));
    dialog.setPrepaymentVisible(false);
    std::optional<qint64> id;
    if (runDialog(dialogRunner, dialog) == QDialog::Accepted) {
        try {
            // The walk-in customer is added with an empty Money for the prepayment, whose box is
            // hidden.
            id = TicketStore(m_db).addWalkInCustomer({dialog.name(), dialog.sex(), dialog.phone(), Money()});
        } catch (const DbError &e) {
            qWarning().noquote() << "temporary customer not added:" << e.message();
            showSaveFailure(e, saleFailedText(), nullptr);
        }
    }
    m_pickPanel->hide();
    // id stays empty when the dialog is cancelled or the add fails, and it is still passed to
    // m_state.showCustomer; focus moves to the barcode box only when a customer was added.
    m_state.showCustomer(id);
    showCustomer();
    if (id)
        m_barcode->setFocus();
}

void Tksxs_frm::addProduct(qint64 productId)
{
    // Products are ignored while no customer is shown, as with a barcode scanned then.
    if (!m_state.hasCustomer())
        return;
    SaleDraftPickTarget target(m_db, m_state.draft(), QString());
    target.dialogRunner = dialogRunner;
    try {
        target.productPicked(productId, this);
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    // The lines are refreshed even after a database failure, since the pick may have changed the
    // draft before it threw.
    linesChanged();
}

void Tksxs_frm::scanBarcode()
{
    std::optional<ProductInfo> product;
    try {
        // Unlike the return dialog, BarcodeMatch::First is used here.
        product = productByBarcode(m_db, m_barcode->text().trimmed(), BarcodeMatch::First);
    } catch (const DbError &e) {
        return showDbFailure(e);
    }
    if (!product) {
        prompt(QStringLiteral("不存在该条码的商品记录，或该条码商品有多条"));
        m_barcode->clear();
        m_barcode->setFocus();
        return;
    }
    addProduct(product->id);
    m_barcode->selectAll();
    m_barcode->setFocus();
}

void Tksxs_frm::editLine(int row)
{
    SaleDraft &draft = m_state.draft();
    if (row < 0 || row >= draft.lines.size())
        return;
    Txs_xz_frm dialog(m_db, this);
    // The dialog is opened in editing mode for the row's product and preset from a copy of that
    // line.
    dialog.EditingLine = true;
    dialog.GoodsId = draft.lines[row].productId;
    dialog.presetFromLine(draft.lines[row]);
    if (runDialog(dialogRunner, dialog) != QDialog::Accepted)
        return;
    SaleLine line = draft.lines[row];
    dialog.writeTo(line);
    // When accumulate() is true the row is replaced by the edited copy; otherwise the copy is
    // appended as a new line and the original row stays.
    if (dialog.accumulate())
        draft.lines[row] = line;
    else
        draft.lines << line;
    linesChanged();
}

int Tksxs_frm::copiesFromBox() const
{
    bool ok = false;
    const int n = m_copies->text().toInt(&ok);
    // 0 is accepted, while a negative or unparsable count becomes 1; e.g. "2.5" fails toInt and
    // gives 1.
    return ok && n >= 0 ? n : 1;
}

void Tksxs_frm::checkout()
{
    if (m_state.draft().lines.isEmpty()) {
        prompt(QStringLiteral("没有消费明细！"));
        return;
    }
    // The copies are saved before the amount check, so even a checkout stopped below keeps them.
    dm().settings().writeInteger(QStringLiteral("打印"), QStringLiteral("打印份数"), copiesFromBox());
    // A rejected 金额 stops checkout and sends focus back to the box.
    if (!takeTypedAmount()) {
        prompt(QStringLiteral("金额填写不正确，请填写正确的金额"));
        m_amount->setFocus();
        return;
    }
    const MemberRecord c = m_state.customer();
    PaymentContext context;
    context.due = m_state.amount();
    context.balance = c.ye;
    context.vouchers = c.DaiJQ;
    context.memberPassword = c.mm;
    context.memberId = c.id;
    context.pointsPerYuan = m_state.draft().rules.PointsPerYuan;
    // With no button checked, checkedId is -1, and qMax turns it into kind 0.
    const PaymentKind kind = PaymentKind(qMax(0, m_kind->checkedId()));
    const std::optional<Jzmx> payment = runPaymentStep(m_db, kind, context, this, dialogRunner);
    // No payment means the step was left; the page stays as it was.
    if (!payment)
        return;
    QuickSaleDetails details;
    details.description = m_memo->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    details.billNo = m_billNo->text();
    // An empty staff combo gives index -1, and value() falls back to id 0.
    details.handlingStaffId = m_staffIds.value(m_staff->currentIndex(), 0);
    details.rating = qMax(0, m_rating->currentIndex());
    const QString staffText = m_staff->currentText();
    const int copies = copiesFromBox();
    SaleRequest booked;
    // booked receives the request that was booked, for the SMS values and the receipt below.
    const SaleOutcome outcome = m_state.book(*payment, details, &booked, commitHook);
    if (!outcome.committed()) {
        // A sale perhaps booked left the page empty (QuickSaleState::book): its lines are not booked again.
        const bool perhapsBooked = showSaveFailure(outcome, nullptr);
        showCustomer();
        if (!perhapsBooked) {
            // showCustomer put 金额 back to the lines' sum; the amount charged stays as typed.
            m_state.setAmount(context.due);
            showAmount(m_amount->hasFocus());
        }
        return;
    }
    // The page is empty before anything after the commit runs: "结  账" finds no lines any more.
    m_memo->clear();
    m_billNo->clear();
    showCustomer();
    m_search->clear();
    m_search->setFocus();
    AfterSale after;
    // The receipt and SMS are built from booked and the commit result, not from the already
    // emptied page.
    after.phone = booked.customer.phone;
    after.smsValues = memberSaleSmsValues(booked, outcome.result);
    after.receipt = memberSaleReceipt(booked, outcome.result, {staffText, paymentKindCaption(kind), dm().BranchName});
    after.copies = copies;
    AfterSaleServices services;
    services.print = receiptPrinter;
    services.status = statusSink;
    services.drawerParent = this;
    runAfterSale(m_db, dm().settings(), after, services);
}

bool Tksxs_frm::eventFilter(QObject *watched, QEvent *event)
{
    // Focus changes carry any typed amount into m_state first; text that fails to parse is left as
    // typed, and the event always passes on.
    if (watched == m_amount) {
        if (event->type() == QEvent::FocusIn) {
            if (takeTypedAmount())
                showAmount(true);
        } else if (event->type() == QEvent::FocusOut) {
            if (takeTypedAmount())
                showAmount(false);
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == m_search) {
        // With IC cards on, F3 or R without Ctrl or Alt reads a card, so a plain R cannot be typed
        // into the box.
        const bool ic = dm().settings().readBool(QStringLiteral("IC_setting"), QStringLiteral("isIC"), false);
        if (ic && (key->key() == Qt::Key_F3 || key->key() == Qt::Key_R) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            readCard();
            return true;
        }
        if (enter) {
            // Enter picks the current row while the list is open and searches otherwise.
            if (pickListOpen())
                pickCurrent();
            else
                search();
            return true;
        }
        // Up and Down move the pick list's current row without leaving the search box.
        if (pickListOpen() && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            m_pickPanel->moveCurrent(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
    } else if (watched == m_barcode && enter) {
        scanBarcode();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace hy
