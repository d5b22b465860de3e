#include "core/ui/application.h"

#include "core/dbfailure.h"
#include "core/prompter.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QLocale>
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

// Every read-only box of every window: its colour follows its state (style sheets match the state a box
// had when polished, so a box made read-only later, or editable again with "手动修改", is polished anew), and
// it takes no Tab focus, so Tab goes from one box an operator types into to the next. A click still focuses
// it, to select and copy its text.
class ReadOnlyBoxes : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::ReadOnlyChange || event->type() == QEvent::Polish) && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            const int readOnly = readOnlyState(w);
            if (readOnly >= 0)
                followReadOnly(w, readOnly == 1, event->type() == QEvent::ReadOnlyChange);
        }
        return false;
    }

private:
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
    qApp->setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"], QPlainTextEdit[readOnly=\"true\"] "
                                       "{ background: #eeeeee; color: #333333; }"));
}

bool Application::installChineseTexts()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    static QPointer<QTranslator> qtTexts;
    if (qtTexts)
        return true;
    auto *translator = new QTranslator(qApp);
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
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
