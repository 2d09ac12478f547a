// The experience bar: the experience gained within the current level, the level in its text, a
// hint button beside it while preference 49 is set, and a click that targets the character.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Text/Text.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Game/GmHud.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Shows how far the character is through the current level, with a bar child and an optional hint
// button outside it. GmLevelProgressProc handles the broadcasts for stats, attribute points and
// preferences, and leaves the rest to the shared instance handler. Refresh pulls the numbers from
// the character client and pushes them to the bar. The preference flag decides whether the hint is
// there: presses, level changes and attribute points write the flag, and ShowHint follows it at
// creation and on the flag's change message.
constexpr u32 CHILD_HINT = 0, CHILD_BAR = 1;
constexpr u32 BAR_STYLE = 0x10080, BAR_MOUSE = 17, BAR_SKIN = 4;
constexpr u32 HINT_STYLE = 0x20120, TEXT_HINT = 822, TEXT_LEVEL = 821;
constexpr u32 STAT_EXPERIENCE = 0, STAT_LEVEL = 9;
constexpr u32 NOTIFY_PRESSED = 6;
constexpr u32 ACTION_SELF = 2;

class CGmLevelProgress final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        const FrameId bar = FrameCreate(m_frameId, BAR_STYLE, CHILD_BAR, GmProcs().progressStatProc, 0, nullptr);
        FrameSetMouseFlags(bar, BAR_MOUSE, 0);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, BAR_SKIN, 0);
        ShowHint(PrefGetFlag(GM_PREF_FLAG_LEVEL_HINT));
        // Refresh sends to the bar child, so the bar has to exist by now.
        Refresh(true);
        for (const u32 msg : {UI_MSG_ATTRIB_POINTS, UI_MSG_STAT_CHANGED, UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnNotify(const NotifyParams& notify) override {
        if (notify.childId == CHILD_HINT && notify.notifyId == NOTIFY_PRESSED) {
            FrameNotifyParent(m_frameId, NOTIFY_PRESSED, 0, 0);  // the view opens the hint
            // The press is passed on before the flag is cleared, as the flag's change message
            // removes the button.
            PrefSetFlag(GM_PREF_FLAG_LEVEL_HINT, 0);
        } else if (notify.childId == CHILD_BAR && notify.notifyId == FRAME_NOTIFY_MOUSE_DOWN && notify.data &&
                   reinterpret_cast<const FrameMouseMsg*>(notify.data)->button == 0) {
            // Mouse button 0 on the bar selects the controlled agent; with the modifier held, that
            // agent also performs the action on itself.
            GmWorld& world = GmWorldGet();
            const u32 self = world.ControlledAgent();
            world.SelectManual(self);
            if (world.ModifierHeld())
                world.AgentAction(ACTION_SELF, self);
        }
    }
    void OnPlacement(const FrameMsgRectChanged& rect) override {
        // The frame's centre is compared with the parent's, y growing upwards: at y 20 and height
        // 20 in a parent 600 high, 300 > 30 makes it lower. Layout is redone only when one of the
        // three answers changes.
        const bool taller = rect.height > rect.width;
        const bool lower = rect.parentHeight / 2 > rect.y + rect.height / 2;
        const bool right = rect.parentWidth / 2 < rect.x + rect.width / 2;
        if (taller != m_taller || lower != m_lower || right != m_right) {
            m_taller = taller, m_lower = lower, m_right = right;
            FrameInvalidateLayout(m_frameId);
        }
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const f32 w = layout.clientWidth, h = layout.clientHeight;
        FrameSetRect(FrameGetChild(m_frameId, CHILD_BAR), {0, 0}, {w, h});
        const FrameId hint = FrameGetChild(m_frameId, CHILD_HINT);
        if (!hint)
            return;
        const FrameVec2 size = FrameMeasure(hint, {w, h});
        // The hint lies outside the bar, one unit away, on the side facing the middle of the
        // parent. With a bar 16 high and a hint 24 high, y is 17 in the lower half and -25 in the
        // upper.
        const f32 y = m_lower ? h + 1 : -1 - size.y;
        if (m_taller)
            FrameSetRect(hint, {(w - size.x) / 2, y}, size);
        else {
            // The hint is at least as wide as the bar. A wider one in the right half grows to the
            // left: for widths 100 and 140 it starts at -40, and both right edges meet at 100.
            const f32 width = std::max(w, size.x);
            FrameSetRect(hint, {m_right ? w - width : 0, y}, {width, size.y});
        }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const f32 w = measure.maxWidth, h = measure.maxHeight;
        // The longer side is taken whole and the other is 8% of it, limited by the room but never
        // under 4: 500 by 100 gives 500 by 40, 500 by 20 keeps 20, and 30 by 10 gives 30 by 4.
        if (h <= w) {
            measure.answer[0] = w;
            measure.answer[1] = std::max(std::min(h, 0.08f * w), 4.0f);
        } else {
            measure.answer[0] = std::max(std::min(w, 0.08f * h), 4.0f);
            measure.answer[1] = h;
        }
    }

    // Acts only when the button's presence differs from what is asked, so a repeated message makes
    // no second button.
    void ShowHint(bool shown) {
        const FrameId hint = FrameGetChild(m_frameId, CHILD_HINT);
        if (shown && !hint)
            FrameCreate(m_frameId, HINT_STYLE, CHILD_HINT, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_HINT), nullptr);
        else if (!shown && hint)
            FrameDestroy(hint);
        FrameInvalidateLayout(m_frameId);
    }
    // The experience within the level: 0 of (end - start) at its start. The level's range is
    // the character client's answer: an experience outside it (a range that does not hold it,
    // or one whose end comes before its start) shows a full bar.
    void Refresh(bool withText) {
        const FrameId bar = FrameGetChild(m_frameId, CHILD_BAR);
        const u32 experience = GmProcs().charGetStat(STAT_EXPERIENCE);
        u32 start = 0, end = 0;
        GmProcs().charGetLevelRange(experience, &start, &end);
        // 1 of 1 is the full bar, kept when the range check below fails.
        u32 current = 1, maximum = 1;
        if (experience >= start && experience <= end) {
            // The check above keeps these unsigned differences from wrapping. With a range of 2000
            // to 4600, an experience of 2600 shows 600 of 2600.
            maximum = end - start;
            current = experience - start;
        }
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, (uintptr_t)maximum, 0);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, (uintptr_t)current, 0);
        // The caption holds the level alone, so a change of experience need not encode it again.
        if (withText)
            FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CAPTION,
                             (uintptr_t)TextEncode(TEXT_LEVEL, TEXT_PARAM_NUM1, GmProcs().charGetStat(STAT_LEVEL), 0), 0);
    }

private:
    bool m_taller = false, m_lower = false, m_right = false;
};

}  // namespace

i32 GmLevelProgressProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // For the attribute and preference messages wparam points to words; for UI_MSG_STAT_CHANGED it
    // is the stat's number itself and must not be read through.
    const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
    switch (hdr.msgId) {
        case UI_MSG_STAT_CHANGED:
            if (wparam == STAT_EXPERIENCE)
                UiCtlInstanceGet<CGmLevelProgress>(hdr)->Refresh(false);
            else if (wparam == STAT_LEVEL) {
                UiCtlInstanceGet<CGmLevelProgress>(hdr)->Refresh(true);
                // A change of level brings the hint back, even if it was pressed away before.
                PrefSetFlag(GM_PREF_FLAG_LEVEL_HINT, 1);
            }
            return 0;
        case UI_MSG_ATTRIB_POINTS:
            // The second word is read only if lparam, the word count, covers it; a 0 there takes
            // the hint away.
            if (words && lparam >= 2 && words[1] == 0)
                PrefSetFlag(GM_PREF_FLAG_LEVEL_HINT, 0);
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (words && words[0] == GM_PREF_FLAG_LEVEL_HINT)
                UiCtlInstanceGet<CGmLevelProgress>(hdr)->ShowHint(words[1] != 0);
            return 0;
        default: return UiCtlInstanceProc<CGmLevelProgress>(hdr, wparam, lparam);
    }
}
