/*
 * Shows the progress of one skill as a timed bar, with an optional icon and art that fades in and
 * out over it. The owner drives it by messages: setting the skill fills the icon, its tooltip and
 * the bar's text, and setting a duration starts the bar. Finishing or interrupting changes the
 * bar's skin and lays art over the icon. When the bar reports that it is done, the control just
 * tells its parent; the finished look comes with a separate message. The layout puts the bar
 * beside the icon or above or below it, depending on the frame's shape and its place on the
 * screen.
 */
#include "Kx/Ui/Game/Controls/GmCtlSkProgress.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

constexpr u32 CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr u32 ART_LAYER = 5, ART_OP = 4, ART_ARG = 0;
constexpr u32 ART_TIMER = 0;
constexpr u32 FADE_IN_FLAGS = 4, FADE_OUT_FLAGS = 1;
constexpr float WIDE_RATIO = 1.2f;
constexpr u32 BAR_SKIN_RUNNING = 3, BAR_SKIN_FINISHED = 2, BAR_SKIN_INTERRUPTED = 0;
constexpr u32 MILLISECONDS = 1000;
constexpr u32 TIP_ANCHOR_BELOW = 10, TIP_ANCHOR_ABOVE = 3, TIP_PLACEMENT = 3;

// None of the three uses an infinite fade-out, so each disappears by itself after it has faded in.
constexpr GmCtlSkProgressArtParams FINISHED_ART{155927, 16, 16, {8, 4, 8, 4}, 0.2f, 0.8f, 1.1f};
constexpr GmCtlSkProgressArtParams INTERRUPTED_ART{155929, 16, 16, {8, 4, 8, 4}, 0.2f, 1.0f, 0.7f};
constexpr GmCtlSkProgressArtParams INTERRUPTED_GLOW_ART{155931, 16, 16, {8, 4, 8, 4}, 1.3f, 0.7f, 2.5f};

// An effect that plays once: it fades in, and a timer then starts the fade-out. Fading out does
// not destroy the frame; it stays as a child until CGmCtlSkProgress::Art replaces it or its parent
// goes.
class CGmCtlSkProgressArt final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "createParam");
        // Copied because painting and the timer need the values after creation has returned.
        m_art = *reinterpret_cast<const GmCtlSkProgressArtParams*>(createParam);
        ASSERTMSG(m_art.artFileId, "createParam.artworkStaticFilename");
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameFadeOpacity(m_frameId, 0, m_art.opacity, m_art.fadeIn, FADE_IN_FLAGS);
        // An infinite fade-out means that the art stays, so no timer is set. Otherwise the timer
        // runs for the length of the fade-in, and the fade-out follows it.
        if (m_art.fadeOut != INFINITY)
            FrameSetTimer(m_frameId, ART_TIMER, m_art.fadeIn);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        // The mask has one bit per layer, here bit 5 (value 32). The art is added only when its
        // own layer is being painted.
        if (!(painted.layerMask & (1u << ART_LAYER)))
            return;
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(m_art.artFileId, path);
        FrameAddArtSliced(m_frameId, painted.rect, m_art.borders, path, {m_art.artWidth, m_art.artHeight}, ART_OP,
                          ART_ARG, ART_LAYER, nullptr);
    }
    void OnTimer(const FrameTimerMsg& timer) override {
        // Starts from the opacity reached so far, so there is no jump if the fade-in has not quite
        // ended.
        if (timer.timerId == ART_TIMER)
            FrameFadeOpacity(m_frameId, FrameGetOpacity(m_frameId), 0, m_art.fadeOut, FADE_OUT_FLAGS);
    }

    GmCtlSkProgressArtParams m_art{};
};

class CGmCtlSkProgress final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        if (HasIcon()) {
            const FrameId icon = FrameCreate(m_frameId, CHILD_STYLE, GM_CTL_SK_PROGRESS_CHILD_ICON, GmCtlSkImageProc, 0,
                                             nullptr);
            // The icon has z 1 and the bar 0; the art frames take 2 to 4, clear of both.
            FrameSetZOrder(icon, 1);
        }
        const FrameId bar =
            FrameCreate(m_frameId, CHILD_STYLE, GM_CTL_SK_PROGRESS_CHILD_BAR, UiCtlProgressActionProc, 0, nullptr);
        FrameSetZOrder(bar, 0);
        FrameSetMouseFlags(bar, 0, 0xFFFFFFFF);
        FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, BAR_SKIN_RUNNING, 0);
    }
    void OnNotify(const NotifyParams& notify) override {
        // A mouse press reported by any child counts as a click on the whole control, and its data
        // is passed on unchanged.
        if (notify.notifyId == FRAME_NOTIFY_MOUSE_DOWN)
            FrameNotifyParent(m_frameId, GM_CTL_SK_PROGRESS_NOTIFY_CLICKED, notify.data, 0);
        else if (notify.childId == GM_CTL_SK_PROGRESS_CHILD_BAR && notify.notifyId == CTL_PROGRESS_NOTIFY_DONE)
            FrameNotifyParent(m_frameId, GM_CTL_SK_PROGRESS_NOTIFY_DONE, 0, 0);
    }
    // The label goes below the icon in the upper half of the screen and above it in the lower
    // half (y grows upward).
    void OnPlacement(const FrameMsgRectChanged& rect) override {
        const FrameVec2 centre = FrameMapPoint(m_frameId, {rect.width / 2, rect.height / 2}, 0);
        // With a root 1000 high, a centre at y 300 gives side 1 (label above) and one at 500 or
        // more gives side 0 (below).
        const u32 side = centre.y < FrameGetRootSize().y / 2 ? 1 : 0;
        // The layout is invalidated only when the side changes, not on each move of the frame.
        if (side == m_labelSide)
            return;
        m_labelSide = side;
        FrameInvalidateLayout(m_frameId);
    }
    // s is the side of the square icon, placed at the top left, or 0 without an icon; g is the
    // height the bar asks for. Take g as 20. A 200 x 50 frame is wide: the icon is 50 square and
    // the bar is 150 x 20 at (50, 15). A 50 x 60 frame is narrow: the icon sits at (0, 10), and
    // the 50 x 20 bar at y -10, or at y 60 when the label goes above.
    void OnLayout(const FrameMsgLayout& layout) override {
        const float w = layout.clientWidth, h = layout.clientHeight;
        const bool icon = HasIcon();
        const float s = icon ? std::min(w, h) : 0;
        const FrameVec2 iconAt{0, h - s};
        const FrameId bar = Child(GM_CTL_SK_PROGRESS_CHILD_BAR);
        const float g = FrameMeasure(bar, {w, h}).y;
        FrameVec2 barAt, barSize;
        // The height is tested first to avoid dividing by zero; a frame with no height takes the
        // narrow branch.
        if (h > 0 && w / h >= WIDE_RATIO) {
            const float b = std::min(g, h);
            barAt = {s, (h - b) / 2};
            barSize = {w - s, b};
        } else {
            barAt = {0, m_labelSide ? h : h - s - g};
            barSize = {s, g};
        }
        FrameSetRect(bar, barAt, barSize);
        if (icon)
            FrameSetRect(Child(GM_CTL_SK_PROGRESS_CHILD_ICON), iconAt, {s, s});
        // These frames exist only after a finish or an interruption, so missing ones are skipped.
        for (u32 code : {GM_CTL_SK_PROGRESS_CHILD_FINISHED, GM_CTL_SK_PROGRESS_CHILD_INTERRUPTED,
                         GM_CTL_SK_PROGRESS_CHILD_INTERRUPTED_GLOW})
            if (const FrameId art = Child(code))
                FrameSetRect(art, iconAt, {s, s});
        if (icon) {
            // Shifts the tooltip by the bar's position relative to the icon, plus the bar's height
            // when the bar is above, so that the outer edge of the bar is what counts. In the 50 x
            // 60 example this gives y -20 below and 70 above.
            const FrameVec2 offset{barAt.x - iconAt.x, barAt.y - iconAt.y + (m_labelSide ? barSize.y : 0)};
            FrameSetTooltipPlacement(Child(GM_CTL_SK_PROGRESS_CHILD_ICON), TIP_PLACEMENT,
                                     m_labelSide ? TIP_ANCHOR_ABOVE : TIP_ANCHOR_BELOW, offset);
        }
    }

    bool HasIcon() const { return !FrameTestStyles(m_frameId, GM_CTL_SK_PROGRESS_STYLE_NO_ICON); }
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    FrameId Bar() const { return Child(GM_CTL_SK_PROGRESS_CHILD_BAR); }
    void Art(u32 code, const GmCtlSkProgressArtParams& art, i32 z) {
        // A frame left from an earlier run is replaced rather than reused, so the fades start
        // again from the beginning.
        if (const FrameId old = Child(code))
            FrameDestroy(old);
        const FrameId f = FrameCreate(m_frameId, CHILD_STYLE, code, GmCtlSkProgressArtProc, (uintptr_t)&art, nullptr);
        FrameSetZOrder(f, z);
        // The new frame gets its rectangle in OnLayout, so a layout has to follow.
        FrameInvalidateLayout(m_frameId);
    }
    // Changes the look only: the bar's maximum, value and rate stay as they are.
    void Finish() {
        if (HasIcon())
            Art(GM_CTL_SK_PROGRESS_CHILD_FINISHED, FINISHED_ART, 4);
        FrameSendMessage(Bar(), UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, BAR_SKIN_FINISHED, 0);
        FrameSendMessage(Bar(), UI_CTL_PROGRESS_ACTION_MSG_FLASH_ALT, 0, 0);
    }
    void Interrupt() {
        // A rate of 0 holds the bar at the point where the skill was interrupted.
        CtlProgressSetRate(Bar(), 0);
        if (HasIcon()) {
            Art(GM_CTL_SK_PROGRESS_CHILD_INTERRUPTED, INTERRUPTED_ART, 3);
            Art(GM_CTL_SK_PROGRESS_CHILD_INTERRUPTED_GLOW, INTERRUPTED_GLOW_ART, 2);
        }
        FrameSendMessage(Bar(), UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, BAR_SKIN_INTERRUPTED, 0);
        FrameSendMessage(Bar(), UI_CTL_PROGRESS_ACTION_MSG_FLASH, 0, 0);
    }
    void SetSkill(u32 skill) {
        // m_skill starts at 0, so setting 0 on a new control does nothing.
        if (skill == m_skill)
            return;
        if (HasIcon()) {
            const FrameId icon = Child(GM_CTL_SK_PROGRESS_CHILD_ICON);
            ASSERTMSG(icon, "iconFrameId");
            FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
            if (const FrameProc tip = GmProcs().skTipProc) {
                const TipSkillMsgCreate create{skill, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0};
                FrameSetTooltip(icon, 0, tip, (uintptr_t)&create, sizeof(create));
            }
        }
        // The range is checked before the lookup. Id 0 or an id past the table gives no record,
        // and the bar's text is then cleared.
        const ConstSkill* record = skill && skill < SKILLS ? ConstSkillGet(skill) : nullptr;
        CtlSetCodedText(Bar(), record ? TextEncodeId(record->name) : nullptr);
        m_skill = skill;
    }
    // The bar fills in the duration at 1,000 a second; a duration that is no time at all
    // (server data: negative, not a number, infinite) shows the bar full at once.
    void SetDuration(float seconds) {
        // 2.5 seconds give a maximum of 2500, which the bar reaches from 0 in 2.5 seconds at its
        // rate of 1000.
        const u32 max = GmCtlSkProgressMaximum(seconds);
        const FrameId bar = Bar();
        if (!max) {
            // The negated test is true for negative numbers and for NaN. A duration of exactly 0
            // is accepted without a log line.
            if (!(seconds >= 0) || std::isinf(seconds))
                LOG_AT(1, "Skill progress: a duration of %f s finishes the bar at once", (double)seconds);
            FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, 1, 0);
            FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, 1, 0);
            CtlProgressSetRate(bar, 0);
        } else {
            FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, max, 0);
            FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, 0, 0);
            CtlProgressSetRate(bar, (float)MILLISECONDS);
        }
        // Takes back a finished or interrupted skin from the previous run. Art still showing from
        // that run is left to fade out.
        FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, BAR_SKIN_RUNNING, 0);
    }

    u32 m_skill = 0;
    u32 m_labelSide = 0;
};

}  // namespace

// Converts seconds to whole milliseconds, rounded up. A result of 0 is kept for durations that are
// no time at all: even 0.0004 seconds gives 1.
u32 GmCtlSkProgressMaximum(float seconds) {
    // Written as a negation so that NaN, which fails every comparison, also returns 0.
    if (!(seconds > 0) || std::isinf(seconds))
        return 0;
    // Rounding up acts on the exact float value: 0.1f is slightly more than 0.1, so it gives 101,
    // while 2.5 gives 2500.
    const double ms = std::ceil((double)seconds * MILLISECONDS);
    // Converting a double too large for u32 is undefined, so durations from about 4,294,967
    // seconds are held at the largest value.
    return ms >= 4294967295.0 ? 0xFFFFFFFFu : (u32)ms;
}

i32 GmCtlSkProgressArtProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CGmCtlSkProgressArt>(hdr, wparam, lparam);
}

i32 GmCtlSkProgressProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Relies on SET_DURATION being the highest of the control's own messages; one added above it
    // needs this bound raised to reach the switch.
    if (hdr.msgId < FRAME_MSG_EX || hdr.msgId > GM_CTL_SK_PROGRESS_MSG_SET_DURATION)
        return UiCtlInstanceProc<CGmCtlSkProgress>(hdr, wparam, lparam);
    CGmCtlSkProgress* p = UiCtlInstanceGet<CGmCtlSkProgress>(hdr);
    switch (hdr.msgId) {
        case GM_CTL_SK_PROGRESS_MSG_FINISH: p->Finish(); break;
        // Unlike a plain finish, this also sets the bar to 1 of 1, so it shows full wherever it
        // stood. Finish comes first and does not touch those values.
        case GM_CTL_SK_PROGRESS_MSG_FINISH_FULL:
            p->Finish();
            FrameSendMessage(p->Bar(), CTL_PROGRESS_MSG_SET_MAX, 1, 0);
            FrameSendMessage(p->Bar(), CTL_PROGRESS_MSG_SET_CURRENT, 1, 0);
            break;
        case GM_CTL_SK_PROGRESS_MSG_INTERRUPT: p->Interrupt(); break;
        case GM_CTL_SK_PROGRESS_MSG_GET_SKILL:
            ASSERTMSG(wparam, "skillId");
            *reinterpret_cast<u32*>(wparam) = p->m_skill;
            break;
        case GM_CTL_SK_PROGRESS_MSG_SET_SKILL: p->SetSkill((u32)wparam); break;
        case GM_CTL_SK_PROGRESS_MSG_SET_DURATION:
            ASSERTMSG(wparam, "seconds");
            // The float comes by address, because casting wparam itself to a float would convert
            // the number instead of keeping its bits.
            p->SetDuration(*reinterpret_cast<const float*>(wparam));
            break;
        default: break;
    }
    return 0;
}
