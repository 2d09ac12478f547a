// The agent doll: a character doll that shows an agent of the world with its look, equipment
// and cape, follows its changes, takes items and gold dropped on it, and frames itself when
// hovered or selected.
#include "Kx/Ui/Game/GmAgentDoll.h"

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Game/GmDoll.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Child ids, not a stacking order: the z-orders given below are 0 for the doll, 1 for the panel
// and 2 for the highlight.
enum : u32 {
    AGENT_DOLL_CHILD_PANEL = 0,
    AGENT_DOLL_CHILD_DOLL = 1,
    AGENT_DOLL_CHILD_HIGHLIGHT = 2,
};
constexpr u32 AGENT_DOLL_PANEL_STYLE = 0x80, AGENT_DOLL_PANEL_CLASS = UI_CTL_PANEL_ALT;
constexpr u32 AGENT_DOLL_DOLL_STYLE = 0x4080, AGENT_DOLL_HIGHLIGHT_STYLE = 0x80;
constexpr u32 AGENT_DOLL_SLOTS = ITEM_EQUIP_SLOTS;
constexpr u32 AGENT_DOLL_LOOK_SLOTS = 5;
constexpr u32 AGENT_DOLL_NARROW_HERO = 16;
// Despite its name this is sent as a part mask, in the background message when there is no agent.
constexpr u32 AGENT_DOLL_EMPTY_BACKGROUND = 0xFFFFFFFFu;
constexpr u32 AGENT_DOLL_PORTRAIT_PARTS = 0xFF70;
constexpr u32 AGENT_DOLL_PORTRAIT_MODE = 3;
constexpr u32 AGENT_DOLL_GOLD_CARRY_LIMIT = 100000;
// Drag kinds and accept answers are separate number sets that overlap: 5 is the item kind but also
// the answer for gold. Compare a value only with constants of its own set.
constexpr u32 AGENT_DOLL_DRAG_GOLD = 4, AGENT_DOLL_DRAG_ITEM = 5;
constexpr u32 AGENT_DOLL_ACCEPT_GOLD = 5, AGENT_DOLL_ACCEPT_ITEM = 6;
constexpr u32 AGENT_DOLL_MAP_OUTPOST = 0, AGENT_DOLL_MAP_GAME = 1;
constexpr u32 AGENT_DOLL_MAP_TYPE_NO_COSTUME = 0x40000, AGENT_DOLL_MAP_TYPE_COSTUME_ANYWAY = 0x40000000;
constexpr u32 AGENT_DOLL_TIP_PLACEMENT = 4, AGENT_DOLL_TIP_ANCHOR = 2;
// The highlight frame: hover and selection art, 32 x 32 sliced in thirds, around the doll.
constexpr u32 HIGHLIGHT_ART_HOVER = 108170, HIGHLIGHT_ART_SELECTED = 108171;
constexpr Coord2u HIGHLIGHT_ART_SIZE{32, 32};
constexpr float HIGHLIGHT_GROW = 4;
constexpr u32 HIGHLIGHT_HOVER_OP = 7, HIGHLIGHT_HOVER_LAYER = 0;
constexpr u32 HIGHLIGHT_SELECTED_OP = 14, HIGHLIGHT_SELECTED_LAYER = 5;
constexpr u32 HIGHLIGHT_OP_ARG = 26;
constexpr u32 HIGHLIGHT_MSG_SELECTED = 70, HIGHLIGHT_MSG_HOVERED = 71;
constexpr u32 HIGHLIGHT_SELECTED = 0x1, HIGHLIGHT_HOVERED = 0x2;

// The frame drawn around the doll. Two state bits, hover and selection, are kept apart and painted
// on different layers, so both can show at once.
class CGmAgentDollHighlight final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override { FrameSetMouseFlags(m_frameId, 0, ~0u); }
    void OnPainted(const FramePaintedMsg& painted) override {
        const FrameRect& r = painted.rect;
        // Grows the art past the frame on each side: a rect from 0, 0 to 100, 200 is drawn from
        // -4, -4 to 104, 204.
        const FrameRect grown{r.x0 - HIGHLIGHT_GROW, r.y0 - HIGHLIGHT_GROW, r.x1 + HIGHLIGHT_GROW, r.y1 + HIGHLIGHT_GROW};
        char16_t path[FILE_ID_MAX_PATH];
        // Art is added only for a layer named in the paint message's mask; the selection art below
        // follows the same rule.
        if ((m_state & HIGHLIGHT_HOVERED) && (painted.layerMask & (1u << HIGHLIGHT_HOVER_LAYER))) {
            FilePathFromId(HIGHLIGHT_ART_HOVER, path);
            FrameAddArtSlicedThirds(m_frameId, grown, path, HIGHLIGHT_ART_SIZE, HIGHLIGHT_HOVER_OP, HIGHLIGHT_OP_ARG,
                                    HIGHLIGHT_HOVER_LAYER, nullptr);
        }
        if ((m_state & HIGHLIGHT_SELECTED) && (painted.layerMask & (1u << HIGHLIGHT_SELECTED_LAYER))) {
            FilePathFromId(HIGHLIGHT_ART_SELECTED, path);
            FrameAddArtSlicedThirds(m_frameId, grown, path, HIGHLIGHT_ART_SIZE, HIGHLIGHT_SELECTED_OP,
                                    HIGHLIGHT_OP_ARG, HIGHLIGHT_SELECTED_LAYER, nullptr);
        }
    }
    // Changes one bit and leaves the other alone. An unchanged state returns early, so repeated
    // hover messages cause no repaint.
    void Set(u32 bit, bool on) {
        const u32 state = on ? (m_state | bit) : (m_state & ~bit);
        if (state == m_state)
            return;
        m_state = state;
        FrameInvalidateContent(m_frameId);
    }
    u32 m_state = 0;
};

i32 HighlightProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The instance pointer is checked first because Set needs a live object. Before creation these
    // messages fall through to the common instance proc.
    if ((hdr.msgId == HIGHLIGHT_MSG_SELECTED || hdr.msgId == HIGHLIGHT_MSG_HOVERED) && hdr.param && *hdr.param) {
        UiCtlInstanceGet<CGmAgentDollHighlight>(hdr)->Set(
            hdr.msgId == HIGHLIGHT_MSG_SELECTED ? HIGHLIGHT_SELECTED : HIGHLIGHT_HOVERED, wparam != 0);
        return 0;
    }
    return UiCtlInstanceProc<CGmAgentDollHighlight>(hdr, wparam, lparam);
}

// How much gold can still move to the character: the other amount the item client holds, at
// most what the carry limit leaves.
u32 AgentDollGoldRoom() {
    const u32 carried = ItemCliGetGold();
    // Leaving here keeps the unsigned subtraction below from wrapping. With 99000 carried and 5000
    // in storage, the room is 1000.
    if (carried >= AGENT_DOLL_GOLD_CARRY_LIMIT)
        return 0;
    const u32 other = ItemCliGetStorageGold();
    const u32 room = AGENT_DOLL_GOLD_CARRY_LIMIT - carried;
    return other < room ? other : room;
}

// The broadcasts an instance registers for. A new message needs an entry here and a case in
// OnUiMessage; with only one of them it has no effect.
const u32 AGENT_DOLL_UI_MSGS[] = {UI_MSG_CHAR_VIEW_CREATED, UI_MSG_HERO_DATA_CHANGED, UI_MSG_STAT_VIS_CHANGED,
                                  UI_MSG_GUILD_JOINED,      UI_MSG_GUILD_CLEARED,     UI_MSG_GUILD_MESSAGE_133,
                                  UI_MSG_ITEM_EQUIPPED,     UI_MSG_ITEM_UNEQUIPPED};

// Owns the panel, doll and highlight children and translates agent data into character doll
// messages. It keeps the agent id and an optional cape of its own; the rest is read from the
// world, character, item and guild clients whenever it is needed.
class CGmAgentDoll final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        m_style = FrameTestStyles(m_frameId, ~0u);
        if (m_style & GM_AGENT_DOLL_STYLE_PANEL) {
            const FrameId panel =
                FrameCreate(m_frameId, AGENT_DOLL_PANEL_STYLE, AGENT_DOLL_CHILD_PANEL, FrameDefProc, 0, nullptr);
            FrameAddClass(panel, UiCtlPanelProc, AGENT_DOLL_PANEL_CLASS);
            FrameSetZOrder(panel, 1);
            FrameSetMouseFlags(panel, 0, ~0u);
        }
        const FrameProc dollProc = GmProcs().charDollProc;
        if (dollProc) {
            u32 style = AGENT_DOLL_DOLL_STYLE;
            if (m_style & GM_AGENT_DOLL_STYLE_BACKGROUND)
                style |= GM_DOLL_STYLE_BACKGROUND;
            const FrameId doll = FrameCreate(m_frameId, style, AGENT_DOLL_CHILD_DOLL, dollProc, 0, u"Doll");
            FrameSetZOrder(doll, 0);
            // Hidden until SetAgent is given a nonzero agent.
            FrameShow(doll, false);
        }
        FrameSetMouseFlags(m_frameId, MOUSE_FLAG_DROP, 0);
        for (const u32 msg : AGENT_DOLL_UI_MSGS)
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnDestroy() override { delete m_cape; }

    void OnLayout(const FrameMsgLayout& layout) override {
        // Children that do not exist are skipped: the panel depends on a style, the doll on its
        // proc, and the highlight is made on first use.
        for (const u32 child : {AGENT_DOLL_CHILD_PANEL, AGENT_DOLL_CHILD_DOLL, AGENT_DOLL_CHILD_HIGHLIGHT}) {
            if (const FrameId f = FrameGetChild(m_frameId, child))
                FrameSetRect(f, FrameVec2{0, 0}, FrameVec2{layout.clientWidth, layout.clientHeight});
        }
    }

    // Passes the doll's mouse-down and hover on to the parent under this control's own notify ids,
    // with the data unchanged.
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != AGENT_DOLL_CHILD_DOLL)
            return;
        if (n.notifyId == GM_DOLL_NOTIFY_MOUSE_DOWN)
            FrameNotifyParent(m_frameId, GM_AGENT_DOLL_NOTIFY_CLICK, n.data, 0);
        else if (n.notifyId == GM_DOLL_NOTIFY_HOVER)
            FrameNotifyParent(m_frameId, GM_AGENT_DOLL_NOTIFY_HOVER, n.data, 0);
    }

    i32 OnControl(u32 msgId, uintptr_t wparam);
    void OnUiMessage(u32 msgId, const uintptr_t* words);
    u32 DragAnswer(u32 kind, const void* data) const;
    void Drop(const FrameDragMsg& drag);
    u32 Agent() const { return m_agent; }

private:
    FrameId Doll() const { return FrameGetChild(m_frameId, AGENT_DOLL_CHILD_DOLL); }
    void ToDoll(u32 msgId, uintptr_t wparam) const {
        if (const FrameId doll = Doll())
            FrameSendMessage(doll, msgId, wparam, 0);
    }
    // Agent 0 never counts as controlled, even if the world reports 0 as the controlled agent.
    bool IsControlled() const { return m_agent && m_agent == GmWorldGet().ControlledAgent(); }
    void SetAgent(u32 agent);
    void Model();
    void Cape();
    void DisplayFlags();
    void Highlight(u32 msgId, uintptr_t on);

    u32 m_style = 0;
    u32 m_agent = 0;
    CompositeTabard* m_cape = nullptr;
};

// Switches the doll to another agent: empties the slots, sends model, cape and flags, then fills
// the slots from the agent's inventory. Setting the current agent again does nothing, so later
// changes arrive through OnUiMessage instead.
void CGmAgentDoll::SetAgent(u32 agent) {
    if (agent == m_agent)
        return;
    m_agent = agent;
    const FrameId doll = Doll();
    if (doll)
        FrameShow(doll, agent != 0);
    // With no agent the doll is only hidden and loses its tooltip. Its old items stay until the
    // next agent clears them.
    if (!agent) {
        if (doll)
            FrameClearTooltip(doll);
        return;
    }
    // Emptied first because the filling loop below can stop after slot 1, which would leave the
    // previous agent's items in the later slots.
    for (u32 slot = 0; slot < AGENT_DOLL_SLOTS; ++slot) {
        const GmDollItem empty{0, slot, 0};
        ToDoll(GM_DOLL_MSG_SET_ITEM, (uintptr_t)&empty);
    }
    Model();
    Cape();
    DisplayFlags();
    const u32 inventory = GmWorldGet().AgentInventory(agent);
    const bool ownLook = CharCliAgentGetAppearance(agent) != 0;
    for (u32 slot = 0; slot < AGENT_DOLL_SLOTS; ++slot) {
        // An agent with an appearance takes only slots 0 and 1 from its inventory. If it is not
        // the controlled agent, Model has already sent its equipment models.
        if (ownLook && slot >= 2)
            break;
        u32 state = 0;
        u32 item = inventory ? ItemCliGetEquipped(inventory, slot, &state) : 0;
        // An item whose state comes back 0 is shown as an empty slot, and so is a slot of an agent
        // without an inventory.
        if (!state)
            item = 0;
        const GmDollItem rec{item, slot, 0};
        ToDoll(GM_DOLL_MSG_SET_ITEM, (uintptr_t)&rec);
    }
    if ((m_style & GM_AGENT_DOLL_STYLE_NAME_TIP) && doll) {
        if (const char16_t* name = GmWorldGet().AgentName(agent)) {
            // Counts bytes, two for each UTF-16 unit, and the call adds two for the terminator: a
            // name of 4 units gives 8 and passes 10.
            u32 bytes = 0;
            while (name[bytes / 2])
                bytes += 2;
            FrameSetTooltip(doll, 0, UiTipTextProc, (uintptr_t)name, bytes + 2);
            FrameSetTooltipPlacement(doll, AGENT_DOLL_TIP_PLACEMENT, AGENT_DOLL_TIP_ANCHOR, FrameVec2{0, 0});
        }
    }
}

// Picks the figure from the first source that fits: the controlled character, an agent with an
// appearance, a hero, a pet, and last the composite of the agent's view. The order matters,
// because a branch that matches returns without trying the later ones.
void CGmAgentDoll::Model() {
    if (!m_agent)
        return;
    const float position[3] = {0, 0, 0};
    // The controlled character takes its appearance from the composite summary, not from the
    // character client's agent data.
    if (IsControlled()) {
        ToDoll(GM_DOLL_MSG_USE_COMPOSITE, 0);
        CompositeSummary summary{};
        CompositeGetSummary(nullptr, &summary);
        ToDoll(GM_DOLL_MSG_SET_APPEARANCE, summary.appearance);
        return;
    }
    if (const u32 look = CharCliAgentGetAppearance(m_agent)) {
        ToDoll(GM_DOLL_MSG_USE_COMPOSITE, 0);
        ToDoll(GM_DOLL_MSG_SET_APPEARANCE, look);
        for (u32 id = 0; id < AGENT_DOLL_LOOK_SLOTS; ++id) {
            const u32 e = CharCliAgentGetEquipModel(m_agent, id), f = CharCliAgentGetEquipData(m_agent, id);
            // The low half is the model and the high half goes along as a second value: 0x00030012
            // becomes 0x12 and 3. A zero low half means there is nothing to send.
            if (e & 0xFFFF) {
                const GmDollItemModel rec{e & 0xFFFF, e >> 16, f};
                ToDoll(GM_DOLL_MSG_SET_ITEM_MODEL, (uintptr_t)&rec);
            }
        }
        return;
    }
    if (const u32 heroId = GmWorldGet().AgentHero(m_agent)) {
        const CharCliHeroData* hero = CharCliHeroFind(heroId);
        // Hero data may not be there yet. The doll keeps what it shows, and
        // UI_MSG_HERO_DATA_CHANGED runs Model again.
        if (!hero)
            return;
        HModel model = nullptr;
        HComposite composite = CompositeCreateMonster(hero->lookModels[0], hero->lookModels[1], position, &model, nullptr);
        // Only the composite is needed, so the model handle is closed at once. The composite
        // handle is closed after the message has been sent, and the pet and view branches do the
        // same.
        HandleCloseSafe(model);
        if (composite) {
            ToDoll(heroId == AGENT_DOLL_NARROW_HERO ? GM_DOLL_MSG_USE_COMPOSITE_NARROW : GM_DOLL_MSG_USE_COMPOSITE,
                   (uintptr_t)composite);
            HandleCloseSafe(composite);
        }
        return;
    }
    CharCliPet pet{};
    if (CharCliPetGet(m_agent, &pet)) {
        HModel model = nullptr;
        HComposite composite = CompositeCreateMonster(pet.data1, pet.data2, position, &model, nullptr);
        HandleCloseSafe(model);
        if (composite) {
            ToDoll(GM_DOLL_MSG_USE_COMPOSITE, (uintptr_t)composite);
            HandleCloseSafe(composite);
        }
        return;
    }
    if (const auto viewComposite = GmProcs().avGetComposite) {
        HModel model = nullptr;
        HComposite composite = viewComposite(m_agent, &model);
        HandleCloseSafe(model);
        // Without a composite the current figure stays; UI_MSG_CHAR_VIEW_CREATED for this agent
        // gives another try.
        if (composite) {
            ToDoll(GM_DOLL_MSG_USE_COMPOSITE, (uintptr_t)composite);
            HandleCloseSafe(composite);
        }
    }
}

// A cape set by message wins for any agent. Otherwise the controlled character wears its own
// guild's cape, and everyone else gets none.
void CGmAgentDoll::Cape() {
    if (m_cape) {
        ToDoll(GM_DOLL_MSG_SET_CAPE, (uintptr_t)m_cape);
        return;
    }
    if (IsControlled()) {
        if (const u32* cape = GuildCliGetCape(GuildCliGetOwnRecord())) {
            // Lives on the stack, so the pointer in the message is good only until the send
            // returns.
            CompositeTabard tabard{cape[0], cape[1], cape[2], cape[3], cape[4], cape[5], cape[6]};
            ToDoll(GM_DOLL_MSG_SET_CAPE, (uintptr_t)&tabard);
            return;
        }
    }
    ToDoll(GM_DOLL_MSG_SET_CAPE, 0);
}

// Turns the visibility mask into four doll flags, where a set mask bit clears its flag. Agents
// other than the controlled one send 0.
void CGmAgentDoll::DisplayFlags() {
    u32 value = 0;
    if (IsControlled()) {
        const u32 m = CharCliGetStatVisMask();
        const u32 kind = GmWorldGet().MapKind();
        if (kind == AGENT_DOLL_MAP_OUTPOST) {
            // An outpost reads bits 0x02, 0x08, 0x20 and 0x80; a game map reads the bit just below
            // each. A mask of 0x0A in an outpost clears the first two flags and gives 4 + 8 = 12.
            value = (m & 0x02 ? 0 : 1) | (m & 0x08 ? 0 : 2) | (m & 0x20 ? 0 : 4) | (m & 0x80 ? 0 : 8);
        } else if (kind == AGENT_DOLL_MAP_GAME) {
            value = (m & 0x01 ? 0 : 1) | (m & 0x04 ? 0 : 2) | (m & 0x10 ? 0 : 4) | (m & 0x40 ? 0 : 8);
            const u32 type = GmWorldGet().MapType();
            // On such maps the flags 4 and 8 are forced on whatever the mask says, unless the
            // second type bit lifts the rule.
            if ((type & AGENT_DOLL_MAP_TYPE_NO_COSTUME) && !(type & AGENT_DOLL_MAP_TYPE_COSTUME_ANYWAY))
                value |= 0x0C;
        }
        // A cape set by message overrides the player's choice: flag 1 is cleared and flags 4 and 8
        // are set, so 3 becomes 14.
        if (m_cape)
            value = (value & ~1u) | 0x0C;
    }
    const GmDollFlags rec{0xFFFFFFFFu, value};
    ToDoll(GM_DOLL_MSG_SET_FLAGS, (uintptr_t)&rec);
}

// Creates the highlight on the first message, even one that turns it off, and then passes the
// message on. Hover and selection share the one frame.
void CGmAgentDoll::Highlight(u32 msgId, uintptr_t on) {
    FrameId frame = FrameGetChild(m_frameId, AGENT_DOLL_CHILD_HIGHLIGHT);
    if (!frame) {
        frame = FrameCreate(m_frameId, AGENT_DOLL_HIGHLIGHT_STYLE, AGENT_DOLL_CHILD_HIGHLIGHT, HighlightProc, 0, nullptr);
        FrameSetZOrder(frame, 2);
    }
    FrameSendMessage(frame, msgId, on, 0);
}

i32 CGmAgentDoll::OnControl(u32 msgId, uintptr_t wparam) {
    switch (msgId) {
    case GM_AGENT_DOLL_MSG_SET_AGENT:
        SetAgent((u32)wparam);
        return 0;
    case GM_AGENT_DOLL_MSG_SET_BACKGROUND: {
        ASSERTMSG(FrameTestStyles(m_frameId, GM_AGENT_DOLL_STYLE_BACKGROUND),
                  "FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND)");
        ASSERTMSG(wparam, "data");
        const auto& rec = *reinterpret_cast<const GmAgentDollBackground*>(wparam);
        GmDollBackground bg{};
        // Splits the colour from the low byte up: 0x80102030 is stored as 0x30, 0x20, 0x10, 0x80.
        bg.color[0] = (u8)rec.argb;
        bg.color[1] = (u8)(rec.argb >> 8);
        bg.color[2] = (u8)(rec.argb >> 16);
        bg.color[3] = (u8)(rec.argb >> 24);
        bg.immediate = rec.immediate;
        ToDoll(GM_DOLL_MSG_SET_BACKGROUND, (uintptr_t)&bg);
        // With no agent there is no look to send, so the doll gets a fixed appearance and a full
        // part mask along with the background.
        if (!m_agent) {
            ToDoll(GM_DOLL_MSG_SET_APPEARANCE, CharCliAppearancePack(3, 1));
            ToDoll(GM_DOLL_MSG_SET_PART_MASK, AGENT_DOLL_EMPTY_BACKGROUND);
        }
        return 0;
    }
    case GM_AGENT_DOLL_MSG_SET_SELECTED:
        Highlight(HIGHLIGHT_MSG_SELECTED, wparam);
        return 0;
    case GM_AGENT_DOLL_MSG_SET_HOVERED:
        Highlight(HIGHLIGHT_MSG_HOVERED, wparam);
        return 0;
    case GM_AGENT_DOLL_MSG_SET_VIEW: {
        ASSERTMSG(wparam, "data");
        const auto& rec = *reinterpret_cast<const GmAgentDollView*>(wparam);
        const GmDollView view{rec.x, rec.y, rec.zoom};
        ToDoll(GM_DOLL_MSG_SET_VIEW, (uintptr_t)&view);
        return 0;
    }
    case GM_AGENT_DOLL_MSG_SET_CAPE:
        // Replaces the owned copy; the caller's record is needed only during the call. Passing 0
        // goes back to the guild cape or none. DisplayFlags has to follow because it depends on
        // whether a cape is set.
        delete m_cape;
        m_cape = wparam ? new CompositeTabard(*reinterpret_cast<const CompositeTabard*>(wparam)) : nullptr;
        Cape();
        DisplayFlags();
        return 0;
    case GM_AGENT_DOLL_MSG_CAMERA: {
        ASSERTMSG(wparam, "data");
        const auto& rec = *reinterpret_cast<const GmAgentDollCamera*>(wparam);
        const GmDollCameraRequest request{rec.mode, rec.immediate};
        ToDoll(GM_DOLL_MSG_CAMERA, (uintptr_t)&request);
        // The portrait mask needs both the portrait mode and an immediate move. Any other camera
        // request sends 0, which also replaces an earlier portrait mask.
        ToDoll(GM_DOLL_MSG_SET_PART_MASK,
               rec.mode == AGENT_DOLL_PORTRAIT_MODE && rec.immediate ? AGENT_DOLL_PORTRAIT_PARTS : 0);
        return 0;
    }
    default:
        return 0;
    }
}

void CGmAgentDoll::OnUiMessage(u32 msgId, const uintptr_t* words) {
    if (!m_agent || !words)
        return;
    switch (msgId) {
    case UI_MSG_CHAR_VIEW_CREATED:
        if ((u32)words[0] == m_agent)
            Model();
        return;
    case UI_MSG_HERO_DATA_CHANGED:
        // The agent is the second word here, unlike in UI_MSG_CHAR_VIEW_CREATED, where it is the
        // first.
        if ((u32)words[1] == m_agent)
            Model();
        return;
    case UI_MSG_STAT_VIS_CHANGED:
        if (IsControlled())
            DisplayFlags();
        return;
    case UI_MSG_GUILD_JOINED:
    case UI_MSG_GUILD_CLEARED:
    case UI_MSG_GUILD_MESSAGE_133:
        Cape();
        return;
    case UI_MSG_ITEM_EQUIPPED:
    case UI_MSG_ITEM_UNEQUIPPED: {
        const u32 inventory = (u32)words[0];
        // Equip messages name an inventory, not an agent. Inventory 0 is refused first, so an
        // agent without one cannot match.
        if (!inventory || inventory != GmWorldGet().AgentInventory(m_agent))
            return;
        const u32 slot = (u32)words[2];
        // An equip message whose fourth word is 0 empties the slot, in line with the state rule in
        // SetAgent.
        const u32 item = msgId == UI_MSG_ITEM_EQUIPPED && words[3] ? (u32)words[1] : 0;
        const GmDollItem rec{item, slot, 0};
        ToDoll(GM_DOLL_MSG_SET_ITEM, (uintptr_t)&rec);
        return;
    }
    default:
        return;
    }
}

// Answers whether a drag would be accepted, with 0 for no. It changes nothing, so it can run on
// each drag-over message as well as from Drop.
u32 CGmAgentDoll::DragAnswer(u32 kind, const void* data) const {
    // Gold is welcome only on the controlled character, and only while storage holds some and the
    // carry limit leaves room.
    if (kind == AGENT_DOLL_DRAG_GOLD)
        return IsControlled() && AgentDollGoldRoom() ? AGENT_DOLL_ACCEPT_GOLD : 0;
    if (kind != AGENT_DOLL_DRAG_ITEM || !data || !m_agent)
        return 0;
    const u32 item = *static_cast<const u32*>(data);
    const GmUiProcs& p = GmProcs();
    if (!item || !GmWorldGet().AgentInventory(m_agent) || !p.itemHasDetail || !p.itemHasDetail(item))
        return 0;
    const u32 mask = p.itemGetTypeClassMask ? p.itemGetTypeClassMask(item) : 0;
    // Items whose class mask includes armour are refused for heroes; other items with detail data
    // can still be dropped on them.
    if (GmItemEquipMaskHasArmor(mask & EQUIP_MASK_ALL) && GmWorldGet().AgentHero(m_agent))
        return 0;
    return AGENT_DOLL_ACCEPT_ITEM;
}

void CGmAgentDoll::Drop(const FrameDragMsg& drag) {
    // The check runs again because the drop is a separate message and the agent or item may have
    // changed since the last drag-over. Acceptance also guarantees that the data pointer read
    // below is not null.
    if (drag.dragType != AGENT_DOLL_DRAG_ITEM || DragAnswer(drag.dragType, drag.data) != AGENT_DOLL_ACCEPT_ITEM)
        return;
    FrameBroadcastWords(UI_MSG_ITEM_EQUIP, {*static_cast<const u32*>(drag.data), m_agent});
}

}  // namespace

i32 GmAgentDollProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // True once an instance exists. Messages that come earlier, such as those that create it, go
    // straight to the common instance proc at the end.
    const bool live = hdr.param && *hdr.param;
    // The doll fades with its owner: its opacity goes on to the figure.
    if (live && hdr.msgId == GM_DOLL_MSG_SET_OPACITY) {
        if (const FrameId doll = FrameGetChild(hdr.frameId, AGENT_DOLL_CHILD_DOLL))
            FrameSendMessage(doll, GM_DOLL_MSG_SET_OPACITY, wparam, 0);
        return 0;
    }
    if (live && hdr.msgId >= FRAME_MSG_EX && hdr.msgId < GM_DOLL_MSG_EX) {
        // The character doll's own messages go to the doll child, never to the agent doll.
        LogMsg(2, "Agent doll: message %u belongs to the character doll; refused", hdr.msgId);
        return 0;
    }
    // Message ids are split by range: this control's own messages lie below 0x10000000, and UI
    // broadcasts start there and carry a word array in wparam.
    if (live && hdr.msgId >= GM_DOLL_MSG_EX && hdr.msgId < 0x10000000u)
        return UiCtlInstanceGet<CGmAgentDoll>(hdr)->OnControl(hdr.msgId, wparam);
    if (live && hdr.msgId >= 0x10000000u) {
        UiCtlInstanceGet<CGmAgentDoll>(hdr)->OnUiMessage(hdr.msgId, reinterpret_cast<const uintptr_t*>(wparam));
        return 0;
    }
    if (live && hdr.msgId == FRAME_MSG_DRAG_OVER && wparam) {
        const auto& drag = *reinterpret_cast<const FrameDragMsg*>(wparam);
        // The answer is written only when the drag is accepted, so a refusal leaves the caller's
        // value as it was.
        if (const u32 answer = UiCtlInstanceGet<CGmAgentDoll>(hdr)->DragAnswer(drag.dragType, drag.data))
            *reinterpret_cast<uintptr_t*>(drag.accepted) = answer;
        return 0;
    }
    // Unlike the branches above, a drop does not return here and goes on to the common instance
    // proc as well.
    if (live && hdr.msgId == FRAME_MSG_DROP && wparam)
        UiCtlInstanceGet<CGmAgentDoll>(hdr)->Drop(*reinterpret_cast<const FrameDragMsg*>(wparam));
    return UiCtlInstanceProc<CGmAgentDoll>(hdr, wparam, lparam);
}
