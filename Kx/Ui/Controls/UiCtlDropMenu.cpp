/*
 * Runs a button that opens a pop-up list of entries. The button's notifications create or destroy
 * the list; a new list makes the menu notify its owner, who answers with messages that add entries
 * and separators. A released click on an entry goes up through the list to the menu, which reads
 * the entry's value, destroys the list and passes the value on. However the list goes, its
 * destruction sets a flag in the button's user data, and the next render clears it. The second
 * procedure is the default entry: an optional icon and a text, coloured by state.
 */
#include "Kx/Ui/Controls/UiCtlDropMenu.h"

#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Common/UiArt.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlDivider.h"
#include "Kx/Ui/Controls/UiCtlTip.h"

namespace {

constexpr u32 BUTTON_STYLE = FRAME_STYLE_FILL_PARENT;
constexpr u32 LIST_STYLE = 0x4028;  // fits the widest entry; a pop-up that goes on a click elsewhere
constexpr u32 LIST_ANCHOR = ANCHOR_LEFT | ANCHOR_TOP;
// The button's messages the menu sends: checked (as the owner asks) and active (0 when the list
// goes; a toggle reads its word, a check box its answer's address).
constexpr u32 BUTTON_MSG_SET_CHECKED = 71, BUTTON_MSG_SET_ACTIVE = 72;
// The button's notifications: 7 the player asks for the list, 6 to close it.
constexpr u32 BUTTON_NOTIFY_CLOSE = 6, BUTTON_NOTIFY_OPEN = 7;
// The entry: its children, its text's flags and the separator's code.
enum : u32 { ENTRY_ICON = 0, ENTRY_TEXT = 1 };
constexpr u32 ICON_STYLE = 0x1300, TEXT_STYLE = 0xA0200, TEXT_FLAGS = 64;
constexpr u32 ICON_MSG_SET_LIT = 70;
// Order is left, bottom, right, top: 2 units above and below the content, while the side margins
// come from the docking in EntryLayout and EntryMeasure.
constexpr float ENTRY_BORDER[4] = {0, 2, 0, 2};
// Has the same number as BUTTON_NOTIFY_CLOSE, but OnNotify tells them apart by the child that sent
// them. An owner's own entry procedure must send this number too, or its entry can't be chosen.
constexpr u32 NOTIFY_ENTRY_CHOSEN = 6;
constexpr u32 TEXT_HOVER = 0xFFFFEAB8, TEXT_NORMAL = 0xFFF0F0F0;

FrameId Button(FrameId menu) {
    return FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_BUTTON);
}
FrameId List(FrameId menu) {
    return FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_ENTRIES);
}

// The code of the list's next item: past every item's.
u32 NextCode(FrameId list) {
    // An empty list gives 0; children with ids 0, 1 and 4 give 5. Going past the highest id, not
    // counting the children, keeps a new code from clashing with one still in use.
    u32 code = 0;
    for (FrameId c = FrameEnumChildren(list, FRAME_REL_FIRST_CHILD, 0); c; c = FrameEnumChildren(list, FRAME_REL_NEXT_CHILD, c))
        code = std::max(code, FrameGetChildId(c) + 1);
    return code;
}

// Sends zero in both forms a button may read: as the word itself and through an address. The
// address is that of a local, so it holds only while the message is being handled.
void SetButtonInactive(FrameId button) {
    u32 answer = 0;
    FrameSendMessage(button, BUTTON_MSG_SET_ACTIVE, 0, reinterpret_cast<uintptr_t>(&answer));
}

void Open(FrameId menu) {
    const FrameId button = Button(menu);
    // The button's user data is the guard: Closed sets it to 1 and the render message puts it back
    // to 0. Without it, one click could close the list and at once open a new one.
    if (button && FrameGetUserData(button)) {
        // The click that closed the list: no new one, and the button stays inactive.
        SetButtonInactive(button);
        return;
    }
    // The list has a fixed child id, by which List finds it, so there can be only one at a time.
    ASSERTMSG(!List(menu), "!FrameGetChild(thisFrame, CTL_LIST_ENTRIES)");
    const FrameId list = FrameCreate(menu, LIST_STYLE, UI_CTL_DROP_MENU_CHILD_ENTRIES, CtlFrameListProc, 0, nullptr);
    if (!list)
        return;
    FrameAddClass(list, UiCtlTipProc, 0);
    FrameSetRectAnchored(list, {0, 0}, {0, 0}, LIST_ANCHOR);
    // Comes last because the owner answers by adding entries, and AddEntry asserts that the list
    // already exists.
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_OPENED, 0, 0);
}

// Reached from the list's destroyed notification, so it covers each way the list can go: a choice,
// the button, disabling the menu or a click elsewhere.
void Closed(FrameId menu) {
    if (const FrameId button = Button(menu)) {
        FrameSetUserData(button, 1);
        // The broadcast is registered only while the guard is set; the menu's render case clears
        // the flag and unregisters again.
        FrameRegisterBroadcast(menu, FRAME_MSG_RENDER);
        SetButtonInactive(button);
    }
}

void AddEntry(FrameId menu, const UiCtlDropMenuAdd& add, bool enabled) {
    const FrameId list = List(menu);
    ASSERTMSG(list, "listFrame");
    const u32 code = NextCode(list);
    // The create parameter points into the caller's add structure, so that structure must live
    // until this call returns. An entry without its own procedure gets the standard one.
    const FrameId item = CtlFrameListAddItem(list, 0, code, add.entry.entryProc ? add.entry.entryProc : UiCtlDropMenuEntryProc,
                                             reinterpret_cast<uintptr_t>(&add.entry));
    if (!item)
        return;
    // OnNotify reads the value back from here when the entry is chosen, so an owner's entry
    // procedure must not use the item's user data for anything else.
    FrameSetUserData(item, add.value);
    // Disabling after creation sends the enable message to an entry whose children exist, so the
    // standard entry can turn its text grey.
    if (!enabled)
        FrameEnable(item, false);
}

void OnNotify(FrameId menu, const NotifyParams& n) {
    if (n.childId == UI_CTL_DROP_MENU_CHILD_BUTTON) {
        // Closing only destroys the list; the button's state and the guard follow in Closed, once
        // the list reports that it is gone.
        if (n.notifyId == BUTTON_NOTIFY_OPEN)
            Open(menu);
        else if (n.notifyId == BUTTON_NOTIFY_CLOSE)
            if (const FrameId list = List(menu))
                FrameDestroy(list);
        return;
    }
    if (n.childId != UI_CTL_DROP_MENU_CHILD_ENTRIES)
        return;
    if (n.notifyId == FRAME_NOTIFY_DESTROYED) {
        Closed(menu);
        return;
    }
    if (n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n.data)
        return;
    // The list wraps its item's notification: the outer one names the list, and its data points to
    // the inner one, which names the item.
    const auto& item = *reinterpret_cast<const NotifyParams*>(n.data);
    if (item.notifyId != NOTIFY_ENTRY_CHOSEN)
        return;
    // The value must be read before the list is destroyed, because the item that holds it goes
    // with the list.
    const uintptr_t value = FrameGetUserData(item.childFrameId);
    FrameDestroy(n.childFrameId);
    // Destroying the list sends notifications, and their handlers may destroy the menu as well, so
    // the menu is checked before it is used again.
    if (FrameIsValid(menu))
        FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, value, 0);
}

// ---- The entry ----------------------------------------------------------------------------------

void EntryColors(FrameId entry) {
    // An entry lights up only when it is both enabled and under the pointer. Either child may be
    // absent: the icon is optional, and both are looked up by id.
    const bool enabled = FrameIsEnabled(entry), hovered = FrameHasMouseFocus(entry);
    if (const FrameId text = FrameGetChild(entry, ENTRY_TEXT))
        CtlTextSetColor(text, UiCtlDropMenuEntryColor(enabled, hovered));
    if (const FrameId icon = FrameGetChild(entry, ENTRY_ICON))
        FrameSendMessage(icon, ICON_MSG_SET_LIT, enabled && hovered, 0);
}

void EntryCreate(FrameId entry, const UiCtlDropMenuEntryCreate* create) {
    if (!create)
        return;
    if (create->iconProc)
        FrameCreate(entry, ICON_STYLE, ENTRY_ICON, create->iconProc, create->iconParam, nullptr);
    const FrameId text = FrameCreate(entry, TEXT_STYLE, ENTRY_TEXT, CtlTextProc,
                                     reinterpret_cast<uintptr_t>(create->text), nullptr);
    if (text)
        FrameSendMessage(text, CTLTEXT_MSG_SET_FLAGS, TEXT_FLAGS, 0);
    // Comes after both children are made, since EntryColors can only colour those it finds.
    EntryColors(entry);
}

// The icon at the left, centred, 4 units before the text; margins of 2 at both sides.
constexpr u32 DOCK_SIDES = FrameMargin::LEFT | FrameMargin::RIGHT;
constexpr u32 DOCK_ICON = FrameMargin::CONSUME_H | FrameMargin::LEFT | FrameMargin::CENTER;
constexpr u32 DOCK_TEXT = FrameMargin::FILL_H | FrameMargin::FILL_V;

void EntryLayout(FrameId entry, const FrameMsgLayout& layout) {
    // Each step narrows the rectangle for the next. With a client width of 100 and an icon 16
    // wide, the sides leave 2 to 98, the icon takes 2 to 18, the gap ends at 22 and the text fills
    // 22 to 98.
    FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
    FrameMarginsShrink(2, DOCK_SIDES, &m);
    if (const FrameId icon = FrameGetChild(entry, ENTRY_ICON)) {
        FrameMarginsParams p{};
        FramePlaceInMargins(icon, DOCK_ICON, &m, &p);
        FrameMarginsShrink(4, FrameMargin::LEFT, &m);
    }
    if (const FrameId text = FrameGetChild(entry, ENTRY_TEXT)) {
        FrameMarginsParams p{};
        FramePlaceInMargins(text, DOCK_TEXT, &m, &p);
    }
}

// Follows the same steps as EntryLayout and must stay in step with it. An icon 16 wide and a text
// 60 wide need 2 + 2 + 16 + 4 + 60 = 84 units.
void EntryMeasure(FrameId entry, FrameMsgMeasure& measure) {
    FrameRect m{0, 0, measure.maxWidth, measure.maxHeight};
    FrameVec2 occupied{0, 0};
    FrameMarginsInset(2, DOCK_SIDES, &m, &occupied);
    if (const FrameId icon = FrameGetChild(entry, ENTRY_ICON)) {
        FrameMarginsParams p{};
        FrameMeasureInMargins(icon, DOCK_ICON, &m, &occupied, &p);
        FrameMarginsInset(4, FrameMargin::LEFT, &m, &occupied);
    }
    if (const FrameId text = FrameGetChild(entry, ENTRY_TEXT)) {
        FrameMarginsParams p{};
        // The text is docked like the icon here, not filled as in the layout, so that its own
        // width is counted instead of all the width on offer.
        FrameMeasureInMargins(text, DOCK_ICON, &m, &occupied, &p);
    }
    measure.answer[0] = occupied.x;
    measure.answer[1] = occupied.y;
}

}  // namespace

u32 UiCtlDropMenuEntryColor(bool enabled, bool hovered) {
    return !enabled ? UI_CTL_ART_TEXT_DIM : hovered ? TEXT_HOVER : TEXT_NORMAL;
}

i32 UiCtlDropMenuProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId menu = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uintptr_t param = *reinterpret_cast<const uintptr_t*>(wparam);
            ASSERTMSG(param, "msg.createParam");
            const auto& create = *reinterpret_cast<const UiCtlDropMenuCreate*>(param);
            FrameCreate(menu, BUTTON_STYLE, UI_CTL_DROP_MENU_CHILD_BUTTON, create.buttonProc, create.buttonParam, nullptr);
            break;
        }
        case FRAME_MSG_ENABLE:
            // A disabled menu can't keep its list open, so the list goes before the button is
            // disabled. Enabling touches only the button.
            if (!wparam)
                if (const FrameId list = List(menu))
                    FrameDestroy(list);
            if (const FrameId button = Button(menu))
                FrameEnable(button, wparam != 0);
            break;
        case FRAME_MSG_MEASURE:
            // The menu is as large as its button; the open list adds nothing to its size.
            if (const FrameId button = Button(menu)) {
                auto& m = *reinterpret_cast<FrameMsgMeasure*>(wparam);
                const FrameVec2 size = FrameMeasure(button, {m.maxWidth, m.maxHeight});
                m.answer[0] = size.x;
                m.answer[1] = size.y;
                return 0;
            }
            break;
        case FRAME_MSG_RENDER:
            // Ends the guard set by Closed, so the next click on the button may open the list
            // again.
            if (const FrameId button = Button(menu))
                FrameSetUserData(button, 0);
            FrameUnregisterBroadcast(menu, FRAME_MSG_RENDER);
            break;
        case FRAME_MSG_NOTIFY: OnNotify(menu, *reinterpret_cast<const NotifyParams*>(wparam)); return 0;
        case UI_CTL_DROP_MENU_MSG_ADD_ENTRY:
        case UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY:
            AddEntry(menu, *reinterpret_cast<const UiCtlDropMenuAdd*>(wparam),
                     hdr.msgId == UI_CTL_DROP_MENU_MSG_ADD_ENTRY);
            return 0;
        case UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR: {
            const FrameId list = List(menu);
            ASSERTMSG(list, "listFrame");
            const FrameProc proc = lparam ? reinterpret_cast<FrameProc>(lparam) : UiCtlDividerProc;
            // Separators draw their codes from the same sequence as entries, so the two can be
            // mixed in any order without a clash.
            CtlFrameListAddItem(list, 0, NextCode(list), proc, 0);
            return 0;
        }
        case UI_CTL_DROP_MENU_MSG_GET_BUTTON:
            ASSERTMSG(lparam, "buttonFrameId");
            *reinterpret_cast<FrameId*>(lparam) = Button(menu);
            return 0;
        case UI_CTL_DROP_MENU_MSG_REFRESH:
            // Empties the list but keeps its frame, so Closed doesn't run and the button stays
            // active; the owner then fills it as after opening. Does nothing while the list is
            // closed.
            if (const FrameId list = List(menu)) {
                FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
                FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_OPENED, 0, 0);
            }
            return 0;
        case UI_CTL_DROP_MENU_MSG_SET_CHECKED:
            if (const FrameId button = Button(menu))
                FrameSendMessage(button, BUTTON_MSG_SET_CHECKED, wparam, 0);
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlDropMenuEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId entry = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            EntryCreate(entry, reinterpret_cast<const UiCtlDropMenuEntryCreate*>(*reinterpret_cast<const uintptr_t*>(wparam)));
            break;
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_MOUSE_FOCUS: {
            // The default handling goes first and its answer is returned; the colours are then
            // taken from the frame's state after it.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            EntryColors(entry);
            FrameInvalidateLayers(entry, 1);
            return answer;
        }
        case FRAME_MSG_PAINTED: {
            const auto& paint = *reinterpret_cast<const FramePaintedMsg*>(wparam);
            if (paint.layerMask & 1)
                UiArtDrawHighlight(entry, paint.rect, 0, false, FrameHasMouseFocus(entry), nullptr);
            break;
        }
        case FRAME_MSG_CLIENT_BORDER: UiCtlArtSetBorder(lparam, ENTRY_BORDER); return 0;
        case FRAME_MSG_MOUSE_UP: {
            const auto& mouse = *reinterpret_cast<const FrameMouseMsg*>(wparam);
            // Only button 0 released over the entry counts, so a press can be called off by moving
            // away. A disabled entry takes the click and does nothing, which leaves the list open.
            if (mouse.button == 0 && mouse.over && FrameIsEnabled(entry))
                FrameNotifyParent(entry, NOTIFY_ENTRY_CHOSEN, 0, 0);
            return 0;
        }
        case FRAME_MSG_LAYOUT: EntryLayout(entry, *reinterpret_cast<const FrameMsgLayout*>(wparam)); return 0;
        case FRAME_MSG_MEASURE: EntryMeasure(entry, *reinterpret_cast<FrameMsgMeasure*>(wparam)); return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
