#include "core/ui/application.h"

#include "core/dbfailure.h"
#include "core/prompter.h"

#include <QLibraryInfo>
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

// Style sheets match a box's read-only state as it was when polished; a box made read-only later (or
// editable again, "手动修改") is polished anew so its colour follows.
class ReadOnlyRepolish : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ReadOnlyChange && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            w->style()->unpolish(w);
            w->style()->polish(w);
            w->update();
        }
        return false;
    }
};

} // namespace

void Application::installLook()
{
    static QPointer<ReadOnlyRepolish> repolish;
    if (!repolish) {
        repolish = new ReadOnlyRepolish(qApp);
        qApp->installEventFilter(repolish);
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
