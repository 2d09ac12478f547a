// The inventory slot: an item shown over its background, picked up by a drag of 3 units, dropped
// on by the frame system's drag protocol, and the item-on-item drops (upgrade, dye, tool,
// salvage) it carries out itself. Plain moves are reported to the parent, which decides.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/Ui/Items/Inventory/Inv.h"
#include "Kx/Ui/Items/ItemUiInt.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Kx/Ui/Items/Marketplace/Marp.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Accept codes of a drag over a slot.
enum : u32 {
    // A code other than 0 lights the slot up during the drag. OnDrop acts on neither 0 nor 8, so a
    // slot whose bag is in use can light up and still take nothing.
    ACCEPT_NONE = 0,
    ACCEPT_UPGRADE = 2,
    ACCEPT_MOVE = 3,
    ACCEPT_EQUIP = 6,
    ACCEPT_DYE = 7,
    ACCEPT_BAG_IN_USE = 8,
    ACCEPT_SALVAGE_PLAIN = 11,
    ACCEPT_SALVAGE = 12,
    ACCEPT_TOOL = 13,
};
// Bits of m_mouseState. A press sets the first, and the start of a drag adds the second; a release
// or the drag's end clears both.
constexpr u32 SLOT_PRESS_PENDING = 0x1, SLOT_DRAGGING = 0x2;
// Compared with the squared distance, which saves a square root: a move of (2, 2) gives 8 and is
// still a click, (3, 0) gives 9 and starts a drag.
constexpr float SLOT_DRAG_DISTANCE_SQ = 9;
constexpr float SLOT_HOVER_SECONDS = 0.5f;
constexpr u32 SLOT_HOVER_TIMER = 0;
// The grab point is half the size, so the cursor holds the dragged picture at its centre.
constexpr FrameVec2 SLOT_DRAG_SIZE = {39, 48}, SLOT_DRAG_GRAB = {19.5f, 24};
constexpr u32 SLOT_BACKGROUND_LAYER = 0;
constexpr u32 SLOT_AGGREGATE_BAG = 4;  // a bag placed here is the aggregate window's

// Sounds.
constexpr u32 SOUND_DYE = 91632, SOUND_TOOL = 91622;
// Item data flags the drop rules test.
constexpr u32 FLAG_NOT_DYEABLE_CLASS = 9;  // an item-type class dyed at once
constexpr u32 FLAG_UPGRADE_REPLACES = 0x4000000, FLAG_UPGRADE_OPEN = 0x8000000, FLAG_NO_SALVAGE = 0x10000000;
constexpr u32 FLAG_SALVAGE_RARE = 0x800000, FLAG_SALVAGE_ANY = 0x4110000, FLAG_SALVAGE_PLAIN = 0x420000;
constexpr u32 FLAG_SALVAGE_NOT_PLAIN = 0x1100;
// Compared with ItemCliGetCode606 of the dragged tool in the salvage rules.
constexpr u32 TOOL_KIND_EXPERT = 3, TOOL_KIND_PERFECT = 6;

// The backgrounds (ItemUiArt.h), shared by every slot.
constexpr u32 BACKGROUND_OPEN_BAG = ITEM_SLOT_CELL_OPEN_BAG, BACKGROUND_ITEM = ITEM_SLOT_CELL_ITEM;
// Created by the first slot and closed by the last one, as counted in s_backgroundUsers. Slots
// must therefore raise and lower the count exactly once each.
HFrameImageList s_backgrounds = nullptr;
u32 s_backgroundUsers = 0;

// An item without data, such as one that is gone, reads as having no flags, so flag tests on it
// fail instead of reading through null.
u32 ItemFlags(u32 item) {
    const ItemData* d = ItemCliGetData(item);
    return d ? d->flags : 0;
}

u32 ItemType(u32 item) {
    const ItemData* d = ItemCliGetData(item);
    return d ? d->type : 0;
}

// The bag slot a bag item is placed in. It starts as ITEM_BAG_SLOT_NONE, so that is the answer if
// the client fills nothing in.
u32 PlacedAt(u32 item) {
    u32 bagSlot = ITEM_BAG_SLOT_NONE, count = 0;
    ItemCliGetProvidedBag(item, &bagSlot, &count);
    return bagSlot;
}

u32 HeldIn(u32 item) {
    u32 bagSlot = ITEM_BAG_SLOT_NONE, count = 0;
    ItemCliGetProvidedBag(item, &bagSlot, &count);
    return count;
}

bool Equipped(u32 item) {
    return ItemCliGetEquipSlot(item) < ITEM_EQUIP_SLOTS;
}

// A slot plays both ends of a drag. As the source it goes from OnMouseDown through OnMouseMove to
// BeginItemDrag, or starts at StartTargetDrag, then gets OnDragSourceMove and at last OnDragEnd.
// As the target it gets OnDragEnter, OnDragOver, which writes an accept code, and OnDrop, which
// reads that code back. Whatever changes the appearance ends in RefreshLook, which sends the bits
// from Look to the item image on the same frame.
class CInvSlot final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // The count is tested before it is raised, so the list is created when it was 0.
        if (!s_backgroundUsers++) {
            char16_t art[FILE_ID_MAX_PATH];
            FilePathFromId(ITEM_ART_SLOTS, art);
            s_backgrounds = FrameImageListCreate(0, 7, 0, {ITEM_SLOT_CELL_W, ITEM_SLOT_CELL_H},
                                                 {ITEM_UI_ART_FILES[0].width, ITEM_UI_ART_FILES[0].height}, art,
                                                 ITEM_SLOT_CELLS);
        }
        const FrameId f = m_frameId;
        FrameRegisterBroadcast(f, UI_MSG_ITEM_ICON_FORGOTTEN);
        FrameSetMouseFlags(f, MOUSE_FLAG_DROP, 0);
        FrameSetGamepadFlags(f, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
        // The item image is added as a class to this same frame, which is why SetItem and
        // RefreshLook send their ITEM_IMAGE messages to m_frameId.
        if (const FrameProc image = GmProcs().itemImageProc)
            FrameAddClass(f, image, 0);
        FrameRegisterBroadcast(f, UI_MSG_ITEM_REMOVED);
        // Sent after the class is added, so that the image starts with a look that fits the empty
        // slot.
        RefreshLook();
    }
    void OnDestroy() override {
        if (!--s_backgroundUsers) {
            HandleCloseSafe(s_backgrounds);
            s_backgrounds = nullptr;
        }
        ReleaseOverlay();
        // A slot destroyed in the middle of its own drag takes the drag frame with it.
        if (m_mouseState & SLOT_DRAGGING)
            FrameDestroyDragFrame();
    }
    void OnPainted(const FramePaintedMsg& p) override {
        if (!(p.layerMask & (1u << SLOT_BACKGROUND_LAYER)) || m_background == INV_SLOT_BACKGROUND_NONE)
            return;
        // While the item is being dragged, or is dimmed or unusable, no background is painted.
        if ((m_flags & (INV_SLOT_DRAGGING | INV_SLOT_UNUSABLE)) || m_dimmed)
            return;
        // The other backgrounds are pictures for an empty slot and give way to an item; the
        // open-bag and item cells are painted beneath one.
        if (m_background != BACKGROUND_OPEN_BAG && m_background != BACKGROUND_ITEM && m_itemId)
            return;
        FrameAddImage(m_frameId, p.rect, s_backgrounds, m_background, SLOT_BACKGROUND_LAYER, nullptr);
    }
    void OnMouseDown(const FrameMouseMsg& m) override {
        if (m.button != 0)
            return;
        // The second press of a double click returns without setting SLOT_PRESS_PENDING, so it can
        // lead neither to a click nor to a drag.
        if (m.doubleClick) {
            if (m_itemId) {
                // The point is converted to the parent's coordinates and passed as the address of
                // a local, so the parent must read it during the call.
                const FrameVec2 at = FrameMapPoint(m_frameId, {m.x, m.y}, FrameGetParent(m_frameId));
                FrameNotifyParent(m_frameId, INV_SLOT_NOTIFY_DOUBLE_CLICK, (uintptr_t)&at, 0);
            }
            return;
        }
        m_downPos = {m.x, m.y};
        m_mouseState |= SLOT_PRESS_PENDING;
    }
    void OnMouseMove(const FrameMouseMsg& m) override {
        if (!(m_mouseState & SLOT_PRESS_PENDING) || (m_mouseState & SLOT_DRAGGING))
            return;
        const float dx = m.x - m_downPos.x, dy = m.y - m_downPos.y;
        // The press stays pending when this returns, so a slow pull still becomes a drag once it
        // is 3 units from where it began. An empty or locked slot does not start one.
        if (dx * dx + dy * dy < SLOT_DRAG_DISTANCE_SQ || !m_itemId || (m_flags & INV_SLOT_LOCKED))
            return;
        BeginItemDrag(ItemType(m_itemId) == ITEM_TYPE_BAG ? DRAG_TYPE_BAG : DRAG_TYPE_ITEM);
    }
    void OnMouseUp(const FrameMouseMsg& m) override {
        if (m.button != 0)
            return;
        // A click is reported on release, and just when the pointer is still over the slot and no
        // drag began in between.
        if (m.over && (m_mouseState & SLOT_PRESS_PENDING) && !(m_mouseState & SLOT_DRAGGING)) {
            const FrameVec2 at = FrameMapPoint(m_frameId, {m.x, m.y}, FrameGetParent(m_frameId));
            FrameNotifyParent(m_frameId, INV_SLOT_NOTIFY_CLICK, (uintptr_t)&at, 0);
        }
        m_mouseState &= ~(SLOT_PRESS_PENDING | SLOT_DRAGGING);
    }
    void OnTimer(const FrameTimerMsg& timer) override {
        if (timer.timerId != SLOT_HOVER_TIMER)
            return;
        // Killed at once so that one stay over the slot gives one hover notification.
        FrameKillTimer(m_frameId, SLOT_HOVER_TIMER);
        // Over the aggregate bag a hover counts only for an item that can be equipped, the same
        // rule AggregateRefuses applies to drops.
        if (PlacedAt(m_itemId) == SLOT_AGGREGATE_BAG && !ItemCliCanEquip(m_dragOverItem))
            return;
        FrameNotifyParent(m_frameId, INV_SLOT_NOTIFY_HOVER, m_itemId, 0);
    }

    // ---- Its own messages ----
    void StartTargetDrag(const InvSlotTargetDrag& drag) {
        // An overlay left from an earlier drag would be overwritten and its handle lost; OnDragEnd
        // releases it before another drag may start.
        ASSERTMSG(!m_overlay, "!m_dragOverlayTexture");
        // The slot holds a handle of its own, closed in ReleaseOverlay, and the sender keeps
        // responsibility for the one it passed.
        m_overlay = drag.texture ? (void*)HandleDuplicate(drag.texture) : nullptr;
        m_flags |= INV_SLOT_DRAGGING;
        RefreshLook();
        // Marks the slot as dragging before the drag begins, so that OnDestroy and the
        // item-removed message know there is a drag to end.
        m_mouseState |= SLOT_DRAGGING;
        const u32 item = m_itemId;
        FrameBeginDrag(m_frameId, 0, 0, drag.dragType, &item, sizeof item);
    }
    void SetBackground(u32 background) {
        ASSERTMSG(s_backgrounds, "s_backgroundImageList");
        m_background = background;
        RefreshLook();
    }
    void SetFlags(u32 flags) {
        // The new value replaces the whole set, so a sender passes each flag it wants kept. An
        // equal value costs no redraw.
        if (flags == m_flags)
            return;
        m_flags = flags;
        RefreshLook();
    }
    void SetItem(u32 item) {
        if (item == m_itemId)
            return;
        m_itemId = item;
        // Dimming belongs to the item that was shown, so a different item starts undimmed.
        m_dimmed = false;
        const uintptr_t words[3] = {0, item, 0};
        FrameSendMessage(m_frameId, ITEM_IMAGE_MSG_ITEM, (uintptr_t)words, 0);
        FrameInvalidateContent(m_frameId);
        RefreshLook();
        // The grab cursor tells that something can be picked up; an emptied slot gives it back.
        if (item)
            ItemUiSetCursorImage(m_frameId, ITEM_CURSOR_GRAB);
        else
            FrameClearCursor(m_frameId);
    }
    void SetDimmed(bool dimmed) {
        m_dimmed = dimmed;
        RefreshLook();
    }

    // ---- The drag protocol ----
    void OnDragEnd() {
        // Undoes what BeginItemDrag and StartTargetDrag set up, whether the drag ended in a drop
        // or was cancelled. The parent is notified last, when the slot is already back in its
        // resting state.
        m_flags &= ~INV_SLOT_DRAGGING;
        m_mouseState &= ~(SLOT_PRESS_PENDING | SLOT_DRAGGING);
        RefreshLook();
        ReleaseOverlay();
        FrameDestroyDragFrame();
        // OnDragSourceMove changed the cursor during the drag, so it is chosen anew from what the
        // slot holds now, which may be nothing.
        if (m_itemId)
            ItemUiSetCursorImage(m_frameId, ITEM_CURSOR_GRAB);
        else
            FrameClearCursor(m_frameId);
        FrameNotifyParent(m_frameId, INV_SLOT_NOTIFY_DRAG_ENDED, 0, 0);
    }
    void OnDragSourceMove(const FrameDragMsg& drag);
    void OnDragEnter(bool entered) {
        if (entered) {
            // The timer measures half a second over the slot; leaving sooner kills it, and OnTimer
            // then reports no hover.
            FrameSetTimer(m_frameId, SLOT_HOVER_TIMER, SLOT_HOVER_SECONDS);
            return;
        }
        FrameKillTimer(m_frameId, SLOT_HOVER_TIMER);
        SetHighlight(false);
    }
    u32 AcceptCode(u32 type, u32 x);
    void OnDragOver(const FrameDragMsg& drag) {
        const u32 x = drag.data ? *(const u32*)drag.data : 0;
        // Cleared first because AcceptCode sets it again just for drags that pass its move rules;
        // otherwise OnTimer could test an item from an earlier drag.
        m_dragOverItem = 0;
        const u32 code = AcceptCode(drag.dragType, x);
        *(uintptr_t*)drag.accepted = code;
        SetHighlight(code != ACCEPT_NONE);
    }
    void OnDrop(const FrameDragMsg& drag);

    void SetHighlight(bool on) {
        // OnDragOver can call this repeatedly with the same answer, and this test keeps that from
        // redrawing the slot each time.
        if (on == m_highlight)
            return;
        m_highlight = on;
        RefreshLook();
    }
    u32 Look() const {
        u32 look = 0;
        if (m_flags & INV_SLOT_EQUIP_SET)
            look |= 0x40;
        if (m_flags & INV_SLOT_LISTED)
            look |= 0x80;
        if (m_flags & INV_SLOT_LOOK_20)
            look |= 0x20;
        if (m_highlight || (m_flags & INV_SLOT_HIGHLIGHT))
            look |= 0x800;
        if ((m_flags & INV_SLOT_DRAGGING) || m_dimmed)
            look |= 0x1000;
        if (m_flags & INV_SLOT_WEAPON)
            look |= 0x100;
        // The low bits describe the background and stay 0 while bit 0x1000 is set. An item on the
        // item background gives 3, with the highlight 0x803, and while dragged 0x1000; an unusable
        // item gives 6, and an empty slot with its own picture gives 1.
        if (!(look & 0x1000)) {
            if (m_flags & INV_SLOT_UNUSABLE)
                look |= 6;
            else if (m_background == BACKGROUND_OPEN_BAG || m_background == BACKGROUND_ITEM)
                look |= 3;
            else if (!m_itemId && m_background != INV_SLOT_BACKGROUND_NONE)
                look |= 1;
        }
        return look;
    }
    void RefreshLook() {
        FrameSendMessage(m_frameId, ITEM_IMAGE_MSG_LOOK, Look(), 0);
        FrameInvalidateContent(m_frameId);
    }

    u32 m_background = INV_SLOT_BACKGROUND_NONE;
    // Meaningful while SLOT_PRESS_PENDING is set; OnMouseMove measures the pull from here.
    FrameVec2 m_downPos{};
    // The slot's own handle to the targeting cursor, null outside a targeting drag or when that
    // drag brought no texture.
    void* m_overlay = nullptr;
    // One bit per equipment class the slot takes. At 0, as in the bag bar, no item can be equipped
    // here.
    u32 m_equipMask = 0;
    u32 m_itemId = 0;
    // The INV_SLOT flags sent by the parent, together with INV_SLOT_DRAGGING, which the slot sets
    // and clears itself.
    u32 m_flags = 0;
    u32 m_mouseState = 0;
    bool m_highlight = false;
    bool m_dimmed = false;
    // The item last judged fit to move here, or 0; OnTimer uses it half a second after the drag
    // came in.
    u32 m_dragOverItem = 0;

private:
    void ReleaseOverlay() {
        // Setting the handle to null afterwards lets both OnDragEnd and OnDestroy call this
        // without closing it twice.
        if (m_overlay)
            HandleClose(m_overlay);
        m_overlay = nullptr;
    }
    void BeginItemDrag(u32 type) {
        const FrameProc image = GmProcs().itemImageProc;
        const FrameId drag =
            FrameCreateDragFrame(0, image ? image : FrameDefProc, 0, SLOT_DRAG_SIZE, SLOT_DRAG_GRAB);
        // If the drag frame cannot be made, the drag still goes ahead, just without a picture at
        // the cursor.
        if (drag) {
            const uintptr_t words[3] = {0, m_itemId, 0};
            FrameSendMessage(drag, ITEM_IMAGE_MSG_ITEM, (uintptr_t)words, 0);
        }
        const u32 item = m_itemId;
        m_mouseState |= SLOT_DRAGGING;
        m_flags |= INV_SLOT_DRAGGING;
        RefreshLook();
        FrameBeginDrag(m_frameId, 0, 0, type, &item, sizeof item);
    }
    bool AcceptsAsEquipment(u32 x) const {
        // The item must be equippable, share a class bit with the slot's mask, and the slot must
        // not be locked, as a hero's armour slots are.
        return ItemCliCanEquip(x) && (ItemCliGetTypeClassMask(x) & m_equipMask) &&
               !(m_flags & INV_SLOT_LOCKED);
    }
    bool AggregateRefuses(u32 x) const {
        return m_itemId && PlacedAt(m_itemId) == SLOT_AGGREGATE_BAG && !ItemCliCanEquip(x);
    }
    void CarryOut(u32 type, u32 x, u32 t);
};

// Decides what a drop of x here would do, without doing it. A refusal returns the starting code,
// which is 8 when the slot shows a bag placed in a bag slot and 0 otherwise. Its one side effect
// is m_dragOverItem, set for the move cases.
u32 CInvSlot::AcceptCode(u32 type, u32 x) {
    const u32 t = m_itemId;
    u32 code = t && PlacedAt(t) != ITEM_BAG_SLOT_NONE ? ACCEPT_BAG_IN_USE : ACCEPT_NONE;
    switch (type) {
        case DRAG_TYPE_ITEM:
            // Tested before INV_SLOT_ITEM, since the equipment panel's slots lack that flag and
            // still have to take equipment.
            if (AcceptsAsEquipment(x))
                return ACCEPT_EQUIP;
            if (!(m_flags & INV_SLOT_ITEM))
                return code;
            // Dropping an item on itself is no move. Under INV_SLOT_NO_EQUIPPED a worn item is
            // refused as well, though just when the slot is filled.
            if (x == t || (t && (m_flags & INV_SLOT_NO_EQUIPPED) && Equipped(x)))
                return code;
            m_dragOverItem = x;
            // The aggregate bag's refusal gives 0 instead of the starting code 8, so that slot
            // does not light up.
            return AggregateRefuses(x) ? ACCEPT_NONE : ACCEPT_MOVE;
        case DRAG_TYPE_BAG: {
            if (x == t)
                return code;
            const bool full = HeldIn(x) != 0;
            // Whether the dragged bag holds items decides which flag is needed. The bag bar sets
            // both and so takes either kind; a slot with just INV_SLOT_EMPTY_BAG refuses a bag
            // that holds something.
            if (((m_flags & INV_SLOT_EMPTY_BAG) && !full) || ((m_flags & INV_SLOT_FULL_BAG) && full)) {
                m_dragOverItem = x;
                return AggregateRefuses(x) ? ACCEPT_NONE : ACCEPT_MOVE;
            }
            return code;
        }
        case DRAG_TYPE_UPGRADE:
            // An upgrade with the replacing flag also needs a target with the open flag; one
            // without it needs no more than the client's consent.
            if (t && x && t != x && ItemCliCanApplyUpgrade(t, x) &&
                (!(ItemFlags(x) & FLAG_UPGRADE_REPLACES) || (ItemFlags(t) & FLAG_UPGRADE_OPEN)))
                return ACCEPT_UPGRADE;
            return code;
        case DRAG_TYPE_DYE:
            return GmDyeCanDye(t) ? ACCEPT_DYE : code;
        case DRAG_TYPE_APPLY:
            return t && x && t != x ? ACCEPT_TOOL : code;
        // Here t is the item to be salvaged and x the tool. The first test rules targets out by
        // type, by flag, and when they have an upgrade target of their own.
        case DRAG_TYPE_SALVAGE: {
            const u32 tt = ItemType(t), flags = ItemFlags(t);
            if (!t || !x || t == x || (flags & FLAG_NO_SALVAGE) || tt == 29 || tt == 9 || tt == 31 ||
                tt == 18 || tt == ITEM_TYPE_BAG || ItemCliGetUpgradeTarget(t) != ITEM_TYPES)
                return code;
            const u32 kind = ItemCliGetCode606(x);
            // True when the target has a formula, the tool is not of kind 6 and neither of the
            // 0x1100 bits is set.
            const bool plain = !(ItemCliGetFormula(t) == ITEM_FORMULA_NONE || kind == TOOL_KIND_PERFECT ||
                                 (flags & FLAG_SALVAGE_NOT_PLAIN));
            // A plain target passes. Any other needs one of the FLAG_SALVAGE_ANY bits and must
            // lack FLAG_SALVAGE_RARE: flags 0x10000 pass, 0x810000 and 0 do not.
            if (((flags & FLAG_SALVAGE_RARE) && !plain) || (!(flags & FLAG_SALVAGE_ANY) && !plain))
                return code;
            // A tool of kind 3 gives 12 for each target that got this far. With another tool, a
            // plain target with flags 0x20000 gives 11 and one with flags 0 gives 12;
            // OnDragSourceMove turns the two codes into different cursors.
            if (kind == TOOL_KIND_EXPERT)
                return ACCEPT_SALVAGE;
            return !plain || (flags & (FLAG_SALVAGE_ANY | FLAG_SALVAGE_PLAIN)) ? ACCEPT_SALVAGE_PLAIN
                                                                               : ACCEPT_SALVAGE;
        }
        default:
            return code;
    }
}

// Relies on OnDrop having checked that t is set, differs from x and is not listed.
void CInvSlot::CarryOut(u32 type, u32 x, u32 t) {
    switch (type) {
        case DRAG_TYPE_DYE:
            // The constant is compared with the class of the item's type, not with its flags. For
            // class 9 the dye is sent at once; otherwise the dye window is asked to open with both
            // items and nothing is sent yet.
            if (ItemTypeGetClass(ItemType(t)) == FLAG_NOT_DYEABLE_CLASS) {
                ItemCliSendDye(t, 1, &x);
                GmProcs().uiSoundPlay(SOUND_DYE);
            } else {
                FrameBroadcastWords(UI_MSG_DYE_OPEN, {x, t});
            }
            return;
        case DRAG_TYPE_APPLY:
            ItemCliSendCombine(x, t);
            GmProcs().uiSoundPlay(SOUND_TOOL);
            return;
        case DRAG_TYPE_SALVAGE:
            // The words are target first, then tool, the reverse of the dye message above, and
            // they go out before the transfer is sent.
            FrameBroadcastWords(UI_MSG_ITEM_TOOL_TARGET, {t, x});
            ItemCliSendTransfer(ItemCliGetOwnerInventory(t), x, t);
            GmProcs().uiSoundPlay(SOUND_TOOL);
            return;
        default:
            return;
    }
}

// Acts on the code OnDragOver left behind the accepted pointer. Equipping and moving are passed to
// the parent; upgrades, dyes, tools and salvage are carried out from here.
void CInvSlot::OnDrop(const FrameDragMsg& drag) {
    const u32 code = (u32) * (const uintptr_t*)drag.accepted;
    const u32 x = drag.data ? *(const u32*)drag.data : 0;
    const u32 t = m_itemId;
    // Only a request: the bag bar, for one, drops it when the item has fewer than two units.
    const u32 split = (drag.modifiers & 0x4) ? 1 : 0;
    if (code != ACCEPT_NONE && code != ACCEPT_BAG_IN_USE) {
        switch (drag.dragType) {
            case DRAG_TYPE_ITEM:
                // Asks the same question first as AcceptCode does, so a drop that was shown as
                // equipping is also reported as equipping.
                if (AcceptsAsEquipment(x)) {
                    FrameNotifyParent(m_frameId, INV_SLOT_NOTIFY_EQUIP, x, 0);
                } else if (m_flags & INV_SLOT_ITEM) {
                    // The struct lives until the notification returns, so the parent must act on
                    // it or copy it before then.
                    const InvSlotDrop drop{x, split};
                    FrameNotifyParent(m_frameId, INV_SLOT_NOTIFY_DROP, (uintptr_t)&drop, 0);
                }
                break;
            case DRAG_TYPE_BAG: {
                const InvSlotDrop drop{x, split};
                FrameNotifyParent(m_frameId, INV_SLOT_NOTIFY_DROP, (uintptr_t)&drop, 0);
                break;
            }
            case DRAG_TYPE_UPGRADE: {
                const u32 flags = ItemFlags(x);
                // The first matching flag wins: flags 0x4010000 give 0, not 2. The number goes
                // into the upgrade message and also picks the sound.
                const u32 kind = (flags & 0x10000)                 ? 0
                                 : (flags & 0x100000)              ? 1
                                 : (flags & FLAG_UPGRADE_REPLACES) ? 2
                                                                   : 3;
                GmProcs().uiSoundPlay(InvSlotUpgradeSound(ItemCliGetUpgradeTarget(x), kind));
                FrameBroadcastWords(UI_MSG_ITEM_UPGRADE, {0, kind, t, x});
                break;
            }
            case DRAG_TYPE_DYE:
            case DRAG_TYPE_APPLY:
            case DRAG_TYPE_SALVAGE:
                // A listed item would first be confirmed; this client lists none of its own, and
                // an item a listing holds is left where it is.
                if (t && t != x && !MarpItemIsListed(t))
                    CarryOut(drag.dragType, x, t);
                break;
            default:
                break;
        }
    }
    // Outside the test above, so a refused drop puts the highlight out too.
    SetHighlight(false);
}

// Sent to the slot the drag came from. Here accepted holds the code itself, whereas in OnDragOver
// and OnDrop it is the address of the code.
void CInvSlot::OnDragSourceMove(const FrameDragMsg& drag) {
    const u32 accepted = (u32)drag.accepted;
    switch (drag.dragType) {
        case DRAG_TYPE_ITEM:
        case DRAG_TYPE_BAG:
            ItemUiSetCursorImage(m_frameId, accepted ? ITEM_CURSOR_ACCEPT : ITEM_CURSOR_REFUSE);
            if (!accepted)
                ItemUiSetCursorFile(m_frameId, ITEM_CURSOR_FILE_REFUSE);
            return;
        case DRAG_TYPE_SALVAGE:
            ItemUiSetCursorImage(m_frameId,
                                 accepted == ACCEPT_SALVAGE_PLAIN ? ITEM_CURSOR_SALVAGE_PLAIN : ITEM_CURSOR_SALVAGE);
            if (!accepted)
                ItemUiSetCursorFile(m_frameId, ITEM_CURSOR_FILE_REFUSE);
            return;
        default:
            // The refusal cursor is set last, after the target cursor and the overlay, so that it
            // is the final word when the slot below does not accept.
            ItemUiSetCursorImage(m_frameId, ITEM_CURSOR_TARGET);
            if (m_overlay)
                FrameSetCursorTexture(m_frameId, (HGrTexture)m_overlay);
            if (!accepted)
                ItemUiSetCursorFile(m_frameId, ITEM_CURSOR_FILE_REFUSE);
            return;
    }
}

}  // namespace

// The drag messages are handled by the slot first and then also passed to FrameDefProc, unlike the
// slot's own messages, which end here with 0.
i32 InvSlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case INV_SLOT_MSG_TARGET_DRAG:
            UiCtlInstanceGet<CInvSlot>(hdr)->StartTargetDrag(*(const InvSlotTargetDrag*)wparam);
            return 0;
        case INV_SLOT_MSG_BACKGROUND:
            UiCtlInstanceGet<CInvSlot>(hdr)->SetBackground((u32)wparam);
            return 0;
        case INV_SLOT_MSG_EQUIP_MASK:
            // Needs no refresh, since the mask affects what may be dropped and not how the slot
            // looks.
            UiCtlInstanceGet<CInvSlot>(hdr)->m_equipMask = (u32)wparam;
            return 0;
        case INV_SLOT_MSG_FLAGS:
            UiCtlInstanceGet<CInvSlot>(hdr)->SetFlags((u32)wparam);
            return 0;
        case INV_SLOT_MSG_KEY:
            FrameSendMessage(hdr.frameId, ITEM_IMAGE_MSG_KEY, wparam, 0);
            return 0;
        case INV_SLOT_MSG_ITEM:
            UiCtlInstanceGet<CInvSlot>(hdr)->SetItem((u32)wparam);
            return 0;
        case INV_SLOT_MSG_DIM:
            UiCtlInstanceGet<CInvSlot>(hdr)->SetDimmed(wparam != 0);
            return 0;
        case UI_MSG_ITEM_ICON_FORGOTTEN:
            // The item is unchanged but its icon has to be fetched again, so the slot holding it
            // just redraws.
            if (lparam >= 1 && ((const uintptr_t*)wparam)[0] == UiCtlInstanceGet<CInvSlot>(hdr)->m_itemId)
                FrameInvalidateContent(hdr.frameId);
            return 0;
        case UI_MSG_ITEM_REMOVED: {
            CInvSlot* slot = UiCtlInstanceGet<CInvSlot>(hdr);
            // The slot's own item gone while it is dragged: the drag ends cleanly.
            if (lparam >= 2 && slot->m_itemId && ((const uintptr_t*)wparam)[1] == slot->m_itemId &&
                (slot->m_mouseState & SLOT_DRAGGING))
                FrameCancelDrag();  // the drag's end cleans up
            return 0;
        }
        case FRAME_MSG_DRAG_END:
            UiCtlInstanceGet<CInvSlot>(hdr)->OnDragEnd();
            return FrameDefProc(hdr, wparam, lparam);
        case FRAME_MSG_DRAG_MOVE:
            UiCtlInstanceGet<CInvSlot>(hdr)->OnDragSourceMove(*(const FrameDragMsg*)wparam);
            return FrameDefProc(hdr, wparam, lparam);
        case FRAME_MSG_DRAG:
            UiCtlInstanceGet<CInvSlot>(hdr)->OnDragEnter(wparam != 0);
            return FrameDefProc(hdr, wparam, lparam);
        case FRAME_MSG_DRAG_OVER:
            UiCtlInstanceGet<CInvSlot>(hdr)->OnDragOver(*(const FrameDragMsg*)wparam);
            return FrameDefProc(hdr, wparam, lparam);
        case FRAME_MSG_DROP:
            UiCtlInstanceGet<CInvSlot>(hdr)->OnDrop(*(const FrameDragMsg*)wparam);
            return FrameDefProc(hdr, wparam, lparam);
        default:
            return UiCtlInstanceProc<CInvSlot>(hdr, wparam, lparam);
    }
}

// Kinds 0 and 1 each have a sound per class: class 5 gives 144765 for kind 0 and 144766 for kind
// 1. Kinds 2 and 3, and classes not listed, get the general 144762.
u32 InvSlotUpgradeSound(u32 upgradeClass, u32 kind) {
    if (kind > 1)
        return 144762;
    switch (upgradeClass) {
        case 2:
            return kind ? 144764 : 144763;
        case 5:
            return kind ? 144766 : 144765;
        case 15:
            return kind ? 144768 : 144767;
        case 26:
            return kind ? 144770 : 144769;
        case 27:
        case 32:
            return kind ? 144772 : 144771;
        case 35:
        case 36:
            // These two classes have one sound for both kinds, shared with class 26 at kind 1.
            return 144770;
        default:
            return 144762;
    }
}
