#include "core/ui/datebox.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace hy {

namespace {

class TypeOverDateParts : public QObject {
public:
    explicit TypeOverDateParts(QDateTimeEdit *box) : QObject(box), m_box(box) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::MouseButtonRelease:
            m_entered = true;
            break;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool digit = key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9;
            if (m_entered && digit) {
                QLineEdit *text = m_box->findChild<QLineEdit *>();
                if (text && !text->hasSelectedText())
                    m_box->setSelectedSection(m_box->currentSection());
            }
            m_entered = false;
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    QDateTimeEdit *m_box;
    bool m_entered = true;
};

} // namespace

void typeOverDateParts(QDateTimeEdit *box)
{
    auto *filter = new TypeOverDateParts(box);
    box->installEventFilter(filter);
    if (QLineEdit *text = box->findChild<QLineEdit *>())
        text->installEventFilter(filter); // a click lands on the box's own text
}

} // namespace hy
