/*
 * Builds the fixed-size about box: a large bold title and seven caption and value rows. Each value
 * is fetched through branding::ReadCompanyInfo with the program folder and the scramble key, so
 * every opening reads the branding data anew. The exit button closes the box with accept.
 */
#include "core/ui/aboutcompfrm.h"

#include "core/branding.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace hy {

TAboutCompFrm::TAboutCompFrm(const QString &programDir, const QString &scrambleKey, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutCompFrm"));
    setWindowTitle(QStringLiteral("关于. . ."));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(branding::ReadCompanyInfo(programDir, QStringLiteral("软件名称："), scrambleKey), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont big = title->font();
    // The title is six points above the label's default size.
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto *rows = new QGridLayout;
    const char *captions[] = {"公司名称：", "地    址：", "电    话：", "联 系 人：", "联 系 QQ：", "网    址：", "淘宝网址："};
    int r = 0;
    for (const char *c : captions) {
        // The caption is both the label text and the key looked up, so it must match the key used
        // in the branding data. Values are named val0 to val6 in row order.
        const QString caption = QString::fromUtf8(c);
        rows->addWidget(new QLabel(caption, this), r, 0);
        auto *value = new QLabel(branding::ReadCompanyInfo(programDir, caption, scrambleKey), this);
        value->setObjectName(QStringLiteral("val%1").arg(r));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addWidget(value, r, 1);
        ++r;
    }
    rows->setColumnStretch(1, 1);
    layout->addLayout(rows);
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("btnExit"));
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(quit);
    layout->addLayout(buttons);
    // The box is centred on the primary screen's available area only after the fixed size is set,
    // so rect() already has its final size. Without a screen, the box keeps its default position.
    setFixedSize(393, 320);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace hy
