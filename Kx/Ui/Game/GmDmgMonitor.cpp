// The damage monitor: a column of the damage the player's character took lately, one entry per
// skill with its icon, name, the damage summed over its hits and the number of hits. An entry
// fades out 4.75 s after its last hit unless the mouse rests on its icon or the character is
// dead; a full column reuses the entry hit longest ago.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmHud.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 CHILD_LIST = 0;
constexpr u32 CHILD_ICON = 0, CHILD_NAME = 1, CHILD_COUNT = 2;
constexpr u32 NAME_STYLE = 0x100, COUNT_STYLE = 0x8101, TEXT_COLOR = 0xFFFF8080, TEXT_STYLE = 7, TEXT_FLAGS = 16;
constexpr u32 TEXT_HITS = 55319;
// Images in each entry's own list; Set moves to the next one and wraps round.
constexpr u32 ICON_IMAGES = 10;
constexpr f32 ICON_SIZE = 32, COUNT_MIN_WIDTH = 25, NAME_MIN_WIDTH = 100;
// The fade starts at 4.75 s and takes a quarter of a second. An entry counts as gone when its
// opacity is under 0.05, without waiting for exactly 0.
constexpr f32 FADE_AFTER = 4.75f, FADE_SECONDS = 0.25f, GONE_BELOW = 0.05f, RIGHT_QUARTER = 0.75f;
constexpr u32 STATUS_DEAD = 0x10;
constexpr u32 TIP_PLACE_RIGHT = 12, TIP_PLACE_LEFT = 10;
constexpr u32 ICON_MOUSE_FLAGS = 0x10;

// The height of an entry of a frame with this font: half a line over the 32-unit icon.
f32 EntryHeight(FrameId frameId) {
    return FrameGetFontHeight(frameId) / 2 + ICON_SIZE;
}

// Whether a frame of this width placed at its parent's screen position reaches past three
// quarters of the screen: its icon then stands at the right.
bool OnTheRight(FrameId frameId, f32 width) {
    // Without a parent the position counts as 0. On a screen 1000 wide, a parent at 700 and a
    // width of 100 reach 800, past 750, so the entry is at the right.
    const FrameId parent = FrameGetParent(frameId);
    const f32 x = parent ? FrameGetRect(parent).x0 : 0;
    return x + width > RIGHT_QUARTER * FrameGetRootSize().x;
}

// One line of the column. A skill of 0 marks the entry as free: a faded entry stays in the list as
// a frame and waits for the monitor to give it another skill. The monitor reaches it only through
// the messages of GmDmgMonitorEntryProc.
class CGmDmgEntry final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const GmDmgHit& hit = *reinterpret_cast<const GmDmgHit*>(createParam);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        m_icons = UiIconImageListCreate(ICON_IMAGES, 0);
        MakeText(CHILD_NAME, NAME_STYLE);
        MakeText(CHILD_COUNT, COUNT_STYLE);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
        // Set writes to both text children, so they must exist by now. ResetCount then hides the
        // count, as a single hit shows none.
        Set(hit);
        ResetCount();
    }
    void OnDestroy() override {
        if (m_icons)
            HandleClose(m_icons);
        m_icons = nullptr;
    }
    void ResetCount() {
        m_hits = 1;
        FrameShow(FrameGetChild(m_frameId, CHILD_COUNT), false);
    }
    void AddHitCount() {
        // The count starts at 1 for the hit that filled the entry, so the first call shows 2.
        ++m_hits;
        const FrameId count = FrameGetChild(m_frameId, CHILD_COUNT);
        CtlTextSetText(count, TextEncode(TEXT_HITS, TEXT_PARAM_NUM1, m_hits, 0));
        FrameShow(count, true);
    }
    f32 Age() const { return m_age; }
    GmDmgHit Data() const { return {m_total, m_skill}; }

    // The damage given here replaces the total; for a repeated skill the monitor has already added
    // the old one. Setting the age to 0 restarts the wait before the fade.
    void Set(const GmDmgHit& hit) {
        FrameFadeOpacity(m_frameId, 1, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        m_age = 0;
        m_total = hit.damage;
        m_skill = hit.skill;
        // The icon: the skill composed into the next image of the entry's list, so that the old
        // icon keeps its image until it goes.
        if (const FrameId old = FrameGetChild(m_frameId, CHILD_ICON))
            FrameDestroy(old);
        // The index starts at 9, so the first Set uses image 0 and the eleventh comes back to it.
        m_image = (m_image + 1) % ICON_IMAGES;
        const FrameId icon = FrameCreate(m_frameId, 0, CHILD_ICON, CtlImageListProc, 0, nullptr);
        // The icon overlays live with the game view; without them the entry shows no icon.
        if (UiIconIsInitialized()) {
            UiIconDrawSkill(m_icons, m_image, m_skill, 0);
            CtlImageListSetImage(icon, m_icons, m_image);
        }
        FrameSetMouseFlags(icon, ICON_MOUSE_FLAGS, ~ICON_MOUSE_FLAGS);
        // Without a tooltip procedure in the table the icon simply has no tip.
        if (const FrameProc tip = GmProcs().skTipProc) {
            const TipSkillMsgCreate create{m_skill, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0};
            FrameSetTooltip(icon, 0, tip, (uintptr_t)&create, sizeof(create));
        }
        const bool right = OnTheRight(m_frameId, FrameMeasure(m_frameId, {0, 0}).x);
        // The placement named first points away from the near screen edge: left for an entry at
        // the right, right for one at the left.
        FrameSetTooltipPlacement(icon, right ? TIP_PLACE_LEFT : TIP_PLACE_RIGHT, right ? TIP_PLACE_RIGHT : TIP_PLACE_LEFT,
                                 {0, 0});
        // The range test comes before the lookup. An id past the table, or one without a record,
        // leaves the name without text.
        const ConstSkill* record = m_skill < SKILLS ? GmProcs().skillRecord(m_skill) : nullptr;
        CtlTextSetText(FrameGetChild(m_frameId, CHILD_NAME), record ? TextEncodeId(record->name) : nullptr);
        // Written from the current count even while that child is hidden. On a repeated hit this
        // still shows the old number, and the AddHitCount that follows replaces it.
        CtlTextSetText(FrameGetChild(m_frameId, CHILD_COUNT), TextEncode(TEXT_HITS, TEXT_PARAM_NUM1, m_hits, 0));
        FrameInvalidateLayout(m_frameId);
    }

    void OnRenderUi(float seconds) override {
        // A step that is not finite or not positive is ignored. A NaN added once would stay in the
        // age and make every later comparison false, so the entry would never fade.
        if (std::isfinite(seconds) && seconds > 0)
            m_age += seconds;
        // A dead character's damage stays until it rises (an observer watches others die).
        GmWorld& world = GmWorldGet();
        if (!world.Observing()) {
            AvCharStat health{};
            GmProcs().avCharGetHealth(world.ControlledAgent(), &health);
            if (health.status & STATUS_DEAD)
                return;
        }
        const FrameId icon = FrameGetChild(m_frameId, CHILD_ICON);
        // The age has already advanced above, so time under the mouse or while dead still counts:
        // an entry held for 10 s starts to fade on the first pass after the mouse leaves.
        if (icon && FrameGetMouseFocus() == icon)
            return;
        // Runs on each pass beyond the limit. Once the opacity is low enough, clearing the skill
        // frees the entry, and a later hit of the same skill starts a new sum instead of adding to
        // the old one.
        if (m_age > FADE_AFTER) {
            FrameFadeOpacity(m_frameId, 1, 0, FADE_SECONDS, 0);
            if (FrameGetOpacity(m_frameId) < GONE_BELOW)
                m_skill = 0;
        }
        FrameInvalidateContent(m_frameId);
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        const f32 w = layout.clientWidth, h = layout.clientHeight;
        if (w == 0 || h == 0)
            return;
        const bool right = OnTheRight(m_frameId, w);
        FrameSetTooltipPlacement(m_frameId, right ? TIP_PLACE_RIGHT : TIP_PLACE_LEFT,
                                 right ? TIP_PLACE_RIGHT : TIP_PLACE_LEFT, {right ? -ICON_SIZE : ICON_SIZE, 0});
        const f32 half = FrameGetFontHeight(m_frameId) / 2;
        // x0 and x1 bound the strip still free, and each placed child narrows it from the entry's
        // side. y0 leaves half a line at the top, so at the height of EntryHeight the icon fills
        // the rest exactly.
        f32 x0 = 0, x1 = w;
        const f32 y0 = half, y1 = h;
        // Each child goes to the entry's side and the side edge moves in past it.
        auto place = [&](FrameId child, f32 width, f32 height, f32 y) {
            FrameSetRect(child, {right ? x1 - width : x0, y}, {width, height});
        };
        // With a width of 300, half a line of 8 and the entry at the left, the icon takes 0 to 32
        // and x0 moves to 40; a count 25 wide moves it by 41 to 81, which leaves 219 for the name.
        place(FrameGetChild(m_frameId, CHILD_ICON), ICON_SIZE, ICON_SIZE, y1 - ICON_SIZE);
        (right ? x1 : x0) += right ? -(half + ICON_SIZE) : half + ICON_SIZE;
        const FrameId count = FrameGetChild(m_frameId, CHILD_COUNT);
        // In a narrow entry the icon can push x0 past x1, so the width offered is held at 0 or
        // more.
        const FrameVec2 cs = FrameMeasure(count, {std::max(x1 - x0, 0.0f), y1 - y0});
        // Room is kept for the count even while it is hidden, and narrow counts all take 25 units,
        // so the name does not shift when the second hit arrives.
        const f32 cw = std::max(cs.x, COUNT_MIN_WIDTH);
        place(count, cw, cs.y, y0 + (y1 - y0 - cs.y) / 2);
        (right ? x1 : x0) += right ? -(cw + 2 * half) : cw + 2 * half;
        const FrameId name = FrameGetChild(m_frameId, CHILD_NAME);
        const f32 left = x1 - x0;
        // Below 100 units the name is hidden rather than squeezed; a wider layout shows it again.
        FrameShow(name, left >= NAME_MIN_WIDTH);
        if (left >= NAME_MIN_WIDTH) {
            const FrameVec2 ns = FrameMeasure(name, {left, y1 - y0});
            place(name, std::min(ns.x, left), ns.y, y0 + (y1 - y0 - ns.y) / 2);
        }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = -1;
        // The monitor works out its room with the same function but its own frame's font, so the
        // two agree only while both frames have the same font height.
        measure.answer[1] = EntryHeight(m_frameId);
    }

private:
    void MakeText(u32 child, u32 style) {
        const FrameId text = FrameCreate(m_frameId, style, child, CtlTextProc, 0, nullptr);
        CtlTextSetColor(text, TEXT_COLOR);
        FrameSetTextStyle(text, TEXT_STYLE);
        CtlSendMsg75(text, TEXT_FLAGS);
        FrameSetMouseFlags(text, 0, ~0u);
    }

    // Seconds since the last Set, which the monitor compares to find the entry to reuse.
    f32 m_age = 0;
    u32 m_hits = 1;
    u32 m_image = ICON_IMAGES - 1;
    HFrameImageList m_icons = nullptr;
    u32 m_total = 0;
    u32 m_skill = 0;
};

// Holds the list and hands out the hits. It keeps no references to entries but walks the list's
// children for each hit, so a layout can destroy entries without leaving a stale one behind.
class CGmDmgMonitor final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        const FrameId list = FrameCreate(m_frameId, 0, CHILD_LIST, CtlFrameListProc, 0, nullptr);
        FrameSetMouseFlags(list, 0, ~0u);
        FrameRegisterBroadcast(m_frameId, UI_MSG_CHAR_DAMAGE_TAKEN);
    }

    // Picks the entry for a hit in this order: the one already showing the skill, the first free
    // one, a new one if the column has room, and last the one with the highest age.
    void AddHit(u32 damage, u32 skill) {
        // Skill 0 is the mark of a free entry, so a hit without a skill cannot be shown.
        if (!skill)
            return;
        GmProcs().helpGuideNoteSkill(skill);
        const FrameId list = List();
        FrameId free = 0, oldest = 0;
        // Below any real age, so an entry hit just now, with age 0, can still be picked. Among
        // equal ages the first in the list stays.
        f32 oldestAge = -1;
        u32 count = 0;
        for (FrameId e = FrameEnumChildren(list, FRAME_REL_FIRST_CHILD, 0); e;
             e = FrameEnumChildren(list, FRAME_REL_NEXT_CHILD, e)) {
            ++count;
            GmDmgHit data{};
            FrameSendMessage(e, GM_DMG_ENTRY_MSG_GET_DATA, (uintptr_t)&data, 0);
            if (data.skill == skill) {
                // A total past the 32 bits stays at the largest.
                const u32 total = data.damage > 0xFFFFFFFFu - damage ? 0xFFFFFFFFu : data.damage + damage;
                const GmDmgHit sum{total, skill};
                FrameSendMessage(e, GM_DMG_ENTRY_MSG_SET, (uintptr_t)&sum, 0);
                FrameSendMessage(e, GM_DMG_ENTRY_MSG_ADD_HIT, 0, 0);
                return;
            }
            if (!data.skill && !free)
                free = e;
            f32 age = 0;
            FrameSendMessage(e, GM_DMG_ENTRY_MSG_GET_AGE, (uintptr_t)&age, 0);
            if (age > oldestAge) {
                oldestAge = age;
                oldest = e;
            }
        }
        const GmDmgHit hit{damage, skill};
        FrameId reuse = free;
        if (!reuse) {
            // Asks whether one more entry fits. With a height of 100 and entries of 40, two fit,
            // and the third would need 120. Before the first layout the height is 0, so nothing is
            // created.
            if ((f32)(count + 1) * EntryHeight(m_frameId) <= m_height) {
                // Each new entry takes the next code, so that a single one can be named when it is
                // destroyed.
                CtlFrameListAddItem(list, 0, m_nextCode++, GmDmgMonitorEntryProc, (uintptr_t)&hit);
                return;
            }
            reuse = oldest;
        }
        if (!reuse) {
            // A column with no room for one entry (not laid out yet) shows nothing.
            LOG_AT(2, "Damage monitor: no room for the damage of skill %u", skill);
            return;
        }
        // The reset has to come first, since Set writes the count text from the hits stored in the
        // entry.
        FrameSendMessage(reuse, GM_DMG_ENTRY_MSG_RESET_COUNT, 0, 0);
        FrameSendMessage(reuse, GM_DMG_ENTRY_MSG_SET, (uintptr_t)&hit, 0);
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        const f32 w = layout.clientWidth, h = layout.clientHeight;
        if (w == 0 || h == 0)
            return;
        m_height = h;
        const FrameId list = List();
        FrameSetRect(list, {0, 0}, {w, h});
        // At most one entry past the room: the last ones go.
        const u32 keep = (u32)std::floor(h / EntryHeight(m_frameId)) + 1;
        // Counts again after each removal. The loop relies on the destroy message taking the item
        // out of the list before it returns; otherwise the count would never fall.
        for (;;) {
            u32 count = 0;
            FrameId last = 0;
            for (FrameId e = FrameEnumChildren(list, FRAME_REL_FIRST_CHILD, 0); e;
                 e = FrameEnumChildren(list, FRAME_REL_NEXT_CHILD, e), ++count)
                last = e;
            if (count <= keep)
                break;
            FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ITEM, FrameGetChildId(last), 0);
        }
    }

private:
    FrameId List() const { return FrameGetChild(m_frameId, CHILD_LIST); }

    f32 m_height = 0;  // of the last layout: the room for entries
    u32 m_nextCode = 0;
};

}  // namespace

i32 GmDmgMonitorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_CHAR_DAMAGE_TAKEN) {
        // {damage, skill id, 0}
        const uintptr_t* w = (const uintptr_t*)wparam;
        // lparam is read as the number of words in the payload. Two are used, so a null or shorter
        // one is ignored.
        if (w && lparam >= 2)
            UiCtlInstanceGet<CGmDmgMonitor>(hdr)->AddHit((u32)w[0], (u32)w[1]);
        return 0;
    }
    return UiCtlInstanceProc<CGmDmgMonitor>(hdr, wparam, lparam);
}

// Answers the monitor's own messages and leaves the rest, creation included, to the shared
// procedure. For the get and set messages wparam points to the sender's variable, which must live
// until the send returns.
i32 GmDmgMonitorEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GM_DMG_ENTRY_MSG_RESET_COUNT: UiCtlInstanceGet<CGmDmgEntry>(hdr)->ResetCount(); return 0;
        case GM_DMG_ENTRY_MSG_GET_AGE: *(f32*)wparam = UiCtlInstanceGet<CGmDmgEntry>(hdr)->Age(); return 0;
        case GM_DMG_ENTRY_MSG_GET_DATA: *(GmDmgHit*)wparam = UiCtlInstanceGet<CGmDmgEntry>(hdr)->Data(); return 0;
        case GM_DMG_ENTRY_MSG_ADD_HIT: UiCtlInstanceGet<CGmDmgEntry>(hdr)->AddHitCount(); return 0;
        case GM_DMG_ENTRY_MSG_SET: UiCtlInstanceGet<CGmDmgEntry>(hdr)->Set(*(const GmDmgHit*)wparam); return 0;
        default: return UiCtlInstanceProc<CGmDmgEntry>(hdr, wparam, lparam);
    }
}
