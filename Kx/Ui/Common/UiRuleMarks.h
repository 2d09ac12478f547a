// The pass and fail marks of the rule lists (names, the new account's address and password): one
// image list of four 32 x 32 images, shared by every class that shows such marks. Each class
// hands its class registration messages here; the list lives while any of them is registered.
// Event thread only.
#pragma once

#include "Engine/Frame/FrDraw.h"

// Images of the list.
enum : u32 {
    UI_RULE_MARK_HOLDS = 1,
    UI_RULE_MARK_FAILS = 3,
};

// FRAME_MSG_CLASS_REGISTER takes a reference (making the list), FRAME_MSG_CLASS_UNREGISTER gives
// it back; other messages are ignored.
void UiRuleMarksClassMessage(u32 msgId);
// The list (null while no class holds it).
HFrameImageList UiRuleMarks();
