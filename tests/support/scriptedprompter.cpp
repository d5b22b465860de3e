/*
 * Replaces the installed Prompter with a scripted one for the object's lifetime and restores the
 * previous one afterwards. The question methods record each text and take their answers from the
 * queue.
 */
#include "support/scriptedprompter.h"

namespace hy::test {

ScriptedPrompter::ScriptedPrompter() : m_previous(Prompter::install(this)) {}

ScriptedPrompter::~ScriptedPrompter() { Prompter::install(m_previous); }

bool ScriptedPrompter::yesNo(const QString &text)
{
    questions << text;
    // With the queue empty the answer is No; a scripted Cancel also reads as No here.
    return !m_answers.isEmpty() && m_answers.dequeue() == Answer::Yes;
}

bool ScriptedPrompter::yesNoDefaultNo(const QString &text, const QString &caption)
{
    defaultNo << text;
    // Records the text in defaultNo, then leaves the answer to Prompter's own version.
    return Prompter::yesNoDefaultNo(text, caption);
}

Prompter::Answer ScriptedPrompter::yesNoCancel(const QString &text)
{
    questions << text;
    // An empty queue answers Cancel; otherwise the next scripted answer is used as given.
    return m_answers.isEmpty() ? Answer::Cancel : m_answers.dequeue();
}

} // namespace hy::test
