#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace hy {

// The program's file dialogs: Qt's own dialog on every system, all in Chinese (Qt's translation leaves the
// kinds of the detail view, "Folder" and "File", in English), wide enough for its dates. Each returns the
// chosen path, empty when cancelled.
QString chooseOpenFile(QWidget *parent, const QString &caption, const QString &folder, const QString &filter);
QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &folder, const QString &filter, QString *selectedFilter = nullptr);
QString chooseFolder(QWidget *parent, const QString &caption, const QString &folder);

// Gives a dialog the program's texts and sizes (the functions above do it; tests look at one).
void prepareFileDialog(QFileDialog &dialog);

} // namespace hy
