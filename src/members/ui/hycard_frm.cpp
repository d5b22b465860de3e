/*
 * Card settings window with three tabs: the card kinds list, the member grades list and two card
 * options. Kinds are added, edited and deleted through Thycard_add_frm, and the kinds model is
 * reloaded after each dialog. Grades are edited in place: resetGradeBoxes puts the boxes in add
 * mode, N2Click loads the current grade and switches to edit mode, and m_editingGrade says which
 * grade is being edited. The lists are queried on the first show only, and the two options are
 * saved whenever the window closes.
 */
#include "members/ui/hycard_frm.h"

#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/hygrid.h"
#include "core/ui/textlimit.h"
#include "members/ui/hycard_add_frm.h"
#include "core/ui/workarea.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace hy {

namespace {

// Buttons are not auto-default, so Enter in a grade box does not press one of them.
QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QLineEdit *box(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

} // namespace

Thycard_frm::Thycard_frm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("hycard_frm"));
    setWindowTitle(QStringLiteral("会员卡设置"));
    // The models exist before buildUi because the grids are bound to them as they are built.
    m_kinds = new SqlListModel(dm().db(), this);
    m_grades = new SqlListModel(dm().db(), this);
    buildUi();
}

void Thycard_frm::open(QWidget *parent)
{
    // Without the card kinds right the window is never built.
    if (!checkRight(Right::CardKinds))
        return;
    // The window lives on the stack, so it is destroyed when exec returns, after done() has saved
    // the options.
    Thycard_frm window(parent);
    window.exec();
}

void Thycard_frm::buildUi()
{
    setStyleSheet(QStringLiteral("QTabWidget::pane { border: 1px solid #cbd5e0; background: white; }"
                                 "QTabBar::tab { min-width: 140px; min-height: 30px; font-size: 14px; padding: 0 12px; }"
                                 "QTabBar::tab:selected { background: #2b6cb0; color: white; }"
                                 "QPushButton { min-height: 32px; min-width: 84px; font-size: 14px; }"
                                 "QLineEdit { min-height: 26px; font-size: 14px; } QLabel, QCheckBox { font-size: 14px; }"));
    auto *outer = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("RzPageControl1"));
    outer->addWidget(m_pages);

    // Card kinds.
    auto *kindsPage = new QWidget(m_pages);
    kindsPage->setObjectName(QStringLiteral("TabSheet1"));
    auto *kindsLayout = new QVBoxLayout(kindsPage);
    auto *kindButtons = new QHBoxLayout;
    auto *kindAdd = button(kindsPage, "sSpeedButton1", QStringLiteral("新增"));
    auto *kindEdit = button(kindsPage, "sSpeedButton2", QStringLiteral("修改"));
    auto *kindDelete = button(kindsPage, "sSpeedButton3", QStringLiteral("删除"));
    for (QPushButton *b : {kindAdd, kindEdit, kindDelete})
        kindButtons->addWidget(b);
    kindButtons->addStretch();
    kindsLayout->addLayout(kindButtons);
    m_kindGrid = new HyGrid(kindsPage);
    m_kindGrid->setObjectName(QStringLiteral("DBGridEh1"));
    m_kindGrid->setListModel(m_kinds);
    kindsLayout->addWidget(m_kindGrid, 1);
    m_pages->addTab(kindsPage, QStringLiteral("会员卡类型设置"));

    // Member grades, edited in place.
    auto *gradesPage = new QWidget(m_pages);
    gradesPage->setObjectName(QStringLiteral("TabSheet2"));
    auto *gradesLayout = new QVBoxLayout(gradesPage);
    auto *gradeBoxes = new QHBoxLayout;
    m_gradeName = box(gradesPage, "edtHYDJ");
    // Only the name box is tied to a column; the two bounds are free text judged by checkGrade.
    limitToColumn(m_gradeName, QStringLiteral("DJJF"), QStringLiteral("HYDJ"));
    m_gradeLower = box(gradesPage, "edtDJJFXX");
    m_gradeUpper = box(gradesPage, "edtDJJFSX");
    m_gradeUpper->setPlaceholderText(QStringLiteral("无穷大填写-1"));
    m_gradeUpper->setToolTip(QStringLiteral("无穷大填写-1"));
    gradeBoxes->addWidget(new QLabel(QStringLiteral("会员等级名称："), gradesPage));
    gradeBoxes->addWidget(m_gradeName, 2);
    gradeBoxes->addWidget(new QLabel(QStringLiteral("积分下线："), gradesPage));
    gradeBoxes->addWidget(m_gradeLower, 1);
    gradeBoxes->addWidget(new QLabel(QStringLiteral("积分上线："), gradesPage));
    gradeBoxes->addWidget(m_gradeUpper, 1);
    m_gradeAdd = button(gradesPage, "rzBtnDJInsert", QStringLiteral("添加"));
    m_gradeEdit = button(gradesPage, "rzBtnDJEdit", QStringLiteral("修改"));
    m_gradeCancel = button(gradesPage, "rzbtnDJCancel", QStringLiteral("取消"));
    for (QPushButton *b : {m_gradeAdd, m_gradeEdit, m_gradeCancel})
        gradeBoxes->addWidget(b);
    gradesLayout->addLayout(gradeBoxes);
    // The grade's discount values have no boxes of their own on this page; they travel with the grade.
    m_minSpend = box(gradesPage, "edtXFDX");
    m_spendRate = box(gradesPage, "edtXFZK");
    m_minTopUp = box(gradesPage, "edtCZDX");
    m_topUpBonus = box(gradesPage, "edtCZZK");
    for (QLineEdit *e : {m_minSpend, m_spendRate, m_minTopUp, m_topUpBonus})
        e->hide();
    m_gradeGrid = new HyGrid(gradesPage);
    m_gradeGrid->setObjectName(QStringLiteral("DBGridEh2"));
    m_gradeGrid->setListModel(m_grades);
    gradesLayout->addWidget(m_gradeGrid, 1);
    auto *gradeDelete = new QAction(QStringLiteral("删除"), this);
    gradeDelete->setObjectName(QStringLiteral("MenuItem1"));
    auto *gradeModify = new QAction(QStringLiteral("修改"), this);
    gradeModify->setObjectName(QStringLiteral("N2"));
    // Deleting and editing a grade are reached only from the grade grid's popup menu.
    m_gradeGrid->addPopupAction(gradeDelete);
    m_gradeGrid->addPopupAction(gradeModify);
    m_pages->addTab(gradesPage, QStringLiteral("会员卡等级设置"));

    // Card options.
    auto *optionsPage = new QWidget(m_pages);
    optionsPage->setObjectName(QStringLiteral("TabSheet3"));
    auto *optionsLayout = new QVBoxLayout(optionsPage);
    optionsLayout->setContentsMargins(24, 24, 24, 24);
    m_autoUpgrade = new QCheckBox(QStringLiteral("会员卡自动升级"), optionsPage);
    m_autoUpgrade->setObjectName(QStringLiteral("ckbautoUdp"));
    m_inputCard = new QCheckBox(QStringLiteral("消费时是否允许手动输入会员卡号"), optionsPage);
    m_inputCard->setObjectName(QStringLiteral("ckbIsInputCard"));
    optionsLayout->addWidget(m_autoUpgrade);
    optionsLayout->addWidget(m_inputCard);
    optionsLayout->addStretch();
    m_pages->addTab(optionsPage, QStringLiteral("会员卡其它设置"));

    connect(kindAdd, &QPushButton::clicked, this, &Thycard_frm::sSpeedButton1Click);
    connect(kindEdit, &QPushButton::clicked, this, &Thycard_frm::sSpeedButton2Click);
    connect(kindDelete, &QPushButton::clicked, this, &Thycard_frm::sSpeedButton3Click);
    connect(m_gradeAdd, &QPushButton::clicked, this, &Thycard_frm::rzBtnDJInsertClick);
    connect(m_gradeEdit, &QPushButton::clicked, this, &Thycard_frm::rzBtnDJEditClick);
    connect(m_gradeCancel, &QPushButton::clicked, this, &Thycard_frm::rzbtnDJCancelClick);
    connect(gradeDelete, &QAction::triggered, this, &Thycard_frm::MenuItem1Click);
    connect(gradeModify, &QAction::triggered, this, &Thycard_frm::N2Click);

    // Read once at build time; done() writes the check boxes back.
    const CardOptions options = loadCardOptions(dm().settings());
    m_autoUpgrade->setChecked(options.autoUpgrade);
    m_inputCard->setChecked(options.inputCard);
    // Starts in add mode, which also hides the edit and cancel buttons.
    resetGradeBoxes();
}

void Thycard_frm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Showing the window again does not re-run the queries or resize the window.
    if (m_shown)
        return;
    m_shown = true;
    openLists();
    sizeToWorkArea(this);
}

void Thycard_frm::openLists()
{
    using K = SqlListModel::Kind;
    using F = SqlListModel::Footer;
    try {
        m_grades->setQuery(QStringLiteral("SELECT id, HYDJ, JFXX, JFSX FROM DJJF"), {},
                           {{QStringLiteral("HYDJ"), QStringLiteral("等级名称"), K::Text, F::None, 160},
                            {QStringLiteral("JFXX"), QStringLiteral("积分下线"), K::Points, F::None, 110},
                            {QStringLiteral("JFSX"), QStringLiteral("积分上线"), K::Points, F::None, 110}},
                           QStringLiteral("JFXX, id"));
        // When jffs is 1, both the rule text and the method text are replaced by bound strings;
        // :byCategory and :category carry the same text.
        m_kinds->setQuery(QStringLiteral("SELECT id, kaleixing, CASE WHEN jffs = 1 THEN :byCategory ELSE shuoming END AS shuoming, spdz, spdz_jkc, "
                                         "JFXX, JFSX, bz, CASE WHEN jffs = 1 THEN :category ELSE :amount END AS jffstext FROM hycard"),
                          {{":byCategory", QStringLiteral("按商品分类积分")},
                           {":category", QStringLiteral("按商品分类积分")},
                           {":amount", QStringLiteral("按多少元积一分")}},
                          {{QStringLiteral("kaleixing"), QStringLiteral("会员卡类型"), K::Text, F::Caption, 140},
                           {QStringLiteral("shuoming"), QStringLiteral("积分规则"), K::Text, F::Count, 160},
                           {QStringLiteral("spdz"), QStringLiteral("服务商品打折"), K::Rate, F::None, 110},
                           {QStringLiteral("spdz_jkc"), QStringLiteral("计库存商品打折"), K::Rate, F::None, 120},
                           {QStringLiteral("JFXX"), QStringLiteral("积分下线"), K::Points, F::None, 90},
                           {QStringLiteral("JFSX"), QStringLiteral("积分上线"), K::Points, F::None, 90},
                           {QStringLiteral("bz"), QStringLiteral("备注"), K::Text, F::None, 220},
                           {QStringLiteral("jffstext"), QStringLiteral("积分方式"), K::Text, F::None, 120}},
                          QStringLiteral("id"));
    } catch (const DbError &) {
        // On a failed query the grids are left unset, and the rest of the window stays usable.
        prompt(QStringLiteral("数据库操作失败！！！"));
        return;
    }
    // Each grid gets its own key, so the two grids' settings stay apart.
    SetupGrid(m_kindGrid, QStringLiteral("hycard_frm"));
    SetupGrid(m_gradeGrid, QStringLiteral("hycard_frmDBGridEh2"));
    m_kindGrid->setColumnHidden(7, true);
}

// Returns 0 for an empty list, which every caller treats as nothing to act on.
qint64 Thycard_frm::currentId(HyGrid *grid, SqlListModel *model) const
{
    if (model->rowCount() == 0)
        return 0;
    const QModelIndex i = grid->currentIndex();
    // Without a valid current index the first row is used, so a list with rows always yields an
    // id.
    return model->value(i.isValid() ? i.row() : 0, QStringLiteral("id")).toLongLong();
}

void Thycard_frm::sSpeedButton1Click()
{
    Thycard_add_frm dialog(this);
    dialog.SetEditMode(0);
    dialog.exec();
    // Reloads whatever the dialog returned, since a cancel changes nothing.
    m_kinds->reload();
}

void Thycard_frm::sSpeedButton2Click()
{
    const qint64 id = currentId(m_kindGrid, m_kinds);
    if (id == 0)
        return;
    Thycard_add_frm dialog(this);
    dialog.SetEditMode(1, id);
    dialog.exec();
    m_kinds->reload();
    // After the reload, the edited kind is found again by id and made current when it is still
    // listed.
    const int row = m_kinds->findRow(QStringLiteral("id"), id);
    if (row >= 0)
        m_kindGrid->setCurrentIndex(m_kinds->index(row, 0));
}

void Thycard_frm::sSpeedButton3Click()
{
    const qint64 id = currentId(m_kindGrid, m_kinds);
    // The permission check comes after the empty-list test, so an empty list gives no prompt.
    if (id == 0 || !checkDelete())
        return;
    // An empty refusal means nothing blocks the delete.
    const QString refusal = cardKindDeleteRefusal(dm().db(), id);
    if (!refusal.isEmpty()) {
        prompt(refusal);
        return;
    }
    // The name is read before deleting, while the row still exists, and passed on; it is empty
    // when the kind is already gone.
    const auto kind = loadCardKind(dm().db(), id);
    try {
        deleteCardKind(dm().db(), id, kind ? kind->name : QString());
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    // Reloaded even after a failure, so the list shows what the database holds.
    m_kinds->reload();
}

void Thycard_frm::resetGradeBoxes()
{
    m_gradeName->clear();
    m_gradeLower->clear();
    m_gradeUpper->clear();
    // A new grade starts from neutral values, never from those of the grade edited last.
    m_minSpend->setText(QStringLiteral("0"));
    m_spendRate->setText(QStringLiteral("1"));
    m_minTopUp->setText(QStringLiteral("0"));
    m_topUpBonus->setText(QStringLiteral("0"));
    // Clearing the edited grade here is what ends edit mode; rzBtnDJEditClick then does nothing
    // until N2Click runs again.
    m_editingGrade.reset();
    m_gradeAdd->show();
    m_gradeEdit->hide();
    m_gradeCancel->hide();
}

GradeInput Thycard_frm::gradeInput() const
{
    GradeInput in;
    in.name = m_gradeName->text();
    in.lower = m_gradeLower->text();
    in.upper = m_gradeUpper->text();
    // The four hidden boxes supply the values the grade carries besides its name and bounds.
    in.minSpend = m_minSpend->text();
    in.spendRate = m_spendRate->text();
    in.minTopUp = m_minTopUp->text();
    in.topUpBonus = m_topUpBonus->text();
    return in;
}

void Thycard_frm::rzBtnDJInsertClick()
{
    const GradeInput in = gradeInput();
    // Null marks a new grade for the check.
    const QString refusal = checkGrade(dm().db(), in, nullptr);
    if (!refusal.isEmpty()) {
        prompt(refusal);
        return;
    }
    try {
        addGrade(dm().db(), in);
    } catch (const DbError &) {
        prompt(QStringLiteral("数据保存失败！！！"));
        return;
    }
    // The boxes are cleared only after a successful save, so refused or failed input stays for
    // correction.
    resetGradeBoxes();
    m_grades->reload();
}

void Thycard_frm::N2Click()
{
    const qint64 id = currentId(m_gradeGrid, m_grades);
    if (id == 0)
        return;
    // When the grade cannot be loaded, m_editingGrade is left empty and the boxes stay unchanged.
    m_editingGrade = loadGrade(dm().db(), id);
    if (!m_editingGrade)
        return;
    // The loaded grade is turned into the same text form gradeInput reads, so an unchanged save
    // sends back what was loaded.
    const GradeInput in = gradeInputOf(*m_editingGrade);
    m_gradeName->setText(in.name);
    m_gradeLower->setText(in.lower);
    m_gradeUpper->setText(in.upper);
    m_minSpend->setText(in.minSpend);
    m_spendRate->setText(in.spendRate);
    m_minTopUp->setText(in.minTopUp);
    m_topUpBonus->setText(in.topUpBonus);
    m_gradeAdd->hide();
    m_gradeEdit->show();
    m_gradeCancel->show();
}

void Thycard_frm::rzBtnDJEditClick()
{
    // Ignores the click unless N2Click has loaded a grade.
    if (!m_editingGrade)
        return;
    const GradeInput in = gradeInput();
    // The grade being edited is passed to the check, unlike the add path, which passes null.
    const QString refusal = checkGrade(dm().db(), in, &*m_editingGrade);
    if (!refusal.isEmpty()) {
        prompt(refusal);
        return;
    }
    try {
        updateGrade(dm().db(), *m_editingGrade, in);
    } catch (const DbError &) {
        prompt(QStringLiteral("数据保存失败！！！"));
        return;
    }
    // The id is copied before resetGradeBoxes clears m_editingGrade, since it is needed afterwards
    // to find the row again.
    const qint64 id = m_editingGrade->id;
    resetGradeBoxes();
    m_grades->reload();
    const int row = m_grades->findRow(QStringLiteral("id"), id);
    if (row >= 0)
        m_gradeGrid->setCurrentIndex(m_grades->index(row, 0));
}

void Thycard_frm::rzbtnDJCancelClick() { resetGradeBoxes(); }

void Thycard_frm::MenuItem1Click()
{
    const qint64 id = currentId(m_gradeGrid, m_grades);
    // Deleting needs the delete role here as everywhere; members keep the old grade name.
    if (id == 0 || !checkDelete())
        return;
    try {
        deleteGrade(dm().db(), id);
    } catch (const DbError &) {
        prompt(QStringLiteral("数据保存失败！！！"));
    }
    // When the deleted grade is the one in the boxes, edit mode ends; this runs even if the delete
    // failed.
    if (m_editingGrade && m_editingGrade->id == id)
        resetGradeBoxes();
    m_grades->reload();
}

void Thycard_frm::done(int result)
{
    // However the window closes, the two card options are kept and take effect at once.
    saveCardOptions(dm().settings(), {m_autoUpgrade->isChecked(), m_inputCard->isChecked()});
    // Saving comes before the base call, so the options are written before exec returns to open().
    QDialog::done(result);
}

} // namespace hy
