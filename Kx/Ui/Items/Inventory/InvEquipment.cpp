// The equipment panel: the agent chosen in the hero row, its nine equipment slots and, for the
// player's own character, the costumes, the cape, the visibility toggles, the carried gold and
// the equip-set button. Items are equipped by dropping them on a slot.
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmGold.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/Ui/Items/Inventory/Inv.h"
#include "Kx/Ui/Items/Inventory/InvInt.h"
#include "Kx/Ui/Items/ItemUiInt.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Equipment slot s is child 3 + s, so the nine slots take 3 to 11, and the four toggles take 17 to
// 20. New children must keep clear of both runs.
enum : u32 {
    EQ_CHILD_EQUIP_SETS = 1,
    EQ_CHILD_DOLL = 2,
    EQ_CHILD_SLOT0 = 3,
    EQ_CHILD_GOLD = 13,
    EQ_CHILD_CAPE = 15,
    EQ_CHILD_VIS0 = 17,
};
// Costume slots are numbers 7 and 8, the last two in the slot arrays below, which are indexed by
// equipment slot.
constexpr u32 EQ_COSTUME_SLOT0 = 7, EQ_COSTUME_SLOTS = 2, EQ_VIS_TOGGLES = 4;
const char16_t* const EQ_SLOT_NAMES[ITEM_EQUIP_SLOTS] = {u"PrimaryHand", u"SecondaryHand", u"ChestArmor",
                                                         u"LegArmor",    u"Helm",          u"Boots",
                                                         u"Gloves",      u"Costume1",      u"Costume2"};
const char16_t* const EQ_VIS_NAMES[EQ_VIS_TOGGLES] = {u"VisCape", u"VisHelm", u"VisCostume1", u"VisCostume2"};
constexpr u32 EQ_EMPTY_BACKGROUND[ITEM_EQUIP_SLOTS] = {6, 7, 1, 3, 0, 5, 2, 14, 9};
constexpr u32 EQ_BACKGROUND_ITEM = 16, EQ_CAPE_BACKGROUND = 17, EQ_CAPE_BACKGROUND_GUILD = 18;
constexpr u32 EQ_CAPE_LEVEL = 20;
constexpr u32 EQ_TEXT_EQUIP_SETS = 1160, EQ_TEXT_CAPE = 805, EQ_TEXT_CAPE_GUILD = 804;
constexpr u32 EQ_GOLD_STYLE = GOLD_STYLE_ALIGN_LEFT | GOLD_STYLE_CARRIED;  // 0x9000
constexpr u32 EQ_DOLL_MSG_AGENT = 84;
// The guild id that stands for the player's own guild, both in the level query and in the first
// word of UI_MSG_GUILD_LEVEL.
constexpr u32 EQ_OWN_GUILD = 0;

// Show picks the agent and its inventory, and Refresh then reads each slot from the item client
// into m_slotItem and the slot's frame. A drop goes the other way: the slot notifies, OnNotify
// broadcasts an equip request, and the display follows when an item message reaches RefreshItem.
// With agent 0 the slots are empty and drops are ignored.
class CInvEquipment final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId f = m_frameId;
        FrameSetMouseFlags(f, 0, ~0u);
        for (u32 msg :
             {UI_MSG_INVENTORY_GET_AGENT, UI_MSG_GUILD_JOINED, UI_MSG_GUILD_CLEARED, UI_MSG_GUILD_LEVEL,
              UI_MSG_ITEM_CHANGED, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_UNEQUIPPED})
            FrameRegisterBroadcast(f, msg);
        FrameCreate(f, UI_CTL_BTN_STYLE_FACE, EQ_CHILD_EQUIP_SETS, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(EQ_TEXT_EQUIP_SETS), u"ConfigEquipSets");
        // The doll is optional: without a procedure the child is missing, which is why Show tests
        // for it before sending.
        if (const FrameProc doll = GmProcs().dollProc)
            FrameCreate(f, 0, EQ_CHILD_DOLL, doll, 0, u"Doll");
        for (u32 s = 0; s < ITEM_EQUIP_SLOTS; ++s) {
            const FrameId slot = FrameCreate(f, 0, EQ_CHILD_SLOT0 + s, InvSlotProc, 0, EQ_SLOT_NAMES[s]);
            // The slot compares this single bit with the item's class mask. Slot 4, for example,
            // gets 16 and takes items whose mask contains 16.
            FrameSendMessage(slot, INV_SLOT_MSG_EQUIP_MASK, 1u << s, 0);
            // No inventory is set yet, so this gives the slot its empty background and its flags.
            Refresh(s);
        }
        const FrameId gold = FrameCreate(f, EQ_GOLD_STYLE, EQ_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        FrameAddClass(gold, UiCtlPanelProc, 0);
        FrameCreate(f, 0, EQ_CHILD_CAPE, InvSlotProc, 0, u"Cape");
        for (u32 i = 0; i < EQ_VIS_TOGGLES; ++i)
            FrameCreate(f, 0, EQ_CHILD_VIS0 + i, InvVisibilityStatusProc, i, EQ_VIS_NAMES[i]);
        FrameSetForm(f, u"Inventory-Equipment");
        // Comes after the children are created, since it looks up the cape slot and sends to it.
        RefreshCape();
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == EQ_CHILD_EQUIP_SETS && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotifyParent(m_frameId, INV_EQUIPMENT_NOTIFY_EQUIP_SETS, 0, 0);
            return;
        }
        // A child id below 3 wraps round to a huge s here, so the child id is tested as well
        // before s is used as an index.
        const u32 s = n.childId - EQ_CHILD_SLOT0;
        // For this notification data is the item id itself, not an address. Dropping an item on
        // the slot it already occupies sends nothing.
        if (n.childId >= EQ_CHILD_SLOT0 && s < ITEM_EQUIP_SLOTS && n.notifyId == INV_SLOT_NOTIFY_EQUIP &&
            (u32)n.data != m_slotItem[s] && m_agentId)
            FrameBroadcastWords(UI_MSG_ITEM_EQUIP, {n.data, m_agentId});
    }

    void Show(u32 agent) {
        // m_agentId starts at 0, so a first call with 0 also ends here and leaves the panel as
        // OnCreate made it.
        if (agent == m_agentId)
            return;
        m_agentId = agent;
        // Both ids are set before the slots are refreshed, because Refresh reads the inventory for
        // the item and the agent for the lock.
        m_inventoryId = agent ? GmItemGetAgentInventory(agent) : 0;
        const bool own = agent && agent == GmProcs().charGetControlledAgent();
        for (u32 child : {(u32)EQ_CHILD_EQUIP_SETS, (u32)EQ_CHILD_GOLD, (u32)EQ_CHILD_CAPE})
            FrameShow(FrameGetChild(m_frameId, child), own);
        for (u32 i = 0; i < EQ_VIS_TOGGLES; ++i)
            FrameShow(FrameGetChild(m_frameId, EQ_CHILD_VIS0 + i), own);
        for (u32 c = 0; c < EQ_COSTUME_SLOTS; ++c)
            FrameShow(FrameGetChild(m_frameId, EQ_CHILD_SLOT0 + EQ_COSTUME_SLOT0 + c), own);
        for (u32 s = 0; s < ITEM_EQUIP_SLOTS; ++s)
            Refresh(s);
        if (const FrameId doll = FrameGetChild(m_frameId, EQ_CHILD_DOLL))
            FrameSendMessage(doll, EQ_DOLL_MSG_AGENT, agent, 0);
    }
    // Flags are built from 0 and sent as a full set, because the slot replaces its flags instead
    // of merging them. INV_SLOT_ITEM is not among them, so a slot here takes equipment but no
    // plain moves.
    void Refresh(u32 s) {
        const FrameId slot = FrameGetChild(m_frameId, EQ_CHILD_SLOT0 + s);
        u32 usable = 0;
        const u32 item = m_inventoryId ? ItemCliGetEquipped(m_inventoryId, s, &usable) : 0;
        // Kept for OnNotify, which compares a dropped item with it, and for RefreshItem, which
        // finds the slot an item has left by it.
        m_slotItem[s] = item;
        FrameSendMessage(slot, INV_SLOT_MSG_ITEM, item, 0);
        u32 flags = 0;
        if (item && !usable)
            flags |= INV_SLOT_UNUSABLE;
        if (GmItemEquipMaskHasWeapon(1u << s))
            flags |= INV_SLOT_WEAPON;
        // A hero's armour is neither taken out nor replaced here.
        if (GmItemEquipMaskHasArmor(1u << s) && m_agentId && CharCliHeroFindByAgent(m_agentId))
            flags |= INV_SLOT_LOCKED;
        FrameSendMessage(slot, INV_SLOT_MSG_FLAGS, flags, 0);
        // An empty slot shows the picture for its place, cell 0 for slot 4 for instance; a filled
        // one shows the common item background.
        FrameSendMessage(slot, INV_SLOT_MSG_BACKGROUND, item ? EQ_BACKGROUND_ITEM : EQ_EMPTY_BACKGROUND[s],
                         0);
    }
    void RefreshItem(u32 item) {
        // Item 0 has to be turned away, or it would match each empty slot below.
        if (!m_inventoryId || !item)
            return;
        for (u32 s = 0; s < ITEM_EQUIP_SLOTS; ++s) {
            u32 usable = 0;
            // The kept id finds the slot the item was in, the client's answer the slot it is in
            // now. If an item goes from slot 0 to slot 1, slot 0 matches by the first test and
            // slot 1 by the second, and both are redrawn.
            if (m_slotItem[s] == item || ItemCliGetEquipped(m_inventoryId, s, &usable) == item)
                Refresh(s);
        }
    }
    void RefreshCape() {
        // The limit is inclusive: level 20 gives the guild background and tip, level 19 the plain
        // ones.
        const bool guild = GuildCliGetLevel(EQ_OWN_GUILD) >= EQ_CAPE_LEVEL;
        FrameShow(FrameGetChild(m_frameId, EQ_CHILD_VIS0), guild);
        const FrameId cape = FrameGetChild(m_frameId, EQ_CHILD_CAPE);
        FrameSendMessage(cape, INV_SLOT_MSG_BACKGROUND, guild ? EQ_CAPE_BACKGROUND_GUILD : EQ_CAPE_BACKGROUND,
                         0);
        ItemUiSetTip(cape, guild ? EQ_TEXT_CAPE_GUILD : EQ_TEXT_CAPE);
    }

    u32 m_agentId = 0;
    u32 m_inventoryId = 0;
    u32 m_slotItem[ITEM_EQUIP_SLOTS] = {};
};

}  // namespace

i32 InvEquipmentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const auto* w = (const uintptr_t*)wparam;
    switch (hdr.msgId) {
        case INV_EQUIPMENT_MSG_SHOW:
            UiCtlInstanceGet<CInvEquipment>(hdr)->Show((u32)wparam);
            return 0;
        case UI_MSG_INVENTORY_GET_AGENT:
            // This broadcast is a question: its first word is the address the shown agent is
            // written to. A null address is skipped.
            if (lparam >= 1 && w[0])
                *(uintptr_t*)w[0] = UiCtlInstanceGet<CInvEquipment>(hdr)->m_agentId;
            return 0;
        case UI_MSG_ITEM_CHANGED:
            if (lparam >= 1)
                UiCtlInstanceGet<CInvEquipment>(hdr)->RefreshItem((u32)w[0]);
            return 0;
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_UNEQUIPPED:
            // The item is the second word in these two messages but the first in
            // UI_MSG_ITEM_CHANGED, hence the different counts required.
            if (lparam >= 2)
                UiCtlInstanceGet<CInvEquipment>(hdr)->RefreshItem((u32)w[1]);
            return 0;
        case UI_MSG_GUILD_LEVEL:
            // Level changes of other guilds are passed over, as the cape depends on the player's
            // own.
            if (lparam >= 1 && w[0] == EQ_OWN_GUILD)
                UiCtlInstanceGet<CInvEquipment>(hdr)->RefreshCape();
            return 0;
        case UI_MSG_GUILD_JOINED:
        case UI_MSG_GUILD_CLEARED:
            UiCtlInstanceGet<CInvEquipment>(hdr)->RefreshCape();
            return 0;
        default:
            return UiCtlInstanceProc<CInvEquipment>(hdr, wparam, lparam);
    }
}
