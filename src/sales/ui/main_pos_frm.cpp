/*
 * Front-desk page for today's open tickets: customers appear as icons or as a detailed report,
 * filtered by the sex tabs, and the selected ticket's lines are shown in a grid below. Searching,
 * reading a card or adding a temporary customer opens a ticket through TicketStore. The two pop-up
 * menus add consumption, edit or delete lines, cancel an empty ticket, hand a ticket to another
 * member, or check it out. m_tickets, the rows of m_ticketModel and m_selected stay in step: each
 * list reload rebuilds the model from m_tickets and clears the selection, and loadTicket refills
 * m_draft.lines and m_lineIds side by side from the store. Checkout books the sale through
 * bookTicketSale and, once it is committed, reloads the list before sending the message and
 * printing.
 */
#include "sales/ui/main_pos_frm.h"

#include "core/ui/savefailure.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "core/prompter.h"
#include "core/ui/cardsearchbar.h"
#include "core/ui/memberpickpanel.h"
#include "core/ui/textlimit.h"
#include "members/cardreader.h"
#include "members/ui/hy_frm.h"
#include "members/ui/hy_tempadd_frm.h"
#include "members/ui/memberdevices.h"
#include "sales/numbers.h"
#include "sales/productinfo.h"
#include "sales/refusal.h"
#include "sales/salereceipt.h"
#include "sales/ticketcheckout.h"
#include "sales/ticketlinesmodel.h"
#include "sales/ui/aftersale.h"
#include "sales/ui/frontdeskpicktarget.h"
#include "sales/ui/lineslayout.h"
#include "sales/ui/mainposxs_xz_frm.h"
#include "sales/ui/membersearch.h"
#include "sales/ui/pos_jz_frm.h"
#include "sales/ui/zp_frm.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

namespace hy {

namespace {

// Role on the caption item that holds the ticket's column texts next to its displayed name.
enum { TextRole = Qt::UserRole + 1 };

// The customer pictures: a blue figure for men, a red one for everyone else.
QIcon personIcon(bool male, QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(male ? QColor(43, 108, 176) : QColor(197, 48, 48));
    const int h = size.height();
    const int w = size.width();
    // The head's diameter is two fifths of the height. At 74x50 the head is 20 px, drawn at x 27,
    // y 1. The body is a 40x26 rounded rectangle starting at x 17, y 23.
    const int head = h * 2 / 5;
    p.drawEllipse(QRect((w - head) / 2, 1, head, head));
    p.drawRoundedRect(QRect(w / 2 - head, head + 3, head * 2, h - head - 4), 4, 4);
    return QIcon(pm);
}

QString kHint()
{
    return QStringLiteral("注：选择会员，然后在会员的图标上点鼠标右键进行消费等操作，如果是临时来的客人，可以增加一个临时客人，"
                          "再在其图标上点鼠标右键进行操作。");
}

} // namespace

// The ticket store works on the same database as the page.
Tmain_pos_frm::Tmain_pos_frm(Database &db, QWidget *parent) : QWidget(parent), m_db(db), m_store(db)
{
    setObjectName(QStringLiteral("main_pos_frm"));
    setWindowTitle(QStringLiteral("营业前台"));
    // The draft starts on the front-desk route with default card rules; loadTicket replaces the
    // lines and rules for each selected ticket.
    m_draft = SaleDraft::begin(SaleRoute::FrontDesk, CardKindRules(), dm().PointsMode, PrecisionSetting::read(dm().settings()), CommissionSettings());
    m_linesModel = std::make_unique<TicketLinesModel>(m_draft, dm().settings());
    // The layout is created first because buildTop and buildBody both fetch it through layout()
    // and cast it to QVBoxLayout; the local variable itself is not used again.
    auto *layout = new QVBoxLayout(this);
    buildTop();
    buildBody();
    // Default member picker. It returns 0 unless the member list dialog writes an id into picked,
    // and handOver treats 0 as "no member chosen".
    memberPicker = [this](QWidget *parent) {
        qint64 picked = 0;
        Thy_frm::execModal(MemberListRole::FrontDeskPicker, parent ? parent : this, &picked, true);
        return picked;
    };
    Q_UNUSED(layout);
}

Tmain_pos_frm::~Tmain_pos_frm() = default;

void Tmain_pos_frm::buildTop()
{
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    auto *bar = new QHBoxLayout(top);
    m_cardBar = new CardSearchBar(bar, top, {QStringLiteral("btnReadCard"), QStringLiteral("sEdit1"), QStringLiteral("btnSearch")}, 180);
    m_readButton = m_cardBar->readButton();
    m_cardBox = m_cardBar->cardBox();
    // The filter lets eventFilter turn Enter in the card box into a search.
    m_cardBox->installEventFilter(this);
    m_findButton = m_cardBar->findButton();
    m_tempButton = new QPushButton(QStringLiteral("新增临时客户"), top);
    m_tempButton->setObjectName(QStringLiteral("btnTempAdd"));
    m_refreshButton = new QPushButton(QStringLiteral("刷新"), top);
    m_refreshButton->setObjectName(QStringLiteral("btnRefresh"));
    m_viewBox = new QComboBox(top);
    m_viewBox->setObjectName(QStringLiteral("cbbView"));
    m_viewBox->addItems({QStringLiteral("普通图标"), QStringLiteral("小图标"), QStringLiteral("列表"), QStringLiteral("详细数据")});
    for (QWidget *w : std::initializer_list<QWidget *>{m_tempButton, m_refreshButton, m_viewBox})
        bar->addWidget(w);
    bar->addStretch();
    auto *hint = new QLabel(kHint(), top);
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);
    // The button bar goes above the hint on the page's vertical layout; buildBody then adds the
    // rest below them.
    static_cast<QVBoxLayout *>(layout())->addWidget(top);
    static_cast<QVBoxLayout *>(layout())->addWidget(hint);

    connect(m_readButton, &QPushButton::clicked, this, &Tmain_pos_frm::readCard);
    connect(m_findButton, &QPushButton::clicked, this, &Tmain_pos_frm::search);
    connect(m_tempButton, &QPushButton::clicked, this, &Tmain_pos_frm::addTemporaryCustomer);
    // Refresh reloads the list under the tab's current sex filter.
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { loadOpenTickets(currentSex()); });
    connect(m_viewBox, &QComboBox::currentIndexChanged, this, &Tmain_pos_frm::setView);
}

void Tmain_pos_frm::buildBody()
{
    auto *l = static_cast<QVBoxLayout *>(layout());
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tabSex"));
    m_tabs->addTab(QStringLiteral("全部"));
    m_tabs->addTab(QStringLiteral("男宾"));
    m_tabs->addTab(QStringLiteral("女宾"));
    // Switching tabs reloads the list with the new filter, which also clears the selection.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { loadOpenTickets(currentSex()); });
    l->addWidget(m_tabs);

    // The pick panel floats over the ticket list.
    m_pickPanel = new MemberPickPanel(m_db, this);
    m_pickPanel->setDraggable(true);
    m_pickPanel->setAutoFillBackground(true);
    m_pickPanel->setFrameShape(QFrame::StyledPanel);
    m_pickPanel->resize(420, 220);
    // Accepting in the pick panel works like choosing a member directly.
    connect(m_pickPanel, &MemberPickPanel::accepted, this, &Tmain_pos_frm::pickCurrent);

    // One model, two views: the icon styles and the detailed report.
    m_ticketModel = new QStandardItemModel(this);
    m_ticketModel->setHorizontalHeaderLabels({QStringLiteral("会员姓名"), QStringLiteral("会员卡号"), QStringLiteral("卡类型编号"),
                                              QStringLiteral("卡余额"), QStringLiteral("会员编号"), QStringLiteral("状态"),
                                              QStringLiteral("单据编号"), QStringLiteral("性别")});
    m_views = new QStackedWidget(this);
    m_iconView = new QListView(m_views);
    m_iconView->setObjectName(QStringLiteral("sListView1"));
    m_iconView->setModel(m_ticketModel);
    m_iconView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_iconView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_iconView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_reportView = new QTreeView(m_views);
    m_reportView->setObjectName(QStringLiteral("sListView1Report"));
    m_reportView->setModel(m_ticketModel);
    // The report view shares the icon view's selection model. A row chosen in either view is
    // therefore the same selection, and the currentRowChanged connection below serves both views.
    m_reportView->setSelectionModel(m_iconView->selectionModel());
    m_reportView->setRootIsDecorated(false);
    m_reportView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_reportView->setIconSize(QSize(18, 18));
    m_reportView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_views->addWidget(m_iconView);
    m_views->addWidget(m_reportView);
    connect(m_iconView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { selectTicket(current.isValid() ? current.row() : -1); });
    for (QAbstractItemView *v : std::initializer_list<QAbstractItemView *>{m_iconView, m_reportView})
        connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint &pos) { showTicketMenu(v->viewport()->mapToGlobal(pos)); });
    l->addWidget(m_views, 2);

    m_ticketMenu = new QMenu(this);
    m_ticketMenu->setObjectName(QStringLiteral("PopupMenu1"));
    // The "-" entry becomes a separator with no slot. The other entries are named "act" plus the
    // caption, which is how loadTicket finds "act更换用户" and "act取消结账".
    const std::pair<const char *, void (Tmain_pos_frm::*)()> items[] = {{"新增消费", &Tmain_pos_frm::addConsumption},
                                                                        {"-", nullptr},
                                                                        {"结账", &Tmain_pos_frm::checkout},
                                                                        {"取消结账", &Tmain_pos_frm::cancelTicket},
                                                                        {"更换用户", &Tmain_pos_frm::handOver}};
    for (const auto &[caption, slot] : items) {
        QAction *a = std::string_view(caption) == "-" ? m_ticketMenu->addSeparator() : m_ticketMenu->addAction(QString::fromUtf8(caption));
        a->setObjectName(slot ? QStringLiteral("act") + QString::fromUtf8(caption) : QStringLiteral("actSeparator"));
        if (slot)
            connect(a, &QAction::triggered, this, slot);
    }

    m_linesGrid = new QTableView(this);
    setupLinesGrid(*m_linesGrid);
    m_linesGrid->setModel(m_linesModel.get());
    // Columns default to 76 px, the name column gets 160 px and the points column is hidden;
    // points still appear in the footer.
    m_linesGrid->horizontalHeader()->setDefaultSectionSize(76);
    m_linesGrid->setColumnWidth(TicketLinesModel::Name, 160);
    m_linesGrid->setColumnHidden(TicketLinesModel::Points, true);
    m_linesMenu = new QMenu(this);
    m_linesMenu->setObjectName(QStringLiteral("PopupMenu2"));
    QAction *edit = m_linesMenu->addAction(QStringLiteral("修改"));
    edit->setObjectName(QStringLiteral("act修改"));
    QAction *del = m_linesMenu->addAction(QStringLiteral("删除"));
    del->setObjectName(QStringLiteral("act删除"));
    // Both actions work on the lines grid's current row.
    connect(edit, &QAction::triggered, this, &Tmain_pos_frm::editLine);
    connect(del, &QAction::triggered, this, &Tmain_pos_frm::deleteLine);
    connect(m_linesGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_linesMenu->popup(m_linesGrid->viewport()->mapToGlobal(pos)); });
    l->addWidget(m_linesGrid, 2);
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("lblFooter"));
    m_footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->addWidget(m_footer);
    auto *note = new QLabel(QStringLiteral("如果商品折扣与会员折扣同时存在,系统默认商品折扣;如果不存在商品折扣,则会员折扣生效;"
                                           "如果存在折上折,则两种折扣同时生效。"),
                            this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setStyleSheet(QStringLiteral("color: red;"));
    note->setWordWrap(true);
    l->addWidget(note);
    // The view starts on large icons, and loadTicket sets the footer and the menu's visibility
    // before any list has been loaded.
    setView(0);
    loadTicket();
}

void Tmain_pos_frm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show applies the card controls and loads the list; later shows change nothing
    // here.
    if (m_shown)
        return;
    m_shown = true;
    m_cardBar->applyCardControls(memberCardControls());
    setView(m_viewBox->currentIndex());
    loadOpenTickets();
}

void Tmain_pos_frm::showAgain()
{
    // The pick panel is hidden and the tab is reset to 全部 with its signal blocked, so the list
    // loads once, unfiltered, instead of twice.
    m_pickPanel->hide();
    if (m_tabs->currentIndex() != 0) {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(0);
    }
    loadOpenTickets();
}

void Tmain_pos_frm::setView(int index)
{
    // The combo box is updated with its signal blocked, so calling setView from code does not
    // re-enter through currentIndexChanged.
    if (m_viewBox->currentIndex() != index) {
        const QSignalBlocker block(m_viewBox);
        m_viewBox->setCurrentIndex(index);
    }
    // Views by index: 0 is large icons, 1 is small icons, 2 is a list, and any other index shows
    // the report view with the first column at 100 px and the next seven at 80 px.
    switch (index) {
    case 0:
        m_iconView->setViewMode(QListView::IconMode);
        m_iconView->setIconSize(QSize(74, 50));
        m_iconView->setGridSize(QSize(110, 90));
        m_views->setCurrentWidget(m_iconView);
        break;
    case 1:
        m_iconView->setViewMode(QListView::IconMode);
        m_iconView->setIconSize(QSize(32, 32));
        m_iconView->setGridSize(QSize(90, 64));
        m_views->setCurrentWidget(m_iconView);
        break;
    case 2:
        m_iconView->setViewMode(QListView::ListMode);
        m_iconView->setIconSize(QSize(18, 18));
        m_iconView->setGridSize(QSize());
        m_views->setCurrentWidget(m_iconView);
        break;
    default:
        m_views->setCurrentWidget(m_reportView);
        m_reportView->setColumnWidth(0, 100);
        for (int c = 1; c < 8; ++c)
            m_reportView->setColumnWidth(c, 80);
        break;
    }
    // Icons reflow when the view is resized and cannot be dragged out of place.
    m_iconView->setResizeMode(QListView::Adjust);
    m_iconView->setMovement(QListView::Static);
}

QString Tmain_pos_frm::currentSex() const
{
    // An empty string for 全部, which showFoundMember treats as "no filter".
    switch (m_tabs->currentIndex()) {
    case 1:
        return QStringLiteral("男");
    case 2:
        return QStringLiteral("女");
    default:
        return {};
    }
}

void Tmain_pos_frm::failed(const DbError &e) { showDbFailure(e); }

void Tmain_pos_frm::loadOpenTickets(const QString &sex)
{
    try {
        m_tickets = m_store.openTickets(sex, Clock::today());
    } catch (const DbError &e) {
        m_tickets.clear();
        failed(e);
    }
    {
        // The blocker stops row removal and appending from sending currentRowChanged into
        // selectTicket while the model and m_tickets are out of step.
        const QSignalBlocker block(m_iconView->selectionModel());
        m_ticketModel->removeRows(0, m_ticketModel->rowCount());
        for (const OpenTicket &t : m_tickets) {
            QList<QStandardItem *> row;
            auto *caption = new QStandardItem(personIcon(t.sex == u"男", QSize(74, 50)), t.name);
            caption->setData(t.texts(), TextRole);
            row << caption;
            for (const QString &text : t.texts())
                row << new QStandardItem(text);
            m_ticketModel->appendRow(row);
        }
        m_iconView->selectionModel()->clear();
    }
    // After a reload nothing is selected, and loadTicket empties the lines and hides the ticket
    // actions.
    m_selected = -1;
    loadTicket();
}

void Tmain_pos_frm::selectTicket(int row)
{
    // Out-of-range rows become -1. The view's current index is set with signals blocked so that it
    // does not call back into this method.
    m_selected = row >= 0 && row < m_tickets.size() ? row : -1;
    if (m_selected >= 0 && m_iconView->currentIndex().row() != m_selected) {
        const QSignalBlocker block(m_iconView->selectionModel());
        m_iconView->setCurrentIndex(m_ticketModel->index(m_selected, 0));
    }
    loadTicket();
}

void Tmain_pos_frm::loadTicket()
{
    // Every load starts from an empty draft with default rules. If the store fails partway
    // through, the lines read so far stay in place, with their ids still paired.
    m_draft.lines.clear();
    m_lineIds.clear();
    m_ticketNo = 0;
    m_draft.rules = CardKindRules();
    if (m_selected >= 0) {
        const OpenTicket &t = m_tickets[m_selected];
        m_ticketNo = t.ticketNo;
        try {
            for (const TicketLine &l : m_store.lines(t.ticketNo)) {
                // Lines and their ids are appended together, so row i of the grid is always
                // m_lineIds[i].
                m_draft.lines << l.line;
                m_lineIds << l.id;
            }
            m_draft.rules = m_store.rulesFor(t.cardKindId, m_draft.pointsMode);
        } catch (const DbError &e) {
            failed(e);
        }
    }
    m_linesModel->refresh();
    // Footer example: "合计：金额 120.00    技师提成 12.00    商品积分 3.5"; money uses two decimals and points
    // use their shortest form.
    m_footer->setText(QStringLiteral("合计：金额 ") + m_linesModel->amountSum().toString(2) + QStringLiteral("    技师提成 ")
                      + m_linesModel->technicianSum().toString(2) + QStringLiteral("    商品积分 ") + shortestDecimal(m_linesModel->pointsSum()));
    const bool selected = m_selected >= 0;
    // Without a selected ticket every action is hidden, the separator included, except 更换用户.
    for (QAction *a : m_ticketMenu->actions()) {
        if (a->objectName() == u"act更换用户")
            continue;
        a->setVisible(selected);
    }
    // Cancelling is only offered for a selected ticket that has no lines.
    if (QAction *cancel = m_ticketMenu->findChild<QAction *>(QStringLiteral("act取消结账")))
        cancel->setEnabled(canCancel());
}

bool Tmain_pos_frm::canCancel() const { return m_selected >= 0 && m_draft.lines.isEmpty(); }

void Tmain_pos_frm::showTicketMenu(const QPoint &global) { m_ticketMenu->popup(global); }

Rate Tmain_pos_frm::ticketFactor() const
{
    // With no ticket selected, prices keep a factor of one.
    if (m_selected < 0)
        return Rate::one();
    // Commission settings are read again on every call, so a change made elsewhere applies to the
    // next line. The card factor applies only when the settings say the ticket's card takes it.
    const CommissionSettings settings = CommissionSettings::current(m_db);
    return ticketTakesCardFactor(settings, m_tickets[m_selected].cardno) ? cardCheckoutFactor(settings, SaleRoute::FrontDesk) : Rate::one();
}

void Tmain_pos_frm::search()
{
    MemberSearchSteps steps;
    // When exactly one member matches, that member is refused with a prompt or shown as a new
    // ticket.
    steps.one = [this](qint64 id) {
        const std::optional<MemberRecord> single = memberById(m_db, id);
        if (!single)
            return;
        if (const auto refusal = TicketStore::searchRefusal(*single, Clock::today()))
            return prompt(*refusal);
        showFoundMember(*single);
    };
    steps.several = [this] {
        // When several members match, the pick panel opens 8 px inside the top-left corner of the
        // ticket views, above them.
        m_pickPanel->move(m_views->geometry().topLeft() + QPoint(8, 8));
        m_pickPanel->show();
        m_pickPanel->raise();
    };
    steps.failed = [this](const DbError &e) { failed(e); };
    searchMembers(
        *m_pickPanel, [this] { return m_store.searchQuery(m_cardBox->text()); }, steps);
}

void Tmain_pos_frm::pickCurrent()
{
    const qint64 id = m_pickPanel->currentId();
    // An id of 0 means the panel has no current row.
    if (id == 0)
        return;
    std::optional<MemberRecord> member;
    try {
        member = memberById(m_db, id);
    } catch (const DbError &e) {
        return failed(e);
    }
    if (!member)
        return;
    // A refusal keeps the panel open for another choice.
    if (const auto refusal = TicketStore::searchRefusal(*member, Clock::today()))
        return prompt(*refusal);
    // The panel is hidden only after the chosen member passes the refusal check.
    m_pickPanel->hide();
    showFoundMember(*member);
}

void Tmain_pos_frm::showFoundMember(const MemberRecord &member)
{
    const QString sex = currentSex();
    // A member of the other sex is skipped without any prompt while 男宾 or 女宾 is shown, and no
    // ticket is opened for them.
    if (!sex.isEmpty() && member.personsex != sex)
        return;
    OpenTicket ticket;
    try {
        ticket = m_store.openTicket(member.id);
    } catch (const Refusal &r) {
        // The store can refuse to open a ticket; its message is shown and nothing is added.
        return prompt(r.message());
    } catch (const DbError &e) {
        return failed(e);
    }
    // The new item is added, not selected.
    m_tickets << ticket;
    QList<QStandardItem *> row;
    auto *caption = new QStandardItem(personIcon(ticket.sex == u"男", QSize(74, 50)), ticket.name);
    caption->setData(ticket.texts(), TextRole);
    row << caption;
    for (const QString &text : ticket.texts())
        row << new QStandardItem(text);
    // The new ticket is appended to both m_tickets and the model, which keeps their rows aligned.
    // The blocker keeps the append from moving the selection handler.
    const QSignalBlocker block(m_iconView->selectionModel());
    m_ticketModel->appendRow(row);
}

void Tmain_pos_frm::addTemporaryCustomer()
{
    qint64 number = 0;
    try {
        // The same number names the customer and is passed to the store, so 57 gives the suggested
        // name "临时客户57".
        number = NextRowId(m_db);
    } catch (const DbError &e) {
        return failed(e);
    }
    Thy_tempadd_frm dialog(this);
    dialog.setName(QStringLiteral("临时客户") + QString::number(number));
    // If the dialog is cancelled, nothing is stored.
    if (runDialog(dialogRunner, dialog) != QDialog::Accepted)
        return;
    const TemporaryCustomer c{dialog.name(), dialog.sex(), dialog.phone(), dialog.prepayment()};
    qint64 id = 0;
    try {
        id = m_store.addTemporaryCustomer(c, number);
    } catch (const DbError &e) {
        // The failure is both logged and shown with the sale-failure text.
        qWarning().noquote() << "temporary customer not added:" << e.message();
        showSaveFailure(e, saleFailedText(), nullptr);
        return;
    }
    // The new customer goes through showFoundMember, so the sex filter applies to them as well.
    if (const auto member = memberById(m_db, id))
        showFoundMember(*member);
}

void Tmain_pos_frm::readCard()
{
    // The IC setting only decides what a failed read does.
    const bool ic = dm().settings().readBool(QStringLiteral("IC_setting"), QStringLiteral("isIC"), false);
    const CardNumberRead read = ReadCardNumber(IcReadCheck::CardType);
    // The reader's messages are shown before any search begins.
    for (const QString &message : read.messages)
        prompt(message);
    switch (read.status) {
    case CardNumberRead::Status::Read:
        m_cardBox->setText(read.number);
        search();
        break;
    case CardNumberRead::Status::Failed:
        // A failed Mifare read searches with the box emptied; a failed SLE4442 read ends here.
        if (!ic) {
            m_cardBox->clear();
            search();
        }
        break;
    case CardNumberRead::Status::NoCard:
    case CardNumberRead::Status::NoReader:
        break;
    }
}

void Tmain_pos_frm::addConsumption()
{
    if (m_selected < 0)
        return;
    // A copy of the ticket is taken, so the target keeps it for as long as the picker runs.
    const OpenTicket t = m_tickets[m_selected];
    Tzp_frm picker(m_db, this);
    FrontDeskPickTarget target(m_db, t, m_draft.rules, ticketFactor());
    target.dialogRunner = dialogRunner;
    // Each change made from the picker reloads the lines, and so does closing the picker.
    target.ticketChanged = [this] { loadTicket(); };
    picker.setPickTarget(&target);
    runDialog(dialogRunner, picker);
    loadTicket();
}

void Tmain_pos_frm::editLine()
{
    // With no current row, editing falls back to the first line; deleting, by contrast, needs a
    // current row.
    const int row = m_linesGrid->currentIndex().isValid() ? m_linesGrid->currentIndex().row() : (m_draft.lines.isEmpty() ? -1 : 0);
    if (m_selected < 0 || row < 0 || row >= m_draft.lines.size())
        return;
    const SaleLine line = m_draft.lines[row]; // as shown: the store checks the line still holds it
    Tmainposxs_xz_frm dialog(m_db, ticketFactor(), this);
    dialog.EditingLine = true;
    dialog.GoodsId = line.productId;
    dialog.presetFromLine(line);
    dialog.setNote(QStringLiteral("请填写要修改的内容"), false);
    if (runDialog(dialogRunner, dialog) != QDialog::Accepted)
        return;
    // The edited line starts as a copy of the shown one, so fields the dialog does not write stay
    // unchanged. The store gets both the shown and the edited version.
    SaleLine edited = line;
    dialog.writeTicketLine(edited);
    try {
        m_store.updateLine(m_tickets[m_selected], m_lineIds[row], line, edited);
    } catch (const Refusal &r) {
        prompt(r.message());
    } catch (const DbError &e) {
        showSaveFailure(e, QStringLiteral("修改失败"), nullptr, FailureBox::Error);
    }
    // The ticket reloads whether the edit succeeds, is refused or fails, and the same row index is
    // selected again.
    loadTicket();
    m_linesGrid->selectRow(row);
}

void Tmain_pos_frm::deleteLine()
{
    const int row = m_linesGrid->currentIndex().isValid() ? m_linesGrid->currentIndex().row() : -1;
    // Both lists are checked, so a line without an id is never deleted.
    if (m_selected < 0 || row < 0 || row >= m_lineIds.size() || row >= m_draft.lines.size())
        return;
    try {
        m_store.deleteLine(m_tickets[m_selected], m_lineIds[row], m_draft.lines[row]);
    } catch (const Refusal &r) {
        prompt(r.message());
    } catch (const DbError &e) {
        showSaveFailure(e, QStringLiteral("删除失败"), nullptr, FailureBox::Error);
    }
    loadTicket();
}

void Tmain_pos_frm::cancelTicket()
{
    // Only a selected ticket without lines can be cancelled.
    if (!canCancel())
        return;
    try {
        m_store.cancelTicket(m_tickets[m_selected]);
    } catch (const Refusal &r) {
        prompt(r.message());
    } catch (const DbError &e) {
        // On a database error the list is not reloaded; after a refusal it is.
        return failed(e);
    }
    loadOpenTickets(currentSex());
}

void Tmain_pos_frm::handOver()
{
    if (m_selected < 0)
        return;
    const OpenTicket ticket = m_tickets[m_selected];
    // A missing picker and an empty pick are treated the same, and the list still reloads
    // afterwards.
    const qint64 member = memberPicker ? memberPicker(this) : 0;
    if (member != 0) {
        try {
            m_store.handOver(ticket, member, CommissionSettings::current(m_db), m_draft.pointsMode);
        } catch (const Refusal &r) {
            prompt(r.message());
        } catch (const DbError &e) {
            failed(e);
        }
    }
    loadOpenTickets(currentSex());
}

void Tmain_pos_frm::checkout()
{
    if (m_selected < 0)
        return;
    const OpenTicket ticket = m_tickets[m_selected];
    // The payment dialog gets the current draft, which holds the ticket's lines and rules.
    Tpos_jz_frm dialog(m_db, ticket.customerId, ticket.ticketNo, m_draft, this);
    dialog.dialogRunner = dialogRunner;
    // Checkout stops if the dialog is cancelled or returns no customer.
    if (runDialog(dialogRunner, dialog) != QDialog::Accepted || !dialog.customer())
        return;
    const MemberRecord &c = *dialog.customer();
    TicketSale sale;
    sale.ticketNo = ticket.ticketNo;
    sale.ticketCardNo = ticket.cardno;
    // The sale records the customer as the dialog returned it, not the ticket's own card.
    sale.customer = {c.id, c.cardno, c.mingcheng, c.dianhua, c.dizhi, c.area, c.bkriqi};
    sale.draft = m_draft;
    sale.lineIds = m_lineIds;
    sale.head = dialog.head();
    sale.payment = dialog.payment();
    const CommissionSettings settings = CommissionSettings::current(m_db);
    SaleRequest request;
    // bookTicketSale fills request, which the message and the receipt are built from below.
    const SaleOutcome outcome = bookTicketSale(m_db, sale, settings, commitHook, &request);
    if (!outcome.committed()) {
        // Refused on the member's figures another counter changed since the payment window showed them (a
        // transfer took the balance): said so; the next 结账 shows them as they are now.
        bool figuresChanged = false;
        if (outcome.status == SaleOutcome::Status::Refused) {
            try {
                const auto now = memberById(m_db, c.id);
                // The balance (ye) and DaiJQ are compared with the values the dialog showed. If
                // the member can no longer be read, the refusal text is shown instead.
                figuresChanged = now && (now->ye != c.ye || now->DaiJQ != c.DaiJQ);
            } catch (const DbError &) {
                // the refusal's own text says what it can
            }
        }
        // A checkout perhaps booked cannot be booked again: its ticket closed with it.
        if (figuresChanged)
            prompt(memberFiguresChangedElsewhereText());
        else
            showSaveFailure(outcome, nullptr);
        // The list is reloaded and the same ticket is reselected if it is still open.
        loadOpenTickets(currentSex());
        // A ticket changed at another counter is shown again as it stands now.
        for (int i = 0; i < m_tickets.size(); ++i)
            if (m_tickets[i].ticketNo == ticket.ticketNo)
                selectTicket(i);
        return;
    }
    // The ticket closed with the sale; the list shows it gone before anything else can fail.
    loadOpenTickets(currentSex());
    AfterSale after;
    after.phone = c.dianhua;
    after.smsValues = memberSaleSmsValues(request, outcome.result);
    after.receipt = memberSaleReceipt(request, outcome.result, {QString(), paymentKindCaption(dialog.paymentKind()), dm().BranchName});
    // The number of copies comes from the Pos打印份数 setting and defaults to 1.
    after.copies = dm().settings().readInteger(QStringLiteral("打印"), QStringLiteral("Pos打印份数"), 1);
    // A front-desk checkout never opens the cash drawer.
    after.drawerAllowed = false;
    AfterSaleServices services;
    services.print = receiptPrinter;
    services.status = statusSink;
    services.drawerParent = this;
    // The message, receipt and status are handled by runAfterSale with the page's printer and
    // status sink.
    runAfterSale(m_db, dm().settings(), after, services);
}

bool Tmain_pos_frm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cardBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter or Return in the card box runs a search and is consumed; any other key passes
        // through unchanged.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            search();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace hy
