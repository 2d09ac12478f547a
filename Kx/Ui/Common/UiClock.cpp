// The game view's clock.
#include "Kx/Ui/Common/UiClock.h"

#include "Base/Os/Linux/OsTimeConv.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Passed to FrameCreate as the style of the child that shows the time.
constexpr u32 CLOCK_TEXT_STYLE = 0xa4000, CLOCK_FONT_STYLE = 11;
constexpr u32 CLOCK_PLACEMENT = 98;
constexpr u32 CLOCK_TIMER = 1;
constexpr float CLOCK_PERIOD = 1;
constexpr u32 CLOCK_MODE_LOCAL = 1, CLOCK_MODE_SERVER = 2;
constexpr u32 CLOCK_ALL_MOUSE = MOUSE_FLAG_LEFT | MOUSE_FLAG_MIDDLE | MOUSE_FLAG_RIGHT | MOUSE_FLAG_DROP |
                                MOUSE_FLAG_HOVER | MOUSE_FLAG_WHEEL;

class UiClock final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId text = FrameCreate(m_frameId, CLOCK_TEXT_STYLE, UI_CLOCK_CHILD_TEXT, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(text, CLOCK_FONT_STYLE);
        FrameSetMouseFlags(m_frameId, 0, CLOCK_ALL_MOUSE);
        FrameRegisterBroadcast(m_frameId, UI_MSG_PREF_VALUE_CHANGED);
        // The first tick fills the text at once and starts the timer; without it the clock would
        // stay empty until the mode preference changed.
        Tick();
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        // The margins span the whole client area, so the text is placed again for the clock's new
        // size on each layout.
        FrameRect margins{0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsParams params{};
        FramePlaceInMargins(Text(), CLOCK_PLACEMENT, &margins, &params);
    }
    void OnTimer(const FrameTimerMsg&) override { Tick(); }

    void OnPrefChanged(const uintptr_t* words) {
        // The first word is the id of the preference that changed; a null payload and other
        // preferences leave the clock alone.
        if (words && (u32)words[0] == PREF_VALUE_CLOCK_MODE)
            Tick();
    }

private:
    FrameId Text() const { return FrameGetChild(m_frameId, UI_CLOCK_CHILD_TEXT); }
    void Tick() {
        // Each tick sets the timer again before it looks at the mode, so the ticks go on while the
        // clock is hidden.
        FrameSetTimer(m_frameId, CLOCK_TIMER, CLOCK_PERIOD);
        u32 flags = UiClockFlags();
        u64 time = 0;
        switch (PrefGetValue(PREF_VALUE_CLOCK_MODE)) {
            case CLOCK_MODE_LOCAL: time = TimeGetFileTime(); break;
            case CLOCK_MODE_SERVER:
                time = MissionCliGetServerTime();
                // Only the server time gets the universal flag; the local time is formatted
                // without it.
                flags |= CONST_CLOCK_UNIVERSAL;
                break;
            // Leaves before anything is formatted, with the timer already set above.
            default: FrameShow(Text(), false); return;
        }
        FrameSendMessage(Text(), CTLTEXT_MSG_SET_TEXT, (uintptr_t)ConstTimeFormatClock(time, flags), 0);
        // Undoes the hiding that an earlier tick did under another mode.
        FrameShow(Text(), true);
    }
};

}  // namespace

u32 UiClockFlags() {
    char picture[OS_TIME_FORMAT_CHARS];
    OsGetTimeFormat(picture, OS_TIME_FORMAT_CHARS);
    const u32 style = OsClockStyleFromPattern(picture);
    // The three style bits are carried over independently: a 24-hour pattern with a leading zero
    // gives CONST_CLOCK_24_HOUR | CONST_CLOCK_TWO_DIGIT_HOUR.
    return (style & OS_CLOCK_24_HOUR ? (u32)CONST_CLOCK_24_HOUR : 0u) |
           (style & OS_CLOCK_AM_PM ? (u32)CONST_CLOCK_AM_PM : 0u) |
           (style & OS_CLOCK_LEADING_ZERO ? (u32)CONST_CLOCK_TWO_DIGIT_HOUR : 0u);
}

i32 UiClockProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_PREF_VALUE_CHANGED) {
        // hdr.param points at the frame's instance pointer; the broadcast is dropped when either
        // is null, since there is no clock to tell.
        if (hdr.param && *hdr.param)
            UiCtlInstanceGet<UiClock>(hdr)->OnPrefChanged(reinterpret_cast<const uintptr_t*>(wparam));
        return 0;
    }
    return UiCtlInstanceProc<UiClock>(hdr, wparam, lparam);
}
