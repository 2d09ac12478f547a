// What the game view's children tell it and what it does with items: the floating dialogs' and
// the HUD's notifications (closing a dialog, the trade window's events, the start-menu icons,
// the player's yes/no questions), the start-menu items' activation, an item dropped on the
// world (asking first within a minute of a trade), split, moved or salvaged.
#include <cstring>
#include <string>

#include "Base/Rtl/Log.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmStartMenuBase.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/Ui/Items/GmGold.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 NOTIFY_CLOSE = 1, NOTIFY_CHOSEN = 6, NOTIFY_YES = 11;
constexpr u32 ICON_OPEN = 6, ICON_REMOVE = 9, ICON_MOVED = 11;
constexpr u32 BAR_PLACE = 9, BAR_OPEN = 10;
constexpr u32 TRADE_SHOW_BUTTON = 3, TRADE_EVENT = 6, TRADE_OPENED = 7;
constexpr u32 INVENTORY_CLOSE_AGGREGATE = 7, INVENTORY_ASKS_AGGREGATE = 8, INVENTORY_TOGGLE_EQUIP_SET = 9,
              INVENTORY_TOGGLE_PVP_ITEMS = 10;
constexpr u32 DLG_PVP_ITEM_CREATE_D = 38;
// The inventory hears when the aggregate window comes and goes; the map window's drop point goes
// to the compass.
constexpr u32 MAP_WINDOW_POINT = 6;
constexpr u32 MSG_INVENTORY_AGGREGATE_OPENED = 70, MSG_INVENTORY_AGGREGATE_CLOSED = 71, MSG_COMPASS_POINT = 71;
constexpr u32 DLG_INV_EQUIP_SET = 21, DLG_MAP_WINDOW = 23;
constexpr u32 CODE_LEVEL_PROGRESS = 79, CODE_OBSERVE_CONFIRM = 87, CODE_DROP_CONFIRM = 91,
              CODE_SALVAGE_EXPENSIVE = 98, CODE_SALVAGE_RARE = 99, CODE_GOLD_AMOUNT = 105, CODE_DROP_SPLIT = 106,
              CODE_SPLIT = 107,
              CODE_DROP_SOURCE = 80, CODE_WORLD_MAP = 133;
// The item windows that pick where an item goes: an agent to use it on (asked with 71), a bag
// slot for the whole stack or a split of it (asked with 72).
constexpr u32 CODE_ITEM_USE = 81, CODE_ITEM_MOVE = 82, CODE_ITEM_SPLIT = 83;
constexpr u32 MSG_ASK_AGENT = 71, MSG_ASK_BAG_SLOT = 72;
constexpr u32 TEXT_SPLIT_MOVE_TITLE = 32942, TEXT_SPLIT_MOVE_BUTTON = 32945;
// The gold amount window's prompt and button.
constexpr u32 TEXT_GOLD_PROMPT = 809, TEXT_GOLD_OK = 808;
constexpr u32 NOTIFY_WORLD_MAP_CLOSE = 6;  // the world-map view asks to be hidden
constexpr u32 DLG_PROGRESS = 10, DLG_INV_AGGREGATE_D = 19, DLG_SALVAGE = 40;
constexpr u32 MAP_GAME = 1;
// The party window asks for the mission selection and hears of its choice and its end.
constexpr u32 PARTY_NOTIFY_SELECT_MISSION = 8, PARTY_MISSION_CHOSEN = 71, PARTY_MISSION_SELECT_SHOWN = 73;
// Drags over the view by kind, and the drop effects it answers.
constexpr u32 DRAG_COMPASS = 0, DRAG_GOLD = 3, DRAG_ITEM = 5, DRAG_TRADE_ITEM = 7, DRAG_START_MENU_BAR = 9, DRAG_START_MENU_ICON = 10;
constexpr u32 DROP_COPY = 1, DROP_MOVE = 5;
constexpr u32 ITEM_FLAG_NO_DROP = 0x100;
constexpr u32 MSG_COMPASS_DROP = 70;
// A drop within this long of the trade window's last event asks first.
constexpr u32 TRADE_QUIET_MS = 60000;
constexpr u32 TEXT_DROP_IN_TRADE = 1111, TEXT_DROP_AFTER_TRADE = 1112;
constexpr u32 STYLE_DROP_CONFIRM = 0x94000, STYLE_SALVAGE_CONFIRM = 0x254030, STYLE_SPLIT = 0x30;
constexpr u32 TEXT_SPLIT_TITLE = 806, TEXT_SPLIT_BUTTON = 807;
constexpr u32 TRADE_ASK_RUNNING = 71;
// Salvage: the item client's requests, the texts and the item bits that decide.
constexpr u32 SALVAGE_CANCEL = 119, SALVAGE_RARE = 120, SALVAGE_PLAIN = 121;
constexpr u32 VALUE_NO_SALVAGE = 1498, FLAGS_NO_SALVAGE = 0x1100, FLAGS_SALVAGE_ANYWAY = 0x4110000,
              FLAGS_SALVAGEABLE = 0x420000, FLAGS_RARE = 0x800000;
constexpr u32 ATTRIBUTE_EXPENSIVE_KIT = 3;
constexpr u32 TEXT_NO_SALVAGE = 2516, CHAT_TYPE_ERROR = 7;
constexpr u32 TEXT_SALVAGE_EXPENSIVE = 31618, TEXT_SALVAGE_RARE = 44178;

GmWorld& World() {
    return GmWorldGet();
}

// The item a bag slot's drag carries (its data, the item id), when the item client knows it.
u32 DraggedItem(const FrameDragMsg& drag) {
    u32 item = 0;
    if (drag.data)
        memcpy(&item, drag.data, sizeof item);
    return World().ItemValid(item) ? item : 0;
}

// The dialog code's window as it stands (not being destroyed).
bool Open(FrameId frame) {
    return frame && !FrameIsDestroying(frame);
}

void DropNow(u32 item, u32 count) {
    if (World().MapKind() == MAP_GAME)
        GmProcs().itemDrop(item, count);
}

// The item windows' targets: the agent an item is used on, the bag slot a stack moves or splits
// into.
void OnItemTarget(FrameId view, u32 code, const NotifyParams& n) {
    GmWorld& w = World();
    const u32 item = (u32)n.data;
    if (n.notifyId != NOTIFY_CHOSEN || !w.ItemValid(item))
        return;
    if (code == CODE_ITEM_USE) {
        u32 agent = 0;
        FrameSendMessage(n.childFrameId, MSG_ASK_AGENT, (uintptr_t)&agent, 0);
        if (agent)
            GmProcs().itemUseOnAgent(item, agent);
        return;
    }
    u32 place[2] = {};
    FrameSendMessage(n.childFrameId, MSG_ASK_BAG_SLOT, (uintptr_t)place, 0);
    GmViewMoveItem(view, {item, place[0], place[1], code == CODE_ITEM_SPLIT});
}

}  // namespace

void GmViewOnDialogNotify(FrameId view, u32 dialog, const NotifyParams& n) {
    GmViewState& s = GmViewStateGet();
    if (n.notifyId == NOTIFY_CLOSE) {
        GmViewShowDialog(view, dialog, false, 0);
        return;
    }
    switch (dialog) {
        case DLG_INVENTORY:
            if (n.notifyId == INVENTORY_CLOSE_AGGREGATE)
                GmViewShowDialog(view, DLG_INV_AGGREGATE_D, false, 0);
            else if (n.notifyId == INVENTORY_ASKS_AGGREGATE && n.data)
                *reinterpret_cast<u32*>(n.data) = Open(GmViewDialogGetFrame(view, DLG_INV_AGGREGATE_D));
            else if (n.notifyId == INVENTORY_TOGGLE_EQUIP_SET)
                GmViewToggleDialog(view, DLG_INV_EQUIP_SET, 0);
            else if (n.notifyId == INVENTORY_TOGGLE_PVP_ITEMS && World().MapKind() != MAP_GAME &&
                     GmProcs().charIsControlledFlag800())
                GmViewToggleDialog(view, DLG_PVP_ITEM_CREATE_D, 0);
            break;
        case DLG_INV_AGGREGATE_D:
            if (n.notifyId == FRAME_NOTIFY_CREATED || n.notifyId == FRAME_NOTIFY_DESTROYED)
                if (const FrameId inventory = GmViewDialogGetFrame(view, DLG_INVENTORY); Open(inventory))
                    FrameSendMessage(inventory,
                                     n.notifyId == FRAME_NOTIFY_CREATED ? MSG_INVENTORY_AGGREGATE_OPENED
                                                                        : MSG_INVENTORY_AGGREGATE_CLOSED,
                                     0, 0);
            break;
        case DLG_MAP_WINDOW:
            if (n.notifyId == MAP_WINDOW_POINT)
                if (const FrameId compass = FrameGetChild(view, GM_VIEW_CONTROL_COMPASS))
                    FrameSendMessage(compass, MSG_COMPASS_POINT, n.data, 0);
            break;
        case DLG_TRADE:
            if (n.notifyId == TRADE_SHOW_BUTTON) {
                GmViewSetShown(view, GM_VIEW_CONTROL_BTN_TRADE, GmViewCanTrade(World().ManualTarget()),
                               GM_VIEW_SHOW_SINGLE);
            } else if (n.notifyId == TRADE_EVENT) {
                s.tradeStampMs = World().NowMs();
            } else if (n.notifyId == TRADE_OPENED) {
                GmViewShowDialog(view, DLG_INVENTORY, true, 0);
                FrameSetForm(view, u"GmView-Trade");
                GmViewSetShown(view, GM_VIEW_CONTROL_BTN_TRADE, false, GM_VIEW_SHOW_SINGLE);
            }
            break;
        // The choice and the dialog's end go to the party window that asked for it.
        case DLG_SELECT_MISSION:
            if (const FrameId party = FrameGetChild(view, GM_VIEW_CONTROL_PARTY_MAIN)) {
                if (n.notifyId == NOTIFY_CHOSEN && n.data)
                    FrameSendMessage(party, PARTY_MISSION_CHOSEN, n.data, 0);
                else if (n.notifyId == FRAME_NOTIFY_DESTROYED)
                    FrameSendMessage(party, PARTY_MISSION_SELECT_SHOWN, 0, 0);
            }
            break;
        default: break;
    }
}

namespace {

void OnIconNotify(FrameId view, u32 item, const NotifyParams& n) {
    const u32 code = GM_VIEW_CONTROL_START_MENU_ICON_FIRST + item;
    switch (n.notifyId) {
        case ICON_OPEN: GmViewOpenStartMenuItem(view, item); break;
        case ICON_REMOVE:
            GmViewDestroyChild(view, code);
            StartMenuRemoveIcon(item, view, code);
            break;
        case ICON_MOVED:
            if (n.data)
                StartMenuPlaceIcon(item, view, code, *reinterpret_cast<const FrameVec2*>(n.data));
            break;
        default: break;
    }
}

void OnBarNotify(FrameId view, const NotifyParams& n) {
    // {item, drop point}
    const auto* words = reinterpret_cast<const uintptr_t*>(n.data);
    if (!words || words[0] >= START_MENU_ITEMS)
        return;
    const u32 item = (u32)words[0];
    if (n.notifyId == BAR_PLACE && words[1])
        StartMenuPlaceIcon(item, view, GM_VIEW_CONTROL_START_MENU_ICON_FIRST + item,
                           *reinterpret_cast<const FrameVec2*>(words[1]));
    else if (n.notifyId == BAR_OPEN)
        GmViewOpenStartMenuItem(view, item);
}

}  // namespace

void GmViewOnNotify(FrameId view, const NotifyParams& n) {
    const u32 code = n.childId;
    if (code >= GM_VIEW_CONTROL_DIALOG_FIRST && code < GM_VIEW_CONTROL_DIALOG_FIRST + GM_DIALOGS) {
        GmViewOnDialogNotify(view, code - GM_VIEW_CONTROL_DIALOG_FIRST, n);
        return;
    }
    if (code >= GM_VIEW_CONTROL_START_MENU_ICON_FIRST && code < GM_VIEW_CONTROL_START_MENU_ICON_FIRST + START_MENU_ITEMS) {
        OnIconNotify(view, code - GM_VIEW_CONTROL_START_MENU_ICON_FIRST, n);
        return;
    }
    switch (code) {
        case CODE_WORLD_MAP:
            if (n.notifyId == NOTIFY_WORLD_MAP_CLOSE)
                GmViewShowWorldMap(view, false);
            break;
        case CODE_LEVEL_PROGRESS:
            if (n.notifyId == NOTIFY_CHOSEN)
                GmViewShowDialog(view, DLG_PROGRESS, true, 0);
            break;
        case CODE_DROP_SOURCE:
            if (n.notifyId == NOTIFY_CHOSEN && World().ItemValid((u32)n.data))
                GmViewDropItem(view, (u32)n.data);
            break;
        case CODE_ITEM_USE:
        case CODE_ITEM_MOVE:
        case CODE_ITEM_SPLIT: OnItemTarget(view, code, n); break;
        case CODE_OBSERVE_CONFIRM:
            if (n.notifyId == NOTIFY_YES)
                FrameBroadcast(UI_MSG_JOIN_LAST_MAP, 0, 0);
            break;
        case CODE_DROP_CONFIRM:
            if (n.notifyId == NOTIFY_YES) {
                const u32 item = (u32)FrameGetUserData(n.childFrameId);
                DropNow(item, World().ItemQuantity(item));
            }
            break;
        case CODE_SALVAGE_EXPENSIVE:
        case CODE_SALVAGE_RARE:
            if (n.notifyId == NOTIFY_YES)
                GmProcs().itemSalvageRequest(code == CODE_SALVAGE_EXPENSIVE ? SALVAGE_PLAIN : SALVAGE_RARE);
            break;
        case CODE_GOLD_AMOUNT:
            if (n.notifyId == GOLD_SPLIT_NOTIFY_CHOSEN && n.data)
                GmProcs().charDropGold((u32)n.data);
            break;
        case CODE_DROP_SPLIT:
        case CODE_SPLIT:
            // The count chosen of the item; the split window also knows the bag slot it moves to.
            if (n.notifyId == ITEM_SPLIT_NOTIFY_CHOSEN && n.data) {
                const auto& chosen = *reinterpret_cast<const GmItemSplitChoice*>(n.data);
                if (!chosen.itemId || !chosen.count) {
                    LogMsg(2, "Game view: a split of %u of item %u; dropped", chosen.count, chosen.itemId);
                    break;
                }
                if (code == CODE_DROP_SPLIT) {
                    DropNow(chosen.itemId, chosen.count);
                } else {
                    GmItemSplitSlot slot{};
                    FrameSendMessage(n.childFrameId, ITEM_SPLIT_MSG_GET_SLOT, 0, (uintptr_t)&slot);
                    GmProcs().itemMoveToBag(chosen.itemId, chosen.count, slot.bagSlot, slot.slot);
                }
            }
            break;
        case GM_VIEW_CONTROL_PARTY_MAIN:
            if (n.notifyId == PARTY_NOTIFY_SELECT_MISSION)
                GmViewOpenSelectMission(view, reinterpret_cast<const SelectMissionList*>(n.data));
            break;
        case GM_VIEW_CONTROL_START_MENU_BAR: OnBarNotify(view, n); break;
        case GM_VIEW_CONTROL_BTN_TRADE:
            if (n.notifyId == NOTIFY_CHOSEN)
                FrameBroadcast(UI_MSG_TRADE_REQUEST, World().ManualTarget(), 0);
            break;
        // The notice queue's items use notification 11 among their own: it asks nothing of
        // the view (it never quits the game).
        case GM_VIEW_CONTROL_NOTIFY_TEXT: break;
        default:
            if (n.notifyId == 9)
                GmProcs().itemSalvageRequest(SALVAGE_CANCEL);
            break;
    }
}

u32 GmViewDropEffect(const FrameDragMsg& drag) {
    const bool playing = World().MapKind() == MAP_GAME && !GmViewCinematicRuns();
    switch (drag.dragType) {
        case DRAG_COMPASS: return DROP_COPY;
        case DRAG_GOLD: return playing ? DROP_MOVE : 0;
        case DRAG_ITEM: {
            // An item that may not leave the player's hands is not dropped on the world.
            const u32 item = DraggedItem(drag);
            return playing && item && !(World().ItemFlags(item) & ITEM_FLAG_NO_DROP) ? DROP_MOVE : 0;
        }
        case DRAG_TRADE_ITEM: return DROP_MOVE;
        case DRAG_START_MENU_BAR: return DRAG_START_MENU_BAR;
        case DRAG_START_MENU_ICON: return DRAG_START_MENU_ICON;
        default: return 0;
    }
}

// A compass flag dropped on the view goes to the ground under the drop's screen point; an item
// from a bag is dropped on the world; the player's gold is dropped, a single coin at once, more
// after the amount window asked how much (a player without gold drops none).
void GmViewOnDrop(FrameId view, const FrameDragMsg& drop) {
    if (drop.dragType == DRAG_GOLD) {
        const u32 gold = GmProcs().itemGetGold();
        if (gold == 1) {
            GmProcs().charDropGold(1);
        } else if (gold > 1 && GmProcs().goldSplitProc) {
            GmViewDestroyChild(view, CODE_GOLD_AMOUNT);
            const std::u16string prompt(TextEncodeId(TEXT_GOLD_PROMPT)), ok(TextEncodeId(TEXT_GOLD_OK));
            const GmGoldSplitParam param{prompt.c_str(), ok.c_str()};
            const FrameId window =
                FrameCreate(view, 0, CODE_GOLD_AMOUNT, GmProcs().goldSplitProc, (uintptr_t)&param, nullptr);
            FrameAddClass(window, UiCtlDlgProc, 0);
        }
        return;
    }
    if (drop.dragType == DRAG_ITEM) {
        if (const u32 item = DraggedItem(drop))
            GmViewDropItem(view, item);
        return;
    }
    if (drop.dragType != DRAG_COMPASS)
        return;
    if (const FrameId compass = FrameGetChild(view, GM_VIEW_CONTROL_COMPASS)) {
        f32 screen[2];
        GmViewScreenPoint(view, drop.x, drop.y, screen);
        u32 handled = 0;
        FrameSendMessage(compass, MSG_COMPASS_DROP, (uintptr_t)screen, (uintptr_t)&handled);
    }
}

void GmViewOpenStartMenuItem(FrameId view, u32 item) {
    static constexpr u32 DIALOG_OF[START_MENU_ITEMS] = {19, 8, 10, 0, 13, 14, 16, 17, 0, 23, 26, 0, 0, 0, 29, 39, 41};
    if (!StartMenuIsAvailable(item))
        return;
    switch (item) {
        case START_MENU_ITEM_EXIT: FrameBroadcast(UI_MSG_QUIT_DIALOG, 0, 0); break;
        case START_MENU_ITEM_WORLD_MAP: GmViewToggleWorldMap(view); break;
        case START_MENU_ITEM_OBSERVE_LEAVE: GmViewOpenObserverConfirm(view); break;
        case START_MENU_ITEM_OPTIONS: FrameBroadcast(UI_MSG_OPTIONS, 0, 0); break;
        case START_MENU_ITEM_PARTY: break;
        default: GmViewToggleDialog(view, DIALOG_OF[item], 0); break;
    }
}

namespace {

// The split window for the item (a stack of two or more), at the control code; 0 without the
// window's proc.
FrameId OpenSplit(FrameId view, u32 code, u32 item, u32 promptText, u32 okText) {
    GmViewDestroyChild(view, code);
    const FrameProc split = GmProcs().itemSplitProc;
    if (!split)
        return 0;
    const GmItemSplitParam param{item, TextEncodeId(okText), TextEncodeId(promptText)};
    const FrameId frame = FrameCreate(view, STYLE_SPLIT, code, split, (uintptr_t)&param, nullptr);
    FrameAddClass(frame, UiCtlDlgProc, 0);
    FrameSetUserData(frame, item);
    return frame;
}

}  // namespace

void GmViewDropItem(FrameId view, u32 item) {
    GmWorld& w = World();
    const GmViewState& s = GmViewStateGet();
    if (w.ItemQuantity(item) > 1) {
        OpenSplit(view, CODE_DROP_SPLIT, item, TEXT_SPLIT_TITLE, TEXT_SPLIT_BUTTON);
        return;
    }
    u32 trading = 0;
    if (const FrameId trade = GmViewDialogGetFrame(view, DLG_TRADE))
        FrameSendMessage(trade, TRADE_ASK_RUNNING, (uintptr_t)&trading, 0);
    if (!trading && w.NowMs() - s.tradeStampMs > TRADE_QUIET_MS) {
        DropNow(item, 1);
        return;
    }
    GmViewDestroyChild(view, CODE_DROP_CONFIRM);
    const FrameId box = GmViewOpenYesNo(view, CODE_DROP_CONFIRM, STYLE_DROP_CONFIRM,
                                        TextEncodeId(trading ? TEXT_DROP_IN_TRADE : TEXT_DROP_AFTER_TRADE));
    FrameSetUserData(box, item);
}

void GmViewSplitItem(FrameId view, u32 item, u32 bag, u32 slot) {
    // There is nothing to split of a single item: it moves whole.
    const u32 quantity = World().ItemQuantity(item);
    if (quantity < 2) {
        GmViewDestroyChild(view, CODE_SPLIT);
        if (quantity)
            GmProcs().itemMoveToBag(item, quantity, bag, slot);
        return;
    }
    if (const FrameId frame = OpenSplit(view, CODE_SPLIT, item, TEXT_SPLIT_MOVE_TITLE, TEXT_SPLIT_MOVE_BUTTON)) {
        const GmItemSplitSlot place{bag, slot};
        FrameSendMessage(frame, ITEM_SPLIT_MSG_SET_SLOT, (uintptr_t)&place, 0);
    }
}

void GmViewMoveItem(FrameId view, const GmViewItemMove& move) {
    if (move.split)
        GmViewSplitItem(view, move.item, move.bag, move.slot);
    else
        GmProcs().itemMoveToBag(move.item, World().ItemQuantity(move.item), move.bag, move.slot);
}

void GmViewSalvage(FrameId view, const uintptr_t request[4]) {
    GmWorld& w = World();
    const u32 item = (u32)request[0];
    const u32 flags = w.ItemFlags(item);
    auto cancelled = [&] {
        if ((w.ItemValue(item) != VALUE_NO_SALVAGE && !(flags & FLAGS_NO_SALVAGE)) || (flags & FLAGS_SALVAGE_ANYWAY))
            return false;
        FrameBroadcastWords(UI_MSG_CHAT_TEXT, {CHAT_TYPE_ERROR, (uintptr_t)TextEncodeId(TEXT_NO_SALVAGE)});
        GmProcs().itemSalvageRequest(SALVAGE_CANCEL);
        return true;
    };
    if (cancelled())
        return;
    const GmViewState& s = GmViewStateGet();
    const u32 kit = s.itemUse[1];
    auto ask = [&](u32 code, u32 text) {
        GmViewDestroyChild(view, code);
        GmViewOpenYesNo(view, code, STYLE_SALVAGE_CONFIRM, TextEncodeId(text));
    };
    if (GmProcs().itemAttributeB(kit) == ATTRIBUTE_EXPENSIVE_KIT) {
        if (flags & FLAGS_SALVAGEABLE)
            ask(CODE_SALVAGE_EXPENSIVE, TEXT_SALVAGE_EXPENSIVE);
        else
            GmProcs().itemSalvageRequest(SALVAGE_PLAIN);
    } else if (flags & FLAGS_RARE) {
        ask(CODE_SALVAGE_RARE, TEXT_SALVAGE_RARE);
    } else if (flags & (FLAGS_SALVAGE_ANYWAY | FLAGS_SALVAGEABLE)) {
        const uintptr_t record[6] = {item, request[1], request[2], request[3], s.itemUse[0], s.itemUse[1]};
        GmViewShowDialog(view, DLG_SALVAGE, true, (uintptr_t)record);
    } else {
        GmProcs().itemSalvageRequest(SALVAGE_PLAIN);
    }
}
