#pragma once

namespace hy {

// The notice pop-up's motion, apart from any window: it rises from below the screen 10 px every 100 ms until
// it stands on the work area's bottom edge, counts down from 10 once a second (the mouse stops the count and
// the pop-up then stays until closed), and at the count's end or on a close request fades 20 of 255 alpha
// every 200 ms; at 20 or less it is done and closes for real.
class PopupAnimation {
public:
    enum class Phase { Hidden, Rising, Countdown, Idle, Fading, Done };

    // The page has loaded: rise from top (the screen's bottom) to targetTop (work area height - window height).
    void start(int top, int targetTop);
    // One timer tick of the current phase; the window moves to top() and takes alpha().
    void tick();
    void mouseEntered();   // stops the countdown: the pop-up stays
    void closeRequested(); // starts (or continues) the fading; nothing else closes the window

    Phase phase() const { return m_phase; }
    int top() const { return m_top; }
    int alpha() const { return m_alpha; }
    int countdown() const { return m_countdown; }
    bool fadedOut() const { return m_phase == Phase::Done; }
    // The interval of the current phase's timer, 0 when no timer runs.
    int intervalMs() const;

private:
    Phase m_phase = Phase::Hidden;
    int m_top = 0;
    int m_targetTop = 0;
    int m_alpha = 200;
    int m_countdown = 10;
};

// One step of the scrolling status-bar text: 3 px to the left while its left edge is more than 500 px from
// the bar's left edge, otherwise back to the bar's right edge.
int marqueeStep(int labelLeft, int barLeft, int barRight);

} // namespace hy
