// The feat board: for one feat of the feat table, its description and, on three category tabs,
// the ranked lines the game server keeps for it (a medal or rank, a score and a name, with a
// tooltip of the members behind a line). The board asks the mission client for the shown
// category when it opens, when the tab changes and every 30 seconds while open; the lists come
// back as UI_MSG_FEATS_CHANGED. The game view opens it as a floating dialog on UI_MSG_FEAT_BOARD
// and passes that message on to it.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 FEAT_CATEGORIES = 3;
constexpr u32 FEAT_MEDALS = 3;       // ranks 0 to 2 show a medal
constexpr u32 FEAT_MEMBERS_MAX = 8;  // names in a line's tooltip
constexpr float FEAT_REFRESH_SECONDS = 30;
constexpr u32 FEAT_REFRESH_TIMER = 0;

enum : u32 {
    FEAT_BOARD_CHILD_DESCRIPTION = 0,
    FEAT_BOARD_CHILD_TABS = 1,
};
// A category's page (the content of its tab's view).
enum : u32 {
    FEAT_PAGE_CHILD_HEADING = 0,
    FEAT_PAGE_CHILD_LIST = 1,
};
enum : u32 {
    FEAT_PAGE_MSG_ADD = FRAME_MSG_EX,  // wparam: const MissionFeatEntry*
    FEAT_PAGE_MSG_CLEAR = 71,
};
// A line: the rank text or the medal, the score and the name.
enum : u32 {
    FEAT_ENTRY_CHILD_RANK = 0,
    FEAT_ENTRY_CHILD_SCORE = 1,
    FEAT_ENTRY_CHILD_NAME = 2,
    FEAT_ENTRY_CHILD_MEDAL = 3,
};
// The tooltip: the medal, the summary, the map's name, the names from 3 and the bullets
// between them from 11.
enum : u32 {
    FEAT_DETAIL_CHILD_MEDAL = 0,
    FEAT_DETAIL_CHILD_SUMMARY = 1,
    FEAT_DETAIL_CHILD_MAP = 2,
    FEAT_DETAIL_CHILD_NAME_FIRST = 3,
    FEAT_DETAIL_CHILD_BULLET_FIRST = 11,
};

// Art: the lines' medals (three 32 x 32 in 128 x 32) and the tooltip's (four 64 x 96 in 256 x 128).
constexpr u32 FEAT_ART_ICONS = 193161, FEAT_ART_MEDALS = 193163;
// The even ranks' band.
constexpr u32 FEAT_BAND_COLOR = 0x20FFFFFF;

// The tooltip's create record.
struct FeatDetailKey {
    u32 feat, category, rank;
};

// The dialog; no create parameter (the feat comes with UI_MSG_FEAT_BOARD).
i32 FeatBoardProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// A category's page; create parameter: the category.
i32 FeatBoardPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// A line; create parameter: const MissionFeatEntry*.
i32 FeatEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// A line's tooltip; create parameter: const FeatDetailKey*.
i32 FeatDetailProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
