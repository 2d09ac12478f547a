// STAND-IN: what the preferences need of subsystems not built yet, at its owners' names. The
// owners replace these definitions (the game UI's mapping procedure, the constant tables'
// default keys and the chat module's language test); delete this file and PrefStandIn.cpp when
// they land. The graphics core's adapter query and the frame system's key remap stand in
// Engine/Gr/GrStandIn.h and Engine/Frame/Frame.h.
#pragma once

#include "Base/Rtl/Types.h"

// The game UI's mapping procedure of the numeric preferences 0, 16, 17 and 18: rows of
// {value used by the UI, value stored}; another index gives null and 0.
void GmPrefGetMapping(u32 pref, const u32 (**table)[2], u32* count);
// The default 117-entry key-binding table.
const u32* ConstKeyGetDefaults();
// True unless lang is 7.
bool ChatLanguageIsValid(u32 lang);
