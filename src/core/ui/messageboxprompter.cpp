#include "core/ui/messageboxprompter.h"

#include <QApplication>
#include <QMessageBox>

namespace hy {

namespace {
const QString kCaption = QStringLiteral("提示");
QWidget *parentWindow() { return QApplication::activeWindow(); }
} // namespace

void MessageBoxPrompter::info(const QString &text)
{
    QMessageBox::information(parentWindow(), kCaption, text);
}

void MessageBoxPrompter::error(const QString &text)
{
    QMessageBox::critical(parentWindow(), kCaption, text);
}

bool MessageBoxPrompter::yesNo(const QString &text)
{
    return QMessageBox::question(parentWindow(), kCaption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool MessageBoxPrompter::yesNo(const QString &text, const QString &caption)
{
    return QMessageBox::question(parentWindow(), caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

Prompter::Answer MessageBoxPrompter::yesNoCancel(const QString &text)
{
    const auto b = QMessageBox::question(parentWindow(), kCaption, text,
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    return b == QMessageBox::Yes ? Answer::Yes : b == QMessageBox::No ? Answer::No : Answer::Cancel;
}

} // namespace hy
