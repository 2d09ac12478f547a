// A slot of the skill bar: a mirror of one hot key of the agent's bar (skill and copy) shown by
// its skill image, which the character client's UI messages keep current; the use, drag and
// drop of its skill; its key label and tooltip.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/Programmer/ConstSealedDeck.h"
#include "Kx/Mission/MissionMap.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSkCard.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImageEffect.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmSkBar.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/Ui/Skills/GmTipSkill.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 IMAGE_STYLE = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS | 0x80;
// Hot key k is looked up in the remap table as action 164 + k, so hot key 2 searches for 166.
constexpr u32 ACTION_USE_SKILL_FIRST = 164;
constexpr u32 PREF_FLAG_HIDE_SKILL_TIPS = 52, PREF_VALUE_SEALED_SEED = 34;
// Serves as the remaining milliseconds of a recharge without end and, in GmSkSlotRefresh, as the
// recharge seconds of a skill that has no record.
constexpr u32 RECHARGE_ENDLESS = 0x7FFFFFFF;
constexpr u32 AGENT_ACTION_OUTPOST = 9;
constexpr u32 HINT_SLOT_BASE = 6;
// A skill the bar places as another: the PvP version's original (flag 0x400000), and 3068 as 411.
constexpr u32 SKILL_PLACED_AS_FROM = 3068, SKILL_PLACED_AS_TO = 411;
constexpr u32 CHAT_CHANNEL_NOTICE = 10;
constexpr TextId TEXT_SKILL_REMOVED = 72196;
constexpr u32 REMOVED_NOTICE_NUMBER = 3;
constexpr u32 CURSOR_ACCEPT_FILE = 9075, CURSOR_REFUSE_FILE = 8957;

u32 MapKind() {
    return GmProcs().missionGetMapKind();
}

// The message words carry a float as its bit pattern, so the bits are copied and not converted:
// 0x3F800000 gives 1.0, where a cast would give 1065353216.
float FloatOf(uintptr_t word) {
    const u32 bits = (u32)word;
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// Agent and hot key say which bar entry is mirrored; m_skill and m_copy hold what the character
// client last answered for it. Drops, removals and swaps only call the client and leave the mirror
// alone; it changes when it is read back through charSkillBarGet.
class CGmSkSlot final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t hotKey) override {
        // The hot key is set here alone, while the agent comes later through SetAgent. Until then
        // the agent is 0 and the refreshes below show an empty slot.
        m_hotKey = (u32)hotKey;
        const FrameId image = FrameCreate(m_frameId, IMAGE_STYLE, GM_SK_SLOT_CHILD_IMAGE, GmCtlSkImageProc, 0, nullptr);
        // All mouse flags of the image are cleared, so that the slot frame around it takes the
        // presses, the focus and the drops.
        FrameSetMouseFlags(image, 0, ~0u);
        FrameSetZOrder(image, 0);
        GmSkSlotRefresh();
        GmSkSlotApplyMode();
        GmSkSlotRefreshKey();
        FrameSetMouseFlags(m_frameId, MOUSE_FLAG_DROP, 0);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_KEY_REMAP);
        if (Style(GM_SK_SLOT_STYLE_DECK_BUILDER_BUTTON))
            FrameRegisterBroadcast(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
        // Registers a whole run of message ids, the same one GmSkSlotProc tests for. A message
        // added between the two ends arrives here too and falls to the default case of
        // OnUiMessage.
        for (u32 msg = UI_MSG_SKILL_ADRENALINE_GAIN; msg <= UI_MSG_SKILL_BAR; ++msg)
            FrameRegisterBroadcast(m_frameId, msg);
        for (u32 msg : {UI_MSG_PREF_FLAG_CHANGED, UI_MSG_DECK_BUILDER_DARKEN, UI_MSG_HINT_HIGHLIGHT})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button == 0)
            GmSkSlotUse(mouse);
    }
    // An empty slot gets no highlight, and a deck builder button ignores the focus altogether.
    void OnMouseFocus(bool gained) override {
        if (!Style(GM_SK_SLOT_STYLE_DECK_BUILDER_BUTTON))
            Image(GM_CTL_SKILL_IMAGE_MSG_SET_HIGHLIGHT, gained && m_skill);
    }
    void OnKeyRemap() override { GmSkSlotRefreshKey(); }

    // ---- Messages of the bar ----
    void SetAgent(u32 agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, agent);
        // Reading the new agent's entry first keeps the check inside GmSkSlotRefresh from finding
        // a difference, which it would log as a stale mirror although only the agent changed.
        ReadBar();
        GmSkSlotRefresh();
        GmSkSlotRefreshKey();
        // The state is asked for by broadcast: a receiver writes its answer through the pointer,
        // and without an answer the slot counts as not darkened.
        u32 darken = 0;
        FrameBroadcast(UI_MSG_DECK_BUILDER_QUERY_DARKEN, (uintptr_t)&darken, 0);
        GmSkSlotSetDarkened(darken);
    }
    void SetMode(u32 edge, u32 type) {
        // Refused values leave the earlier mode in place, so the pair handed to GmSkBarModeOf
        // stays in range.
        if (edge >= GM_SK_EDGES || type >= GM_SK_MODE_TYPES) {
            LOG_AT(1, "Skill bar: mode %u/%u is none of the bar's", edge, type);
            return;
        }
        if (edge == m_edge && type == m_type)
            return;
        m_edge = edge;
        m_type = type;
        GmSkSlotApplyMode();
    }

    // ---- UI messages of the character client and the windows ----
    void OnUiMessage(u32 msg, const uintptr_t* w, u32 count, uintptr_t value) {
        // The words may be null, in which case the count is 0 for the skill messages; each of
        // their cases therefore tests the count before it reads a word. The darken and hint
        // messages bring no words, only the value.
        switch (msg) {
            case UI_MSG_SKILL_ADRENALINE_GAIN:
                // The extra test of m_agent keeps a slot without an agent from answering a message
                // whose agent word is 0.
                if (count >= 2 && w[0] == m_agent && m_agent) {
                    const float seconds = FloatOf(w[1]);
                    // The image gets the address of a local, good only for the length of the send.
                    // The recharge and adrenaline pairs are handed over the same way.
                    Image(GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, (uintptr_t)&seconds);
                }
                break;
            case UI_MSG_SKILL_ADRENALINE:
                if (count >= 1 && w[0] == m_agent && m_agent)
                    GmSkSlotRefreshAdrenaline();
                break;
            case UI_MSG_SKILL_DISABLED:
                // This message names the hot key and not skill and copy, so it needs no comparison
                // with the mirror. The tooltip follows because a hero's hint depends on the
                // disabled state.
                if (count >= 3 && w[0] == m_agent && m_agent && w[1] == m_hotKey) {
                    Image(GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED, w[2] != 0);
                    GmSkSlotRefreshTooltip();
                }
                break;
            case UI_MSG_SKILL_PENDING:
            case UI_MSG_SKILL_ACTIVE:
                // The words are agent, skill, copy and the new state; Mine matches the first
                // three.
                if (count >= 4 && Mine(w)) {
                    Image(msg == UI_MSG_SKILL_PENDING ? GM_CTL_SKILL_IMAGE_MSG_SET_PENDING : GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE,
                          w[3] != 0);
                }
                break;
            case UI_MSG_SKILL_RECHARGE:
                if (count >= 5 && Mine(w)) {
                    const float recharge[2] = {FloatOf(w[3]), FloatOf(w[4])};
                    Image(GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)recharge);
                }
                break;
            case UI_MSG_SKILL_BAR:
                if (count >= 1 && w[0] == m_agent && m_agent) {
                    u32 skill = 0, copy = 0;
                    // The new skill is held in a local so that it can be compared with the one
                    // shown so far. The capture effect plays for a different skill on a game map,
                    // not when the slot is emptied or only the copy changes.
                    GmProcs().charSkillBarGet(m_agent, m_hotKey, &skill, &copy);
                    if (skill && skill != m_skill && MapKind() == MISSION_MAP_GAME)
                        Image(GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, 0);
                    // The mirror is set before the refresh, so that its check finds nothing to
                    // report.
                    m_skill = skill;
                    m_copy = copy;
                    GmSkSlotRefresh();
                }
                break;
            case UI_MSG_PREF_FLAG_CHANGED:
                if (w && w[0] == PREF_FLAG_HIDE_SKILL_TIPS)
                    GmSkSlotRefreshTooltip();
                break;
            case UI_MSG_DECK_BUILDER_DARKEN: GmSkSlotSetDarkened(value != 0); break;
            case UI_MSG_HINT_HIGHLIGHT:
                // A hint names a slot as hot key + 6, so hot key 0 answers to 6 and hot key 3 to
                // 9. Only the controlled character's bar reacts, not a hero's.
                if (value == m_hotKey + HINT_SLOT_BASE && m_agent && m_agent == GmProcs().charGetControlledAgent())
                    Image(GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, 0);
                break;
            default: break;
        }
    }

    // ---- Drags ----
    void DragOver(const FrameDragMsg& drag) {
        // Here accepted is the address of the word that takes the answer; in DragEnd and DragMove
        // the same field is the answer itself.
        if (drag.dragType != GM_DRAG_SKILL || !drag.accepted)
            return;
        const bool accept = Accepts(drag.data);
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, accept);
        *(uintptr_t*)drag.accepted = accept ? GM_SK_DRAG_ANSWER_PLACE : 0;
    }
    void Drop(const FrameDragMsg& drag) {
        if (drag.dragType == GM_DRAG_SKILL && Accepts(drag.data)) {
            // GmSkSlotAssignSkill compares the incoming skill with m_skill, so the mirror is
            // brought up to date first.
            GmSkSlotCheck();
            const SkillDragData& d = *(const SkillDragData*)drag.data;
            // A skill without a source slot is placed as a new one; one with a slot trades places
            // with this slot's content.
            if (d.slot == GM_DRAG_SKILL_NO_SLOT) {
                GmSkSlotAssignSkill(d.skill);
            } else {
                u32 skill = 0, copy = 0;
                GmProcs().charSkillBarGet(m_agent, d.slot, &skill, &copy);
                // The bar may have changed during the drag. If the source slot no longer holds the
                // dragged skill, nothing is swapped.
                if (skill == d.skill)
                    GmProcs().charSkillBarSwap(m_agent, d.slot, m_hotKey);
            }
        }
        // The mark is taken off after every drop, whether the skill was accepted or not.
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, 0);
    }
    void DragLeft() { Image(GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, 0); }
    void DragEnd(const FrameDragMsg& drag) {
        if (drag.dragType != GM_DRAG_SKILL)
            return;
        // Only the remove answer empties the hot key the drag began from. After a place answer the
        // receiving slot has already made its change in Drop.
        if (drag.accepted == GM_SK_DRAG_ANSWER_REMOVE && m_agent)
            GmProcs().charSkillBarSet(m_agent, m_hotKey, 0, 0);
        FrameClearCursor(m_frameId);
        FrameDestroyDragFrame();
    }
    void DragMove(const FrameDragMsg& drag) {
        if (drag.dragType != GM_DRAG_SKILL)
            return;
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(drag.accepted ? CURSOR_ACCEPT_FILE : CURSOR_REFUSE_FILE, path);
        FrameSetCursorImage(m_frameId, path, 0, 0);
    }

private:
    bool Style(u32 bit) const { return FrameTestStyles(m_frameId, bit) != 0; }
    void Image(u32 msg, uintptr_t wparam) const {
        FrameSendMessage(FrameGetChild(m_frameId, GM_SK_SLOT_CHILD_IMAGE), msg, wparam, 0);
    }
    bool Controlled() const { return m_agent && m_agent == GmProcs().charGetControlledAgent(); }
    bool Hero() const { return m_agent && GmProcs().charIsHero(m_agent); }

    void ReadBar() {
        // Cleared first, so that without an agent the slot reads as empty and keeps nothing of the
        // previous agent.
        m_skill = m_copy = 0;
        if (m_agent)
            GmProcs().charSkillBarGet(m_agent, m_hotKey, &m_skill, &m_copy);
    }
    // The mirror of the character client's hot key: server order (a bar change broadcast after
    // a skill message) can leave it behind for a moment; it is read again and the slot goes on.
    void GmSkSlotCheck() {
        if (!m_agent)
            return;
        u32 skill = 0, copy = 0;
        GmProcs().charSkillBarGet(m_agent, m_hotKey, &skill, &copy);
        if (skill != m_skill || copy != m_copy) {
            LOG_AT(1, "Skill bar: slot %u of agent %u showed skill %u copy %u, the character client holds %u copy %u",
                   m_hotKey, m_agent, m_skill, m_copy, skill, copy);
            m_skill = skill;
            m_copy = copy;
            // The mirror has just been read, so the refresh is told not to come back here for
            // another check.
            GmSkSlotRefresh(false);
        }
    }
    bool Mine(const uintptr_t* w) {
        if (!m_agent || w[0] != m_agent)
            return false;
        // The check must come before the comparison. If the mirror still holds skill 100 while the
        // client already holds 200, a message about 200 would otherwise be dropped.
        GmSkSlotCheck();
        return m_skill && w[1] == m_skill && w[2] == m_copy;
    }

    // Sends the image its whole state anew, not just what changed, so it can be called after any
    // change of agent, skill or copy.
    void GmSkSlotRefresh(bool check = true) {
        if (check)
            GmSkSlotCheck();
        // A skill without a record is shown as an empty image, while m_skill keeps its id for
        // comparison with the client and with messages.
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, GmSkRecord(m_skill) ? m_skill : 0);
        GmSkSlotRefreshAdrenaline();
        // The zeroed state matters for an empty slot: the sends below then switch off the marks
        // left by the skill shown before.
        GmCharSkillSlot state{};
        if (m_skill && m_agent)
            GmProcs().charSkillSlotState(m_agent, m_hotKey, &state);
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED, state.disabled != 0);
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_PENDING, state.pending != 0);
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE, state.active != 0);
        float shown[2] = {0, 0};
        if (m_skill) {
            const ConstSkill* s = GmSkRecord(m_skill);
            GmSkSlotRechargeShown(state.rechargeMs, s ? s->data4 : RECHARGE_ENDLESS, shown);
        }
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)shown);
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, m_skill && !GmSkIsSkillAvailable(m_skill));
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_READY, Style(GM_SK_SLOT_STYLE_USE) && m_skill && MapKind() == MISSION_MAP_GAME);
        GmSkSlotRefreshTooltip();
    }
    void GmSkSlotRefreshAdrenaline() {
        const ConstSkill* s = GmSkRecord(m_skill);
        // Outside a game map, or without agent or record, a null pointer replaces the pair of
        // current and needed adrenaline.
        if (!s || !m_agent || MapKind() != MISSION_MAP_GAME) {
            Image(GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, 0);
            return;
        }
        GmCharSkillSlot state{};
        GmProcs().charSkillSlotState(m_agent, m_hotKey, &state);
        const u32 fill[2] = {state.adrenaline, s->adrenaline};
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, (uintptr_t)fill);
    }
    void GmSkSlotRefreshKey() {
        // GM_CTL_SK_KEYS stands for no key. It remains when the slot cannot be used, belongs to
        // another agent than the controlled one, or has no key mapped.
        u32 key = GM_CTL_SK_KEYS;
        if (Style(GM_SK_SLOT_STYLE_USE) && Controlled()) {
            u32 remap[KEY_REMAP_COUNT];
            FrameGetKeyRemap(KEY_REMAP_COUNT, remap);
            // The search ends at the first match, so with several keys mapped to this slot the
            // lowest index is shown.
            for (u32 k = 0; k < KEY_REMAP_COUNT && key == GM_CTL_SK_KEYS; ++k)
                if (remap[k] == ACTION_USE_SKILL_FIRST + m_hotKey)
                    key = k;
        }
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_KEY, key);
    }
    void GmSkSlotRefreshTooltip() {
        // The always-tip style overrides the player's preference to hide skill tips, but not a
        // missing record.
        if (!GmSkRecord(m_skill) ||
            (!Style(GM_SK_SLOT_STYLE_ALWAYS_TIP) && PrefGetFlag(PREF_FLAG_HIDE_SKILL_TIPS))) {
            FrameClearTooltip(m_frameId);
            return;
        }
        u32 flags = 0;
        if (Hero()) {
            GmCharSkillSlot state{};
            GmProcs().charSkillSlotState(m_agent, m_hotKey, &state);
            // The hint offers the opposite of the present state: a disabled skill gets the hint to
            // enable it, an enabled one the hint to disable it.
            flags = state.disabled ? GM_TIP_SKILL_FLAG_ENABLE_AI_HINT : GM_TIP_SKILL_FLAG_DISABLE_AI_HINT;
        }
        const TipSkillMsgCreate create{m_skill, flags, GM_TIP_SKILL_POWER_AGENT, m_agent, 0};
        FrameSetTooltip(m_frameId, 0, GmTipSkillProc, (uintptr_t)&create, sizeof create);
    }
    void GmSkSlotApplyMode() {
        if (m_edge >= GM_SK_EDGES || m_type >= GM_SK_MODE_TYPES)
            return;
        const GmSkBarMode& mode = GmSkBarModeOf(m_edge, m_type);
        FrameSetTooltipPlacement(m_frameId, mode.tipFlags, mode.tipAnchor, mode.tipOffset);
    }
    void GmSkSlotSetDarkened(bool value) {
        // Without the deck builder style the result is false whatever is asked, so an ordinary
        // slot never turns grey.
        const bool darkened = Style(GM_SK_SLOT_STYLE_DECK_BUILDER_BUTTON) && value;
        if (darkened == m_darkened)
            return;
        m_darkened = darkened;
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, darkened);
    }

    // Whether a dragged skill may land here: a skill of this slot's agent other than its own, a
    // card (no slot) only in an outpost, and for a hero only a skill the account unlocked.
    bool Accepts(const void* data) const {
        if (!data || !m_agent)
            return false;
        const SkillDragData& d = *(const SkillDragData*)data;
        // GM_DRAG_SKILL_NO_SLOT is the highest slot value allowed; anything above it is refused
        // before it could reach the client as a hot key.
        if (d.agent != m_agent || d.skill == m_skill || !GmSkRecord(d.skill) || d.slot > GM_DRAG_SKILL_NO_SLOT)
            return false;
        if (MapKind() != MISSION_MAP_OUTPOST && d.slot == GM_DRAG_SKILL_NO_SLOT)
            return false;
        // The unlock is tested for the skill that would really be placed, which may differ from
        // the one dragged.
        if (Hero() && !GmProcs().accountSkillUnlocked(PlacedAs(d.skill)))
            return false;
        return true;
    }
    static u32 PlacedAs(u32 skill) {
        const ConstSkill* s = GmSkRecord(skill);
        u32 placed = skill;
        // The counterpart is taken before the fixed replacement below, so a PvP version whose
        // counterpart is 3068 ends as 411. A counterpart past the table is ignored.
        if (s && s->counterpart < SKILLS && (s->flags & GM_SK_FLAG_PVP_VERSION))
            placed = s->counterpart;
        return placed == SKILL_PLACED_AS_FROM ? SKILL_PLACED_AS_TO : placed;
    }

    // The copies of the skill this slot's agent may place (0: none).
    u32 AllowedCopies(u32 skill) const {
        if (Controlled()) {
            u32 n = GmProcs().charSkillGetLearned(skill);
            const u32 mapId = GmProcs().missionGetMapId();
            const u32 seed = PrefGetValue(PREF_VALUE_SEALED_SEED);
            const ConstSkill* s = GmSkRecord(skill);
            if (ConstMapUsesPvpSkills(mapId) && seed && s) {
                const bool elite = s->flags & GM_SK_FLAG_ELITE;
                // The deck is asked under the skill's own profession, if that is in range, and
                // then under profession 0. A hit sets the count to 1 whatever the character has
                // learned.
                if ((s->profession <= SEALED_DECK_PROFESSIONS && ConstSealedDeckHasSkill(skill, seed, s->profession, elite)) ||
                    ConstSealedDeckHasSkill(skill, seed, 0, elite))
                    n = 1;
            } else if (ConstMapAllowsAllSkills(mapId)) {
                n = 1;
            }
            return n;
        }
        if (Hero())
            return GmProcs().accountSkillUnlocked(skill) ? 1 : 0;
        LOG_AT(1, "Skill bar: agent %u is neither the controlled character nor a hero; skill %u not placed", m_agent,
               skill);
        return 0;
    }
    // A skill from outside the bar placed into this slot.
    void GmSkSlotAssignSkill(u32 source) {
        const u32 skill = PlacedAs(source);
        if (!skill || skill == m_skill || skill >= SKILLS || !GmSkRecord(skill))
            return;
        const u32 allowed = AllowedCopies(skill);
        if (!allowed)
            return;
        const GmUiProcs& p = GmProcs();
        u32 bar[GM_SK_BAR_SLOTS] = {}, copies[GM_SK_BAR_SLOTS] = {};
        u32 usedCopies = 0, hotKeyOfCopyZero = GM_SK_BAR_SLOTS;
        // Going from the last slot down leaves hotKeyOfCopyZero at the lowest slot that holds copy
        // 0; GM_SK_BAR_SLOTS means none does.
        for (u32 k = GM_SK_BAR_SLOTS; k-- > 0;) {
            p.charSkillBarGet(m_agent, k, &bar[k], &copies[k]);
            if (bar[k] == skill) {
                // The mask has 32 bits, and a shift by 32 or more would be undefined, so higher
                // copy numbers are not recorded.
                if (copies[k] < 32)
                    usedCopies |= 1u << copies[k];
                if (copies[k] == 0)
                    hotKeyOfCopyZero = k;
            }
        }
        u32 copy = 0;
        // Finds the lowest copy number not on the bar. With copies 0 and 1 there the mask is 3 and
        // copy becomes 2: three allowed copies let it be placed, two lead to the move below.
        while (copy < 32 && (usedCopies & (1u << copy)))
            ++copy;
        if (copy >= allowed) {
            // Every allowed copy is on the bar: copy 0 moves here.
            if (hotKeyOfCopyZero < GM_SK_BAR_SLOTS)
                p.charSkillBarSet(m_agent, hotKeyOfCopyZero, 0, 0);
            // The old slot was emptied first, so that copy 0 is not on the bar twice.
            p.charSkillBarSet(m_agent, m_hotKey, skill, 0);
            return;
        }
        // A slot holding an id past the table (server data) conflicts with nothing.
        u32 known[GM_SK_BAR_SLOTS];
        for (u32 k = 0; k < GM_SK_BAR_SLOTS; ++k)
            known[k] = bar[k] < SKILLS ? bar[k] : 0;
        // Bit k of the result stands for slot k; each slot marked is emptied before the new skill
        // goes in.
        const u32 conflicts = ConstSkillBarConflicts(skill, m_hotKey, known);
        for (u32 k = 0; k < GM_SK_BAR_SLOTS; ++k) {
            if (!(conflicts & (1u << k)))
                continue;
            p.charSkillBarSet(m_agent, k, 0, 0);
            // bar still holds the ids read before the clearing, so the removed skill's name is at
            // hand for the notice.
            const ConstSkill* removed = GmSkRecord(bar[k]);
            if (removed && (removed->flags & GM_SK_FLAG_MAP_RESTRICTED_A))
                p.commPostText(CHAT_CHANNEL_NOTICE, TextEncode(TEXT_SKILL_REMOVED, TEXT_PARAM_NUM1, REMOVED_NOTICE_NUMBER,
                                                               TEXT_PARAM_SEGMENT1, TextEncodeId(removed->name), 0u));
        }
        p.charSkillBarSet(m_agent, m_hotKey, skill, copy);
    }

    void GmSkSlotUse(const FrameMouseMsg& mouse) {
        const GmUiProcs& p = GmProcs();
        // Tested before the styles and before the skill, so the agent action also goes out from an
        // empty slot or a deck builder button.
        if (p.actionKeyIsHeld() && MapKind() == MISSION_MAP_OUTPOST && m_agent) {
            p.charSendAgentAction(AGENT_ACTION_OUTPOST, m_agent);
            return;
        }
        if (Style(GM_SK_SLOT_STYLE_DECK_BUILDER_BUTTON)) {
            FrameBroadcast(UI_MSG_DECK_BUILDER_OPEN, m_agent, 0);
            return;
        }
        if (Style(GM_SK_SLOT_STYLE_USE)) {
            if (!m_skill)
                return;
            // On a game map a press on a usable slot ends here, even for a hero's bar, so no drag
            // starts. On other maps it goes on to the drag below.
            if (MapKind() == MISSION_MAP_GAME) {
                if (Controlled())
                    p.skillUseHotkey(m_agent, m_hotKey);
                return;
            }
        }
        if (!m_skill || !GmSkRecord(m_skill))
            return;
        FrameVec2 position{}, size{}, parent{};
        u32 anchor = 0;
        FrameGetMetrics(FrameGetChild(m_frameId, GM_SK_SLOT_CHILD_IMAGE), &position, &size, &parent, &anchor);
        // The frame id is copied so that the test after the drag frame's creation can ask whether
        // this slot still exists without reading the id from it.
        const FrameId self = m_frameId;
        if (const FrameId drag = FrameCreateDragFrame(0, GmCtlSkImageProc, 0, size, {size.x / 2, size.y / 2}))
            FrameSendMessage(drag, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skill, 0);
        // The drag data below is read from the members, so a slot whose frame has gone must stop
        // here.
        if (!FrameIsValid(self))
            return;
        // Naming its own hot key as the slot is what makes the receiving slot swap instead of
        // placing a new copy.
        const SkillDragData data{m_skill, m_agent, m_hotKey};
        FrameBeginDrag(self, mouse.button, 0, GM_DRAG_SKILL, &data, sizeof data);
    }

    u32 m_agent = 0, m_hotKey = 0, m_skill = 0, m_copy = 0;
    // Both start one past the valid range, so GmSkSlotApplyMode does nothing during creation, and
    // the first valid SetMode, even 0/0, counts as a change.
    u32 m_edge = GM_SK_EDGES, m_type = GM_SK_MODE_TYPES;
    bool m_darkened = false;
};

}  // namespace

// Fills the remaining and the full recharge in seconds, the full one never below the remaining
// one: 2500 ms of 8 s give 2.5 and 8, 12000 ms of 8 s give 12 and 12. Without a known recharge
// both are the remaining time, without an end both are infinite, and 0 ms gives 0 and 0.
void GmSkSlotRechargeShown(u32 remainingMs, u32 rechargeSeconds, float shown[2]) {
    shown[0] = shown[1] = 0;
    if (remainingMs == RECHARGE_ENDLESS) {
        shown[0] = shown[1] = std::numeric_limits<float>::infinity();
    } else if (remainingMs) {
        shown[0] = (float)remainingMs / 1000;
        shown[1] = std::max(shown[0], rechargeSeconds == RECHARGE_ENDLESS ? shown[0] : (float)rechargeSeconds);
    }
}

i32 GmSkSlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId >= UI_MSG_SKILL_ADRENALINE_GAIN && hdr.msgId <= UI_MSG_SKILL_BAR) {
        // A null word pointer turns the count to 0, whatever lparam says, and so fails every count
        // test in OnUiMessage.
        UiCtlInstanceGet<CGmSkSlot>(hdr)->OnUiMessage(hdr.msgId, (const uintptr_t*)wparam, wparam ? (u32)lparam : 0, 0);
        return 0;
    }
    switch (hdr.msgId) {
        case UI_MSG_PREF_FLAG_CHANGED:
            UiCtlInstanceGet<CGmSkSlot>(hdr)->OnUiMessage(hdr.msgId, (const uintptr_t*)wparam, 2, 0);
            return 0;
        case UI_MSG_DECK_BUILDER_DARKEN:
        case UI_MSG_HINT_HIGHLIGHT:
            // These two messages carry a plain value in wparam, which must not be passed on as a
            // pointer to words.
            UiCtlInstanceGet<CGmSkSlot>(hdr)->OnUiMessage(hdr.msgId, nullptr, 0, wparam);
            return 0;
        case GM_SK_SLOT_MSG_SET_AGENT: UiCtlInstanceGet<CGmSkSlot>(hdr)->SetAgent((u32)wparam); return 0;
        case GM_SK_SLOT_MSG_SET_MODE: UiCtlInstanceGet<CGmSkSlot>(hdr)->SetMode((u32)wparam, (u32)lparam); return 0;
        case FRAME_MSG_DRAG_OVER:
            UiCtlInstanceGet<CGmSkSlot>(hdr)->DragOver(*(const FrameDragMsg*)wparam);
            // The drag messages go on to FrameDefProc after the slot has dealt with them, unlike
            // the UI and slot messages above, which end here with 0.
            return FrameDefProc(hdr, wparam, lparam);
        case FRAME_MSG_DROP:
            UiCtlInstanceGet<CGmSkSlot>(hdr)->Drop(*(const FrameDragMsg*)wparam);
            return FrameDefProc(hdr, wparam, lparam);
        case FRAME_MSG_DRAG:
            // A wparam of 0 means that the drag has left the slot; other values need nothing from
            // the slot itself.
            if (!wparam)
                UiCtlInstanceGet<CGmSkSlot>(hdr)->DragLeft();
            return FrameDefProc(hdr, wparam, lparam);
        case FRAME_MSG_DRAG_END:
            UiCtlInstanceGet<CGmSkSlot>(hdr)->DragEnd(*(const FrameDragMsg*)wparam);
            return FrameDefProc(hdr, wparam, lparam);
        case FRAME_MSG_DRAG_MOVE:
            UiCtlInstanceGet<CGmSkSlot>(hdr)->DragMove(*(const FrameDragMsg*)wparam);
            return FrameDefProc(hdr, wparam, lparam);
        default: return UiCtlInstanceProc<CGmSkSlot>(hdr, wparam, lparam);
    }
}
