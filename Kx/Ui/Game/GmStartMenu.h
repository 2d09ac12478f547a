// The start menu's frames: the HUD's start-menu bar ("StartMenuBar", the game view's child 110),
// the popup it opens with an entry per shown item (icon, label, hot-key text, highlight), and
// the 24 x 24 item icon, used inside the entries and, dragged out of the menu, on its own as a
// shortcut that the game view keeps (GmStartMenuBase places and stores it). The frames decide
// nothing about the items: they ask GmStartMenuBase which are shown and enabled and tell their
// parent what was chosen, dropped or removed. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Game/GmStartMenuBase.h"
#include "Kx/Ui/Game/GmView.h"

// Control messages (START_MENU_MSG_TOGGLE, 81, is the bar's: it opens or closes the popup).
enum : u32 {
    START_MENU_POPUP_MSG_SELECT_AT = FRAME_MSG_EX,  // wparam: const FrameVec2*, a point of the popup
    START_MENU_POPUP_MSG_HOVER_AT = 71,             // wparam: const FrameVec2*
    START_MENU_ENTRY_MSG_HIGHLIGHT = FRAME_MSG_EX,  // wparam: 1 on, 0 off
    START_MENU_ICON_MSG_DRAG_MODEL = 81,            // wparam: const StartMenuDragModelAsk*; lparam: HGrModel* (a new handle)
    START_MENU_ICON_MSG_HIGHLIGHT = 82,             // wparam: 1 on, 0 off
};

// What the bar and the placed icons tell their parent (the game view).
enum : u32 {
    // The bar: an entry dropped on the parent, data a uintptr_t pair {item, const FrameVec2*
    // point in the parent}; an enabled entry chosen, data a uintptr_t* to the item.
    START_MENU_BAR_NOTIFY_DROPPED = 9,
    START_MENU_BAR_NOTIFY_CHOSEN = 10,
    // A placed icon: clicked; dropped on the bar (to be removed); hovered (data 1) or left (0);
    // dropped elsewhere on the parent, data a const FrameVec2* to its new point there.
    START_MENU_ICON_NOTIFY_CLICKED = 6,
    START_MENU_ICON_NOTIFY_REMOVE = 9,
    START_MENU_ICON_NOTIFY_HOVER = 10,
    START_MENU_ICON_NOTIFY_MOVED = 11,
};

// Drags: an entry dragged out of the popup, and a placed icon; both carry the item (a u32).
// Over the bar an icon's drag is answered START_MENU_DRAG_ENTRY (remove it); the game view
// answers each with its own kind.
constexpr u32 START_MENU_DRAG_ENTRY = 9, START_MENU_DRAG_ICON = 10;

// The popup is the bar's child 0; its entries are children by item, the separators by
// START_MENU_SEPARATOR_FIRST and the two after it. An entry's children: the icon, the
// highlight, the label and the hot-key text (when a key is bound).
constexpr u32 START_MENU_BAR_CHILD_POPUP = 0;
constexpr u32 START_MENU_SEPARATOR_FIRST = (u32)-16;
enum : u32 {
    START_MENU_ENTRY_CHILD_ICON = 0,
    START_MENU_ENTRY_CHILD_SELECTION = 1,
    START_MENU_ENTRY_CHILD_LABEL = 2,
    START_MENU_ENTRY_CHILD_KEY = 3,
};

// The popup's entries from the top, START_MENU_ITEM_NONE a separator.
constexpr u32 START_MENU_POPUP_SLOTS = 20;
inline constexpr u32 START_MENU_POPUP_ORDER[START_MENU_POPUP_SLOTS] = {3,  12, 6, 17, 16, 13, 14, 5, 4, 17,
                                                                      10, 11, 9, 8,  17, 15, 2,  0, 7, 1};
// Each item's icon in the sheet; an icon has four cells from index x 4: normal, lit, pressed,
// pressed and lit.
inline constexpr u32 START_MENU_ICON_CELL[START_MENU_ITEMS] = {2, 0, 3, 9, 8, 7, 17, 1, 6, 12, 14, 15, 11, 13, 13, 5, 10};

// The art: the bar's four faces (normal, lit, pressed, pressed and lit) stacked in one file,
// the popup's background (drawn in three slices each way), the icon sheet (72 cells of 24 x 24
// from the top left, ten a row), and the cursors over the menu and of its drags.
struct GmStartMenuArtFile {
    u32 fileId;
    u32 width, height;
};
enum : u32 {
    START_MENU_ART_BAR = 310201,
    START_MENU_ART_POPUP = 310202,
    START_MENU_ART_ICONS = 310203,
    START_MENU_ART_CURSOR_HOVER = 310204,  // a hand, hot spot (7, 14)
    START_MENU_ART_CURSOR_DROP = 310205,   // an arrow with a plus, hot spot (0, 0)
    START_MENU_ART_CURSOR_NORMAL = 8957,   // the shell's arrow
    START_MENU_ART_CURSOR_REFUSE = 89820,  // laid over the arrow where nothing takes the drag
};
inline constexpr GmStartMenuArtFile START_MENU_ART_FILES[] = {
    {START_MENU_ART_BAR, 128, 128},
    {START_MENU_ART_POPUP, 64, 64},
    {START_MENU_ART_ICONS, 256, 256},
    {START_MENU_ART_CURSOR_HOVER, 32, 32},
    {START_MENU_ART_CURSOR_DROP, 32, 32},
};
constexpr u32 START_MENU_BAR_CELL_WIDTH = 128, START_MENU_BAR_CELL_HEIGHT = 32;
constexpr u32 START_MENU_ICON_SIDE = 24, START_MENU_ICON_CELLS = 72, START_MENU_ICON_SHEET_COLUMNS = 10;

// wparam of START_MENU_ICON_MSG_DRAG_MODEL.
struct StartMenuDragModelAsk {
    FrameVec2 size;
    FrameVec2 hotSpot;
};

// The bar's procedure (create parameter unused) and the toggle of its popup.
i32 GmStartMenuBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
void StartMenuToggle(FrameId bar);

// The icon's procedure; the create parameter is the item. Style START_MENU_ICON_STYLE_IN_ENTRY
// marks the icons of the menu's entries (no tooltip, the menu's cursors).
constexpr u32 START_MENU_ICON_STYLE_NO_TIP = 0x800000, START_MENU_ICON_STYLE_CURSORS = 0x1000000;
i32 GmStartMenuIconProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The half-transparent picture of the item's icon that follows a drag: a model of `size` from
// its bottom left (the drag frame puts the hot spot under the pointer); the caller closes it.
// Null while no icon frame holds the sheet.
HGrModel StartMenuIconMakeDragModel(u32 item, FrameVec2 size, FrameVec2 hotSpot);

// The popup's frame procedure and an entry's (the bar creates them; named for the tests).
i32 GmStartMenuPopupProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmStartMenuEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
