#include "core/ui/application.h"

#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/ui/entermoveson.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QWidget>
#include <QTranslator>

#include <exception>

namespace hy {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    installChineseTexts();
    installLook();
}

namespace {

// Every read-only box of every window: its colour follows its state, and it takes no Tab focus, so Tab goes
// from one box an operator types into to the next. A click still focuses it, to select and copy its text.
// The grey is set in the box's palette rather than by a style sheet for the whole application, which would
// send every widget of every window through the style-sheet style (the start and each window would pay for
// it). Windows whose own style sheets match the read-only state see a box whose state changed polished anew
// (style sheets match the state a box had when polished).
class ReadOnlyBoxes : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::ReadOnlyChange || event->type() == QEvent::Polish) && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            lookReadOnly(w);
            const int readOnly = readOnlyState(w);
            if (readOnly >= 0)
                followReadOnly(w, readOnly == 1, event->type() == QEvent::ReadOnlyChange);
        }
        return false;
    }

private:
    // A read-only line (a spin box's own line too) or text box is grey with dark grey text; made editable
    // again, it gets the colours it had back.
    static void lookReadOnly(QWidget *w)
    {
        bool readOnly = false;
        if (auto *e = qobject_cast<QLineEdit *>(w))
            readOnly = e->isReadOnly();
        else if (auto *e = qobject_cast<QPlainTextEdit *>(w))
            readOnly = e->isReadOnly();
        else
            return;
        static const char *const kEditableColours = "hyEditablePalette";
        const QVariant editable = w->property(kEditableColours);
        if (readOnly && !editable.isValid()) {
            QPalette grey = w->palette();
            w->setProperty(kEditableColours, QVariant::fromValue(grey));
            grey.setColor(QPalette::Base, QColor(0xee, 0xee, 0xee));
            grey.setColor(QPalette::Text, QColor(0x33, 0x33, 0x33));
            w->setPalette(grey);
        } else if (!readOnly && editable.isValid()) {
            w->setProperty(kEditableColours, QVariant());
            w->setPalette(editable.value<QPalette>());
        }
    }

    // 1 read-only, 0 editable, -1 not a text box (a spin box's or combo box's own line edit counts as its box)
    static int readOnlyState(QWidget *w)
    {
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            QWidget *owner = e->parentWidget();
            if (qobject_cast<QAbstractSpinBox *>(owner) || qobject_cast<QComboBox *>(owner))
                return -1;
            return e->isReadOnly() ? 1 : 0;
        }
        if (auto *e = qobject_cast<QAbstractSpinBox *>(w))
            return e->isReadOnly() ? 1 : 0;
        if (auto *e = qobject_cast<QPlainTextEdit *>(w))
            return e->isReadOnly() ? 1 : 0;
        if (auto *e = qobject_cast<QTextEdit *>(w))
            return e->isReadOnly() ? 1 : 0;
        return -1;
    }

    static void followReadOnly(QWidget *w, bool readOnly, bool changed)
    {
        static const char *const kSkipped = "hyTabSkipped";
        if (readOnly && (w->focusPolicy() & Qt::TabFocus)) {
            w->setProperty(kSkipped, int(w->focusPolicy()));
            w->setFocusPolicy(Qt::ClickFocus);
        } else if (!readOnly && w->property(kSkipped).isValid()) {
            w->setFocusPolicy(Qt::FocusPolicy(w->property(kSkipped).toInt()));
            w->setProperty(kSkipped, QVariant());
        }
        if (changed) {
            w->style()->unpolish(w);
            w->style()->polish(w);
            w->update();
        }
    }
};

} // namespace

void Application::installLook()
{
    static QPointer<ReadOnlyBoxes> readOnlyBoxes;
    if (!readOnlyBoxes) {
        readOnlyBoxes = new ReadOnlyBoxes(qApp);
        qApp->installEventFilter(readOnlyBoxes);
    }
    installKeyboardFlow();
}

bool Application::installChineseTexts()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    static QPointer<QTranslator> qtTexts;
    if (qtTexts)
        return true;
    auto *translator = new QTranslator(qApp);
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    qtTexts = translator;
    return true;
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        // A database failure shows the program's words; the engine's text and statement go to the log.
        Prompter::instance().error(failureText(e));
    }
    return false;
}

} // namespace hy
