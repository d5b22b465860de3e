/*
 * Runs a member sale over a SaleDraft begun for the member-sale route, with a MemberSaleLinesModel
 * over it feeding the lines grid. takeMember fills the member boxes, balances and card-kind rules.
 * Lines come from barcode scans, the product picker or the line dialog, and each change passes
 * through refreshLines and recomputeTotals to redraw amount, points and commission. okClicked
 * checks the boxes, runs the payment step and books the sale. After a commit, finishCommitted
 * adopts the stored balances, clears the lines, runs the after-sale services and closes; m_busy
 * and m_committed block a second booking.
 */
#include "sales/ui/xs_xs_frm.h"

#include "core/ui/datebox.h"
#include "core/ui/entermoveson.h"
#include "core/ui/savefailure.h"
#include "core/ui/filedialogs.h"
#include "core/ui/okcancelrow.h"
#include "sales/ui/lineslayout.h"

#include "core/cashbox.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/hygrid.h"
#include "core/ui/moneykeyfilter.h"
#include "core/ui/reportactions.h"
#include "core/ui/rowchosen.h"
#include "core/ui/textlimit.h"
#include "members/memberrules.h"
#include "sales/commission.h"
#include "sales/membersalelines.h"
#include "sales/numbers.h"
#include "sales/productinfo.h"
#include "sales/salereceipt.h"
#include "sales/ui/aftersale.h"
#include "sales/ui/memberboxes.h"
#include "sales/ui/paymentstep.h"
#include "sales/ui/productpicktarget.h"
#include "sales/ui/xs_xz_frm.h"
#include "sales/ui/zp_frm.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>

namespace hy {

namespace {

// The dialog's object name, and the section under which the grid's column layout is saved and
// restored.
const QString kSection = QStringLiteral("xs_xs_frm");
constexpr int kMemoLength = 600;
constexpr int kBillNoLength = 50;

QLineEdit *readOnlyBox(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

// Accepts any run of digits and dots, so "1..2" passes here; the points text is checked again by
// typedPointsRefusal in okClicked.
QValidator *digitsAndPoint(QObject *parent) { return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9.]*$")), parent); }

} // namespace

Txs_xs_frm::Txs_xs_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("会员消费"));
    resize(980, 680);
    // The draft starts with default card-kind rules; takeMember later replaces them with the rules
    // of the member's card kind.
    m_draft = SaleDraft::begin(SaleRoute::MemberSale, CardKindRules(), dm().PointsMode, PrecisionSetting::read(dm().settings()),
                               CommissionSettings::current(db));
    // The payment starts on the member card.
    m_draft.factorApplies = !m_draft.cardCheckoutFactor.isOne();
    m_model = std::make_unique<MemberSaleLinesModel>(m_draft, dm().settings());

    auto *layout = new QVBoxLayout(this);
    buildHead(layout);
    buildGrid(layout);
    buildBottom(layout);
    applyCaptions();
    loadStaff();
    // Every line box, combo and date box gets this window's event filter, so Enter moves focus on,
    // or scans in the barcode box. This runs after all build steps so that every box already
    // exists.
    for (QWidget *w : findChildren<QWidget *>())
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QDateTimeEdit *>(w))
            w->installEventFilter(this);
    // No button becomes the default, so Enter never presses 确定 by itself.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    recomputeTotals();
}

Txs_xs_frm::~Txs_xs_frm() = default;

void Txs_xs_frm::buildHead(QVBoxLayout *layout)
{
    auto *member = new QGroupBox(this);
    member->setObjectName(QStringLiteral("gbMember"));
    member->setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: #eeeeee; }"));
    auto *g = new QGridLayout(member);
    m_cardno = readOnlyBox(member, "edthycardno");
    m_name = readOnlyBox(member, "edthymingcheng");
    m_cardDate = readOnlyBox(member, "edthybkriqi");
    m_phone = readOnlyBox(member, "edtdianhua");
    m_address = readOnlyBox(member, "edtdizhi");
    m_area = readOnlyBox(member, "edtarea");
    m_balance = readOnlyBox(member, "edtye");
    m_vouchers = readOnlyBox(member, "edtdaijq");
    // The six boxes take captions from applyCaptions in this same order. i / 3 and (i % 3) * 2
    // place them as two rows of three caption/box pairs; for example i = 4 goes to row 1, columns
    // 2 and 3.
    QLineEdit *boxes[] = {m_cardno, m_name, m_cardDate, m_phone, m_address, m_area};
    for (int i = 0; i < 6; ++i) {
        auto *caption = new QLabel(member);
        m_memberCaptions << caption;
        g->addWidget(caption, i / 3, (i % 3) * 2, Qt::AlignRight);
        g->addWidget(boxes[i], i / 3, (i % 3) * 2 + 1);
    }
    g->addWidget(new QLabel(QStringLiteral("可用余额："), member), 2, 0, Qt::AlignRight);
    g->addWidget(m_balance, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("代金券余额："), member), 2, 2, Qt::AlignRight);
    g->addWidget(m_vouchers, 2, 3);
    // The member's grade and its terms travel with the member but take no part in pricing.
    m_grade = readOnlyBox(member, "edtHYDJ");
    m_gradeRule = readOnlyBox(member, "edtXFGZ");
    m_grade->hide();
    m_gradeRule->hide();
    g->addWidget(m_grade, 2, 4);
    g->addWidget(m_gradeRule, 2, 5);
    layout->addWidget(member);

    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("购买日期："), this));
    m_buyDate = new QDateTimeEdit(this);
    acceptWrittenDates(m_buyDate);
    m_buyDate->setObjectName(QStringLiteral("DateTimePicker1"));
    m_buyDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_buyDate->setCalendarPopup(true);
    head->addWidget(m_buyDate);
    head->addWidget(new QLabel(QStringLiteral("请输入条码："), this));
    m_barcode = new QLineEdit(this);
    m_barcode->setObjectName(QStringLiteral("edttiaoma"));
    keepSingleLine(m_barcode);
    m_barcode->setMinimumWidth(200);
    head->addWidget(m_barcode);
    // The picker has its own button and key, as a till has; the grid's menu offers it too.
    auto *add = new QPushButton(QStringLiteral("添加商品(F3)"), this);
    add->setObjectName(QStringLiteral("btnAddLines"));
    add->setShortcut(QKeySequence(Qt::Key_F3));
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &Txs_xs_frm::addLines);
    head->addWidget(add);
    head->addWidget(new QLabel(QStringLiteral("经办职员："), this));
    m_staff = new QComboBox(this);
    m_staff->setObjectName(QStringLiteral("cbbJingBR"));
    m_staff->setMinimumWidth(120);
    head->addWidget(m_staff);
    head->addStretch();
    layout->addLayout(head);
}

void Txs_xs_frm::buildGrid(QVBoxLayout *layout)
{
    m_grid = new QTableView(this);
    setupLinesGrid(*m_grid);
    m_grid->setModel(m_model.get());
    m_grid->horizontalHeader()->setDefaultSectionSize(82);
    m_grid->setColumnWidth(MemberSaleLinesModel::Name, 170);
    // The commission column stays hidden; its sum reaches only the hidden m_commission box.
    m_grid->setColumnHidden(MemberSaleLinesModel::Commission, true);
    m_grid->installEventFilter(this);
    // The grid's menu entries, in order: add lines, edit the current line, delete it, and save the
    // column layout.
    setupLinesMenu(*m_grid, this, {[this] { addLines(); }, [this] { editLine(); }, [this] { deleteLine(); }, [this] { saveLayout(); }});
    // A line, scanned or picked, opens in the line dialog by Enter or a double click, so it can be given its
    // technician (and earn the commission) without the mouse and the popup menu.
    onRowChosen(m_grid, [this](int row) {
        // The current index moves to the chosen row first, because editLine acts on the current
        // row.
        m_grid->setCurrentIndex(m_model->index(row, MemberSaleLinesModel::Name));
        editLine();
    });
    layout->addWidget(m_grid, 1);
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("lblFooter"));
    m_footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_footer);
}

void Txs_xs_frm::buildBottom(QVBoxLayout *layout)
{
    auto *bottom = new QGridLayout;
    bottom->addWidget(new QLabel(QStringLiteral("积分："), this), 0, 0);
    m_points = new QLineEdit(this);
    m_points->setObjectName(QStringLiteral("edtjifen"));
    m_points->setValidator(digitsAndPoint(m_points));
    bottom->addWidget(m_points, 0, 1);
    bottom->addWidget(new QLabel(QStringLiteral("金额："), this), 0, 2);
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("edtjine"));
    installMoneyKeyFilter(m_amount);
    m_amount->setStyleSheet(QStringLiteral("color: red; font-size: 16px; font-weight: bold;"));
    bottom->addWidget(m_amount, 0, 3);
    bottom->addWidget(new QLabel(QStringLiteral("客户评价："), this), 0, 4);
    m_rating = new QComboBox(this);
    m_rating->setObjectName(QStringLiteral("cbbKeHPJ"));
    m_rating->addItems({QStringLiteral("满意"), QStringLiteral("一般"), QStringLiteral("不满意")});
    bottom->addWidget(m_rating, 0, 5);
    bottom->addWidget(new QLabel(QStringLiteral("单号："), this), 0, 6);
    m_billNo = new QLineEdit(this);
    m_billNo->setObjectName(QStringLiteral("edtKeHZDH"));
    m_billNo->setMaxLength(kBillNoLength);
    // The bill number takes only digits and dots, at most kBillNoLength characters.
    m_billNo->setValidator(digitsAndPoint(m_billNo));
    bottom->addWidget(m_billNo, 0, 7);
    bottom->addWidget(new QLabel(QStringLiteral("消费描述："), this), 1, 0, Qt::AlignTop);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memMiaoShu"));
    m_memo->setMaximumHeight(70);
    limitMemo(m_memo, kMemoLength, QStringLiteral("消费描述"));
    bottom->addWidget(m_memo, 1, 1, 1, 5);
    m_payment = new QButtonGroup(this);
    // The payment group starts on the member card, matching factorApplies as set in the
    // constructor; each click passes the button id to setPaymentKind.
    auto *payBox = paymentKindBox(this, m_payment, PaymentKind::MemberCard);
    connect(m_payment, &QButtonGroup::idClicked, this, &Txs_xs_frm::setPaymentKind);
    bottom->addWidget(payBox, 1, 6, 1, 2);
    // Hidden, read-only commission total, kept up to date by recomputeTotals and setPaymentKind.
    m_commission = new QLineEdit(this);
    m_commission->setObjectName(QStringLiteral("edtzytc"));
    m_commission->setReadOnly(true);
    m_commission->hide();
    layout->addLayout(bottom);

    // Present but hidden: the extra head fields and the photo of the sale.
    auto *extra = new QWidget(this);
    extra->setObjectName(QStringLiteral("pnlExtra"));
    auto *el = new QGridLayout(extra);
    el->addWidget(new QLabel(QStringLiteral("规格："), extra), 0, 0);
    m_spec = new QLineEdit(extra);
    m_spec->setObjectName(QStringLiteral("edtguige"));
    limitToColumn(m_spec, QStringLiteral("xs"), QStringLiteral("cpguige"));
    el->addWidget(m_spec, 0, 1);
    el->addWidget(new QLabel(QStringLiteral("型号："), extra), 0, 2);
    m_model2 = new QLineEdit(extra);
    m_model2->setObjectName(QStringLiteral("edtxinghao"));
    limitToColumn(m_model2, QStringLiteral("xs"), QStringLiteral("cpxinghao"));
    el->addWidget(m_model2, 0, 3);
    el->addWidget(new QLabel(QStringLiteral("安装日期："), extra), 0, 4);
    m_openedAt = new QDateTimeEdit(extra);
    acceptWrittenDates(m_openedAt);
    m_openedAt->setObjectName(QStringLiteral("DateTimePicker2"));
    m_openedAt->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    el->addWidget(m_openedAt, 0, 5);
    // Four custom fields, each limited by its own xs column other1..other4 and captioned by
    // applyCaptions.
    for (int i = 0; i < 4; ++i) {
        m_otherCaption[i] = new QLabel(extra);
        m_other[i] = new QLineEdit(extra);
        m_other[i]->setObjectName(QStringLiteral("edtother%1").arg(i + 1));
        limitToColumn(m_other[i], QStringLiteral("xs"), QStringLiteral("other%1").arg(i + 1));
        el->addWidget(m_otherCaption[i], 1, i * 2);
        el->addWidget(m_other[i], 1, i * 2 + 1);
    }
    auto *photo = new QGroupBox(QStringLiteral("本次发型"), extra);
    photo->setObjectName(QStringLiteral("gbPhoto"));
    auto *phl = new QHBoxLayout(photo);
    m_photoView = new QLabel(photo);
    m_photoView->setObjectName(QStringLiteral("imgPhoto"));
    m_photoView->setFixedSize(90, 110);
    phl->addWidget(m_photoView);
    auto *load = new QPushButton(QStringLiteral("载入"), photo);
    load->setObjectName(QStringLiteral("btnLoadPhoto"));
    auto *clear = new QPushButton(QStringLiteral("清除"), photo);
    clear->setObjectName(QStringLiteral("btnClearPhoto"));
    phl->addWidget(load);
    phl->addWidget(clear);
    connect(load, &QPushButton::clicked, this, &Txs_xs_frm::loadPhoto);
    // Clearing drops the image, so buildRequest then sends no photo bytes.
    connect(clear, &QPushButton::clicked, this, [this] {
        m_photo = QImage();
        m_photoView->clear();
    });
    el->addWidget(photo, 2, 0, 1, 8);
    extra->hide();
    layout->addWidget(extra);

    auto *footer = new QHBoxLayout;
    footer->addWidget(new QLabel(QStringLiteral("打印份数："), this));
    m_copies = new QLineEdit(QStringLiteral("1"), this);
    m_copies->setObjectName(QStringLiteral("edt1"));
    m_copies->setMaximumWidth(60);
    // Only digits are allowed; an empty box becomes 1 in copiesFromBox.
    m_copies->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*$")), m_copies));
    footer->addWidget(m_copies);
    const auto [ok, cancel] = addOkCancelButtons(this, footer, "btnOk");
    auto *design = new QPushButton(QStringLiteral("打印设计"), this);
    design->setObjectName(QStringLiteral("btnDesign"));
    footer->addWidget(design);
    layout->addLayout(footer);
    connect(ok, &QPushButton::clicked, this, &Txs_xs_frm::okClicked);
    connect(cancel, &QPushButton::clicked, this, &Txs_xs_frm::reject);
    connect(design, &QPushButton::clicked, this, &Txs_xs_frm::printDesign);
    // While the amount is typed, points follow it; when editing ends they go back to the figure
    // from the lines.
    connect(m_amount, &QLineEdit::textEdited, this, &Txs_xs_frm::updatePointsWhileTyping);
    connect(m_amount, &QLineEdit::editingFinished, this, &Txs_xs_frm::updatePointsFromLines);
}

void Txs_xs_frm::applyCaptions()
{
    const IniStore &s = dm().settings();
    // Settings keys in section hy, each with its default caption, in the order of the boxes built
    // in buildHead.
    const std::pair<const char *, const char *> keys[] = {{"cardno", "会员卡号"}, {"mingcheng", "会员姓名"}, {"bkriqi", "办卡日期"},
                                                          {"dianhua", "电话"},    {"dizhi", "地址"},         {"area", "描述"}};
    for (int i = 0; i < 6; ++i)
        m_memberCaptions[i]->setText(s.readString(QStringLiteral("hy"), QString::fromLatin1(keys[i].first), QString::fromUtf8(keys[i].second))
                                     + QStringLiteral("："));
    for (int i = 0; i < 4; ++i)
        m_otherCaption[i]->setText(
            s.readString(QStringLiteral("spother"), QStringLiteral("other%1").arg(i + 1), QStringLiteral("自定义项%1").arg(i + 1))
            + QStringLiteral(":"));
}

// Row 0 of the combo is a blank entry with id 0, so m_staffIds stays index-aligned with the combo
// and "no staff" books as 0.
void Txs_xs_frm::loadStaff()
{
    const TStaffList staff = LoadStaffList(m_db);
    m_staff->clear();
    m_staffIds.clear();
    m_staff->addItem(QString());
    m_staffIds << 0;
    for (int i = 0; i < staff.Ids.size(); ++i) {
        m_staff->addItem(staff.Names.at(i));
        m_staffIds << staff.Ids.at(i).toLongLong();
    }
    // An operator linked to a staff member sells as that member.
    const qint64 linked = linkedStaffId(m_db);
    // at > 0 excludes both an id that is not found (-1) and the blank row. When the linked staff
    // member is found, the combo is locked on them.
    const int at = linked ? int(m_staffIds.indexOf(linked)) : -1;
    if (at > 0) {
        m_staff->setCurrentIndex(at);
        m_staff->setEnabled(false);
    } else {
        m_staff->setCurrentIndex(0);
    }
}

// Loads the member into the boxes and the running balances, and reads the grade's minimum spend
// and rate for display. It then reloads the card-kind rules for this member and resets both dates
// to now before recomputing totals. okClicked takes the id, balance, vouchers and password from
// what is set here.
void Txs_xs_frm::takeMember(const MemberRecord &m)
{
    m_member = m;
    m_memberId = m.id;
    m_cardKindId = m.cardkindno;
    showMemberInBoxes({m_cardno, m_name, m_cardDate, m_phone, m_address, m_area, m_balance}, m);
    m_vouchers->setText(m.DaiJQ.toString(2));
    BalanceCur = m.ye;
    VoucherCur = m.DaiJQ;
    BalanceBefore = m.ye;
    MemberPassword = m.mm;
    m_grade->setText(m.CardDJ);
    const GradeDiscount grade = GetGradeDiscount(m_db, m.CardDJ);
    GradeMinSpend = grade.minSpend;
    GradeDiscountRate = grade.rate;
    m_gradeRule->setText(QStringLiteral("最低消费满") + plainMoneyText(grade.minSpend) + QStringLiteral("打") + grade.rate.toString()
                         + QStringLiteral("折"));
    m_copies->setText(QString::number(dm().settings().readInteger(QStringLiteral("打印"), QStringLiteral("打印份数"), 1)));
    m_draft.rules = CardKindRules::load(m_db, m.cardkindno, SaleRoute::MemberSale, m_draft.pointsMode);
    m_buyDate->setDateTime(Clock::now());
    m_openedAt->setDateTime(Clock::now());
    recomputeTotals();
}

// The setup runs only on the first show: dates set to now, the saved column layout restored, and
// focus given to the barcode box. The commission column is hidden again after the restore, so a
// saved layout cannot bring it back.
void Txs_xs_frm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_buyDate->setDateTime(Clock::now());
    m_openedAt->setDateTime(Clock::now());
    restoreLinesLayout(*m_grid->horizontalHeader(), kSection, MemberSaleLinesModel::fieldNames().join(u','));
    m_grid->setColumnHidden(MemberSaleLinesModel::Commission, true);
    m_barcode->setFocus();
}

// For example, a column designed at 82 pixels whose content needs 120 grows to 120, while one
// whose content needs 60 is set back to 82.
void Txs_xs_frm::refreshLines()
{
    m_model->refresh();
    // A new line may hold a wider amount than the columns were made for: they grow, never shrink.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (m_grid->isColumnHidden(c))
            continue;
        const int designed = m_grid->columnWidth(c);
        m_grid->resizeColumnToContents(c);
        if (m_grid->columnWidth(c) < designed)
            m_grid->setColumnWidth(c, designed);
    }
    recomputeTotals();
}

// When checkedLineTotal gives no total, the amount box is emptied, and okClicked refuses the sale
// in that case. Points are reset from the draft totals, discarding typed points; the footer shows
// the model's sums.
void Txs_xs_frm::recomputeTotals()
{
    const std::optional<Money> total = checkedLineTotal(m_draft);
    m_amount->setText(total ? moneyBoxText(*total) : QString());
    updatePointsFromLines();
    m_commission->setText(m_model->commissionSum().toString(2));
    m_footer->setText(QStringLiteral("合计：金额 ") + m_model->amountSum().toString(2) + QStringLiteral("    商品积分 ")
                      + shortestDecimal(m_model->pointsSum()));
}

void Txs_xs_frm::updatePointsFromLines() { m_points->setText(shortestDecimal(m_draft.totals().points)); }

// In points mode 1 the points come from the lines' sum whatever amount is typed; otherwise they
// are computed from the typed amount as read by moneyOrZero.
void Txs_xs_frm::updatePointsWhileTyping()
{
    if (m_draft.effectivePointsMode() == 1) {
        m_points->setText(shortestDecimal(m_model->pointsSum()));
        return;
    }
    m_points->setText(shortestDecimal(m_draft.pointsForBase(moneyOrZero(m_amount->text()))));
}

// A lookup that finds no product, or more than one, prompts and clears the box for the next scan;
// a database error leaves the text in place. On success the row returned by addScanned is
// selected, and the code text is selected so the next scan replaces it.
void Txs_xs_frm::scanBarcode()
{
    // A scanner's blanks around the code are no part of it.
    const QString code = m_barcode->text().trimmed();
    std::optional<ProductInfo> product;
    try {
        product = productByBarcode(m_db, code, BarcodeMatch::ExactlyOne);
    } catch (const DbError &e) {
        showDbFailure(e);
        return;
    }
    if (!product) {
        prompt(QStringLiteral("不存在该条码的商品记录，或该条码商品有多条"));
        m_barcode->clear();
        m_barcode->setFocus();
        return;
    }
    const int row = m_draft.addScanned(*product);
    refreshLines();
    m_grid->selectRow(row);
    m_barcode->selectAll();
    m_barcode->setFocus();
}

// The picker writes into m_draft through the pick target, which shares this window's dialogRunner.
// The lines are redrawn after the picker closes, whatever its result.
void Txs_xs_frm::addLines()
{
    Tzp_frm picker(m_db, this);
    SaleDraftPickTarget target(m_db, m_draft, QStringLiteral("zp_frmGridEHtemp"));
    target.dialogRunner = dialogRunner;
    picker.setPickTarget(&target);
    runDialog(dialogRunner, picker);
    refreshLines();
}

// With no current index the first line is edited, and an empty draft does nothing. The dialog gets
// the card factor only while factorApplies, otherwise Rate::one(). A dialog that is not accepted,
// or a quantity of zero or less, leaves the line unchanged.
void Txs_xs_frm::editLine()
{
    const int row = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : (m_draft.lines.isEmpty() ? -1 : 0);
    if (row < 0 || row >= m_draft.lines.size())
        return;
    // line refers into the draft, so writeTo changes the stored line directly.
    SaleLine &line = m_draft.lines[row];
    Txs_xz_frm dialog(m_db, this);
    dialog.EditingLine = true;
    dialog.GoodsId = line.productId;
    dialog.CheckStock = true;
    dialog.CardCheckoutFactor = m_draft.factorApplies ? m_draft.cardCheckoutFactor : Rate::one();
    dialog.RouteCardFactor = m_draft.cardCheckoutFactor;
    dialog.presetFromLine(line);
    dialog.setNote(QStringLiteral("请填写要修改的内容"), false);
    if (runDialog(dialogRunner, dialog) != QDialog::Accepted)
        return;
    if (dialog.quantity() <= Quantity()) {
        prompt(QStringLiteral("数量填写不正确，请填写大于0的数字"));
        return;
    }
    // The apprentice box was preset from the line, so what the dialog shows is what the line keeps.
    dialog.writeTo(line);
    refreshLines();
    m_grid->selectRow(row);
}

// Deletes only the current row; with no selection nothing is removed.
void Txs_xs_frm::deleteLine()
{
    const int row = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
    if (row < 0 || row >= m_draft.lines.size())
        return;
    m_draft.lines.removeAt(row);
    refreshLines();
}

// Returns what saveLinesLayoutShown reports for saving the current column layout under kSection.
bool Txs_xs_frm::saveLayout() { return saveLinesLayoutShown(*m_grid->horizontalHeader(), kSection, MemberSaleLinesModel::fieldNames().join(u',')); }

// Only ids 0 to 3 are taken. The button is also checked here, so a call from code leaves the group
// showing the same kind. Only the line model and the commission box are refreshed; the amount box
// keeps its value.
void Txs_xs_frm::setPaymentKind(int index)
{
    if (index < 0 || index > 3)
        return;
    if (m_payment->checkedId() != index)
        m_payment->button(index)->setChecked(true);
    // The commissions keep their value before the factor; the factor belongs to the member card alone.
    m_paymentIndex = index;
    m_draft.factorApplies = index == int(PaymentKind::MemberCard) && !m_draft.cardCheckoutFactor.isOne();
    m_model->refresh();
    m_commission->setText(m_model->commissionSum().toString(2));
}

// An unreadable box gives 1; 0 stays 0.
int Txs_xs_frm::copiesFromBox() const
{
    bool ok = false;
    const int n = m_copies->text().toInt(&ok);
    return ok && n >= 0 ? n : 1;
}

// Collects the member, the head boxes and a copy of the draft into one request; amount and points
// are taken from the boxes as typed, not recomputed. A present photo is stored as JPEG bytes, and
// the memo's line breaks become CR LF.
SaleRequest Txs_xs_frm::buildRequest(const Jzmx &payment) const
{
    SaleRequest r;
    r.customer.id = m_memberId;
    r.customer.cardno = m_member.cardno;
    r.customer.name = m_member.mingcheng;
    r.customer.phone = m_member.dianhua;
    r.customer.address = m_member.dizhi;
    r.customer.description = m_member.area;
    r.customer.cardDate = m_member.bkriqi;
    r.head.pointsRule = pointsRuleText(m_draft.rules);
    r.head.description = m_memo->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    r.head.spec = m_spec->text();
    r.head.model = m_model2->text();
    for (int i = 0; i < 4; ++i)
        r.head.other[size_t(i)] = m_other[i]->text();
    r.head.amount = moneyOrZero(m_amount->text());
    r.head.points = typedPoints(m_points->text());
    r.head.buyDate = m_buyDate->dateTime();
    r.head.openedAt = m_openedAt->dateTime();
    r.head.billNo = m_billNo->text();
    r.head.handlingStaffId = m_staffIds.value(m_staff->currentIndex(), 0);
    // With no rating chosen (index -1), rating 0 is sent.
    r.head.rating = qMax(0, m_rating->currentIndex());
    if (!m_photo.isNull()) {
        QBuffer buffer(&r.head.photoJpeg);
        buffer.open(QIODevice::WriteOnly);
        m_photo.save(&buffer, "JPEG");
    }
    r.draft = m_draft;
    r.payment = payment;
    return r;
}

void Txs_xs_frm::okClicked()
{
    // Set first: a second press while this one runs, or after the sale is stored, does nothing.
    QPushButton *ok = findChild<QPushButton *>(QStringLiteral("btnOk"));
    if (m_busy || m_committed || perhapsBooked(this))
        return;
    m_busy = true;
    // Unless the sale committed, leaving through any return clears m_busy so the button works
    // again.
    const auto release = qScopeGuard([this] {
        if (!m_committed)
            m_busy = false;
    });
    // A failed save (a full disk) keeps the old settings file whole; the sale goes on, and the operator knows.
    if (!dm().settings().writeInteger(QStringLiteral("打印"), QStringLiteral("打印份数"), copiesFromBox()))
        prompt(QStringLiteral("设置保存失败：") + dm().settings().lastError());
    const QString amountText = m_amount->text().trimmed();
    // An empty amount is allowed and becomes a due of zero; any other text must parse as Money or
    // the sale stops here.
    if (!amountText.isEmpty() && !Money::parse(amountText, 4, false)) {
        prompt(QStringLiteral("金额填写不正确，请填写正确的金额"));
        m_amount->setFocus();
        return;
    }
    if (const QString why = typedPointsRefusal(m_points->text()); !why.isEmpty()) {
        prompt(why);
        m_points->setFocus();
        return;
    }
    // If the line total cannot be formed, the sale stops before payment.
    if (!checkedLineTotal(m_draft)) {
        prompt(saleFailedText());
        return;
    }
    // The payment step gets the typed amount as due, the running balances, the member password and
    // the card's points rate; when it returns no payment, nothing is booked.
    PaymentContext context;
    context.due = moneyOrZero(amountText);
    context.balance = BalanceCur;
    context.vouchers = VoucherCur;
    context.memberPassword = MemberPassword;
    context.memberId = m_memberId;
    context.pointsPerYuan = m_draft.rules.PointsPerYuan;
    const std::optional<Jzmx> payment = runPaymentStep(m_db, paymentKind(), context, this, dialogRunner);
    if (!payment)
        return;
    const SaleRequest request = buildRequest(*payment);
    const SaleOutcome outcome = bookSale(m_db, request, RouteProfile::memberSale(), commitHook);
    if (!outcome.committed()) {
        showSaveFailure(outcome, ok);
        // A refusal of the card or voucher part means the screen's figures were old: show the member's own.
        if (outcome.status == SaleOutcome::Status::Refused)
            refreshBalances();
        return;
    }
    // This is set before finishCommitted, so the scope guard keeps m_busy true and no later press
    // books again.
    m_committed = true;
    m_saleId = outcome.result.saleId;
    finishCommitted(request, outcome);
}

// Rereads the balance and vouchers from the member row; a member not found or a database error
// leaves the shown figures as they are.
void Txs_xs_frm::refreshBalances()
{
    try {
        if (const auto fresh = memberById(m_db, m_memberId)) {
            BalanceCur = fresh->ye;
            VoucherCur = fresh->DaiJQ;
            m_balance->setText(BalanceCur.toString(2));
            m_vouchers->setText(VoucherCur.toString(2));
        }
    } catch (const DbError &) {
        // The figures stay as shown; the next commit checks them against the member row again.
    }
}

void Txs_xs_frm::resetLines()
{
    m_draft.lines.clear();
    refreshLines();
}

void Txs_xs_frm::finishCommitted(const SaleRequest &request, const SaleOutcome &outcome)
{
    // The screen adopts the stored figures, and its lines are gone before anything else can fail.
    BalanceCur = outcome.result.balanceAfter;
    VoucherCur = outcome.result.vouchersAfter;
    m_balance->setText(BalanceCur.toString(2));
    m_vouchers->setText(VoucherCur.toString(2));
    AfterSale after;
    after.phone = request.customer.phone;
    after.smsValues = memberSaleSmsValues(request, outcome.result);
    after.receipt = memberSaleReceipt(request, outcome.result, {m_staff->currentText(), paymentKindCaption(paymentKind()), dm().BranchName});
    after.copies = copiesFromBox();
    resetLines();
    AfterSaleServices services;
    services.print = receiptPrinter;
    services.status = statusSink;
    services.drawerParent = parentWidget();
    // The after-sale run gets the receipt, copies and message values built before the lines were
    // cleared, and accept follows whatever it reports.
    runAfterSale(m_db, dm().settings(), after, services);
    accept();
}

// The design preview uses a request built from the current screen, with an empty payment and an
// empty commit result.
void Txs_xs_frm::printDesign()
{
    SaleRequest sample = buildRequest(Jzmx());
    ReportDesign(QStringLiteral("提货单"),
                 memberSaleReceipt(sample, SaleCommitResult(), {m_staff->currentText(), paymentKindCaption(paymentKind()), dm().BranchName}), this);
}

// A cancelled choice, or a file that does not load as an image, keeps the previous photo. The
// shown copy is scaled to the 90x110 label keeping its aspect ratio, while m_photo keeps the full
// image for buildRequest.
void Txs_xs_frm::loadPhoto()
{
    const QString file = chooseOpenFile(this, QStringLiteral("载入"), QString(), QStringLiteral("bmp (*.bmp);;jpeg (*.jpg)"));
    if (file.isEmpty())
        return;
    QImage image(file);
    if (image.isNull())
        return;
    m_photo = image;
    m_photoView->setPixmap(QPixmap::fromImage(image.scaled(m_photoView->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void Txs_xs_frm::keyPressEvent(QKeyEvent *event)
{
    // Enter and Escape never end the screen by themselves: 确定 and 取消 do.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Escape would drop the lines on the screen: with lines it asks first.
    if (event->key() == Qt::Key_Escape && !m_draft.lines.isEmpty()) {
        event->accept();
        if (askDefaultNo(QStringLiteral("已录入的商品将被放弃，是否退出会员消费？")))
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool Txs_xs_frm::eventFilter(QObject *watched, QEvent *event)
{
    // When the grid loses focus, totals are redrawn so its edits reach the amount box.
    if (watched == m_grid && event->type() == QEvent::FocusOut)
        recomputeTotals();
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // In the barcode box, Enter scans instead of moving focus. F5 opens the cash drawer and
        // reports a failure through statusSink when one is set.
        if (watched == m_barcode) {
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                scanBarcode();
                return true;
            }
            if (key == Qt::Key_F5) {
                // The drawer opens on F5 whatever the cash box setting says.
                DrawerKick *kick = OpenCashDrawer(parentWidget() ? static_cast<QObject *>(parentWidget()) : this);
                const auto sink = statusSink;
                // The result arrives later through finished; statusSink is captured by value, so
                // the reply uses the sink as it was at the key press.
                connect(kick, &DrawerKick::finished, kick, [sink](const DrawerResult &r) {
                    if (!r.ok && sink)
                        sink(QStringLiteral("钱箱未能打开：") + r.error);
                });
                return true;
            }
        } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && qobject_cast<QWidget *>(watched)) {
            moveFocusOn(static_cast<QWidget *>(watched));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace hy
