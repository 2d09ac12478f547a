/*
 * Runs a small state machine on top of a check box: waiting on a timer, counting down on update
 * broadcasts, then hidden until input arrives. Checking it registers the input handlers and starts
 * the timer; the timer starts the count, and the end of the count hides the interface. Input at
 * any stage goes through OnInput to the single instance and returns it to waiting. Three flags
 * record what is currently registered or hidden, so that each step is undone once and repeated
 * calls do nothing.
 */
#include "Kx/Ui/Controls/UiCtlHideUi.h"

#include <cmath>
#include <cstdio>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"

namespace {

constexpr u32 TIMER_COUNTDOWN_DELAY = 1;
// The input that brings the interface back and restarts the wait.
constexpr u32 INPUT_EVENTS[] = {EVENT_MOUSE_MOVE, EVENT_MOUSE_DOWN, EVENT_KEY_DOWN};

class UiCtlHideUi;
// Input handlers are plain functions with no object of their own, so OnInput finds the button
// through this pointer.
UiCtlHideUi* s_instance = nullptr;

void OnInput(const EvtHeader* header, const void* payload);

class UiCtlHideUi final : public CtlInstance {
public:
    static FrameProc BaseProc() { return UiCtlBtnProc; }

    void OnCreate(uintptr_t createParam) {
        (void)createParam;
        // The older button must go before the pointer is replaced: its OnDestroy asserts that
        // s_instance is still itself and then clears it, which would otherwise wipe out the new
        // one.
        if (s_instance)
            FrameDestroy(s_instance->m_frameId);
        s_instance = this;
    }

    void OnDestroy() {
        // The interface is restored first, since after this no object is left that knows it was
        // hidden.
        ShowInterface();
        Listen(false);
        ASSERTMSG(s_instance == this, "s_instance == this");
        s_instance = nullptr;
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        (void)lparam;
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY_HOOK: {
                const u32 notifyId = reinterpret_cast<const NotifyParams*>(wparam)->notifyId;
                // A change of the check mark can arrive both here and through
                // CTL_BTN_MSG_SET_CHECKED; the later call finds m_listening already equal to the
                // new state and returns.
                if (notifyId == CTL_BTN_NOTIFY_CHECKED || notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                    SetHiding(notifyId == CTL_BTN_NOTIFY_CHECKED);
                break;
            }
            case FRAME_MSG_TIMER: {
                const auto& timer = *reinterpret_cast<const FrameTimerMsg*>(wparam);
                ASSERTMSG(timer.timerId == TIMER_COUNTDOWN_DELAY, "msg.code == TIMER_COUNTDOWN_DELAY");
                // A timer message that arrives after unchecking must not start a count.
                if (m_listening)
                    StartCountdown();
                break;
            }
            case FRAME_MSG_UPDATE: Count(reinterpret_cast<const float*>(wparam)[0]); break;
            default: break;
        }
        return CTL_PASS;
    }

    // Checked: listen to the input and wait a second. Unchecked: stop listening and counting and
    // give the player a hidden interface back, which no input could bring back once unheard.
    void SetHiding(bool on) {
        if (on == m_listening)
            return;
        if (on) {
            Listen(true);
            Restart();
            return;
        }
        Listen(false);
        FrameKillTimer(m_frameId, TIMER_COUNTDOWN_DELAY);
        StopCounting();
        ShowInterface();
    }

    // Input while checked: the interface comes back and the wait starts again.
    void OnPlayerInput() {
        StopCounting();
        ShowInterface();
        Restart();
    }

private:
    void Listen(bool on) {
        if (on == m_listening)
            return;
        m_listening = on;
        for (u32 id : INPUT_EVENTS) {
            if (on)
                EvtRegisterHandler(id, OnInput, 0);
            else
                EvtUnregisterHandler(id, OnInput);
        }
    }

    void Restart() {
        // Dropping the pending timer makes the full delay run from the latest input, so steady
        // mouse movement keeps the countdown from starting.
        FrameKillTimer(m_frameId, TIMER_COUNTDOWN_DELAY);
        FrameSetTimer(m_frameId, TIMER_COUNTDOWN_DELAY, UI_CTL_HIDE_UI_DELAY_SECONDS);
    }

    void StartCountdown() {
        // The count runs upwards from -10 to 0, and SecondsLeft negates it and rounds up: at -9.75
        // the caption still says 10, at -9 it says 9.
        m_countdown = -UI_CTL_HIDE_UI_COUNTDOWN_SECONDS;
        m_shownSeconds = SecondsLeft();
        CtlBtnSetText(m_frameId, UiCtlHideUiCaption(m_shownSeconds));
        // The broadcast is registered once per count, to match the single unregister in
        // StopCounting.
        if (!m_counting)
            FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        m_counting = true;
    }

    void Count(float seconds) {
        if (!m_counting)
            return;
        // Only finite, positive steps are added. A NaN would stick in m_countdown and make the
        // test against 0 false for good, so the count would never end.
        if (std::isfinite(seconds) && seconds > 0)
            m_countdown += seconds;
        // This comes before SecondsLeft, whose conversion to unsigned needs a count that is still
        // below zero.
        if (m_countdown >= 0) {
            StopCounting();
            HideInterface();
            return;
        }
        // Updates come far more often than once a second, so the caption is rebuilt only when the
        // whole number changes.
        if (const u32 left = SecondsLeft(); left != m_shownSeconds) {
            m_shownSeconds = left;
            CtlBtnSetText(m_frameId, UiCtlHideUiCaption(left));
        }
    }

    void StopCounting() {
        if (m_counting)
            FrameUnregisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        m_counting = false;
        // The bare caption is set even when no count was running.
        CtlBtnSetText(m_frameId, UiCtlHideUiCaption(0));
    }

    u32 SecondsLeft() const { return (u32)std::ceil(-m_countdown); }

    void HideInterface() {
        // Together with the same test in ShowInterface, this keeps the hide and show calls in
        // strict pairs, however often input or unchecking asks for the interface.
        if (!m_shown)
            return;
        m_shown = false;
        FrameShowHideableFrames(false);
        FrameShowCursor(false);
    }

    void ShowInterface() {
        if (m_shown)
            return;
        m_shown = true;
        FrameShowHideableFrames(true);
        FrameShowCursor(true);
    }

    float m_countdown = 0;
    u32 m_shownSeconds = 0;
    bool m_shown = true, m_listening = false, m_counting = false;
};

void OnInput(const EvtHeader* header, const void* payload) {
    (void)header;
    (void)payload;
    if (s_instance)
        s_instance->OnPlayerInput();
}

}  // namespace

const char16_t* UiCtlHideUiCaption(u32 secondsLeft) {
    const char16_t* caption = TextEncodeId(UI_CTL_HIDE_UI_TEXT_CAPTION);
    if (!secondsLeft)
        return caption;
    // The numbers are formatted as narrow text and widened one character at a time, terminator
    // included. 75 seconds gives "01" and "15", 10 gives "00" and "10". The remainder is below 60,
    // so its two digits and terminator fit in seconds[4].
    char16_t minutes[16], seconds[4];
    char narrow[16];
    snprintf(narrow, sizeof(narrow), "%02u", secondsLeft / 60);
    for (u32 i = 0; i < sizeof(narrow); ++i)
        if (!(minutes[i] = (char16_t)narrow[i]))
            break;
    snprintf(narrow, sizeof(narrow), "%02u", secondsLeft % 60);
    for (u32 i = 0; i < 4; ++i)
        if (!(seconds[i] = (char16_t)narrow[i]))
            break;
    caption = TextAppend(caption, UI_CTL_HIDE_UI_TEXT_SPACE, TEXT_PARAM_LITERAL1, u" ", 0u);
    return TextAppend(caption, UI_CTL_HIDE_UI_TEXT_TIME, TEXT_PARAM_LITERAL1, minutes, TEXT_PARAM_LITERAL1 + 1, seconds,
                      0u);
}

i32 UiCtlHideUiProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->baseProc = UiCtlBtnProc;
            *base->styles |= CTL_BTN_STYLE_CHECKBOX;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            const i32 answer = CtlInstanceProc<UiCtlHideUi>(hdr, wparam, lparam);
            // Creation may leave no valid frame, and then there is nothing to caption.
            if (FrameIsValid(hdr.frameId))
                CtlBtnSetText(hdr.frameId, UiCtlHideUiCaption(0));
            return answer;
        }
        case CTL_BTN_MSG_SET_CHECKED: {
            // The base updates the check mark before SetHiding acts on it. Without an instance in
            // the frame's slot only the base handles the message.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            if (hdr.param && *hdr.param)
                static_cast<UiCtlHideUi*>(CtlInstanceGet(hdr))->SetHiding(wparam != 0);
            return answer;
        }
        default: break;
    }
    return CtlInstanceProc<UiCtlHideUi>(hdr, wparam, lparam);
}
