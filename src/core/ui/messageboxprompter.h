#pragma once

#include "core/prompter.h"

namespace hy {

// The prompt service on real message boxes, caption "提示" unless a message names its own, with the
// buttons "确定", "是", "否", "取消".
class MessageBoxPrompter : public Prompter {
public:
    void info(const QString &text) override;
    void infoWithCaption(const QString &text, const QString &caption) override;
    void error(const QString &text) override;
    bool yesNo(const QString &text) override;
    bool yesNo(const QString &text, const QString &caption) override;
    Answer yesNoCancel(const QString &text) override;
    bool yesNoDefaultNo(const QString &text, const QString &caption = QString()) override;
};

} // namespace hy
