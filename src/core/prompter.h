#pragma once

#include <QString>

namespace hy {

// Every message box and question of the program goes through this service (caption "提示"), so tests can
// script the answers and read what was shown. The window implementation lives in core/ui; tests install a
// scripted one.
class Prompter {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~Prompter() = default;
    virtual void info(const QString &text) = 0;
    // A message under its own caption ("提示信息", "系统提示"); services without captions show it as info().
    virtual void infoWithCaption(const QString &text, const QString &caption) { info(text); }
    virtual void error(const QString &text) = 0;
    virtual bool yesNo(const QString &text) = 0;
    // The same question under a caption of its own ("提示框", "警告"); the caption only changes the box.
    virtual bool yesNo(const QString &text, const QString &caption)
    {
        Q_UNUSED(caption);
        return yesNo(text);
    }
    virtual Answer yesNoCancel(const QString &text) = 0;
    // A question whose "是" overwrites, deletes, throws work away or goes below zero: "否" is the default
    // button, so an Enter pressed out of habit keeps the data. An empty caption is the service's own.
    virtual bool yesNoDefaultNo(const QString &text, const QString &caption = QString())
    {
        return caption.isEmpty() ? yesNo(text) : yesNo(text, caption);
    }

    static Prompter &instance();
    // Installs the service; the previous one is returned so a test can put it back.
    static Prompter *install(Prompter *prompter);
};

// Shortcuts used by the windows.
inline void prompt(const QString &text) { Prompter::instance().info(text); }
inline bool ask(const QString &text) { return Prompter::instance().yesNo(text); }
inline bool askDefaultNo(const QString &text) { return Prompter::instance().yesNoDefaultNo(text); }

} // namespace hy
