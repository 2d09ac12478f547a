// The quest log: the game view's floating dialog "Quest". One list of the character's quests
// and, while the map has them, its mission objectives, grouped under collapsible headers; beside
// it the details of the selected entry. Selecting a quest makes it the active quest on the
// server; selecting the mission entry clears the active quest; a button abandons the selected
// quest after a confirmation. The window keeps no quest data of its own: it reads the character
// client's quest records and objectives whenever it needs them and follows its UI messages.
// Event thread only.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// What names a list entry and a details page.
enum : u32 {
    GM_QUEST_TYPE_CHALLENGE = 0,  // a quest; code: its id
    GM_QUEST_TYPE_MISSION = 1,    // the mission objectives
    GM_QUEST_TYPE_NONE = 2,       // nothing; code: GM_QUEST_CODE_NONE
};
constexpr u32 GM_QUEST_CODE_NONE = 0xFFFFFFFF;
struct QuestTag {
    u32 type;
    u32 code;
    bool operator==(const QuestTag&) const = default;
};

// The log's children.
enum : u32 {
    GM_QUEST_CHILD_ABANDON = 0,
    GM_QUEST_CHILD_CONFIRM = 1,  // only while the abandon confirmation is open
    GM_QUEST_CHILD_LIST = 3,     // a scroll view whose page is the list
    GM_QUEST_CHILD_LIST_HEADING = 4,
    GM_QUEST_CHILD_DETAILS_HEADING = 5,
    GM_QUEST_CHILD_DETAILS = 6,  // a scroll view whose page is the selected entry's details
};
// The list page's child 0 is the frame list of groups (item code: the group's code); a group's
// child 0 is its header and child 1 the frame list of its entries (item code: 0 for the mission
// entry, the quest id + GM_QUEST_ITEM_CHALLENGE_FIRST for a quest).
enum : u32 {
    GM_QUEST_LIST_CHILD_GROUPS = 0,
    GM_QUEST_GROUP_CHILD_HEADER = 0,
    GM_QUEST_GROUP_CHILD_ENTRIES = 1,
    GM_QUEST_ENTRY_CHILD_SELECTION = 0,
    GM_QUEST_ENTRY_CHILD_NAME = 1,
};
constexpr u32 GM_QUEST_ITEM_MISSION = 0;
constexpr u32 GM_QUEST_ITEM_CHALLENGE_FIRST = 0x80000000;
// Quest ids from here on cannot be listed (their item codes would wrap).
constexpr u32 GM_QUEST_ID_LIMIT = 0x7FFFFFFF;

// The fixed groups' codes; a category's group has the string hash of its coded category text.
enum : u32 {
    GM_QUEST_GROUP_MAP = 0,    // the mission entry and the quests of the current map (flag 0x10)
    GM_QUEST_GROUP_FIXED = 1,  // quests of flag 0x20
};
// The quest flags the log reads.
enum : u32 {
    GM_QUEST_FLAG_MARKED = 0x02,      // a new marker position arrived: the name reads "text 1121"
    GM_QUEST_FLAG_GUIDE = 0x04,       // sorts ahead in its group
    GM_QUEST_FLAG_KEEP = 0x08,        // cannot be abandoned
    GM_QUEST_FLAG_MAP = 0x10,         // the current map's group; no abandon button
    GM_QUEST_FLAG_FIXED = 0x20,       // the fixed group
    GM_QUEST_FLAG_CATEGORY_A = 0x40,  // its category group sorts with code 2 (else 3)
};

// A tag's group: its code, sort code and coded header text. False (logged) for a quest the log
// cannot list: an id at or past GM_QUEST_ID_LIMIT or one the character client does not hold.
struct GmQuestGroupDef {
    u32 code;
    u32 sortCode;
    std::u16string header;
};
bool GmQuestGroupOf(const QuestTag& tag, GmQuestGroupDef* out);

// The abandon button for a selected tag: shown, enabled and its tooltip's text id (0: none).
struct GmQuestAbandonState {
    bool shown;
    bool enabled;
    u32 tip;
    bool operator==(const GmQuestAbandonState&) const = default;
};
GmQuestAbandonState GmQuestAbandonStateOf(const QuestTag& selected);

// The task lines of a decoded objectives text: each "{s}" (open) or "{sc}" (completed) token, in
// any letter case, opens a line that runs to the next '{' (searched from the line's second
// character) or the end; a line without a token is an open one. A token that ends the text
// gives no line.
struct GmQuestTask {
    std::u16string line;
    bool completed;
    bool operator==(const GmQuestTask&) const = default;
};
std::vector<GmQuestTask> GmQuestSplitTasks(const char16_t* decoded);

// The open state of every group header seen, by its coded text, for the life of the program;
// forgotten here (the program's exit and tests).
void GmQuestGroupStatesReset();

// The log's window procedure (the floating dialog's proc).
i32 GmQuestLogProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
