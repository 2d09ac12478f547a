// Between the quest log's window classes: their control messages and notifications, and the
// procedures of the list, its groups and entries, the details pages and the task line.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Social/Quest/GmQuest.h"

// The list page (a QuestTag* in wparam, or the out record in lparam).
enum : u32 {
    QUEST_LIST_MSG_ADD = FRAME_MSG_EX,  // wparam: const QuestTag*
    QUEST_LIST_MSG_GET_SELECTED = 71,   // lparam: QuestTag* (type NONE when nothing is)
    QUEST_LIST_MSG_REMOVE = 72,         // wparam: const QuestTag*; empty groups go
    QUEST_LIST_MSG_SELECT = 73,         // wparam: const QuestTag*; type NONE clears
};
// Raised by the list page (through the view) with a const QuestTag* as data.
enum : u32 {
    QUEST_LIST_NOTIFY_DESELECTED = 6,
    QUEST_LIST_NOTIFY_SELECTED = 7,
};

// A group (70 and 71 come from the frame list of groups).
enum : u32 {
    QUEST_GROUP_MSG_ADD = 72,           // wparam: const QuestTag*
    QUEST_GROUP_MSG_IS_EMPTY = 73,      // lparam: u32*
    QUEST_GROUP_MSG_GET_HEADER = 74,    // lparam: std::u16string*, the decoded header
    QUEST_GROUP_MSG_GET_SELECTED = 75,  // lparam: QuestTag*
    QUEST_GROUP_MSG_GET_SORT_CODE = 76, // lparam: u32*
    QUEST_GROUP_MSG_REMOVE = 77,        // wparam: const QuestTag*
    QUEST_GROUP_MSG_SELECT = 78,        // wparam: const QuestTag*
};
// Raised by a group, relayed by the frame list of groups (its notification 6).
enum : u32 {
    QUEST_GROUP_NOTIFY_DESELECTED = 8,   // data: const QuestTag*
    QUEST_GROUP_NOTIFY_SELECTED = 9,     // data: const QuestTag*
    QUEST_GROUP_NOTIFY_HEADER = 10,      // its header text was laid out anew
};

// An entry (70 and 71 come from the group's frame list).
enum : u32 {
    QUEST_ENTRY_MSG_IS_GUIDE = 72,  // lparam: u32*
    QUEST_ENTRY_MSG_GET_NAME = 73,  // lparam: std::u16string*, the decoded name
    QUEST_ENTRY_MSG_GET_TAG = 74,   // lparam: QuestTag*
    QUEST_ENTRY_MSG_REFRESH = 75,
};
enum : u32 {
    QUEST_ENTRY_NOTIFY_SELECT = 7,  // asks the frame list for the selection
    QUEST_ENTRY_NOTIFY_RESORT = 8,  // its name was laid out anew
};

// A details page.
enum : u32 {
    QUEST_PAGE_MSG_GET_TAG = FRAME_MSG_EX,  // lparam: QuestTag*
};
// The task line.
enum : u32 {
    QUEST_TASK_MSG_SET_COMPLETED = FRAME_MSG_EX,  // wparam: 0 or 1
    QUEST_TASK_MSG_SET_TEXT = 71,                 // wparam: non-empty coded text
};
enum : u32 {
    QUEST_TASK_CHILD_BULLET = 0,
    QUEST_TASK_CHILD_TEXT = 1,
};
constexpr u32 QUEST_TASK_STYLE_NO_BULLET = 0x1000;

// The abandon confirmation: the game's message box holding the quest it asks about (type NONE
// until it is set).
enum : u32 {
    QUEST_ABANDON_MSG_GET_TAG = 80,  // lparam: QuestTag*
    QUEST_ABANDON_MSG_SET_TAG = 81,  // wparam: const QuestTag*
};
// Create parameter: the message box's (a DlgMsgCreate).
i32 QuestAbandonDlgProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Colours and texts shared by the classes.
constexpr u32 QUEST_COLOR_HEADING = 0xFFFFEAB8, QUEST_COLOR_TEXT = 0xFFF0F0F0, QUEST_COLOR_DONE = 0xFFA0A0A0;
constexpr u32 QUEST_TEXT_EMPTY = 1, QUEST_TEXT_LITERAL = 8;

// Create parameter: none.
i32 GmQuestListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Create parameter: const GmQuestGroupDef*.
i32 GmQuestGroupProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Create parameter: const QuestTag* of the entry's type.
i32 GmQuestChallengeEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmQuestMissionEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Create parameter: const QuestTag* of the page's type.
i32 GmQuestChallengePageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmQuestMissionPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Create parameter: 1 completed; the text comes with QUEST_TASK_MSG_SET_TEXT.
i32 GmQuestTaskProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// A coded text of the server fit to go into a text of ours: a valid, non-empty one as it is,
// else text 1 (the empty text).
const char16_t* GmQuestCoded(const char16_t* serverText);
// The item code of a tag's entry.
u32 GmQuestItemCode(const QuestTag& tag);
