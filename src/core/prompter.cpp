#include "core/prompter.h"

#include <QDebug>

namespace hy {

namespace {

// Until a window implementation is installed, messages go to the log and questions answer No.
class LogPrompter : public Prompter {
public:
    void info(const QString &text) override { qInfo().noquote() << "提示:" << text; }
    void error(const QString &text) override { qWarning().noquote() << "错误:" << text; }
    bool yesNo(const QString &text) override
    {
        qInfo().noquote() << "提示(否):" << text;
        return false;
    }
    using Prompter::yesNo;
    Answer yesNoCancel(const QString &text) override
    {
        qInfo().noquote() << "提示(取消):" << text;
        return Answer::Cancel;
    }
};

LogPrompter g_log;
Prompter *g_current = &g_log;

} // namespace

Prompter &Prompter::instance() { return *g_current; }

Prompter *Prompter::install(Prompter *prompter)
{
    Prompter *old = g_current;
    g_current = prompter ? prompter : &g_log;
    return old;
}

} // namespace hy
