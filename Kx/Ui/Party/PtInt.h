// Between the party windows' files: reading a UI message's words, the rows' requests and the
// frames' common steps.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Party/Pt.h"

// The payload words of a UI message (wparam: the words, lparam: their count), or null (logged)
// when it carries fewer than need.
const uintptr_t* PtWords(u32 msgId, uintptr_t wparam, uintptr_t lparam, u32 need);

// A row asks its roster to select (valid 1) or release (valid 0) a member.
void PtRequestSelection(FrameId row, u32 memberType, u32 valid, u32 id, u32 heroAgentId = 0);

// A name given as characters in a member line (text 1222): the text's second string, after the
// professions' segment (its first); the first literal would name the first string too, and the
// segment before it would win.
constexpr u32 PT_TEXT_PARAM_NAME = TEXT_PARAM_LITERAL1 + 1;

// Mouse flags of an enabled row and list.
constexpr u32 PT_MOUSE_FLAGS = 17;
// Sets or clears the mouse flags by the enabled state.
void PtSetMouseEnabled(FrameId frame, bool enabled);

// A row's enabling: its mouse flags and the enabled state of its status bar (child code).
void PtEnableRow(FrameId row, u32 barCode, bool enabled);
// Checks or unchecks the row's commander button, which must exist.
void PtCheckCommanderButton(FrameId row, bool checked);
// The two questions every roster answers (PT_ROSTER_MSG_GET_SELECTION, _TAKE_CHANGED); false
// for any other message.
bool PtRosterAnswer(u32 msgId, uintptr_t wparam, const PtSelection& selection, u32* changed);

// An image list cut from an art file of the content (null, as the frame layer answers, when the
// file cannot be read), and its closing (the handle cleared; nothing without one).
HFrameImageList PtImageListLoad(u32 art, u32 format, u32 op, u32 opArg, Coord2u image, Coord2u artSize, u32 count);
void PtImageListClose(HFrameImageList* list);

// Map kinds (the mission client's): an outpost, a game instance.
constexpr u32 PT_MAP_OUTPOST = 0, PT_MAP_GAME = 1;

// Placement flags of the rows' children (FrameMargin bits).
enum : u32 {
    PT_PLACE_FILL = 96,        // fill both ways
    PT_PLACE_TOP_FILL = 48,    // top, full width
    PT_PLACE_STACK = 304,      // top, full width, consumed downward
    PT_PLACE_LEFT_TOP = 148,   // left, top, consumed rightward
    PT_PLACE_LEFT_MID = 134,   // left, centred, consumed rightward
};
constexpr u32 PT_EDGE_LEFT = 4;
