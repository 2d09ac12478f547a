// The windows of the character select screen, as the screen and its tests reach them: the info
// panel, the selector of cards, the sort box, the delete, rename and paid-rename dialogs and the
// store offer card. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Pregame/UiChSummary.h"

// A character's name as a string: the record's field is not ended when it is full.
struct UiChName {
    char16_t text[GC_NAME_UNITS + 1];
};
UiChName UiChNameOf(const char16_t field[GC_NAME_UNITS]);
// Code-unit comparison of a name with a record's field; null and "" are alike.
bool UiChNameIs(const char16_t* name, const char16_t field[GC_NAME_UNITS]);

// The dialogs' two buttons side by side, each as wide as the wider (measured up to maxWidth):
// the size of one, and the pair placed centred along the bottom of the rectangle.
FrameVec2 UiChButtonPairSize(FrameId a, FrameId b, float maxWidth);
void UiChPlaceButtonPair(FrameId a, FrameId b, const FrameRect& f, float maxWidth);

// Application message 20: an account item was added (the slots and renames may have changed).
constexpr u32 UI_CH_APP_ACCOUNT_ITEM_ADDED = 20;

// ---- Info panel (UiChInfo.cpp) ----

enum : u32 {
    UI_CH_INFO_CHILD_CHAPTER = 0,
    UI_CH_INFO_CHILD_LEVEL = 1,
    UI_CH_INFO_CHILD_LOCATION = 2,
    UI_CH_INFO_CHILD_NAME = 3,
    UI_CH_INFO_CHILD_PROFESSIONS = 4,
    UI_CH_INFO_CHILD_UNREADABLE = 5,
    UI_CH_INFO_CHILD_KIND = 6,
    UI_CH_INFO_CHILDREN = 7,
};
enum : u32 {
    UI_CH_INFO_MSG_GET_CHAPTER = 70,         // lparam: i32*, -1 when the summary cannot be read
    UI_CH_INFO_MSG_IS_PVP = 71,              // lparam: u32*
    UI_CH_INFO_MSG_GET_PROF_PRIMARY = 72,    // lparam: u32*, 11 when the summary cannot be read
    UI_CH_INFO_MSG_GET_PROF_SECONDARY = 73,  // lparam: u32*
    UI_CH_INFO_MSG_IS_READABLE = 74,         // lparam: u32*
    UI_CH_INFO_MSG_SHOW = 75,                // wparam: the name
};
// What the panel shows of a character: each line's coded text and whether it stands, and the
// answers of its queries. A record of another name than the one asked for (the client lists
// no such character) shows the name and the unreadable line.
struct UiChInfoLines {
    TextBuffer text[UI_CH_INFO_CHILDREN];
    bool shown[UI_CH_INFO_CHILDREN];
    i32 chapter;
    u32 flags;  // 1 PvP, 2 readable, 4 the summary's visibility flag
    u32 profPrimary, profSecondary;
};
void UiChInfoDescribe(const char16_t* name, const GcCharacterEntry& record, UiChInfoLines* out);
// Create parameter: the name of the character to show.
i32 UiChInfoProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The panel's background, added over it.
i32 UiChInfoBackgroundProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Selector (UiChSelector.cpp) ----

enum : u32 {
    UI_CH_SELECTOR_MSG_ADD = 70,       // wparam: const UiChSlot*
    UI_CH_SELECTOR_MSG_CLEAR = 71,
    UI_CH_SELECTOR_MSG_SELECT = 72,    // wparam: a name or null (none)
    UI_CH_SELECTOR_MSG_GET_CARD = 73,  // lparam: u32*, the selected card or 0xFFFFFFFF
    UI_CH_SELECTOR_MSG_REMOVE = 74,    // wparam: a name; its card becomes a free slot
    UI_CH_SELECTOR_MSG_RENAME = 75,    // wparam: const UiChRenamed*
};
// Notification: the player picked a card.
constexpr u32 UI_CH_SELECTOR_NOTIFY_PICKED = 7;  // data: const UiChPicked*
struct UiChPicked {
    const char16_t* name;  // null for a free slot
    u32 activated;         // a double click
    u32 card;
};
i32 UiChSelectorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Sort box (UiChSelect.cpp) ----

enum : u32 {
    UI_CH_SORT_CHILD_LIST = 0,
    UI_CH_SORT_CHILD_LABEL = 1,
};
constexpr u32 UI_CH_SORT_NOTIFY_CHOSEN = 6;  // data: the order chosen
i32 UiChSortBoxProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Store offer card (UiChStore.cpp) ----

constexpr u32 UI_CH_NO_OFFER = 100;
constexpr u32 UI_CH_STORE_FLAGS_UNSET = 0xFFFFFFFFu;  // no picture until the flags come
constexpr u32 UI_CH_STORE_MSG_SET_FLAGS = 70;         // wparam: the server's offer flags
constexpr u32 UI_CH_STORE_NOTIFY_OPEN = 6;            // the card or its button was clicked
// The offer for the account's two bit sets and its item counts: the first row of the offers
// whose bits and items the account meets, UI_CH_NO_OFFER when none.
u32 UiChStoreChooseOffer(u64 maskA, u64 maskB, u32 (*itemCount)(u32 item));
i32 UiChStoreCardProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Dialogs (UiChDelete.cpp, UiChRename.cpp) ----

// Children of the delete dialog.
enum : u32 {
    UI_CH_DELETE_CHILD_TEXT = 0,
    UI_CH_DELETE_CHILD_EDIT = 1,
    UI_CH_DELETE_CHILD_DELETE = 2,
    UI_CH_DELETE_CHILD_CANCEL = 3,
};
// Children of the rename dialogs.
enum : u32 {
    UI_CH_RENAME_CHILD_CANCEL = 0,
    UI_CH_RENAME_CHILD_RENAME = 1,
    UI_CH_RENAME_CHILD_WAIT = 2,
    UI_CH_RENAME_CHILD_ERROR = 3,
    UI_CH_RENAME_CHILD_ENTRY = 4,      // the free rename's name entry; the paid rename's typed old name
    UI_CH_RENAME_CHILD_OLD_NAME = 5,   // the free rename's text; the paid rename's name entry
    UI_CH_RENAME_CHILD_EXPLAIN = 6,
    UI_CH_RENAME_CHILD_TYPE_LABEL = 7,
    UI_CH_RENAME_CHILD_NEW_LABEL = 8,
    UI_CH_RENAME_CHILD_LEFT_MARK = 9,
    UI_CH_RENAME_CHILD_LEFT_TEXT = 10,
    UI_CH_RENAME_CHILD_MATCH_MARK = 11,
    UI_CH_RENAME_CHILD_MATCH_TEXT = 12,
    UI_CH_RENAME_CHILD_CONFIRM = 13,
};
// Notifications of the three dialogs to the screen.
enum : u32 {
    UI_CH_DIALOG_NOTIFY_DONE = 6,       // delete: data the name; renames: const UiChRenamed*
    UI_CH_DIALOG_NOTIFY_CANCELLED = 7,
};
// Create parameter of each: the character's name.
i32 UiChDeleteProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiChRenameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiChPaidRenameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The renames the account has left: its bought renames less those used, never below 0.
u32 UiChRenamesLeft();
// Whether an answer to a rename (37 or 203) is one the dialog asked for: a whole record that
// names the old and the new name asked; a short record or other names are logged and ignored.
bool UiChRenameAnswerMatches(const void* data, u32 bytes, const char16_t* oldName, const char16_t* newName,
                             GcRenameRecord* out);

// ---- The pregame scene's slots (UiPregameSlots.cpp) ----

struct UiChModel;
struct UiChSlot;

// A slot of the select screen as the scene holds it: its character's name and model (a
// reference), or a free slot.
struct UiPregameSlot {
    UiChModel* model;
    UiChName name;
};

// The scene's slots. A character's model stands at the spot in the look of its summary; while
// the files of its items are not in the archive (they are asked for) it wears its chapter's
// starter equipment and waits in the deferred list, which the scene retries once a second.
class UiPregameSlots {
public:
    UiPregameSlots() = default;
    UiPregameSlots(const UiPregameSlots&) = delete;
    UiPregameSlots& operator=(const UiPregameSlots&) = delete;
    ~UiPregameSlots() { Clear(); }

    // Appends the slot; true when its model had to wait and the deferred list was empty before
    // (the caller starts the retries).
    bool Add(const UiChSlot& slot, const float spotPos[3], const float spotDir[3]);
    // The character's slot becomes a free one; its index, or ~0u when no slot has the name.
    u32 Remove(const char16_t* name);
    // Renames a slot; the names are records' fields.
    void Rename(const char16_t oldName[GC_NAME_UNITS], const char16_t newName[GC_NAME_UNITS]);
    void Clear();
    // Dresses the waiting models whose files have come; true while some still wait.
    bool RetryDeferred();
    bool HasDeferred() const { return m_deferred.Count() != 0; }
    // The slot of the name, ~0u when none.
    u32 Find(const char16_t* name) const;
    u32 Count() const { return m_slots.Count(); }
    const UiPregameSlot& operator[](u32 index) const { return m_slots[index]; }

private:
    struct Deferred {
        u32 slot;
        UiChSummary summary;
    };
    void DropDeferred(u32 slot);

    TArray<UiPregameSlot> m_slots;
    TArray<Deferred> m_deferred;
};
