#pragma once

#include <QLabel>
#include <QUrl>

class QTimer;

namespace hy {

// The notice's scrolling text in the status bar: 3 px to the left every 200 ms, back to the right edge once it
// comes within 500 px of the left; paused while the mouse is over it (or over the widgets added with
// pauseOver); a click opens the notice link when it is an http or https address.
class NoticeMarquee : public QWidget {
    Q_OBJECT
public:
    explicit NoticeMarquee(QWidget *parent = nullptr);

    void start(const QString &text);
    void setLink(const QUrl &link) { m_link = link; }
    QUrl link() const { return m_link; }
    void pauseOver(QWidget *other); // the key hint pauses and opens the link too
    QLabel *label() const { return m_label; }
    bool running() const;
    void step();
    // Opens the link (nothing happens while it is empty or not a web address).
    void openLink();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_label;
    QTimer *m_timer;
    QUrl m_link;
};

} // namespace hy
