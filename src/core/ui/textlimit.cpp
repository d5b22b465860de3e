#include "core/ui/textlimit.h"

#include "core/helpers.h"
#include "core/prompter.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QValidator>

namespace hy {

namespace {

class ColumnTextValidator : public QValidator {
public:
    ColumnTextValidator(int width, QObject *parent) : QValidator(parent), m_width(width) {}

    State validate(QString &input, int &pos) const override
    {
        // A pasted text keeps its words: a line break becomes nothing, as the box shows one line.
        if (hasControlCharacters(input, false)) {
            QString kept;
            kept.reserve(input.size());
            int removedBefore = 0;
            for (int i = 0; i < input.size(); ++i) {
                if (!isControlCharacter(input.at(i), false))
                    kept += input.at(i);
                else if (i < pos)
                    ++removedBefore;
            }
            input = kept;
            pos = qMax(0, pos - removedBefore);
        }
        if (m_width > 0 && characterCount(input) > m_width)
            return Invalid;
        return Acceptable;
    }

private:
    int m_width;
};

// Keeps the last text that passed the rule and puts it back when an edit breaks it.
class MemoGuard : public QObject {
public:
    MemoGuard(QPlainTextEdit *box, int width, const QString &caption)
        : QObject(box), m_box(box), m_width(width), m_caption(caption), m_kept(box->toPlainText())
    {
        connect(box, &QPlainTextEdit::textChanged, this, &MemoGuard::check);
    }

private:
    void check()
    {
        const QString text = m_box->toPlainText();
        // setPlainText runs with the undo stack off: a stored text the window shows is taken as it is (the
        // save checks it); typing, pasting and dropping run with it on.
        if (text == m_kept || !m_box->document()->isUndoRedoEnabled()) {
            m_kept = text;
            return;
        }
        const bool control = hasControlCharacters(text, true);
        if (!control && (m_width <= 0 || characterCount(text) <= m_width)) {
            m_kept = text;
            return;
        }
        const int at = qBound(0, m_box->textCursor().position() - int(text.size() - m_kept.size()), int(m_kept.size()));
        {
            const QSignalBlocker quiet(m_box);
            m_box->setPlainText(m_kept);
            QTextCursor c = m_box->textCursor();
            c.setPosition(at);
            m_box->setTextCursor(c);
        }
        // Typing past the width is simply not taken, as in a single-line box; a control character says why.
        if (control)
            Prompter::instance().error(textEntryRefusal(m_caption, text, {}, {}, true));
    }

    QPlainTextEdit *m_box;
    int m_width;
    QString m_caption;
    QString m_kept;
};

} // namespace

void limitToColumn(QLineEdit *box, const QString &table, const QString &column)
{
    const int width = textColumnWidth(table, column);
    // The box's own limit counts UTF-16 units; the validator counts characters.
    box->setMaxLength(width > 0 ? 2 * width : 32767);
    box->setValidator(new ColumnTextValidator(width, box));
}

void keepSingleLine(QLineEdit *box) { box->setValidator(new ColumnTextValidator(0, box)); }

void limitMemoToColumn(QPlainTextEdit *box, const QString &table, const QString &column, const QString &caption)
{
    limitMemo(box, textColumnWidth(table, column), caption);
}

void limitMemo(QPlainTextEdit *box, int width, const QString &caption) { new MemoGuard(box, width, caption); }

} // namespace hy
