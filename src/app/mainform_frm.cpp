/*
 * Builds the counter's main window: a title strip, a left bar of page buttons and a stack of six
 * scrolling pages, of which the member desk and two panels of command tiles are made here, while
 * pages 1, 4 and 5 receive their screens later through setPageWidget. Every menu item, tile and
 * desk button is an action taken from the command registry by id, so registerCommands has to run
 * before buildMenus and the page builders. The desk keeps the member it found in m_member: lookup
 * and readCard fill it through showMember, which also reloads the history grids, and handOver
 * checks it again before a form opens. firstShow runs after construction to log in, apply settings
 * and open the first pages, and eventFilter turns keys typed in the card box into lookups and
 * commands.
 */
#include "app/mainform_frm.h"

#include "core/dbfailure.h"

#include "app/mainwindowextras.h"
#include "core/branding.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/quantity.h"
#include "core/rate.h"
#include "core/session.h"
#include "core/ui/aboutcompfrm.h"
#include "core/ui/backupcommands.h"
#include "core/ui/cardsearchbar.h"
#include "core/ui/commandregistry.h"
#include "core/ui/commandtile.h"
#include "core/ui/con_frm.h"
#include "core/ui/dianbie_frm.h"
#include "core/ui/frmcashboxsetting.h"
#include "core/ui/hygrid.h"
#include "core/ui/log_frm.h"
#include "core/ui/logpass_frm.h"
#include "core/ui/memberpickpanel.h"
#include "core/ui/reportactions.h"
#include "core/ui/setm0.h"
#include "core/ui/smsinfo_frm.h"
#include "core/ui/textlimit.h"
#include "core/ui/updata_frm.h"
#include "members/cardreader.h"
#include "members/cardsettings.h"
#include "members/memberhistory.h"
#include "members/memberrules.h"
#include "members/ui/ic_setting_frm.h"
#include "members/ui/m1_seting_frm.h"
#include "members/ui/memberdevices.h"
#include "members/ui/memberhandover.h"
#include "members/ui/memberopcommands.h"
#include "members/ui/remindercommands.h"
#include "members/ui/topupcommands.h"
#include "platform/report/report.h"
#include "records/ui/recordcommands.h"
#include "records/ui/staffcommands.h"
#include "sales/salereceipt.h"
#include "sales/ui/cardrefundcommands.h"
#include "sales/ui/countedcommands.h"
#include "sales/ui/purchasecommands.h"
#include "sales/ui/routecommands.h"
#include "sales/ui/salecommands.h"
#include "sales/ui/zp_frm.h"
#include "sms/ui/smsform.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace hy {

namespace {

// key is both the settings key that applyCaptions reads and the suffix of the labels' object names
// ("lbl_" and "val_" plus key); caption is the text used when that setting is absent.
struct DeskField {
    const char *key;
    const char *caption;
};
// The member panel's fields; their captions are settings of section "hy".
const DeskField kDeskFields[] = {
    {"cardno", "会员卡号"}, {"mingcheng", "会员姓名"}, {"bkriqi", "办卡日期"}, {"cardkind", "卡类型"},   {"jifen", "积分"},
    {"dianhua", "电话"},    {"dizhi", "地址"},         {"area", "描述"},       {"buyfirst", "会员生日"},
};

// The tiles' pictures: the style's standard icons, in turn.
QIcon tileIcon(int i)
{
    static const QStyle::StandardPixmap icons[] = {QStyle::SP_FileDialogDetailedView, QStyle::SP_DriveHDIcon,
                                                   QStyle::SP_FileDialogContentsView, QStyle::SP_DirIcon,
                                                   QStyle::SP_ComputerIcon,           QStyle::SP_FileIcon};
    // The index wraps at six: in a group, the seventh tile (i = 6) gets the first icon again.
    return QApplication::style()->standardIcon(icons[i % 6]);
}

// A null or invalid date shows as an empty label, not as text.
QString dateText(const QDateTime &dt) { return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

} // namespace

// The registry is created in the initializer list because registerCommands, buildMenus and the
// page builders all ask it for actions by id while the body runs.
TMainForm_frm::TMainForm_frm(QWidget *parent) : MainWindowHost(parent), m_commands(new CommandRegistry(this))
{
    setObjectName(QStringLiteral("MainForm_frm"));
    setWindowTitle(QStringLiteral("主界面"));
    // Never larger than the screen: the program starts maximized, and a window that is not keeps its
    // status bar in view.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        resize(QSize(1280, 800).boundedTo(screen->availableSize()));
    else
        resize(1280, 800);
    m_commands->watchRestoresOn(&dm().db());
    // Commands are added first, because buildMenus and the tiles look up each action by its id.
    registerCommands();
    buildMenus();
    // From here on, the end of the session calls leave with LeaveReason::SessionEnding, which
    // skips the exit question and the backup dialog.
    startSessionEndWatch();

    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *title = new QLabel(central);
    title->setObjectName(QStringLiteral("imgTitle"));
    const QString titlePic = dm().path(QStringLiteral("pic/maintitle.png"));
    // Without the picture file, the title is a text banner in white on blue instead.
    if (QFileInfo::exists(titlePic)) {
        title->setPixmap(QPixmap(titlePic));
        // A wide banner is cut at the right rather than widening the window past a small screen.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    } else {
        title->setText(QStringLiteral("  会员管理系统"));
        title->setStyleSheet(QStringLiteral("background:#2b6cb0; color:white; font-size:22px; padding:10px;"));
    }
    outer->addWidget(title);
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    outer->addLayout(body, 1);

    m_pages = new QStackedWidget(central);
    m_pages->setObjectName(QStringLiteral("RzPageControl1"));
    // The page indexes used throughout this file: 0 is the member desk built below, 2 and 3 are
    // the tile panels, and 1, 4 and 5 are screens handed in by setPageWidget (their buttons are
    // captioned 会员管理, 营业前台 and 快速消费).
    const char *pageNames[] = {"tbsHuiYXF", "tbsHuiYXX", "tbsTongJBB", "tbsXiTSZ", "tbscon", "tbsksxs"};
    for (int i = 0; i < 6; ++i) {
        // A page scrolls when the window is smaller than it needs, so the window itself fits any counter's
        // screen and the status bar stays in view.
        auto *host = new QScrollArea(m_pages);
        host->setObjectName(QString::fromLatin1(pageNames[i]));
        host->setFrameShape(QFrame::NoFrame);
        host->setWidgetResizable(true);
        host->setFocusPolicy(Qt::NoFocus);
        // m_pageHosts is indexed by page number; setPageWidget later swaps the widget inside the
        // host.
        m_pageHosts << host;
        m_pages->addWidget(host);
    }
    m_pageHosts[0]->setWidget(buildDesk());
    m_pageHosts[2]->setWidget(buildPanelPage({
        {QStringLiteral("关于财务的统计"), {"销售详情", "积分赠送查看", "营业汇总", "会员消费查看", "兑换赠品查看"}},
        {QStringLiteral("关于会员的统计"),
         {"会员结账单", "会员初始金额", "会员计次消费", "会员充值查看", "会员转账查看", "会员充次查看", "办卡时间查询", "会员退卡记录",
          "会员消费统计"}},
        {QStringLiteral("关于员工的统计"), {"员工提成查询", "员工销售查询"}},
    }));
    // An entry written as "caption=id" shows the caption on its tile and runs the command id; an
    // entry with no "=" uses its caption as the id.
    m_pageHosts[3]->setWidget(buildPanelPage({
        {QStringLiteral("基本信息设置："),
         {"商品设置", "会员卡设置", "员工提成设置", "充值方式及规则设置", "职员信息设置", "自定义结账设置", "短信提示设置=短信设置"}},
        {QStringLiteral("系统环境设置："),
         {"数据备份/恢复=备份恢复", "操作员设置=用户管理", "事件提醒", "清除所有数据=清空所有数据", "清除业务数据=清空业务数据", "积分设置"}},
        {QStringLiteral("其他收支操作："), {"公司其它收入", "公司其它收入列表", "公司其它支出", "公司其它支出列表"}},
        {QStringLiteral("商品进/退操作："), {"进退货", "进退货查看"}},
    }));
    buildLeftBar();
    // buildLeftBar makes the bar as a child named "leftBar", and it is found here by that name, so
    // the two names must stay the same.
    body->addWidget(findChild<QWidget *>(QStringLiteral("leftBar")));
    body->addWidget(m_pages, 1);
    setCentralWidget(central);

    // eventFilter turns these keys into commands while the card box has the keyboard focus.
    auto *hint = new QLabel(QStringLiteral("F2进行会员消费，F3积分赠送，F4兑换赠品，F5计次消费，F6会员充次，F7会员充值"), this);
    hint->setObjectName(QStringLiteral("lblHint"));
    // Permanent widgets: a status message (the operator, a printed slip) never paints over them.
    statusBar()->addPermanentWidget(hint);
    const QString adPic = dm().path(QStringLiteral("pic/ad2.png"));
    if (QFileInfo::exists(adPic)) {
        auto *ad = new QLabel(this);
        ad->setPixmap(QPixmap(adPic));
        statusBar()->addPermanentWidget(ad);
    }
    // setBirthdayReminder and the 导航 handler both use m_extras, which exists only from this point
    // on.
    m_extras = new MainWindowExtras(*this);
    m_commands->setHandler(QStringLiteral("关于"), [this] {
        TAboutCompFrm about(dm().programDir(), branding::keyFrom(dm().settings()), this);
        about.exec();
    });
    m_commands->setHandler(QStringLiteral("导航"), [this] { m_extras->openNavigation(); });
    // The menu's exit goes through the same leave() as a close of the window, so the question and
    // the backups run once, however the leaving starts.
    m_commands->setHandler(QStringLiteral("退出系统"), [this] { leave(); });
    installTopUpCommands(*this);
    installCountedCommands(*this);
    installCardRefundCommands(*this);
    installMemberOperationCommands(*this);
    installSaleCommands(*this);
    installRecordCommands(*this);
    installPurchaseCommands(*this);
    installBackupCommands(*m_commands, this);
    installRouteCommands(*this);
    installStaffCommands(*this);
    installReminderCommands(*this);
}

TMainForm_frm::~TMainForm_frm() = default;

void TMainForm_frm::registerCommands()
{
    // Menu and tile commands with their rights positions; each screen enables its own when it is built.
    struct Def {
        const char *id;
        // The rights position checked for this command; Right::None is used for the commands that
        // carry no right.
        int right;
        // The text shown when the right is missing; nullptr becomes a null QString at the add
        // call.
        const char *refusal;
    };
    // These ids are the keys that the menus, the tiles, the desk buttons and eventFilter pass to
    // m_commands, so renaming one here means renaming it there too. Two ids can share a right:
    // 快速结账(F8) and 会员消费(F2) both use MemberSale. page1, page4 and page5 let the left bar check
    // rights before an embedded page is shown; their handlers are only set in setPageWidget.
    const Def defs[] = {
        {"商品设置", Right::Products, nullptr},
        {"会员卡设置", Right::CardKinds, nullptr},
        {"会员设置", Right::AddMember, "您没有新增会员的权限"},
        {"会员消费查看", Right::MemberSaleRecords, nullptr},
        {"积分赠送查看", Right::PointsGrantRecords, nullptr},
        {"兑换赠品查看", Right::GiftRecords, nullptr},
        {"用户管理", Right::Operators, nullptr},
        {"备份恢复", Right::Backup, nullptr},
        {"升级数据库", Right::None, nullptr},
        {"数据库连接", Right::None, nullptr},
        {"清空业务数据", Right::ClearBusinessData, nullptr},
        {"清空所有数据", Right::ClearAllData, nullptr},
        {"取整设置", Right::None, nullptr},
        {"钱箱设置", Right::None, nullptr},
        {"导航", Right::None, nullptr},
        {"IC卡设置", Right::None, nullptr},
        {"M1卡设置", Right::None, nullptr},
        {"自动备份设置", Right::None, nullptr},
        {"短信设置", Right::None, nullptr},
        {"设置店别", Right::None, nullptr},
        {"操作日志", Right::None, nullptr},
        {"关于", Right::None, nullptr},
        {"更换界面", Right::None, nullptr},
        {"销售详情", Right::SalesDetails, nullptr},
        {"营业汇总", Right::BusinessSummary, nullptr},
        {"会员结账单", Right::CheckoutRecords, nullptr},
        {"会员初始金额", Right::OpeningBalances, nullptr},
        {"会员计次消费", Right::CountedUseRecords, nullptr},
        {"会员充值查看", Right::TopUpRecords, nullptr},
        {"会员转账查看", Right::TransferRecords, nullptr},
        {"会员充次查看", Right::CountedPurchaseRecords, nullptr},
        {"办卡时间查询", Right::CardIssueDates, nullptr},
        {"会员退卡记录", Right::None, nullptr},
        {"会员消费统计", Right::None, nullptr},
        {"员工提成查询", Right::CommissionQuery, nullptr},
        {"员工销售查询", Right::StaffSalesQuery, nullptr},
        {"员工提成设置", Right::StaffCommission, nullptr},
        {"充值方式及规则设置", Right::TopUpRules, nullptr},
        {"职员信息设置", Right::Staff, nullptr},
        {"自定义结账设置", Right::CustomPayments, nullptr},
        {"事件提醒", Right::Reminders, nullptr},
        {"积分设置", Right::None, nullptr},
        {"公司其它收入", Right::OtherIncome, nullptr},
        {"公司其它收入列表", Right::OtherIncomeList, nullptr},
        {"公司其它支出", Right::OtherExpense, nullptr},
        {"公司其它支出列表", Right::OtherExpenseList, nullptr},
        {"进退货", Right::Purchases, nullptr},
        {"进退货查看", Right::PurchaseRecords, nullptr},
        {"退出系统", Right::None, nullptr},
        // the member desk's hand-overs
        {"会员消费(F2)", Right::MemberSale, nullptr},
        {"积分赠送(F3)", Right::PointsGrant, nullptr},
        {"兑换赠品(F4)", Right::GiftRedemption, nullptr},
        {"计次消费(F5)", Right::CountedUse, nullptr},
        {"会员充次(F6)", Right::CountedPurchase, nullptr},
        {"会员充值(F7)", Right::TopUp, nullptr},
        {"会员退货", Right::None, nullptr},
        {"快速结账(F8)", Right::MemberSale, nullptr},
        // the left bar's pages
        {"page1", Right::AddMember, "您没有新增会员的权限"},
        {"page4", Right::FrontDesk, nullptr},
        {"page5", Right::MemberSale, nullptr},
    };
    for (const Def &d : defs)
        m_commands->add(QString::fromUtf8(d.id), d.right, d.refusal ? QString::fromUtf8(d.refusal) : QString());

    m_commands->setHandler(QStringLiteral("取整设置"), [this] {
        TSetM0 dialog(dm().settings(), this);
        dialog.exec();
    });
    m_commands->setHandler(QStringLiteral("钱箱设置"), [this] {
        TfrmCashBoxSetting dialog(dm().settings(), this);
        dialog.exec();
    });
    m_commands->setHandler(QStringLiteral("短信设置"), [this] {
        TSMSInfo_frm dialog(dm().settings(), this);
        dialog.exec();
    });
    // A reader enabled (or switched off) there shows (or hides) "读卡R" at once, on every page that has it.
    m_commands->setHandler(QStringLiteral("IC卡设置"), [this] {
        Tic_setting_frm dialog(this);
        dialog.exec();
        CardSearchBar::applyToAll(memberCardControls());
    });
    m_commands->setHandler(QStringLiteral("M1卡设置"), [this] {
        TM1_seting_frm dialog(this);
        dialog.exec();
        CardSearchBar::applyToAll(memberCardControls());
    });
    m_commands->setHandler(QStringLiteral("商品设置"), [this] {
        Tzp_frm window(dm().db(), this);
        window.exec();
    });
    m_commands->setHandler(QStringLiteral("用户管理"), [this] { openOperators(dm().db(), this); });
    m_commands->setHandler(QStringLiteral("升级数据库"), [this] {
        Tupdata_frm dialog(dm().db(), &dm().settings(), this);
        dialog.exec();
    });
    m_commands->setHandler(QStringLiteral("设置店别"), [this] {
        Tdianbie_frm dialog(this);
        dialog.exec();
    });
    m_commands->setHandler(QStringLiteral("数据库连接"), [this] {
        Tcon_frm dialog(this);
        // Both buttons end the run; the next start connects where the setting points.
        connect(&dialog, &Tcon_frm::quitRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        dialog.exec();
    });
}

// The File menu is built from registry actions, so every id listed must already be registered.
void TMainForm_frm::buildMenus()
{
    auto *file = menuBar()->addMenu(QStringLiteral("文件"));
    const QStringList items = {"商品设置",
                               "会员卡设置",
                               "会员设置",
                               "-",
                               "会员消费查看",
                               "积分赠送查看",
                               "兑换赠品查看",
                               "-",
                               "用户管理",
                               "备份恢复",
                               "升级数据库",
                               "-",
                               "数据库连接",
                               "-",
                               "清空业务数据",
                               "清空所有数据",
                               "取整设置",
                               "-",
                               "更换界面",
                               "钱箱设置",
                               "导航",
                               "IC卡设置",
                               "M1卡设置",
                               "自动备份设置",
                               "短信设置",
                               "-",
                               "设置店别",
                               "操作日志",
                               "-",
                               "退出系统"};
    for (const QString &id : items) {
        // "-" marks a separator; every other entry is looked up as a command id.
        if (id == u"-")
            file->addSeparator();
        else
            file->addAction(m_commands->action(id));
    }
    // Shown to administrators only, once the login is known (firstShow).
    m_commands->action(QStringLiteral("数据库连接"))->setVisible(false);
    auto *help = menuBar()->addMenu(QStringLiteral("帮助"));
    help->addAction(m_commands->action(QStringLiteral("关于")));
    help->addSeparator();
    // "更换界面" does nothing and "帮助" has no help file to open: both stay hidden for the whole run.
    QAction *helpFile = m_commands->add(QStringLiteral("帮助"), -1);
    help->addAction(helpFile);
    helpFile->setVisible(false);
    m_commands->action(QStringLiteral("更换界面"))->setVisible(false);
}

namespace {
const char *const kPageProperty = "hyPage"; // the page a left-bar button shows
} // namespace

void TMainForm_frm::buildLeftBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("leftBar"));
    bar->setFixedWidth(120);
    bar->setStyleSheet(QStringLiteral("#leftBar { background:#ebf4ff; } QToolButton { font-size:15px; padding:12px; }"
                                      "QToolButton:checked { background:#2b6cb0; color:white; }"));
    auto *l = new QVBoxLayout(bar);
    struct Button {
        const char *name;
        const char *caption;
        int page;
    };
    // Quick sale's button stays hidden (until its page is turned on); the others close the gap. Each button has
    // its key, Ctrl and its place in the bar, written under its caption.
    const Button buttons[] = {{"RzBmpButton1", " 会员消费", 0}, {"RzBmpButton6", " 营业前台", 4}, {"RzBmpButton2", " 会员管理", 1},
                              {"RzBmpButton3", "统计报表", 2},  {"RzBmpButton15", "系统设置", 3}, {"btn_ksxs", "快速消费", 5}};
    int place = 0;
    for (const Button &b : buttons) {
        auto *button = new QToolButton(bar);
        button->setObjectName(QString::fromLatin1(b.name));
        // place runs from 0 to 5, giving Key_1 to Key_6.
        const QKeySequence key(Qt::CTRL | Qt::Key(Qt::Key_1 + place++));
        button->setText(QString::fromUtf8(b.caption) + u'\n' + key.toString(QKeySequence::NativeText));
        button->setShortcut(key); // after the text, which sets the shortcut to its mnemonic
        // Checked shows the page on screen; not exclusive, as an exclusive group would leave only its checked
        // button in the Tab chain.
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_leftBar << button;
        const int page = b.page;
        button->setProperty(kPageProperty, page);
        connect(button, &QToolButton::clicked, this, [this, page] {
            // Pages 1, 4 and 5 go through their page ids, so the rights and refusal text from
            // registerCommands apply to them; pages 0, 2 and 3 are shown directly.
            if (page == 1 || page == 4 || page == 5)
                m_commands->run(QStringLiteral("page%1").arg(page));
            else
                showPage(page);
            markShownPage(); // a page refused keeps the page shown marked
            // Runs after markShownPage, so the focus moves into whatever page is on screen, even
            // when the page was refused.
            focusShownPage();
        });
        l->addWidget(button);
        if (page == 5)
            button->hide();
        // The embedded pages' buttons work once their screen is embedded (setPageWidget).
        if (page == 1 || page == 4 || page == 5)
            button->setEnabled(false);
    }
    l->addStretch();
}

// Each group becomes a box of tiles, and the box goes to whichever column has fewer rows so far; a
// page is built once and never rearranged.
QWidget *TMainForm_frm::buildPanelPage(const QVector<QPair<QString, QStringList>> &groups)
{
    // Two tiles a row and the groups in two columns, each group going to the shorter column: the longest
    // page fits a 1366 × 768 screen without scrolling.
    constexpr int kTilesPerRow = 2;
    auto *page = new QWidget(this);
    auto *l = new QHBoxLayout(page);
    QVBoxLayout *columns[2] = {new QVBoxLayout, new QVBoxLayout};
    int rows[2] = {0, 0};
    for (const auto &[heading, ids] : groups) {
        // Ties go to column 0. For the settings page (groups of 7, 6, 4 and 2 tiles): 7 → column
        // 0, rows 4 + 1 = 5; 6 → column 1, rows 3 + 1 = 4; 4 → column 1 (4 < 5), rows 7; 2 →
        // column 0 (7 is not < 5), rows 7.
        const int column = rows[1] < rows[0] ? 1 : 0;
        auto *box = new QGroupBox(heading, page);
        auto *grid = new QGridLayout(box);
        int i = 0;
        for (const QString &entry : ids) {
            const QString caption = entry.section(u'=', 0, 0);
            // section(u'=', 1) takes everything after the first "=": "数据备份/恢复=备份恢复" gives the id
            // 备份恢复 and the caption 数据备份/恢复.
            const QString id = entry.contains(u'=') ? entry.section(u'=', 1) : caption;
            // i starts at 0 in every group, so each group's icons begin with the same picture.
            auto *tile = new CommandTile(m_commands->action(id), caption, tileIcon(i), box);
            // The tile goes to row i/2, column i%2: the fifth tile (i = 4) lands at row 2, column
            // 0.
            grid->addWidget(tile, i / kTilesPerRow, i % kTilesPerRow);
            ++i;
        }
        columns[column]->addWidget(box);
        rows[column] += (i + kTilesPerRow - 1) / kTilesPerRow + 1; // the heading counts as a row
    }
    for (QVBoxLayout *column : columns) {
        column->addStretch();
        l->addLayout(column);
    }
    l->addStretch();
    return page;
}

QWidget *TMainForm_frm::buildDesk()
{
    auto *desk = new QWidget(this);
    auto *l = new QVBoxLayout(desk);
    auto *bar = new QHBoxLayout;
    m_cardBar = new CardSearchBar(bar, desk, {QStringLiteral("RzRapidFireButton1"), QStringLiteral("sEdit1"), QStringLiteral("btnFind")}, 220);
    m_readButton = m_cardBar->readButton();
    m_cardBox = m_cardBar->cardBox();
    // Key presses in the card box are handled by eventFilter below.
    m_cardBox->installEventFilter(this);
    m_findButton = m_cardBar->findButton();
    m_clearButton = new QPushButton(QStringLiteral("清除"), desk);
    m_clearButton->setObjectName(QStringLiteral("btnClear"));
    bar->addWidget(m_clearButton);
    bar->addStretch();
    // setDefaultAction makes each button take its text, enabled state and trigger from the
    // registry's action, so the rights apply here as they do in the menu.
    for (const char *id : {"会员充值(F7)", "会员充次(F6)"}) {
        auto *b = new QToolButton(desk);
        b->setDefaultAction(m_commands->action(QString::fromUtf8(id)));
        bar->addWidget(b);
    }
    l->addLayout(bar);
    connect(m_readButton, &QPushButton::clicked, this, &TMainForm_frm::readCard);
    connect(m_findButton, &QPushButton::clicked, this, &TMainForm_frm::lookup);
    connect(m_clearButton, &QPushButton::clicked, this, &TMainForm_frm::clearDesk);

    // The panel is never put into a layout, which is what lets it float; hiding it leaves no gap
    // in the desk.
    m_pickPanel = new MemberPickPanel(dm().db(), desk);
    m_pickPanel->setMaximumHeight(220);
    connect(m_pickPanel, &MemberPickPanel::accepted, this, &TMainForm_frm::pickCurrent);
    // The pick list floats under the card box (lookup places it), so the history grids keep their height.
    m_pickPanel->setAutoFillBackground(true);
    m_pickPanel->setStyleSheet(QStringLiteral("#pnlPick { border:1px solid #718096; }"));

    auto *panel = new QGroupBox(desk);
    panel->setObjectName(QStringLiteral("pnlMember"));
    auto *grid = new QGridLayout(panel);
    int i = 0;
    for (const DeskField &f : kDeskFields) {
        auto *caption = new QLabel(panel);
        caption->setObjectName(QStringLiteral("lbl_") + QString::fromLatin1(f.key));
        auto *value = new QLabel(panel);
        value->setObjectName(QStringLiteral("val_") + QString::fromLatin1(f.key));
        value->setStyleSheet(QStringLiteral("color:#1a365d; font-weight:bold;"));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Three fields to a row, each taking two grid columns: field i sits at row i/3, with its
        // caption at column (i%3)*2. 电话 (i = 5) lands at row 1, columns 4 and 5.
        grid->addWidget(caption, i / 3, (i % 3) * 2, Qt::AlignRight);
        grid->addWidget(value, i / 3, (i % 3) * 2 + 1);
        m_captionLabels << caption;
        m_valueLabels << value;
        ++i;
    }
    const QStringList extra = {"有效期至：", "可用余额：", "代金券余额：", "卡状态："};
    const QStringList extraNames = {"yxriqi", "ye", "DaiJQ", "state"};
    // i carries on from 9, so these four go to i = 9…12: row 3 at columns 0, 2 and 4, then row 4
    // at column 0. Their captions are fixed text, outside m_captionLabels, so applyCaptions never
    // changes them.
    for (int k = 0; k < extra.size(); ++k, ++i) {
        grid->addWidget(new QLabel(extra[k], panel), i / 3, (i % 3) * 2, Qt::AlignRight);
        auto *value = new QLabel(panel);
        value->setObjectName(QStringLiteral("val_") + extraNames[k]);
        value->setStyleSheet(QStringLiteral("color:#c53030; font-weight:bold;"));
        grid->addWidget(value, i / 3, (i % 3) * 2 + 1);
        m_valueLabels << value;
    }
    // m_valueLabels now holds 13 labels, in the same order as the values list in showMember; the
    // last one is "val_state".
    m_stateLabel = m_valueLabels.last();
    m_totalLabel = new QLabel(QStringLiteral("消费合计："), panel);
    m_totalLabel->setObjectName(QStringLiteral("lblTotal"));
    // With i = 13 after the loops, the total goes to row 13/3 + 1 = 5, below every field, spanning
    // three columns.
    grid->addWidget(m_totalLabel, i / 3 + 1, 0, 1, 3);
    m_photo = new QLabel(panel);
    m_photo->setObjectName(QStringLiteral("imgPhoto"));
    m_photo->setFixedSize(120, 150);
    m_photo->setAlignment(Qt::AlignCenter);
    // The photo sits in column 6, right of every field, and spans rows 0 to 4.
    grid->addWidget(m_photo, 0, 6, 5, 1);
    l->addWidget(panel);

    m_historyTabs = new QTabWidget(desk);
    m_historyTabs->setObjectName(QStringLiteral("pgcHistory"));
    auto *sales = new QWidget(m_historyTabs);
    auto *sl = new QVBoxLayout(sales);
    auto *sb = new QHBoxLayout;
    for (const char *id : {"会员消费(F2)", "积分赠送(F3)", "会员退货", "兑换赠品(F4)", "快速结账(F8)"}) {
        auto *b = new QToolButton(sales);
        b->setDefaultAction(m_commands->action(QString::fromUtf8(id)));
        sb->addWidget(b);
    }
    sb->addStretch();
    sl->addLayout(sb);
    sl->addWidget(new QLabel(QStringLiteral(" 消费主表"), sales));
    m_salesGrid = makeHistoryGrid(QStringLiteral("DBGrideh1"), sales);
    sl->addWidget(m_salesGrid, 3);
    sl->addWidget(new QLabel(QStringLiteral(" 消费明细表"), sales));
    m_linesGrid = makeHistoryGrid(QStringLiteral("DBGrideh3"), sales);
    sl->addWidget(m_linesGrid, 2);
    // "选择打印机打印": one item per installed printer reprints the sale's receipt there, without a dialog.
    auto *reprint = new QMenu(QStringLiteral("选择打印机打印"), m_salesGrid);
    // The printer list is read once, when the desk is built.
    for (const QString &printer : installedPrinterNames())
        reprint->addAction(printer, this, [this, printer] { printPickupSlip(printer); });
    m_salesGrid->addPopupAction(reprint->menuAction());
    // A click on a sale row loads the lines of the sale in that row's id column.
    connect(m_salesGrid, &QTableView::clicked, this, [this](const QModelIndex &index) {
        loadSaleLines(*m_linesGrid->listModel(), m_salesGrid->listModel()->value(index.row(), QStringLiteral("id")).toLongLong());
    });
    m_historyTabs->addTab(sales, QStringLiteral("会员消费"));
    auto *topUps = new QWidget(m_historyTabs);
    auto *tl = new QVBoxLayout(topUps);
    m_topUpsGrid = makeHistoryGrid(QStringLiteral("DBGrideh5"), topUps);
    tl->addWidget(m_topUpsGrid);
    m_historyTabs->addTab(topUps, QStringLiteral("会员充次记录"));
    auto *counted = new QWidget(m_historyTabs);
    auto *cl = new QVBoxLayout(counted);
    auto *cb = new QToolButton(counted);
    cb->setDefaultAction(m_commands->action(QStringLiteral("计次消费(F5)")));
    cl->addWidget(cb, 0, Qt::AlignLeft);
    m_usesGrid = makeHistoryGrid(QStringLiteral("DBGrideh6"), counted);
    cl->addWidget(m_usesGrid);
    m_historyTabs->addTab(counted, QStringLiteral("会员充次消费"));
    auto *stored = new QWidget(m_historyTabs);
    auto *stl = new QVBoxLayout(stored);
    m_storedGrid = makeHistoryGrid(QStringLiteral("DBGrideh4"), stored);
    m_storedGrid->setObjectName(QStringLiteral("DBGrideh4"));
    stl->addWidget(m_storedGrid);
    m_historyTabs->addTab(stored, QStringLiteral("会员存储商品"));
    l->addWidget(m_historyTabs, 1);
    applyCaptions();
    // This has to come last: showMember reloads every history grid, so all of them must exist.
    // With no member, the grids load for id 0.
    showMember(std::nullopt);
    return desk;
}

HyGrid *TMainForm_frm::makeHistoryGrid(const QString &name, QWidget *parent)
{
    auto *grid = new HyGrid(parent);
    grid->setObjectName(name);
    grid->setListModel(new SqlListModel(dm().db(), grid));
    // The layout section is the window's object name plus the grid's name, for example
    // "MainForm_frmDBGrideh1"; firstShow passes it to SetupGrid.
    grid->setLayoutSection(objectName() + name);
    return grid;
}

void TMainForm_frm::loadMemberHistory()
{
    // Without a member every grid is loaded for id 0.
    const qint64 id = m_member ? m_member->id : 0;
    loadMemberSales(*m_salesGrid->listModel(), id);
    // The lines grid follows the first row of the sales grid, or 0 when the sales grid is empty.
    const qint64 newest = m_salesGrid->listModel()->rowCount() > 0 ? m_salesGrid->listModel()->value(0, QStringLiteral("id")).toLongLong() : 0;
    loadSaleLines(*m_linesGrid->listModel(), newest);
    loadStoredGoods(*m_storedGrid->listModel(), id);
    loadCountedTopUps(*m_topUpsGrid->listModel(), id);
    loadCountedUses(*m_usesGrid->listModel(), id);
}

void TMainForm_frm::printPickupSlip(const QString &printer)
{
    SqlListModel *sales = m_salesGrid->listModel();
    // The current sale row, or row 0 when no row is current; nothing prints while either grid is
    // empty.
    const int row = m_salesGrid->currentIndex().isValid() ? m_salesGrid->currentIndex().row() : 0;
    if (sales->rowCount() == 0 || m_linesGrid->listModel()->rowCount() == 0)
        return;
    printSaleReceipt(sales->value(row, QStringLiteral("id")).toLongLong(), printer);
}

void TMainForm_frm::setBirthdayReminder(std::function<bool()> birthdaysNear, std::function<void()> openReminders)
{
    // Stored in m_extras, so this works only after the constructor has made it.
    m_extras->birthdaysNear = std::move(birthdaysNear);
    m_extras->openReminders = std::move(openReminders);
}

void TMainForm_frm::printSaleReceipt(qint64 saleId, const QString &printer)
{
    // No stored receipt for this sale: nothing is printed and nothing is shown.
    const std::optional<ReportData> data = storedSaleReceipt(dm().db(), saleId, dm().BranchName);
    if (!data)
        return;
    Report report;
    if (!report.load(reportTemplatePath(QStringLiteral("提货单"))))
        return; // no template: nothing is printed and nothing shown
    report.setData(*data);
    // One copy goes straight to the named printer, and the outcome's text stays in the status bar
    // for 8 seconds.
    const PrintOutcome outcome = printReportDirect(report, printer, 1, dm().path(QStringLiteral("print")));
    statusBar()->showMessage(outcome.statusText(), 8000);
}

void TMainForm_frm::applyCaptions()
{
    int i = 0;
    // m_captionLabels is indexed in kDeskFields order. With no "hy/dianhua" setting, the label
    // reads "电话：".
    for (const DeskField &f : kDeskFields)
        m_captionLabels[i++]->setText(dm().settings().readString(QStringLiteral("hy"), QString::fromLatin1(f.key), QString::fromUtf8(f.caption))
                                      + QStringLiteral("："));
}

// Returns false only when the login dialog is not accepted; with loggedIn true, no login is asked
// for.
bool TMainForm_frm::firstShow(bool loggedIn)
{
    IniStore &s = dm().settings();
    // The checkouts upgrade card kinds from the first sale on, not only after the card options were saved.
    loadAutoUpgradeCardKind(s);
    QDir().mkpath(dm().path(QStringLiteral("autobak")));
    m_startupFinished = false;
    if (!loggedIn) {
        // The login has to succeed before the operator's role and the page rights below can be
        // read.
        Tlog_frm login(dm().db(), dm().programDir(), this);
        if (login.exec() != QDialog::Accepted)
            return false;
    }
    m_cardBar->applyCardControls(memberCardControls());
    applyCaptions();
    for (HyGrid *grid : {m_salesGrid, m_linesGrid, m_topUpsGrid, m_usesGrid})
        SetupGrid(grid, grid->layoutSection());
    SetupGridColored(m_storedGrid, m_storedGrid->layoutSection(), QColor(255, 255, 225));
    if (const Tlog *op = CurrentOperator()) {
        // Role "a" shows operator management and the database connection; for every other role
        // both stay hidden.
        m_commands->action(QStringLiteral("用户管理"))->setVisible(op->Role == u"a");
        // Administrators point the counter at another database; ordinary operators never reach it.
        m_commands->action(QStringLiteral("数据库连接"))->setVisible(op->Role == u"a");
        // A normal status-bar widget: a temporary message hides it for a moment instead of painting over it.
        auto *who = findChild<QLabel *>(QStringLiteral("lblOperator"));
        // The label is reused when it already exists, so a later call does not add a second one.
        if (!who) {
            who = new QLabel(this);
            who->setObjectName(QStringLiteral("lblOperator"));
            statusBar()->addWidget(who);
        }
        who->setText(QStringLiteral("操作员：") + op->OperatorName);
    }
    // page1 and page5 run first, and page 0 then replaces whatever they showed; page4 runs last,
    // so whatever its handler shows is what stays on screen.
    m_commands->run(QStringLiteral("page1"), true);
    m_commands->run(QStringLiteral("page5"), true);
    showPage(0);
    m_commands->run(QStringLiteral("page4"), true);
    m_startupFinished = true;
    m_extras->firstShown();
    return true;
}

void TMainForm_frm::showPage(int index)
{
    // The floating pick list stays only on pages 0 and 2; every other page hides it.
    if (index != 0 && index != 2)
        m_pickPanel->hide();
    m_pages->setCurrentIndex(index);
    markShownPage();
}

void TMainForm_frm::markShownPage()
{
    // The bar is not an exclusive group, so the checked states are set here: exactly the buttons
    // whose page is current are checked.
    for (QToolButton *button : std::as_const(m_leftBar))
        button->setChecked(button->property(kPageProperty).toInt() == m_pages->currentIndex());
}

// A page shown from the bar takes the keyboard into itself: the focus left on a bar button (its key does not move
// it there) would send the next Enter to that button's page instead of the page on screen.
void TMainForm_frm::focusShownPage()
{
    const auto *focus = qobject_cast<QToolButton *>(QApplication::focusWidget());
    // Acts only when the focus sits on a left-bar button; focus anywhere else is left where it is.
    if (!focus || !m_leftBar.contains(focus))
        return;
    QWidget *page = m_pages->currentWidget();
    // Walks the focus chain from the page until it comes back to the page or ends, and takes the
    // first visible, enabled descendant that accepts Tab focus. If none qualifies, the focus stays
    // on the button.
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TMainForm_frm::setPageWidget(int index, QWidget *widget)
{
    m_pageHosts[index]->setWidget(widget); // the page's previous widget goes
    if (index == 1 || index == 4 || index == 5) {
        m_commands->setHandler(QStringLiteral("page%1").arg(index), [this, index] { showPage(index); });
        // Indexed by page number and matching the object names in buildLeftBar; the empty entries
        // are never looked up, because of the check above. For pages 0, 2 and 3 only the widget is
        // replaced.
        static const char *buttons[] = {"", "RzBmpButton2", "", "", "RzBmpButton6", "btn_ksxs"};
        if (auto *b = findChild<QToolButton *>(QString::fromLatin1(buttons[index])))
            b->setEnabled(true);
    }
}

void TMainForm_frm::lookup()
{
    // handOver later uses this text to decide whether to re-read the member after a form closes
    // without success.
    m_lastLookup = m_cardBox->text();
    MemberSearchScope scope;
    scope.cardRead = m_cardReadActive;
    const MemberLookupQuery hits = memberLookupQuery(dm().db(), m_lastLookup, scope);
    m_pickPanel->setQuery(hits.sql, hits.params);
    // No hit at all empties the desk before the prompt, so no earlier member stays on show.
    if (m_pickPanel->isEmpty()) {
        showMember(std::nullopt);
        prompt(QStringLiteral("没有查找到该客户"));
        return;
    }
    // The first hit is shown at once, even when several matched.
    showMember(memberById(dm().db(), m_pickPanel->idAt(0)));
    // A single hit, or any card read, shows no pick list; only a typed search with several hits
    // opens one.
    if (m_pickPanel->hasOneHit() || m_cardReadActive) {
        m_pickPanel->hide();
        return;
    }
    // The list is placed 2 px below the card box, in the coordinates of the panel's parent, with a
    // fixed size of 560 × 220.
    const QPoint at = m_cardBox->mapTo(m_pickPanel->parentWidget(), QPoint(0, m_cardBox->height() + 2));
    m_pickPanel->setGeometry(at.x(), at.y(), 560, 220);
    m_pickPanel->raise();
    m_pickPanel->show();
}

void TMainForm_frm::pickCurrent()
{
    // An id of 0 means no row is current: the desk keeps its member, but the list still hides.
    if (const qint64 id = m_pickPanel->currentId())
        showMember(memberById(dm().db(), id));
    m_pickPanel->hide();
}

void TMainForm_frm::reloadDeskMember()
{
    // Nothing to refresh on an empty desk.
    if (!m_member)
        return;
    try {
        // A member deleted since it was shown comes back empty here and clears the desk.
        showMember(memberById(dm().db(), m_member->id));
    } catch (const DbError &e) {
        // A database failure does not reach the operator: it is logged and the desk is emptied.
        qWarning().noquote() << "desk member not read again:" << e.message();
        showMember(std::nullopt);
    }
}

void TMainForm_frm::clearDesk()
{
    m_pickPanel->clear();
    m_cardBox->clear();
    m_pickPanel->hide();
    showMember(std::nullopt);
}

void TMainForm_frm::showMember(const std::optional<MemberRecord> &member)
{
    m_member = member;
    // The number fields stay blank without a member, instead of showing zeros.
    const MemberRecord m = member.value_or(MemberRecord());
    const bool has = member.has_value();
    const QStringList values = {m.cardno,
                                m.mingcheng,
                                dateText(m.bkriqi),
                                m.cardkind,
                                has ? m.jifen.toString() : QString(),
                                m.dianhua,
                                m.dizhi,
                                m.area,
                                dateText(m.buyfirst),
                                m.yxriqi.isValid() ? m.yxriqi.toString(QStringLiteral("yyyy-MM-dd")) : QString(),
                                has ? m.ye.toString() : QString(),
                                has ? m.DaiJQ.toString() : QString(),
                                has ? m.stateText() : QString()};
    // Bounded by both lists, so values and labels only have to agree in order.
    for (int i = 0; i < values.size() && i < m_valueLabels.size(); ++i)
        m_valueLabels[i]->setText(values[i]);
    m_totalLabel->setText(has ? QStringLiteral("合计金额：") + memberSpendingTotal(dm().db(), m.id).toString() : QStringLiteral("消费合计："));
    loadMemberHistory();
    m_photo->clear();
    if (has) {
        // HyPhoto/<id>.jpg is tried before .bmp (member 42: HyPhoto/42.jpg). The first file found
        // stops the search, even when it fails to load and the photo stays blank.
        for (const char *ext : {".jpg", ".bmp"}) {
            const QString file = dm().path(QStringLiteral("HyPhoto/%1%2").arg(m.id).arg(QLatin1String(ext)));
            if (QFileInfo::exists(file)) {
                QPixmap photo(file);
                if (!photo.isNull())
                    m_photo->setPixmap(photo.scaled(m_photo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
                break;
            }
        }
    }
}

// Checks the desk before open runs: a member is present, still in the database, and in a card
// state that passes; a password is asked for when requested. open returning true clears the desk;
// false re-reads the member, so changes made by the form show.
void TMainForm_frm::handOver(bool requireCard, bool askPassword, const std::function<bool(const MemberRecord &)> &open)
{
    if (!m_member) {
        // A hand-over key on an empty desk (after the last form cleared it) says why nothing opens.
        prompt(QStringLiteral("请先查找会员"));
        m_cardBox->setFocus();
        return;
    }
    // The desk's member as it stands now: deleted at another counter since it was found, it says so and goes.
    if (!memberById(dm().db(), m_member->id)) {
        prompt(memberDeletedElsewhereText());
        clearDesk();
        m_cardBox->setFocus();
        return;
    }
    // Clock::today() is the date that the card state is judged against.
    if (const auto refusal = cardStateRefusal(*m_member, requireCard, Clock::today())) {
        prompt(*refusal);
        return;
    }
    if (askPassword && !askMemberPassword(this, *m_member))
        return;
    const bool ok = open(*m_member);
    if (ok)
        clearDesk();
    else if (!m_lastLookup.isNull() && m_member)
        showMember(memberById(dm().db(), m_member->id));
}

void TMainForm_frm::readCard()
{
    // Every message from the read is prompted, even when a number was read as well.
    const CardNumberRead read = ReadCardNumber();
    for (const QString &message : read.messages)
        prompt(message);
    if (!read.isRead())
        return;
    // A card read finds the members of exactly that number; several (duplicate numbers) open no pick list.
    m_cardReadActive = true;
    // m_cardReadActive is true only for this one lookup, which then searches by card read and
    // opens no pick list.
    m_cardBox->setText(read.number);
    lookup();
    m_cardReadActive = false;
}

bool TMainForm_frm::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in the card box are handled here; everything else goes to the base class.
    if (watched != m_cardBox || event->type() != QEvent::KeyPress)
        return MainWindowHost::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_R:
        // R reads a card only when IC_setting/isIC is on; otherwise the letter is typed into the
        // box as usual.
        if (dm().settings().readBool(QStringLiteral("IC_setting"), QStringLiteral("isIC"), false)) {
            readCard();
            return true;
        }
        return false;
    case Qt::Key_Escape:
        // Escape takes one step back each time: it hides the list, then clears the text, and on an
        // empty box starts leaving.
        if (m_pickPanel->isVisible())
            m_pickPanel->hide();
        else if (!m_cardBox->text().isEmpty())
            m_cardBox->clear();
        else
            leave();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Up and Down are consumed even without a list, so they never move the text cursor.
        if (m_pickPanel->isVisible())
            m_pickPanel->moveCurrent(key->key() == Qt::Key_Up ? -1 : 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter takes the highlighted hit while the list is open, and otherwise searches for the
        // text in the box.
        if (m_pickPanel->isVisible())
            pickCurrent();
        else
            lookup();
        return true;
    case Qt::Key_F1:
        m_commands->run(QStringLiteral("关于"));
        return true;
    case Qt::Key_F2:
        m_commands->run(QStringLiteral("会员消费(F2)"));
        return true;
    case Qt::Key_F3:
        m_commands->run(QStringLiteral("积分赠送(F3)"));
        return true;
    case Qt::Key_F4:
        m_commands->run(QStringLiteral("兑换赠品(F4)"));
        return true;
    case Qt::Key_F5:
        m_commands->run(QStringLiteral("计次消费(F5)"));
        return true;
    case Qt::Key_F6:
        m_commands->run(QStringLiteral("会员充次(F6)"));
        return true;
    case Qt::Key_F7:
        m_commands->run(QStringLiteral("会员充值(F7)"));
        return true;
    case Qt::Key_F8:
        m_commands->run(QStringLiteral("快速结账(F8)"));
        return true;
    default:
        return false;
    }
}

} // namespace hy
