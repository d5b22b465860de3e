/*
 * Builds the two-page upgrade wizard: a page of advice, then a log page whose start button runs
 * the schema upgrade. A bottom button turns to the log page and then closes the dialog.
 * startUpgrade sends each line the upgrade logs into the read-only log. A DbError from the run is
 * shown through showDbFailure instead of escaping the click.
 */
#include "core/dbfailure.h"
#include "core/ui/updata_frm.h"

#include "core/prompter.h"
#include "core/upgrade.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace hy {

Tupdata_frm::Tupdata_frm(Database &db, IniStore *settings, QWidget *parent) : QDialog(parent), m_db(db), m_settings(settings)
{
    setObjectName(QStringLiteral("updata_frm"));
    setWindowTitle(QStringLiteral("升级数据库"));
    setFixedSize(466, 322);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QLabel(QStringLiteral("数据库升级向导："), this);
    top->setStyleSheet(QStringLiteral("background: white; padding: 12px; font-weight: bold;"));
    layout->addWidget(top);

    // Page 0 is the advice and page 1 the log page; next() depends on this order of addWidget
    // calls.
    m_pages = new QStackedWidget(this);
    auto *advice = new QLabel(QStringLiteral("☉本向导将前一版本的数据库升级至当前版本。\n☉每安装好升级版本后首先运行本向导，\n"
                                             "☉本向导只需成功执行一次即可。\n\n☆注意：请在升级前备份数据库文件，\n以做到有备无患！"),
                              m_pages);
    advice->setMargin(20);
    m_pages->addWidget(advice);
    auto *logPage = new QWidget(m_pages);
    auto *logLayout = new QVBoxLayout(logPage);
    logLayout->addWidget(new QLabel(QStringLiteral("升级信息："), logPage));
    m_log = new QPlainTextEdit(logPage);
    m_log->setObjectName(QStringLiteral("mmLog"));
    m_log->setReadOnly(true);
    // NoWrap keeps each upgrade log line on one row, so long lines scroll sideways instead of
    // breaking.
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    logLayout->addWidget(m_log, 1);
    auto *start = new QPushButton(QStringLiteral("开始升级"), logPage);
    start->setObjectName(QStringLiteral("Button1"));
    logLayout->addWidget(start, 0, Qt::AlignRight);
    m_pages->addWidget(logPage);
    layout->addWidget(m_pages, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 4, 8, 8);
    bottom->addStretch();
    m_next = new QPushButton(QStringLiteral("下一步-->"), this);
    m_next->setObjectName(QStringLiteral("btnNext"));
    bottom->addWidget(m_next);
    layout->addLayout(bottom);

    connect(start, &QPushButton::clicked, this, &Tupdata_frm::startUpgrade);
    connect(m_next, &QPushButton::clicked, this, &Tupdata_frm::next);
}

void Tupdata_frm::next()
{
    // The first click turns from advice to log and relabels the button "关闭(&C)"; any later click,
    // at index 1, accepts the dialog.
    if (m_pages->currentIndex() == 0) {
        m_pages->setCurrentIndex(1);
        m_next->setText(QStringLiteral("关闭(&C)"));
    } else {
        accept();
    }
}

void Tupdata_frm::startUpgrade()
{
    try {
        // run() works on this thread before returning, so each logged line reaches m_log as it is
        // written and the lambda's captured this outlives its use. Pressing "开始升级" again runs the
        // whole upgrade once more.
        SchemaUpgrade(m_db, m_settings, [this](const QString &line) { m_log->appendPlainText(line); }).run();
    } catch (const DbError &e) {
        // The whole upgrade was rolled back; the log stops where it failed.
        showDbFailure(e);
    }
}

} // namespace hy
