// What the vendor window's pages share inside their folder: the pages' procedures, the request
// protocol (one request in flight, the answers of the page's own service, the error box), the
// vendor item control, the quantity control and the prices.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Items/Vendor/Vn.h"

// ---- Pages (create parameter: const VnServiceDesc*) ---------------------------------------
i32 VnBuyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 VnSellProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 VnTradeBuyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 VnTradeSellProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The trader's sell pane's filter: non-zero to hide an item from a trader of the kind.
u32 VnTradeSellHideItem(u32 itemId, u32 kind);
// The most item ids on either side of one vendor request.
constexpr u32 VN_TRANSACT_ITEMS_MAX = 16;
// The procedure of a service's page (null: none built), and its tab caption.
FrameProc VnServicePage(u32 service);
u32 VnServiceCaption(u32 service);
// A page checks its create parameter: a record of its own service. Another is refused (logged)
// and the page builds nothing.
const VnServiceDesc* VnPageDesc(uintptr_t createParam, u32 service, const char* page);

// The vendor window's tab change reaches every page as this message.
constexpr u32 VN_PAGE_MSG_TAB_CHANGED = 70;
// A page's exit button asks the window to close through the page control.
constexpr u32 VN_PAGE_NOTIFY_EXIT = 6;

// ---- Answers of the character client ------------------------------------------------------
// 0x100000B9 {service} and 0x100000B4 {service, error code}: the service and error, false for a
// payload too short.
bool VnAnswerRead(u32 msg, uintptr_t wparam, uintptr_t lparam, u32* service, u32* error);
// The error box of a page: any open one under the child id goes, a new one shows the error's text.
void VnShowError(FrameId page, u32 childId, u32 service, u32 error);
// A request the character client did not send (no living controlled character).
constexpr u32 VN_ERROR_NOT_SENT = 0;

// One request in flight of a goods page: the pending bit, the answers of its service, and the
// success sound.
class CVnRequest {
public:
    CVnRequest(u32 service, u32 errorChild, u32 sound) : m_service(service), m_errorChild(errorChild), m_sound(sound) {}
    bool Pending() const { return m_pending; }
    // After a send: pending when the character client sent it, else the error box.
    void Sent(FrameId page, bool sent);
    // 0x100000B9 or 0x100000B4: true when it answered this page's request (the bit cleared, the
    // sound played or the error box shown).
    bool OnAnswer(FrameId page, u32 msg, uintptr_t wparam, uintptr_t lparam);

private:
    u32 m_service, m_errorChild, m_sound;
    bool m_pending = false;
};

// ---- Prices --------------------------------------------------------------------------------
// A merchant's unit price: the value times 2 times the factor, in single precision, rounded.
// Prices past what the rounding takes (about 4.19 million, far above any purse) or not numbers
// become that limit, logged, so that they are never affordable.
constexpr u32 VN_PRICE_MAX = 0x003FFFFF;
u32 VnBuyUnitPrice(u32 value, float factor);
// The merchant pays the item's value, rounded the same way.
u32 VnSellUnitValue(u32 value);
constexpr float VN_PRICE_FACTOR_DEFAULT = 1.0f;

// ---- The vendor item control (VnItemProc; create parameter: const VnItemDesc* or null) ----
enum : u32 {
    VN_ITEM_STYLE_DETAIL = 0x1000,  // the detail pane: description, no hover, no tooltip
    VN_ITEM_STYLE_FORM = 0x2000,    // the base applies "VnItem" or "VnItem-Detail"
};
enum : u32 {
    VN_ITEM_MSG_DESELECT = 70,
    VN_ITEM_MSG_SELECT = 71,
    VN_ITEM_MSG_FORGET = 72,
    VN_ITEM_MSG_GET_ITEM = 73,  // lparam: u32*
    VN_ITEM_MSG_QUERY_ITEM = 74,  // lparam: u32*
    VN_ITEM_MSG_SET_ITEM = 75,  // wparam: const VnItemDesc*
    VN_ITEM_MSG_SET_COUNT = 76, // wparam: the count shown with the name
    VN_ITEM_MSG_EX = 77,        // the pages' item controls' own from here
};
enum : u32 {
    VN_ITEM_NOTIFY_CLICK = 7,
    VN_ITEM_NOTIFY_DOUBLE_CLICK = 8,
};
enum : u32 {
    VN_ITEM_CHILD_IMAGE = 0,
    VN_ITEM_CHILD_SELECTION = 1,
    VN_ITEM_CHILD_DESC = 2,
    VN_ITEM_CHILD_NAME = 3,
    VN_ITEM_CHILD_EX = 4,  // the pages' item controls' own children from here
};

// The item an item control shows: its create parameter and VN_ITEM_MSG_SET_ITEM's.
struct VnItemDesc {
    u32 itemId;
};

// Made with new and deleted through the virtual destructor by VnItemDispatch.
class CVnItem : public UiCtlInstanceBase {
public:
    virtual ~CVnItem() = default;
    void OnCreate(uintptr_t createParam) override;
    void OnMouseDown(const FrameMouseMsg& mouse) override;
    void OnMouseFocus(bool gained) override;
    void OnPlacement(const FrameMsgRectChanged& rect) override;
    virtual void GetShowFlags(u32* flags) { (void)flags; }
    virtual void Refresh(bool first);
    virtual void SetTooltip();

    bool IsDetail() const { return FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL) != 0; }
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    void SetItem(u32 itemId);
    void UpdateImage();

    u32 m_itemId = 0;
    u32 m_count = 0;
};
// The shared handler: a page's item procedure answers its own messages, then calls it with its
// subclass (made on FRAME_MSG_CREATE before the base's creation; a plain CVnItem when none).
i32 VnItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 VnItemDispatch(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam, CVnItem* (*make)());
// The item control object of the frame a message is for (asserted).
CVnItem* VnItemGet(const FrameMsgHeader& hdr);

// ---- The quantity control (VnQuantityProc; create parameter: const VnQuantityDesc* or null)
struct VnQuantityDesc {
    u32 step, max, value;
};
enum : u32 {
    VN_QUANTITY_MSG_GET = 70,        // lparam: u32*
    VN_QUANTITY_MSG_SET_STEP = 71,   // wparam; the value is not re-clamped
    VN_QUANTITY_MSG_SET_MAX = 72,    // wparam; the value is clamped, nothing notified
    VN_QUANTITY_MSG_SET_VALUE = 73,  // wparam, clamped; nothing notified
};
// To the parent when the player changed the value; data: the value.
constexpr u32 VN_QUANTITY_NOTIFY_CHANGED = 6;
enum : u32 {
    VN_QUANTITY_CHILD_EDIT = 0,
    VN_QUANTITY_CHILD_SPINNER = 1,
    VN_QUANTITY_CHILD_LABEL = 2,
};
i32 VnQuantityProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// At or above max: max; below step: step; else down to a multiple of step.
u32 VnQuantityClamp(u32 value, u32 step, u32 max);

// ---- The player-inventory pane (VnPlayerInventoryProc; create parameter required) ---------
// The items the player wears and carries, a group per bag: the equipped items (group 21) and
// the basic bags 0..4, each shown while its button in the bag select strip is checked.
constexpr u32 VN_GROUP_EQUIPPED = 21;
constexpr u32 VN_PANE_STYLE_EQUIPPED = 0x1000;  // the equipment's button starts checked
using VnHideItem = u32 (*)(u32 itemId, u32 userData);
struct VnPlayerInventoryDesc {
    u32 bagSelectStyle;
    VnHideItem hideItem;  // null: every item shown
    u32 userData;
    FrameProc itemProc;   // the rows' item control
};
enum : u32 {
    VN_PANE_MSG_GET_ROW = 70,       // wparam: item id; lparam: FrameId*, 0 without a row
    VN_PANE_MSG_IS_ROW_SHOWN = 71,  // wparam: item id; lparam: u32*
};
enum : u32 {
    VN_PANE_NOTIFY_DOUBLE_CLICK = 6,  // data: the item id
    VN_PANE_NOTIFY_ADDED = 7,         // data: the item id
    VN_PANE_NOTIFY_SELECTED = 8,      // data: const u32* the item id, or 0 when none
};
i32 VnPlayerInventoryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The bag select strip (child 0 of the pane): buttons 21 and 0..4.
constexpr u32 VN_BAG_SELECT_MSG_IS_SHOWN = 70;  // wparam: bag; lparam: u32*
enum : u32 {
    VN_BAG_SELECT_NOTIFY_SHOWN = 6,   // data: the bag
    VN_BAG_SELECT_NOTIFY_HIDDEN = 7,  // data: the bag
};
i32 VnBagSelectProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
bool VnBagSelectIsShown(FrameId strip, u32 bag);
// The preference flag that keeps a basic bag's choice; PREF_FLAGS for any other bag.
u32 VnBagGetPrefFlag(u32 bag);

// ---- The profession filter button (VnProfessionButtonProc, on the game's button) ----------
constexpr u32 VN_PROFESSION_NONE = 11;  // values above are none too
enum : u32 {
    VN_PROFESSION_MSG_GET = 81,  // lparam: u32*
    VN_PROFESSION_MSG_SET = 82,  // wparam: the profession
};
i32 VnProfessionButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The window's art sheets (VnArt.h's files) -------------------------------------------------

// A user of a sheet: the first makes its image list, the last releases it.
void VnArtAcquire(u32 fileId);
void VnArtRelease(u32 fileId);
// Adds a cell of the sheet to the frame's paint; nothing while the sheet has no list.
void VnArtDraw(FrameId frame, const FrameRect& rect, u32 fileId, u32 cell, u32 layer);
// The button art's cell of a profession, one more while held down.
u32 VnProfessionCell(u32 profession, bool pushed);
