#include "core/ui/textlimit.h"

#include "core/schema.h"

#include <QLineEdit>
#include <QValidator>

namespace hy {

namespace {

class ColumnTextValidator : public QValidator {
public:
    ColumnTextValidator(int width, QObject *parent) : QValidator(parent), m_width(width) {}

    State validate(QString &input, int &pos) const override
    {
        // A pasted text keeps its words: a line break becomes nothing, as the box shows one line.
        QString kept;
        kept.reserve(input.size());
        int removedBefore = 0;
        for (int i = 0; i < input.size(); ++i) {
            const char16_t u = input.at(i).unicode();
            if (u < 0x20 || u == 0x7f) {
                if (i < pos)
                    ++removedBefore;
                continue;
            }
            kept += input.at(i);
        }
        if (kept.size() != input.size()) {
            input = kept;
            pos = qMax(0, pos - removedBefore);
        }
        if (m_width > 0 && input.toUcs4().size() > m_width)
            return Invalid;
        return Acceptable;
    }

private:
    int m_width;
};

} // namespace

void limitToColumn(QLineEdit *box, const QString &table, const QString &column)
{
    const schema::Table *t = schema::findTable(table);
    const schema::Column *c = t ? schema::findColumn(*t, column) : nullptr;
    const int width = c && c->type == schema::Type::Text ? c->width : 0;
    // The box's own limit counts UTF-16 units; the validator counts characters.
    box->setMaxLength(width > 0 ? 2 * width : 32767);
    box->setValidator(new ColumnTextValidator(width, box));
}

void keepSingleLine(QLineEdit *box)
{
    box->setValidator(new ColumnTextValidator(0, box));
}

} // namespace hy
