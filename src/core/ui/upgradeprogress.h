#pragma once

#include "core/upgrade.h"

#include <QWidget>

#include <functional>
#include <memory>

class QProgressBar;

namespace hy {

// The small window a start shows while the upgrade of an older database runs: the program's title, a line
// asking to wait, and a progress bar per upgrade step.
class UpgradeProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit UpgradeProgressWindow(const QString &title, QWidget *parent = nullptr);
    // Fills the step's bar to done of total and every earlier step's bar whole, then paints at once (the
    // upgrade holds the event loop).
    void advance(SchemaUpgrade::Step step, int done, int total);

private:
    QProgressBar *m_bars[SchemaUpgrade::kSteps] = {};
};

// For the start path: a progress callback that opens the window at the upgrade's first piece of work (a
// current database never sees it) and keeps it up until this object goes.
class UpgradeProgressShown {
public:
    // title gives the window's title when it comes up (the branding file is read only then).
    explicit UpgradeProgressShown(std::function<QString()> title);
    ~UpgradeProgressShown();
    SchemaUpgrade::Progress callback();
    bool shown() const { return m_window != nullptr; }
    // Takes the window down once the upgrade is over (before the login comes up).
    void close() { m_window.reset(); }

private:
    std::function<QString()> m_title;
    std::unique_ptr<UpgradeProgressWindow> m_window;
};

} // namespace hy
