// The yardstick of the start benchmark: a bare Qt Widgets program that shows one dialog and ends as soon as
// it is up, the way the program ends at its login dialog under HY_BENCH_EXIT_AT_LOGIN=1.

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("登录"));
    dialog.setFixedSize(800, 533);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("会员管理系统"), &dialog), 1);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("密　码："), &dialog));
    row->addWidget(new QLineEdit(&dialog), 1);
    layout->addLayout(row);
    layout->addWidget(new QPushButton(QStringLiteral("登录"), &dialog));
    // The program's announcement of its login (HY_ANNOUNCE_LOGIN), made at the same point.
    QTimer::singleShot(0, &app, [] {
        std::fputs("huiyuan: login shown\n", stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    dialog.exec();
    return 0;
}
