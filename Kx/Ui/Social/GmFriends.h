// The friends window, the game view's floating dialog "Friends": the player's own character name
// and online status, and the friend client's records in five collapsible groups (friends online,
// friends offline, ignored players and the client's two own lists), with boxes to add names, a
// menu of actions on each entry and the rename dialog. While the login connection is down it
// shows the re-authentication panel instead; application message 43 rebuilds it. One window at
// a time. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Friend/Friend.h"

constexpr u32 GM_FRIEND_GROUPS = 5;
constexpr u32 GM_FRIEND_GROUP_NONE = GM_FRIEND_GROUPS;

// Child ids: the window's content, the list's items, a group's items, an entry's children and
// the rename dialog's.
enum : u32 {
    GM_FRIENDS_CHILD_LIST = 0,    // the list while the login connection is up
    GM_FRIENDS_CHILD_REAUTH = 1,  // the re-authentication panel while it is down
};
enum : u32 {
    GM_FRIENDS_LIST_CHILD_VIEW = 0,  // the scroll view; its page is a frame list of:
    GM_FRIENDS_ITEM_STATUS = 1,      // the status row
    GM_FRIENDS_ITEM_GROUP = 2,       // groups 0..4 are items 2..6
};
enum : u32 {
    GM_FRIEND_GROUP_CHILD_ITEMS = 0,      // a group's frame list of:
    GM_FRIEND_GROUP_ITEM_ADD = 1,         // the add box of group 0
    GM_FRIEND_GROUP_ITEM_ADD_IGNORED = 2, // the add box of group 2
    GM_FRIEND_GROUP_ITEM_ENTRIES = 3,     // the entry list, items coded by friend id
    GM_FRIEND_GROUP_ITEM_HEADER = 4,
    GM_FRIEND_GROUP_CHILD_RENAME = 5,     // the rename dialog, a child of the group
};
enum : u32 {
    GM_FRIEND_ENTRY_CHILD_ACTION = 0,
    GM_FRIEND_ENTRY_CHILD_NAME = 1,
    GM_FRIEND_ENTRY_CHILD_STATUS = 2,
};
enum : u32 {
    GM_FRIENDS_STATUS_CHILD_NAME = 0,
    GM_FRIENDS_STATUS_CHILD_LABEL = 1,
    GM_FRIENDS_STATUS_CHILD_LIST = 2,
};
enum : u32 {
    GM_FRIEND_RENAME_CHILD_OK = 0,
    GM_FRIEND_RENAME_CHILD_CANCEL = 1,
    GM_FRIEND_RENAME_CHILD_OLD_LABEL = 2,
    GM_FRIEND_RENAME_CHILD_OLD = 3,
    GM_FRIEND_RENAME_CHILD_NEW_LABEL = 4,
    GM_FRIEND_RENAME_CHILD_NEW = 5,
    GM_FRIEND_RENAME_CHILD_ERROR = 6,
};

// The entry actions of the menu (GmCharAction's codes): whisper, move to the friends, remove,
// ignore, remove (from the ignored), rename.
enum : u32 {
    GM_FRIEND_ACTION_WHISPER = 0,
    GM_FRIEND_ACTION_BEFRIEND = 1,
    GM_FRIEND_ACTION_REMOVE = 2,
    GM_FRIEND_ACTION_IGNORE = 3,
    GM_FRIEND_ACTION_UNIGNORE = 4,
    GM_FRIEND_ACTION_RENAME = 5,
};

// The group a record shows in: friends (category 1) online in group 0, offline (status 0) or of
// unknown status in group 1, categories 2 to 4 in groups 2 to 4; GM_FRIEND_GROUP_NONE for any
// other category.
u32 GmFriendGroupOf(const FriendRecord& record);
// The groups shown open (bit = group), shared by every friends window of the process.
u32 GmFriendsOpenGroups();
void GmFriendsSetOpenGroups(u32 mask);

i32 GmFriendsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Create parameter: const FriendRecord* (the friend to rename).
i32 GmFriendRenameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
