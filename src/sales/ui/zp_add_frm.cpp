/*
 * Adds or edits one product. The constructor builds a two-pair-per-row grid of boxes captioned
 * from settings, limits each text to its column in table sp, and hides the cost boxes for
 * operators without the cost-price right; SetEditMode then either leaves the defaults (add) or
 * fills every box from loadProduct (edit). input() gathers the box texts unconverted into a
 * ProductInput, and accept hands it to saveProduct, which either stores it, refuses with a message
 * whose start picks the box to focus, or throws a DbError. An event filter on the boxes and
 * choices turns Enter into a move to the next widget. Any change the category picker made is
 * remembered for the caller.
 */
#include "sales/ui/zp_add_frm.h"

#include "core/dbfailure.h"
#include "core/ui/entermoveson.h"
#include "core/ui/textlimit.h"

#include "core/datamodule.h"
#include "core/db.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/okcancelrow.h"
#include "sales/numbers.h"
#include "sales/productinfo.h"
#include "sales/productpinyin.h"
#include "sales/refusal.h"
#include "sales/ui/categoryactions.h"
#include "sales/ui/h_sp_fenlei.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace hy {

// The cost-price right is read once here; the visibility of the cost boxes does not follow later
// changes to it.
Tzp_add_frm::Tzp_add_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db), m_showCost(hasRight(Right::CostPrices))
{
    setObjectName(QStringLiteral("zp_add_frm"));
    setWindowTitle(QStringLiteral("增加商品"));
    const IniStore &settings = dm().settings();
    auto caption = [&](const char *column) { return productCaption(settings, QString::fromLatin1(column)) + QStringLiteral("："); };
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // row is captured by reference in edit, so every ++row below starts a new grid row; column 0
    // is the left label/box pair and column 2 the right one.
    int row = 0;
    // Builds a line edit with its label as buddy in column col and the box in col + 1; a non-empty
    // tail puts a unit label after the box in a horizontal row.
    auto edit = [&](const char *name, const QString &label, const QString &text, int col, const QString &tail = {}) {
        auto *e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        // Every box built here is watched, so Enter in it moves on instead of reaching the
        // dialog's default button.
        e->installEventFilter(this);
        auto *l = new QLabel(label, this);
        l->setBuddy(e);
        grid->addWidget(l, row, col);
        if (tail.isEmpty()) {
            grid->addWidget(e, row, col + 1);
        } else {
            auto *h = new QHBoxLayout;
            h->addWidget(e);
            h->addWidget(new QLabel(tail, this));
            grid->addLayout(h, row, col + 1);
        }
        return e;
    };
    // The star marks the name as required, as it does the category below.
    m_name = edit("edtmingcheng", caption("mingcheng") + QStringLiteral("*"), {}, 0);
    m_pinyin = edit("edtpinyin", caption("pinyin"), {}, 2);
    ++row;
    m_unit = new QComboBox(this);
    m_unit->setObjectName(QStringLiteral("cbbdanwei"));
    m_unit->setEditable(true);
    m_unit->addItems(productUnits(db));
    // The unit list is filled from existing products, but the current text is cleared so a new
    // product starts without a unit.
    m_unit->setCurrentText(QString());
    m_unit->installEventFilter(this);
    grid->addWidget(new QLabel(caption("danwei"), this), row, 0);
    grid->addWidget(m_unit, row, 1);
    m_spec = edit("edtguige", caption("guige"), {}, 2);
    ++row;
    m_barcode = edit("edtxinghao", caption("xinghao"), {}, 0);
    // Length limits are applied after the boxes exist; the unit's limit goes on the combo's own
    // line edit, present because the combo is editable.
    limitToColumn(m_name, QStringLiteral("sp"), QStringLiteral("mingcheng"));
    limitToColumn(m_pinyin, QStringLiteral("sp"), QStringLiteral("pinyin"));
    limitToColumn(m_spec, QStringLiteral("sp"), QStringLiteral("guige"));
    limitToColumn(m_barcode, QStringLiteral("sp"), QStringLiteral("xinghao"));
    if (m_unit->lineEdit())
        limitToColumn(m_unit->lineEdit(), QStringLiteral("sp"), QStringLiteral("danwei"));
    // Numeric boxes start at "0" so an untouched field still gives saveProduct a number.
    m_cost = edit("edtdanjia", caption("danjia"), QStringLiteral("0"), 2);
    ++row;
    m_stock = edit("edtshuliang", caption("shuliang"), QStringLiteral("0"), 0);
    m_points = edit("edtxhjifen", caption("xhjifen"), QStringLiteral("0"), 2);
    ++row;
    m_price = edit("edtxsjia", caption("xsjia"), QStringLiteral("0"), 0);
    m_memberPrice = edit("edthyjia", caption("hyjia"), QStringLiteral("0"), 2);
    ++row;
    m_base = edit("edtjztc", QStringLiteral("基准提成金额："), QStringLiteral("0"), 0, QStringLiteral("元"));
    m_tech = edit("edtjstc", QStringLiteral("技师提成金额："), QStringLiteral("0"), 2, QStringLiteral("元(按角色提成)"));
    ++row;
    m_asst = edit("edtzltc", QStringLiteral("助理提成金额："), QStringLiteral("0"), 0, QStringLiteral("元(按角色提成)"));
    ++row;
    m_category = new QLineEdit(this);
    m_category->setObjectName(QStringLiteral("edtleixing"));
    m_category->setReadOnly(true);
    auto *pick = new QPushButton(QStringLiteral("..."), this);
    pick->setObjectName(QStringLiteral("btnCategory"));
    pick->setMaximumWidth(32);
    auto *catRow = new QHBoxLayout;
    catRow->addWidget(m_category);
    catRow->addWidget(pick);
    grid->addWidget(new QLabel(QStringLiteral("类型：*"), this), row, 0);
    grid->addLayout(catRow, row, 1);
    ++row;
    // The kind group is kept as a member because SetEditMode must lift its exclusivity to clear
    // both kinds.
    m_kinds = new QButtonGroup(this);
    auto *kinds = m_kinds;
    m_stocked = new QRadioButton(QStringLiteral("计库存商品    "), this);
    m_stocked->setObjectName(QStringLiteral("rbStocked"));
    m_service = new QRadioButton(QStringLiteral("服务项目"), this);
    m_service->setObjectName(QStringLiteral("rbService"));
    kinds->addButton(m_stocked);
    kinds->addButton(m_service);
    // New products default to stocked goods that earn points.
    m_stocked->setChecked(true);
    auto *kindRow = new QHBoxLayout;
    kindRow->addWidget(m_stocked);
    kindRow->addWidget(m_service);
    grid->addLayout(kindRow, row, 0, 1, 2);
    auto *pointsGroup = new QButtonGroup(this);
    m_noPoints = new QRadioButton(QStringLiteral("不积分"), this);
    m_noPoints->setObjectName(QStringLiteral("rbNoPoints"));
    m_points1 = new QRadioButton(QStringLiteral("积分"), this);
    m_points1->setObjectName(QStringLiteral("rbPoints"));
    pointsGroup->addButton(m_noPoints);
    pointsGroup->addButton(m_points1);
    m_points1->setChecked(true);
    auto *pointsRow = new QHBoxLayout;
    pointsRow->addWidget(new QLabel(QStringLiteral("是否积分："), this));
    pointsRow->addWidget(m_noPoints);
    pointsRow->addWidget(m_points1);
    grid->addLayout(pointsRow, row, 2, 1, 2);
    ++row;
    m_noDiscount = new QCheckBox(QStringLiteral("不允许打折"), this);
    m_noDiscount->setObjectName(QStringLiteral("chkNotzk"));
    grid->addWidget(m_noDiscount, row, 0, 1, 2);
    m_costCalc = new QCheckBox(QStringLiteral("该商品销售价格的"), this);
    m_costCalc->setObjectName(QStringLiteral("chkCostPercent"));
    m_percent = new QLineEdit(this);
    m_percent->setObjectName(QStringLiteral("edtCostPercent"));
    // The percent accepts whole numbers 0 to 999 and stays disabled until the checkbox enables it
    // (connected below).
    m_percent->setValidator(new QIntValidator(0, 999, this));
    m_percent->setEnabled(false);
    m_percent->setMaximumWidth(60);
    auto *costRow = new QHBoxLayout;
    costRow->addWidget(m_costCalc);
    costRow->addWidget(m_percent);
    costRow->addWidget(new QLabel(QStringLiteral("%为成本价（0-999）"), this));
    grid->addLayout(costRow, row, 2, 1, 2);
    layout->addLayout(grid);

    // Without the right, the cost box, the percent option and the cost box's label are hidden.
    if (!m_showCost) {
        // Operators who may not see purchase prices see the cost neither here nor in the lists.
        for (QWidget *w : {static_cast<QWidget *>(m_cost), static_cast<QWidget *>(m_costCalc), static_cast<QWidget *>(m_percent)})
            w->hide();
        // The edit lambda keeps no label pointers, so the cost label is found by its buddy.
        for (QLabel *label : findChildren<QLabel *>())
            if (label->buddy() == m_cost)
                label->hide();
    }

    const auto [ok, cancel] = addOkCancelRowWithHint(this, layout, "btnOk", "选择服务类型的商品，库存数量将为零");
    // Enter moves on from the choices too, so the chain ends on "确定".
    for (QAbstractButton *choice : std::initializer_list<QAbstractButton *>{m_stocked, m_service, m_noPoints, m_points1, m_noDiscount, m_costCalc})
        choice->installEventFilter(this);
    // The percent box is watched too, so Enter in it moves on like the other boxes.
    m_percent->installEventFilter(this);

    connect(ok, &QPushButton::clicked, this, &Tzp_add_frm::accept);
    connect(cancel, &QPushButton::clicked, this, &Tzp_add_frm::reject);
    connect(pick, &QPushButton::clicked, this, &Tzp_add_frm::chooseCategory);
    // Only the stocked option is connected: in the exclusive group, checking service unchecks
    // stocked, so one toggled signal covers both directions.
    connect(m_stocked, &QRadioButton::toggled, this, &Tzp_add_frm::kindChanged);
    connect(m_costCalc, &QCheckBox::toggled, m_percent, &QWidget::setEnabled);
    // Cost follows the percent as it is typed; editing the sale price afterwards does not
    // recompute it.
    connect(m_percent, &QLineEdit::textChanged, this, &Tzp_add_frm::updateCost);
    // When the name's editing finishes, non-empty initials overwrite whatever the pinyin box held.
    connect(m_name, &QLineEdit::editingFinished, this, &Tzp_add_frm::fillInitials);
}

void Tzp_add_frm::SetEditMode(int mode, qint64 productId)
{
    // Any mode other than 0 is treated as edit.
    m_mode = mode;
    setWindowTitle(mode == 0 ? QStringLiteral("增加商品") : QStringLiteral("修改商品"));
    if (mode == 0)
        return;
    // An unknown productId returns with the boxes as built and m_id unchanged.
    const auto p = loadProduct(m_db, productId);
    if (!p)
        return;
    m_id = p->id;
    m_name->setText(p->name);
    m_pinyin->setText(p->pinyin);
    m_unit->setCurrentText(p->unit);
    m_spec->setText(p->spec);
    m_barcode->setText(p->barcode);
    m_cost->setText(moneyBoxText(p->cost));
    // Stock is shown with its own toString rather than as money.
    m_stock->setText(p->stock.toString());
    m_points->setText(shortestDecimal(p->pointsNeeded));
    m_price->setText(moneyBoxText(p->price));
    m_memberPrice->setText(moneyBoxText(p->memberPrice));
    m_base->setText(moneyBoxText(p->baseCommission));
    m_tech->setText(moneyBoxText(p->technicianCommission));
    m_asst->setText(moneyBoxText(p->assistantCommission));
    setCategory(p->categoryKey, p->categoryName);
    // The kind option whose caption equals the stored kind, trailing blanks ignored on both sides.
    const QString kind = p->type.trimmed();
    m_stocked->setChecked(kind == m_stocked->text().trimmed());
    m_service->setChecked(kind == m_service->text().trimmed());
    // A stored kind matching neither caption leaves both options clear; an exclusive group will
    // not uncheck its checked button, so exclusivity is lifted for the two calls and restored.
    if (kind != m_stocked->text().trimmed() && kind != m_service->text().trimmed()) {
        m_kinds->setExclusive(false);
        m_stocked->setChecked(false);
        m_service->setChecked(false);
        m_kinds->setExclusive(true);
    }
    // Called directly because setChecked emits no toggled when the state does not change; for a
    // service product this also sets the stock box to "0", replacing the loaded stock.
    kindChanged();
    (p->isjf == 0 ? m_noPoints : m_points1)->setChecked(true);
    m_noDiscount->setChecked(p->noDiscount);
}

void Tzp_add_frm::setCategory(const QString &key, const QString &name)
{
    m_categoryKey = key;
    m_category->setText(name);
}

void Tzp_add_frm::chooseCategory()
{
    // The picker's category actions share this form's dialogRunner, so dialogs they open go
    // through the same runner.
    Th_sp_fenlei picker(m_db, Th_sp_fenlei::Purpose::ChooseCategory, this);
    picker.setWindowTitle(QStringLiteral("商品分类"));
    picker.actions()->dialogRunner = dialogRunner;
    const int result = runDialog(dialogRunner, picker);
    // Changes count even when the picker is cancelled, and once set the flag stays set for the
    // life of the form.
    m_categoriesChanged = m_categoriesChanged || picker.changed();
    if (result == QDialog::Accepted) {
        setCategory(picker.selectedKey(), picker.selectedName());
        // On to the kind of goods, so Enter walks on to "确定" instead of opening the picker again.
        if (QWidget *from = focusWidget(); from && from->objectName() == u"btnCategory")
            moveFocusOn(from);
    }
}

void Tzp_add_frm::kindChanged()
{
    // A service forces stock to "0" and makes it read-only; switching back to stocked makes it
    // editable but leaves the "0".
    const bool service = m_service->isChecked();
    if (service)
        m_stock->setText(QStringLiteral("0"));
    m_stock->setReadOnly(service);
}

void Tzp_add_frm::updateCost()
{
    // With the option off, typing a percent does nothing to the cost.
    if (!m_costCalc->isChecked())
        return;
    // costFromPercent gives an optional; when it is empty the cost box keeps its text.
    if (const auto cost = costFromPercent(m_price->text(), m_percent->text()))
        m_cost->setText(moneyBoxText(*cost));
}

void Tzp_add_frm::fillInitials()
{
    // An empty result, such as from an empty name, leaves the pinyin as typed.
    const QString initials = productInitials(m_name->text());
    if (!initials.isEmpty())
        m_pinyin->setText(initials);
}

ProductInput Tzp_add_frm::input() const
{
    ProductInput in;
    in.name = m_name->text();
    in.pinyin = m_pinyin->text();
    // currentText is taken, so a unit typed in that is not in the list is saved as typed.
    in.unit = m_unit->currentText();
    in.spec = m_spec->text();
    in.barcode = m_barcode->text();
    in.cost = m_cost->text();
    in.stock = m_stock->text();
    in.pointsNeeded = m_points->text();
    in.price = m_price->text();
    in.memberPrice = m_memberPrice->text();
    in.baseCommission = m_base->text();
    in.technicianCommission = m_tech->text();
    in.assistantCommission = m_asst->text();
    in.kind = m_service->isChecked() ? m_service->text() : m_stocked->text(); // no kind chosen: the first
    // Only "不积分" gives 0; every other state, including neither option checked, gives 1.
    in.isjf = m_noPoints->isChecked() ? 0 : 1;
    in.noDiscount = m_noDiscount->isChecked();
    in.categoryKey = m_categoryKey;
    return in;
}

void Tzp_add_frm::accept()
{
    try {
        // Add mode passes id 0; the returned id is kept so productId() reports the stored product.
        m_id = saveProduct(m_db, m_mode == 0 ? 0 : m_id, input());
    } catch (const Refusal &r) {
        // After the message is shown, its start picks the box to focus: a message beginning "库存"
        // focuses the stock box; the first matching prefix wins and no match leaves focus where it
        // was.
        prompt(r.message());
        const QString msg = r.message();
        const QList<QPair<QString, QWidget *>> boxes{{QStringLiteral("商品名称"), m_name},   {QStringLiteral("该条形码"), m_barcode},
                                                     {QStringLiteral("库存"), m_stock},      {QStringLiteral("成本价"), m_cost},
                                                     {QStringLiteral("非会员价"), m_price},  {QStringLiteral("会员价格"), m_memberPrice},
                                                     {QStringLiteral("所需积分"), m_points}, {QStringLiteral("基准提成"), m_base},
                                                     {QStringLiteral("技师提成"), m_tech},   {QStringLiteral("助理提成"), m_asst}};
        for (const auto &[prefix, box] : boxes)
            if (msg.startsWith(prefix)) {
                box->setFocus();
                break;
            }
        return;
    } catch (const DbError &e) {
        showDbFailure(e);
        return;
    }
    // The dialog closes only after saveProduct returned.
    QDialog::accept();
}

bool Tzp_add_frm::eventFilter(QObject *watched, QEvent *event)
{
    // Both Return and keypad Enter are consumed for every watched widget; other keys and events go
    // on to the base class.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            moveFocusOn(static_cast<QWidget *>(watched));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace hy
