// The mission progress: one bar per objective the mission client reports, each with its caption
// and tooltip, laid out away from the screen edge the element is nearest to: bars over each other
// with captions in a wide element, bars side by side without captions in a tall one. On the map
// that asks for it a bar eases to a new value (a critically damped spring) rather than jumping.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Game/GmHud.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Shows the mission's objectives as nested frames: the container holds one item per objective,
// each item a bar and a caption, and each bar a fill. The container answers the added and removed
// messages and uses the objective's index as the item's child id. The changed message is taken by
// items and bars separately, each comparing the index with its own and reading the record again
// from the mission client. Orientation travels downwards: the container's layout derives it from
// its shape and sends it to the items, which pass it to their bars before they are measured.
constexpr u32 ITEM_STYLE = 0x100, BAR_STYLE = 0x300, FILL_STYLE = 0x80, CAPTION_STYLE = 0x80300;
constexpr u32 CHILD_BAR = 0, CHILD_CAPTION = 1, CHILD_FILL = 0;
constexpr u32 BAR_MAX = 2048;
constexpr u32 TEXT_EMPTY = 1;
constexpr f32 FADE_IN = 0.2f, FADE_OUT = 0.4f;
constexpr f32 GAP_STACKED = 3, GAP_SIDE = 2, BAR_THICKNESS = 16, BAR_MIN_LENGTH = 150;
constexpr u32 TIP_LEFT_HALF[2] = {12, 10}, TIP_RIGHT_HALF[2] = {10, 12};
// Room around the caption: left, bottom, right, top.
constexpr FrameRect CAPTION_BORDER{5, 2, 5, 5};

// The objective's record, or false (logged) for one the mission client does not hold.
bool Objective(u32 index, MissionObjective* out) {
    if (GmProcs().missionGetObjective(index, out))
        return true;
    LOG_AT(2, "Mission progress: objective %u is not known to the mission client; ignored", index);
    return false;
}

// Until the first placement both are false, which stands for the upper right.
struct Halves {
    bool lower = false, left = false;
};
Halves HalvesOf(f32 x, f32 y, f32 w, f32 h, f32 parentW, f32 parentH) {
    // The frame's centre is compared with the parent's, y growing upwards. At x 100 and width 200
    // in a parent 800 wide, 200 < 400 makes it left; a centre exactly in the middle counts as
    // upper or right.
    return {y + h / 2 < parentH / 2, x + w / 2 < parentW / 2};
}

class CGmMissionProgressBar final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // The index is copied at once, because the pointer leads to a variable of the creator.
        m_index = *reinterpret_cast<const u32*>(createParam);
        // Decided once for the bar's life; it selects the branch in Refresh and whether the bar
        // listens to updates.
        m_eased = GmWorldGet().MapId() == GM_MISSION_PROGRESS_EASED_MAP;
        const FrameId fill = FrameCreate(m_frameId, FILL_STYLE, CHILD_FILL, UiCtlProgressFillProc, 0, nullptr);
        // The fill works in whole units, so a fraction of the bar is sent as 0 to 2048.
        FrameSendMessage(fill, CTL_PROGRESS_MSG_SET_MAX, BAR_MAX, 0);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        MissionObjective o{};
        // Current and target start at the same value, so a new bar stands at its progress at once
        // instead of gliding up from 0.
        if (m_eased && Objective(m_index, &o))
            m_current = m_target = Finite(o.progress);
        Refresh();
        FrameRegisterBroadcast(m_frameId, UI_MSG_OBJECTIVE_CHANGED);
        if (m_eased)
            FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
    }
    // Sends the objective's present record to the fill; if the client no longer has it, the fill
    // keeps what it last showed. An eased bar takes only a new target from the record and shows
    // m_current, which OnUpdate moves.
    void Refresh() {
        MissionObjective o{};
        if (!Objective(m_index, &o))
            return;
        const FrameId fill = FrameGetChild(m_frameId, CHILD_FILL);
        if (!m_eased) {
            FrameSendMessage(fill, CTL_PROGRESS_MSG_SET_CURRENT, Scaled(o.progress), 0);
            // The rate is turned from fractions into bar units, so 0.25 becomes 512; a value that
            // is not finite counts as 0. It is sent by address, as a cast to an integer would cut
            // off its fraction.
            const f32 rate = std::isfinite(o.rate) ? o.rate * BAR_MAX : 0.0f;
            FrameSendMessage(fill, CTL_PROGRESS_MSG_SET_RATE, (uintptr_t)&rate, 0);
        } else {
            m_target = Finite(o.progress);
            FrameSendMessage(fill, CTL_PROGRESS_MSG_SET_CURRENT, Scaled(m_current), 0);
        }
        // Widening through intptr_t keeps the sign of a negative value.
        FrameSendMessage(fill, UI_CTL_PROGRESS_FILL_MSG_SET_ARROWS, (uintptr_t)(intptr_t)o.value, 0);
        FrameSendMessage(fill, UI_CTL_PROGRESS_FILL_MSG_SET_FILL_COLOR, (uintptr_t)&o.x, 0);
        FrameSendMessage(fill, UI_CTL_PROGRESS_FILL_MSG_SET_BORDER_COLOR, (uintptr_t)&o.y, 0);
    }
    void OnUpdate(const float seconds[2]) override {
        // The step runs towards the target stored by the last Refresh; the Refresh after it shows
        // the result and picks up a newer target for the next step.
        GmMissionProgressEase(&m_current, &m_velocity, m_target, seconds[0]);
        Refresh();
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameSetRect(FrameGetChild(m_frameId, CHILD_FILL), {0, 0}, {layout.clientWidth, layout.clientHeight});
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 size = GmMissionProgressBarMeasure(m_orientation, measure.maxWidth, measure.maxHeight);
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }
    u32 m_index = 0, m_orientation = 0;

private:
    static f32 Finite(f32 x) { return std::isfinite(x) ? x : 0.0f; }
    // A fraction of the bar in its units; a value past the bar shows it full.
    static u32 Scaled(f32 fraction) {
        // Finite comes first because a clamp does not catch NaN. 0.5 gives 1024, 1.3 gives 2048
        // and -0.2 gives 0; an infinite value also gives 0, not a full bar.
        return (u32)std::lround(std::clamp(Finite(fraction), 0.0f, 1.0f) * BAR_MAX);
    }

    bool m_eased = false;
    f32 m_current = 0, m_target = 0, m_velocity = 0;
};

class CGmMissionProgressItem final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        m_index = *reinterpret_cast<const u32*>(createParam);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        FrameCreate(m_frameId, BAR_STYLE, CHILD_BAR, GmMissionProgressBarProc, (uintptr_t)&m_index, nullptr);
        FrameCreate(m_frameId, CAPTION_STYLE, CHILD_CAPTION, CtlTextProc, 0, nullptr);
        // No placement has come yet, so this uses the default half; OnPlacement sets it again.
        PlaceTooltip();
        Texts();
        FrameRegisterBroadcast(m_frameId, UI_MSG_OBJECTIVE_CHANGED);
    }
    void Texts() {
        MissionObjective o{};
        if (!Objective(m_index, &o))
            return;
        // A record without a title (the server may send none) shows an empty caption.
        CtlTextSetText(FrameGetChild(m_frameId, CHILD_CAPTION), o.title ? o.title : TextEncodeId(TEXT_EMPTY));
        // The tooltip's size is in bytes and includes the terminator: five characters give 12.
        // Without a text the earlier tooltip is removed, so that it does not outlive a change of
        // the record.
        if (o.text)
            FrameSetTooltip(m_frameId, 0, UiTipTextProc, (uintptr_t)o.text,
                            (StrLen(o.text) + 1) * (u32)sizeof(char16_t));
        else
            FrameClearTooltip(m_frameId);
    }
    void SetOrientation(u32 orientation) {
        // A bad value is dropped before it is stored or passed on, so item and bar keep the same
        // orientation.
        if (orientation >= GM_MISSION_PROGRESS_ORIENTATIONS) {
            LOG_AT(1, "Mission progress: orientation %u; ignored", orientation);
            return;
        }
        m_orientation = orientation;
        FrameSendMessage(FrameGetChild(m_frameId, CHILD_BAR), GM_MISSION_PROGRESS_MSG_ORIENTATION, orientation, 0);
        // The caption is shown only in orientation 0, the one in which OnLayout and OnMeasure give
        // it room.
        FrameShow(FrameGetChild(m_frameId, CHILD_CAPTION), orientation == 0);
        FrameInvalidateLayout(m_frameId);
    }
    void OnPlacement(const FrameMsgRectChanged&) override {
        // The message's parent is the container, which would give the place within the element.
        // The root's size is used instead, because the tooltip's side depends on the half of the
        // screen.
        const FrameRect r = FrameGetRect(m_frameId);
        const FrameVec2 root = FrameGetRootSize();
        m_halves = HalvesOf(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, root.x, root.y);
        PlaceTooltip();
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const f32 w = layout.clientWidth, h = layout.clientHeight;
        const FrameId bar = FrameGetChild(m_frameId, CHILD_BAR);
        if (m_orientation != 0) {
            FrameSetRect(bar, {0, 0}, {w, h});
            return;
        }
        const FrameId caption = FrameGetChild(m_frameId, CHILD_CAPTION);
        // The bar lies at the bottom and the caption above it. With a height of 50 and a bar of
        // 16, the caption starts at 18 and is 50 - 16 - 2 - 5 = 27 high; in an item too small for
        // it the size stops at 0.
        const f32 barH = FrameMeasure(bar, {w, h}).y;
        const FrameRect& b = CAPTION_BORDER;
        FrameSetRect(caption, {b.x0, barH + b.y0},
                     {std::max(w - b.x0 - b.x1, 0.0f), std::max(h - barH - b.y0 - b.y1, 0.0f)});
        FrameSetRect(bar, {0, 0}, {w, std::min(barH, h)});
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 bar =
            FrameMeasure(FrameGetChild(m_frameId, CHILD_BAR), {measure.maxWidth, measure.maxHeight});
        if (m_orientation != 0) {
            measure.answer[0] = bar.x;
            measure.answer[1] = bar.y;
            return;
        }
        const FrameRect& b = CAPTION_BORDER;
        // The caption is measured without its side borders, 10 units in all, as OnLayout will
        // place it, so that wrapped lines are counted at that width.
        const FrameVec2 caption = FrameMeasure(FrameGetChild(m_frameId, CHILD_CAPTION),
                                               {std::max(measure.maxWidth - b.x0 - b.x1, 0.0f), measure.maxHeight});
        measure.answer[0] = std::max(measure.maxWidth, bar.x);
        // A caption 14 high needs 14 + 2 + 5 + 16 = 37.
        measure.answer[1] = caption.y + b.y0 + b.y1 + bar.y;
    }
    u32 m_index = 0;

private:
    void PlaceTooltip() {
        const u32* p = m_halves.left ? TIP_LEFT_HALF : TIP_RIGHT_HALF;
        FrameSetTooltipPlacement(m_frameId, p[0], p[1], {0, 0});
    }

    u32 m_orientation = 0;
    Halves m_halves;
};

class CGmMissionProgress final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (u32 msg : {(u32)UI_MSG_OBJECTIVE_ADDED, (u32)UI_MSG_OBJECTIVE_REMOVED})
            FrameRegisterBroadcast(m_frameId, msg);
        // The objectives the mission client already holds (the HUD is made after the map's
        // first messages).
        for (u32 index = 0; index < MISSION_OBJECTIVES; ++index) {
            MissionObjective o{};
            // The client is asked directly rather than through Objective, because an empty slot is
            // normal in this scan and should not be logged.
            if (GmProcs().missionGetObjective(index, &o))
                Added(index);
        }
    }
    void Added(u32 index) {
        // The index doubles as the child id, so one past the table must not create a frame.
        if (index >= MISSION_OBJECTIVES) {
            LOG_AT(1, "Mission progress: objective %u past the table; ignored", index);
            return;
        }
        // An objective can be reported both by the scan in OnCreate and by a message; the item
        // already there is kept.
        if (FrameGetChild(m_frameId, index))
            return;
        const FrameId item = FrameCreate(m_frameId, ITEM_STYLE, index, GmMissionProgressItemProc, (uintptr_t)&index, nullptr);
        // The item starts invisible so that it does not flash at full opacity before the fade.
        FrameSetOpacity(item, 0);
        FrameFadeOpacity(item, 0, 1, FADE_IN, 0);
        FrameInvalidateLayout(m_frameId);
    }
    void Removed(u32 index) {
        // An index past the table or without an item gives 0, and the message has no effect.
        const FrameId item = index < MISSION_OBJECTIVES ? FrameGetChild(m_frameId, index) : 0;
        if (item)
            FrameFadeOpacity(item, FrameGetOpacity(item), 0, FADE_OUT, FRAME_FADE_DESTROY);
    }
    void OnPlacement(const FrameMsgRectChanged& rect) override {
        const Halves h = HalvesOf(rect.x, rect.y, rect.width, rect.height, rect.parentWidth, rect.parentHeight);
        // OnLayout depends on the two halves and not on the exact position, so moving within the
        // same quarter needs no new layout.
        if (h.lower != m_halves.lower || h.left != m_halves.left) {
            m_halves = h;
            FrameInvalidateLayout(m_frameId);
        }
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const f32 w = layout.clientWidth, h = layout.clientHeight;
        // A square element counts as tall.
        const bool wide = w > h;
        f32 along = 0;
        for (FrameId item = FrameEnumChildren(m_frameId, FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameEnumChildren(m_frameId, FRAME_REL_NEXT_CHILD, item)) {
            // The orientation has to be sent before FrameMeasure, because the item's size depends
            // on it.
            FrameSendMessage(item, GM_MISSION_PROGRESS_MSG_ORIENTATION, wide ? 0 : 1, 0);
            const FrameVec2 size = FrameMeasure(item, {w, h});
            if (wide) {
                // Over each other from the edge nearest the screen's: up from the bottom in the
                // lower half, down from the top otherwise.
                const f32 x = m_halves.left ? 0 : w - size.x;
                // With items 37 high in a height of 200, the lower half gives y 0, 40, 80, and the
                // upper half 163, 123, 83; each step is the height plus the gap of 3.
                const f32 y = m_halves.lower ? along : h - along - size.y;
                FrameSetRect(item, {x, y}, {size.x, size.y});
                along += size.y + GAP_STACKED;
            } else {
                // With bars 16 wide in a width of 100, the left half gives x 0, 18, 36, and the
                // right half 84, 66, 48. The bars also rest on the bottom edge in the lower half
                // and hang from the top edge in the upper.
                const f32 x = m_halves.left ? along : w - along - size.x;
                const f32 y = m_halves.lower ? 0 : h - size.y;
                FrameSetRect(item, {x, y}, {size.x, size.y});
                along += size.x + GAP_SIDE;
            }
        }
    }

private:
    Halves m_halves;
};

// The index of an objective message {index}.
bool IndexOf(uintptr_t wparam, uintptr_t lparam, u32* index) {
    // Wparam points to the words and lparam is their count; the index is written only when there
    // is at least one.
    const uintptr_t* w = (const uintptr_t*)wparam;
    if (!w || lparam < 1)
        return false;
    *index = (u32)w[0];
    return true;
}

}  // namespace

// Advances a critically damped spring by one step, in closed form rather than by adding up forces,
// so a long frame does not make it overshoot wildly. Both the position and the velocity are
// carried from step to step, which keeps the motion smooth when the target changes midway.
void GmMissionProgressEase(f32* current, f32* velocity, f32 target, f32 seconds) {
    // The negated comparison also catches NaN, so such a step leaves position and velocity as they
    // were.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return;
    const f32 omega = 2 / GM_MISSION_PROGRESS_SMOOTHING;
    const f32 x = omega * seconds;
    // This approximates exp(-x) by one over the first terms of the series for exp(x). From rest at
    // 0 with target 1 and x = 1, k is 0.375, c and d are both -1, and the new position is 1 - 2 *
    // 0.375 = 0.25.
    const f32 k = 1 / (1 + x + 0.5f * x * x + x * x * x / 6);
    const f32 c = *current - target;
    // Computed from the old velocity, before that is overwritten; both results below need it.
    const f32 d = (*velocity + omega * c) * seconds;
    *velocity = (*velocity - omega * d) * k;
    *current = target + (c + d) * k;
}

FrameVec2 GmMissionProgressBarMeasure(u32 orientation, f32 width, f32 height) {
    // The length follows the room but is at least 150, even if less is offered: 120 by 40 gives
    // 150 by 16 in orientation 0.
    return orientation == 0 ? FrameVec2{std::max(width, BAR_MIN_LENGTH), BAR_THICKNESS}
                            : FrameVec2{BAR_THICKNESS, std::max(height, BAR_MIN_LENGTH)};
}

i32 GmMissionProgressProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    u32 index = 0;
    // An added or removed message without an index is not consumed here but goes on to the shared
    // handler.
    if ((hdr.msgId == UI_MSG_OBJECTIVE_ADDED || hdr.msgId == UI_MSG_OBJECTIVE_REMOVED) && IndexOf(wparam, lparam, &index)) {
        auto* self = UiCtlInstanceGet<CGmMissionProgress>(hdr);
        hdr.msgId == UI_MSG_OBJECTIVE_ADDED ? self->Added(index) : self->Removed(index);
        return 0;
    }
    return UiCtlInstanceProc<CGmMissionProgress>(hdr, wparam, lparam);
}

i32 GmMissionProgressItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_OBJECTIVE_CHANGED) {
        u32 index = 0;
        auto* self = UiCtlInstanceGet<CGmMissionProgressItem>(hdr);
        // The broadcast reaches every item, so each one reacts to its own index alone.
        if (IndexOf(wparam, lparam, &index) && index == self->m_index)
            self->Texts();
        return 0;
    }
    if (hdr.msgId == GM_MISSION_PROGRESS_MSG_ORIENTATION) {
        UiCtlInstanceGet<CGmMissionProgressItem>(hdr)->SetOrientation((u32)wparam);
        return 0;
    }
    return UiCtlInstanceProc<CGmMissionProgressItem>(hdr, wparam, lparam);
}

i32 GmMissionProgressBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_OBJECTIVE_CHANGED) {
        u32 index = 0;
        auto* self = UiCtlInstanceGet<CGmMissionProgressBar>(hdr);
        // For an eased bar this only moves the target; the fill follows over the next updates.
        if (IndexOf(wparam, lparam, &index) && index == self->m_index)
            self->Refresh();
        return 0;
    }
    if (hdr.msgId == GM_MISSION_PROGRESS_MSG_ORIENTATION) {
        auto* self = UiCtlInstanceGet<CGmMissionProgressBar>(hdr);
        // The orientation changes the bar's measured size, so a valid one is followed by a new
        // layout; others are ignored.
        if ((u32)wparam < GM_MISSION_PROGRESS_ORIENTATIONS) {
            self->m_orientation = (u32)wparam;
            FrameInvalidateLayout(hdr.frameId);
        }
        return 0;
    }
    return UiCtlInstanceProc<CGmMissionProgressBar>(hdr, wparam, lparam);
}
