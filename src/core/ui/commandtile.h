#pragma once

#include <QFrame>

class QAction;
class QKeyEvent;
class QLabel;

namespace hy {

// A command panel of the "统计报表" and "系统设置" pages: a two-line caption (an empty line, then the name), a
// picture and the label "说明". A click on any of the three runs the panel's command; the mouse entering any
// of them turns the caption red, leaving turns it black (HighlightPanel). The panel follows its command's
// enabled state, so a screen that is not built yet leaves its panel disabled. By keyboard the panel is a
// button: Tab and the arrows reach it (it is then highlighted as under the mouse), Enter or Space runs it.
class CommandTile : public QFrame {
    Q_OBJECT
public:
    CommandTile(QAction *command, const QString &caption, const QIcon &picture, QWidget *parent = nullptr);

    QLabel *captionLabel() const { return m_caption; }
    QLabel *pictureLabel() const { return m_picture; }
    QLabel *noteLabel() const { return m_note; }
    bool highlighted() const { return m_highlighted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void HighlightPanel(bool on);
    bool keyPressed(const QKeyEvent *key);
    void syncEnabled();
    void closeGaps();

    QAction *m_command;
    QLabel *m_caption;
    QLabel *m_picture;
    QLabel *m_note;
    bool m_highlighted = false;
};

} // namespace hy
