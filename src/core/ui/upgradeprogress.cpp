/*
 * Shows a small title-only window with one labelled progress bar per upgrade step.
 * UpgradeProgressShown's callback creates it at the first report, centres it on the primary screen
 * and shows it. Each report then goes to advance(), which paints at once and pumps non-input
 * events because the upgrade runs on this thread.
 */
#include "core/ui/upgradeprogress.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace hy {

UpgradeProgressWindow::UpgradeProgressWindow(const QString &title, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("UpgradeProgressWindow"));
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(QStringLiteral("正在升级数据库，请稍候……"), this);
    layout->addWidget(note);
    auto *grid = new QGridLayout;
    for (int i = 0; i < SchemaUpgrade::kSteps; ++i) {
        grid->addWidget(new QLabel(SchemaUpgrade::stepName(SchemaUpgrade::Step(i)), this), i, 0);
        m_bars[i] = new QProgressBar(this);
        // Range 0..1 at value 0 keeps a step's bar empty until that step reports.
        m_bars[i]->setRange(0, 1);
        m_bars[i]->setValue(0);
        grid->addWidget(m_bars[i], i, 1);
    }
    layout->addLayout(grid);
    setFixedWidth(360);
}

void UpgradeProgressWindow::advance(SchemaUpgrade::Step step, int done, int total)
{
    const int at = int(step);
    for (int i = 0; i < at; ++i)
        m_bars[i]->setValue(m_bars[i]->maximum());
    // A total of 0 would make a busy indicator; it becomes 0..1. Example: done 5, total 0 gives
    // range 0..1, value 1.
    m_bars[at]->setRange(0, qMax(1, total));
    m_bars[at]->setValue(qBound(0, done, qMax(1, total)));
    repaint();
    // User input stays queued, so clicks cannot reach other windows mid-upgrade.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

UpgradeProgressShown::UpgradeProgressShown(std::function<QString()> title) : m_title(std::move(title)) {}

UpgradeProgressShown::~UpgradeProgressShown() = default;

SchemaUpgrade::Progress UpgradeProgressShown::callback()
{
    // The lambda captures this, so the callback must not be called after this object is gone.
    return [this](SchemaUpgrade::Step step, int done, int total) {
        if (!m_window) {
            m_window = std::make_unique<UpgradeProgressWindow>(m_title());
            m_window->adjustSize();
            if (const QScreen *screen = QGuiApplication::primaryScreen())
                m_window->move(screen->availableGeometry().center() - m_window->rect().center());
            m_window->show();
        }
        m_window->advance(step, done, total);
    };
}

} // namespace hy
