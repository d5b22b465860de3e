#include "core/ui/application.h"

#include "core/db.h"
#include "core/prompter.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <exception>

namespace hy {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    installChineseTexts();
    installLook();
}

void Application::installLook()
{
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
    } catch (const DbError &e) {
        Prompter::instance().error(e.message());
    } catch (const std::exception &e) {
        Prompter::instance().error(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace hy
