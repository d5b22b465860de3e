/*
 * Shows every prompt as a modal QMessageBox built by run. The box is parented to the active
 * window, its buttons are relabelled and it gets a minimum width; run hands back the standard
 * button that was clicked. The public methods differ only in icon, caption, buttons and default.
 * yesNo answers true only for "是", yesNoDefaultNo makes "否" the Enter key, and yesNoCancel maps
 * any answer other than yes or no to Cancel.
 */
#include "core/ui/messageboxprompter.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace hy {

namespace {
const QString kCaption = QStringLiteral("提示");
QWidget *parentWindow() { return QApplication::activeWindow(); }

// The buttons read as the rest of the program does, whatever translation Qt found.
const QString &buttonText(QMessageBox::StandardButton b)
{
    static const QString ok = QStringLiteral("确定"), yes = QStringLiteral("是"), no = QStringLiteral("否"), cancel = QStringLiteral("取消");
    switch (b) {
    case QMessageBox::Yes:
        return yes;
    case QMessageBox::No:
        return no;
    case QMessageBox::Cancel:
        return cancel;
    // Any other button, Ok included, reads "确定".
    default:
        return ok;
    }
}

QMessageBox::StandardButton run(QMessageBox::Icon icon, const QString &caption, const QString &text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton)
{
    // An empty caption falls back to "提示".
    QMessageBox box(icon, caption.isEmpty() ? kCaption : caption, text, buttons, parentWindow());
    box.setObjectName(QStringLiteral("promptBox"));
    for (QAbstractButton *b : box.buttons())
        b->setText(buttonText(box.standardButton(b)));
    box.setDefaultButton(defaultButton);
    // A box as narrow as its text would cut its own caption off in the title bar.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        // The width is at least 280 pixels, or the title's width plus 160: a 200-pixel title gives
        // 360. The spacer fills a new last row across all columns.
        const int width = qMax(280, box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160);
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
    // The standard value comes from the button that was clicked, so the relabelling does not
    // change the answer.
    return box.standardButton(box.clickedButton());
}

} // namespace

void MessageBoxPrompter::info(const QString &text) { run(QMessageBox::Information, kCaption, text, QMessageBox::Ok, QMessageBox::Ok); }

void MessageBoxPrompter::infoWithCaption(const QString &text, const QString &caption)
{
    run(QMessageBox::Information, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void MessageBoxPrompter::error(const QString &text) { run(QMessageBox::Critical, kCaption, text, QMessageBox::Ok, QMessageBox::Ok); }

bool MessageBoxPrompter::yesNo(const QString &text)
{
    return run(QMessageBox::Question, kCaption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

bool MessageBoxPrompter::yesNo(const QString &text, const QString &caption)
{
    return run(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

bool MessageBoxPrompter::yesNoDefaultNo(const QString &text, const QString &caption)
{
    return run(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

Prompter::Answer MessageBoxPrompter::yesNoCancel(const QString &text)
{
    const auto b = run(QMessageBox::Question, kCaption, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    // Escape or the title bar's close button cancel.
    return b == QMessageBox::Yes ? Answer::Yes : b == QMessageBox::No ? Answer::No : Answer::Cancel;
}

} // namespace hy
