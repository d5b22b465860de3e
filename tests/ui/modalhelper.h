#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace hy::test {

// Runs act on the next modal dialog of type T once it is shown (a test drives windows that open modally).
// When no such dialog shows within two seconds, any modal dialog is closed so the test cannot hang.
template <typename T>
void onModal(std::function<void(T *)> act)
{
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, tries, poll] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            act(w);
            return;
        }
        if (++*tries > 200) {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

} // namespace hy::test
