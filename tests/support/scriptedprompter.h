#pragma once

#include "core/prompter.h"

#include <QQueue>
#include <QStringList>

namespace hy::test {

// A prompt service for tests: records every text shown and answers questions from a script
// (unscripted questions answer No / Cancel). Installed for its lifetime.
class ScriptedPrompter : public Prompter {
public:
    ScriptedPrompter();
    ~ScriptedPrompter() override;

    void info(const QString &text) override
    {
        shown << text;
        captions << QString();
    }
    void infoWithCaption(const QString &text, const QString &caption) override
    {
        shown << text;
        captions << caption;
    }
    void error(const QString &text) override
    {
        errors << text;
        shown << text;
        captions << QString();
    }
    bool yesNo(const QString &text) override;
    using Prompter::yesNo;
    Answer yesNoCancel(const QString &text) override;
    bool yesNoDefaultNo(const QString &text, const QString &caption = QString()) override;

    void answer(Answer a) { m_answers.enqueue(a); }
    QString last() const { return shown.isEmpty() ? QString() : shown.last(); }
    void clear()
    {
        shown.clear();
        errors.clear();
        questions.clear();
        captions.clear();
        defaultNo.clear();
    }

    QStringList shown;
    QStringList captions; // beside shown: the caption a message named, empty for the default
    QStringList errors;
    QStringList questions;
    QStringList defaultNo; // the questions among them asked with "否" as the default

private:
    QQueue<Answer> m_answers;
    Prompter *m_previous;
};

} // namespace hy::test
