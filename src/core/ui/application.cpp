#include "core/ui/application.h"

#include "core/db.h"
#include "core/prompter.h"

#include <exception>

namespace hy {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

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
