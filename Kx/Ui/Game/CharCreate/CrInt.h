// What the creation window's pages share: their frame procedures (each page's create parameter
// is the window's CrContext), the card chooser they are built on, and the messages the window
// sends them. Event thread only.
#pragma once

#include "Base/Rtl/Assert.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/CharCreate/CrContext.h"
#include "Kx/Ui/Pregame/UiCardSelect.h"

// Notifications of a page to the window: a card was activated (double click), advance.
constexpr u32 CR_PAGE_NOTIFY_ACTIVATED = 6;
// The name page's answer to the window: {count of units with the NUL, char16_t* buffer}.
constexpr u32 CR_NAME_MSG_GET = 70;
// The page took the keyboard focus: a page that keeps it in a child passes it on.
constexpr u32 CR_PAGE_MSG_TAKE_FOCUS = 71;
// The page's card chooser is its child 0.
constexpr u32 CR_PAGE_CHILD_CARDS = 0;
constexpr u32 CR_NAME_UNITS = 20;
constexpr u32 CR_SOUND_CLICK = 175328;

i32 CrChapterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 CrProfessionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 CrSexProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 CrNameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The doll controller (child 4): keeps the pregame scene's character shaped and dressed like
// the context in states 3 to 5, with the download indicator as its child 0.
i32 CrDollProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The state bar (child 9): a button per state; a click jumps to that state. Its buttons answer
// CR_STATE_MSG_CURRENT {state}.
constexpr u32 CR_STATE_MSG_CURRENT = 70;
i32 CrStateProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The pregame camera's preset for a state: 2 in state 3, 1 in state 4, 3 in state 5; before
// state 3, 0, or 3 once state 3 or a later one was shown.
u32 CrCameraPreset(u32 state, bool sawAppearance);
// The camera help page (child 2, state 5): a help text and a picture of the camera controls.
i32 CrCameraHelpProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The interface sound of an archive file, and the click of the creation pages (175328).
void CrPlaySound(u32 fileId);
void CrClickSound();

// ---- Appearance pages ----
// The appearance group (child 0, state 3) and its four pickers; a picker's create parameter.
struct CrPickParam {
    CrContext* context;
    u32 kind;    // the appearance property it edits
    u32 preset;  // the choice dolls' view preset
};
i32 CrAppearanceProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 CrAppearancePickProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
constexpr u32 CR_PICK_CELLS = 16;
constexpr u32 CR_PICK_CHILD_CELL = 3;  // cells 3..18
enum : u32 {
    CR_PICK_MSG_OPEN = 70,      // wparam: 1 open, 0 close (state 3 only)
    CR_PICK_MSG_GET_FILL = 71,  // lparam: u32* the next cell to fill
};
// A choice cell is a character doll (GmUiProcs::charDollProc): it takes its word as the doll's
// appearance (GM_DOLL_MSG_SET_APPEARANCE) and its click is the doll's mouse-down notification
// (GM_DOLL_NOTIFY_MOUSE_DOWN, data the mouse record). Its own messages follow the doll's.
enum : u32 {
    CR_CELL_MSG_SELECTED = 84,         // wparam: 1 the selected cell
    CR_CELL_MSG_FADE = 85,             // wparam: const CrCellFade*
    CR_CELL_MSG_GET_APPEARANCE = 87,   // lparam: u32* the word it was last given
    CR_CELL_MSG_GET_SIZE = 88,         // lparam: float* its side
};
struct CrCellFade {
    float from, to, seconds;
};
// The choice an arrow key (28 down, 29 left, 30 right, 31 up) leads to from choice `current`
// of a grid of `count` (> 0) choices four to a row, wrapping around.
u32 CrPickKey(u32 key, u32 current, u32 count);
// Where a cell stands in a picker of that height.
FrameVec2 CrPickCellPosition(u32 cell, float height);

// The item colour group (child 5, state 4): slot frames "Head".."Feet" (children 0..4, creation
// slots 0..4), each with "ItemIcon" and "Colors" and, for the head, "ShowHead".
i32 CrItemColorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
enum : u32 {
    CR_SLOT_MSG_COLOUR = 70,  // wparam: the dye colour to show selected
    CR_SLOT_MSG_ITEM = 71,    // wparam: the item id to show (0 none)
    CR_SLOT_MSG_REDRAW = 72,
    CR_SLOT_MSG_FORM = 73,    // the slot's usual form for the current profession again
};
enum : u32 {
    CR_SLOT_NOTIFY_SHOW_HEAD = 6,  // data: 1 checked, 0 not
    CR_SLOT_NOTIFY_COLOUR = 7,     // data: const u32[2] {creation slot, dye colour index}
};

// The body-scale page (child 1, state 4): a slider of the word's body scale, -8..7.
i32 CrBodyScaleProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Download indicator ----
// A caption and one sliding icon per item equipment slot whose item files are still coming.
enum : u32 {
    CR_DOWNLOAD_MSG_START = 70,  // wparam: item equipment slot
    CR_DOWNLOAD_MSG_STOP = 71,   // wparam: item equipment slot
};
constexpr u32 CR_DOWNLOAD_CHILD_CAPTION = 0;
constexpr u32 CR_DOWNLOAD_NO_ICON = 8;
// The image an item equipment slot shows (CR_DOWNLOAD_NO_ICON for the weapons and past the slots).
u32 CrDownloadIcon(u32 itemSlot);
i32 CrDownloadProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Item files ----
// Whether the window waits for the authentication server's selection of the new character.
bool CrCreationWaiting();
// Whether a file is in the archive; the first call asks the download module for it.
bool CrFileReady(u32 fileId);
// Whether every file the item's model needs is there (false while creation waits for the server).
bool CrItemFilesReady(u32 itemId);
// Forgets every file record.
void CrFilesRelease();

// The page's card chooser (child 0, style 128, text style 9) with the lens parameters.
FrameId CrCardsCreate(FrameId page, const UiCardSelectParams& params);
// Appends card `index` (the count of cards before it) showing the archive picture, enabled, with
// a coded caption.
void CrCardsAdd(FrameId cards, u32 index, u32 pictureFile, const float uv[4], const char16_t* caption, bool vertical);
// The choice a card notification carries: its index, and whether it was activated; false for
// notifications that are no choice.
bool CrCardsChoice(const NotifyParams& n, u32* index, bool* activated);

// A page of cards: the cards fly in anew whenever it is shown again, and a choice goes to
// Choose; an activated card then asks the window to advance.
class CrCardPage : public UiCtlInstanceBase {
public:
    void OnShow(bool shown) override {
        if (shown)
            FrameSendMessage(FrameGetChild(m_frameId, CR_PAGE_CHILD_CARDS), UI_CARD_MSG_REPLAY, 0, 0);
    }
    void OnNotify(const NotifyParams& n) override {
        u32 index;
        bool activated;
        if (!CrCardsChoice(n, &index, &activated))
            return;
        Choose(index);
        if (activated)
            FrameNotifyParent(m_frameId, CR_PAGE_NOTIFY_ACTIVATED, 0, 0);
    }

protected:
    ~CrCardPage() = default;
    virtual void Choose(u32 index) = 0;
    // The window's context, the page's create parameter.
    void TakeContext(uintptr_t createParam) {
        ASSERTMSG(createParam, "msg.createParam");
        m_context = reinterpret_cast<CrContext*>(createParam);
    }
    CrContext* m_context = nullptr;
};
