/*
 * A state machine stepped by the caller's timer: start() enters Rising or Countdown, tick()
 * advances the current phase, the mouse and close events redirect it, and intervalMs() says how
 * often to tick.
 */
#include "core/popupanimation.h"

namespace hy {

void PopupAnimation::start(int top, int targetTop)
{
    // Once fading has begun or ended, a late start() cannot bring the pop-up back.
    if (m_phase == Phase::Fading || m_phase == Phase::Done)
        return;
    m_top = top;
    m_targetTop = targetTop;
    m_phase = m_top > m_targetTop ? Phase::Rising : Phase::Countdown;
}

void PopupAnimation::tick()
{
    switch (m_phase) {
    case Phase::Rising:
        // Steps of 10 can overshoot: with top 1005 and target 1000, it ends at 995.
        m_top -= 10;
        if (m_top <= m_targetTop)
            m_phase = Phase::Countdown;
        break;
    case Phase::Countdown:
        if (m_countdown > 0)
            --m_countdown;
        if (m_countdown == 0)
            m_phase = Phase::Fading; // shown long enough: it fades out by itself
        break;
    case Phase::Fading:
        m_alpha -= 20;
        // Alpha goes 200, 180, … 20, so the pop-up is done after nine fading ticks.
        if (m_alpha <= 20)
            m_phase = Phase::Done;
        break;
    case Phase::Hidden:
    case Phase::Idle:
    case Phase::Done:
        break;
    }
}

void PopupAnimation::mouseEntered()
{
    if (m_phase == Phase::Countdown)
        m_phase = Phase::Idle;
}

void PopupAnimation::closeRequested()
{
    // Any phase except Done, including Hidden and Rising, goes straight to fading.
    if (m_phase != Phase::Done)
        m_phase = Phase::Fading;
}

int PopupAnimation::intervalMs() const
{
    switch (m_phase) {
    case Phase::Rising:
        return 100;
    case Phase::Countdown:
        return 1000;
    case Phase::Fading:
        return 200;
    default:
        return 0;
    }
}

// With barLeft 0, labelLeft 600 moves to 597, while labelLeft 400 jumps to barRight.
int marqueeStep(int labelLeft, int barLeft, int barRight) { return labelLeft - barLeft > 500 ? labelLeft - 3 : barRight; }

} // namespace hy
