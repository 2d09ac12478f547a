// The HUD elements of the player's state that the game view creates by control code: the
// experience bar ("LevelProgress"), the bundle button ("Bundle"), the damage monitor
// ("DamageMonitor") and the weapon bar ("WeaponBar"). Each reads the client modules and follows
// their UI messages. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// The boolean preference that shows the experience bar's hint button.
constexpr u32 GM_PREF_FLAG_LEVEL_HINT = 49;

i32 GmLevelProgressProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmBundleProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
