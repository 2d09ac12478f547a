// The vendor item control: one item as a row of a page's list or as its detail pane, with the
// item's image, its name (with a count when the page gives one), the selection highlight and, in
// the detail pane, its description. Each page's item control stands on this one and adds its
// prices and quantities.
#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/Controls/GmCtlSelection.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 CHILD_STYLE = 0x300;
constexpr u32 DESC_VIEW_STYLE = 0x20000, DESC_PAGE_STYLE = 0x40000;
constexpr u32 NAME_TEXT_FLAGS = 16;
constexpr u32 DETAIL_NAME_TEXT_STYLE = 7;
constexpr u32 IMAGE_MSG_LOOK = 73, IMAGE_MSG_ITEM = 75;
constexpr u32 IMAGE_LOOK_PLAIN = 2, IMAGE_LOOK_IN_USE = 0x42;
// The two sets differ in bit 0x02 alone: 0x4D | 0x02 is 0x4F, which Refresh takes when m_count is
// not zero.
constexpr u32 NAME_FLAGS = 0x4D, NAME_FLAGS_COUNT = 0x4F;
constexpr u32 TEXT_NONE = 1;
constexpr u32 TIP_NAME_FLAGS = 255;
constexpr i32 SELECTION_Z = -1;
constexpr u32 EQUIP_SLOT_NONE = 9;

CVnItem* MakePlain() {
    return new CVnItem();
}

}  // namespace

// Builds the children that later messages look up by id, so an item given in the create parameter
// is set last, once the name and image are there to receive it. A null parameter leaves the
// control empty until VN_ITEM_MSG_SET_ITEM.
void CVnItem::OnCreate(uintptr_t createParam) {
    const FrameId f = m_frameId;
    FrameRegisterBroadcast(f, UI_MSG_ITEM_ICON_FORGOTTEN);
    FrameRegisterBroadcast(f, UI_MSG_ITEM_CHANGED);
    // The image proc comes from a table and may be null. The control then has no image child,
    // which is why SetItem and UpdateImage test for it before they send.
    if (const FrameProc image = GmProcs().itemImageProc) {
        static const u32 IMAGE_PARAM[4] = {2, 0, 0, 0};
        FrameCreate(f, CHILD_STYLE, VN_ITEM_CHILD_IMAGE, image, (uintptr_t)IMAGE_PARAM, u"ImgItem");
    }
    const FrameId name = FrameCreate(f, CHILD_STYLE, VN_ITEM_CHILD_NAME, CtlTextMlProc, 0, u"TxtName");
    FrameSetMouseFlags(name, 0, ~0u);
    FrameSendMessage(name, CTLTEXTML_MSG_SET_FLAGS, NAME_TEXT_FLAGS, 0);
    if (IsDetail())
        FrameSetTextStyle(name, DETAIL_NAME_TEXT_STYLE);
    const FrameId selection = FrameCreate(f, CHILD_STYLE, VN_ITEM_CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection");
    FrameSetZOrder(selection, SELECTION_Z);
    // The description text is a page inside a view, so Refresh has to ask the view for that page
    // before it can set the text.
    if (IsDetail()) {
        const FrameId view = FrameCreate(f, DESC_VIEW_STYLE, VN_ITEM_CHILD_DESC, UiCtlViewProc, 0, u"TxtDesc");
        const CtlViewPage page{DESC_PAGE_STYLE, CtlTextMlProc, 0};
        FrameSendMessage(view, CTL_VIEW_MSG_SET_PAGE, (uintptr_t)&page, 0);
    }
    if (FrameTestStyles(f, VN_ITEM_STYLE_FORM))
        FrameSetForm(f, IsDetail() ? u"VnItem-Detail" : u"VnItem");
    if (createParam)
        SetItem(((const VnItemDesc*)createParam)->itemId);
}

// Stores the id first because SetTooltip and Refresh read m_itemId, not the argument. An id of 0
// goes the same way and ends with no name.
void CVnItem::SetItem(u32 itemId) {
    m_itemId = itemId;
    if (const FrameId image = Child(VN_ITEM_CHILD_IMAGE)) {
        const uintptr_t words[3] = {0, itemId, 0};
        FrameSendMessage(image, IMAGE_MSG_ITEM, (uintptr_t)words, 0);
    }
    if (!IsDetail())
        SetTooltip();
    Refresh(true);
}

// An equip slot other than 9 gives the in-use look 0x42, the plain look 2 with bit 0x40 added. An
// empty or unknown item stays plain, since the slot is asked for after the id has passed
// validation.
void CVnItem::UpdateImage() {
    u32 look = IMAGE_LOOK_PLAIN;
    if (m_itemId && ItemCliValidate(m_itemId) && ItemCliGetEquipSlot(m_itemId) != EQUIP_SLOT_NONE)
        look = IMAGE_LOOK_IN_USE;
    if (const FrameId image = Child(VN_ITEM_CHILD_IMAGE))
        FrameSendMessage(image, IMAGE_MSG_LOOK, look, 0);
}

void CVnItem::Refresh(bool) {
    UpdateImage();
    const u32 base = m_count ? NAME_FLAGS_COUNT : NAME_FLAGS;
    u32 flags = base;
    GetShowFlags(&flags);
    const char16_t* name = nullptr;
    const char16_t* desc = nullptr;
    // An empty or unknown item skips the lookup and both pointers stay null: the name child is
    // sent null and the description falls back to TEXT_NONE.
    if (m_itemId && ItemCliValidate(m_itemId))
        ItemCliGetNameShort(m_itemId, flags, m_count, &name, &desc);
    FrameSendMessage(Child(VN_ITEM_CHILD_NAME), CTLTEXTML_MSG_SET_TEXT, (uintptr_t)name, 0);
    if (!IsDetail())
        return;
    // The description follows the base flags. If GetShowFlags changed them, the first call made
    // its description with the changed set, so a second lookup replaces it and its name is
    // dropped.
    if (flags != base && m_itemId && ItemCliValidate(m_itemId)) {
        const char16_t* ignored = nullptr;
        ItemCliGetNameShort(m_itemId, base, m_count, &ignored, &desc);
    }
    FrameId page = 0;
    FrameSendMessage(Child(VN_ITEM_CHILD_DESC), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&page);
    if (page)
        FrameSendMessage(page, CTLTEXTML_MSG_SET_TEXT, (uintptr_t)(desc && desc[0] ? desc : TextEncodeId(TEXT_NONE)), 0);
}

// A press sends one notification, not both: the low bit of doubleClick turns the click into a
// double click. Other buttons, and presses with over unset, are ignored.
void CVnItem::OnMouseDown(const FrameMouseMsg& m) {
    if (m.button == 0 && m.over)
        FrameNotifyParent(m_frameId, (m.doubleClick & 1) ? VN_ITEM_NOTIFY_DOUBLE_CLICK : VN_ITEM_NOTIFY_CLICK, 0, 0);
}

void CVnItem::OnMouseFocus(bool gained) {
    if (!IsDetail())
        FrameSendMessage(Child(VN_ITEM_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_HOVER, gained, 0);
}

// The tooltip opens on the side of the screen with more room.
void CVnItem::OnPlacement(const FrameMsgRectChanged&) {
    // Compares the item's centre with the middle of the root. On a root 1920 wide, an item from
    // 100 to 300 has its centre at 200, left of 960, and takes the first placement; a centre
    // exactly on the middle takes the second.
    const FrameRect r = FrameGetRect(m_frameId);
    if ((r.x0 + r.x1) / 2 < FrameGetRootSize().x / 2)
        FrameSetTooltipPlacement(m_frameId, 3, 12, {0, 0});
    else
        FrameSetTooltipPlacement(m_frameId, 5, 10, {0, 0});
}

void CVnItem::SetTooltip() {
    const GmTipItemParam tip{m_itemId, TIP_NAME_FLAGS};
    FrameSetTooltip(m_frameId, 0, GmTipItemProc, (uintptr_t)&tip, sizeof tip);
}

// Shared by the item procs: make supplies the object, so a page can pass a class derived from
// CVnItem and keep this message handling. The object lives in the frame's slot, *hdr.param, from
// the create message to the destroy message.
i32 VnItemDispatch(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam, CVnItem* (*make)()) {
    if (hdr.msgId == FRAME_MSG_CREATE && hdr.param && !*hdr.param) {
        CVnItem* made = make();
        made->m_frameId = hdr.frameId;
        *hdr.param = (uintptr_t) static_cast<UiCtlInstanceBase*>(made);
    }
    // Without an object in the slot, before creation or after destruction, messages get the
    // default handling and the code below may rely on item.
    if (!hdr.param || !*hdr.param)
        return FrameDefProc(hdr, wparam, lparam);
    CVnItem* item = VnItemGet(hdr);
    switch (hdr.msgId) {
        case VN_ITEM_MSG_DESELECT:
        case VN_ITEM_MSG_SELECT:
            FrameSendMessage(item->Child(VN_ITEM_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_SELECTED,
                             hdr.msgId == VN_ITEM_MSG_SELECT, 0);
            return 0;
        // Clears the id alone; the name and image stay as they were, and later item broadcasts no
        // longer match.
        case VN_ITEM_MSG_FORGET: item->m_itemId = 0; return 0;
        case VN_ITEM_MSG_GET_ITEM:
        case VN_ITEM_MSG_QUERY_ITEM:
            ASSERTMSG(lparam, "itemId");
            *(u32*)lparam = item->m_itemId;
            return 0;
        case VN_ITEM_MSG_SET_ITEM:
            if (wparam)
                item->SetItem(((const VnItemDesc*)wparam)->itemId);
            return 0;
        case VN_ITEM_MSG_SET_COUNT:
            if ((u32)wparam != item->m_count) {
                item->m_count = (u32)wparam;
                item->Refresh(false);
            }
            return 0;
        case UI_MSG_ITEM_CHANGED:
            // The id sits in the first of lparam words at wparam. The test for a nonzero m_itemId
            // keeps an empty control from matching a record whose id is 0.
            if (wparam && lparam >= 1 && ((const uintptr_t*)wparam)[0] == item->m_itemId && item->m_itemId)
                item->Refresh(false);
            return 0;
        case UI_MSG_ITEM_ICON_FORGOTTEN:
            if (wparam == item->m_itemId && item->m_itemId)
                item->UpdateImage();
            return 0;
        default: break;
    }
    const i32 answer = UiCtlInstanceDispatch(item, hdr, wparam, lparam);
    // The object handles the destroy message before it goes. The slot is cleared ahead of the
    // delete, so a message sent from a destructor finds no object.
    if (hdr.msgId == FRAME_MSG_DESTROY) {
        *hdr.param = 0;
        delete item;
    }
    return answer;
}

// Undoes the cast made when VnItemDispatch stored the object: the slot holds a UiCtlInstanceBase
// pointer, so it must be read as that and then cast down.
CVnItem* VnItemGet(const FrameMsgHeader& hdr) {
    return static_cast<CVnItem*>(UiCtlInstanceGetBase(hdr));
}

i32 VnItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return VnItemDispatch(hdr, wparam, lparam, MakePlain);
}
