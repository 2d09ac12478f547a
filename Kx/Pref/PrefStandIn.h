// STAND-IN: what the preferences need of subsystems not built yet, at its owners' names. The
// owners replace these definitions (the game UI's mapping procedure, the constant tables'
// default keys, the chat module's language test, the graphics core's adapter query and the
// frame system's key remap); delete this file and PrefStandIn.cpp when they land.
#pragma once

#include "Base/Rtl/Types.h"

// The game UI's mapping procedure of the numeric preferences 0, 16, 17 and 18: rows of
// {value used by the UI, value stored}; another index gives null and 0.
void GmPrefGetMapping(u32 pref, const u32 (**table)[2], u32* count);
// The default 117-entry key-binding table.
const u32* ConstKeyGetDefaults();
// True unless lang is 7.
bool ChatLanguageIsValid(u32 lang);
// Capability bits and video memory (bytes) of the default adapter, without a device; the
// outputs are zeroed first. The stand-in gives what GrStandInSetAdapter set (0 and 0 at start).
void GrDeviceQueryAdapter(u32 a, u32 b, u32 c, void* d, u32* caps, u64* videoMemory);
void GrStandInSetAdapter(u32 caps, u64 videoMemory);
// Replaces the 117-entry key remap table with a copy; the stand-in keeps the copy.
void FrameSetKeyRemap(u32 count, const u32* table);
const u32* FrameStandInGetKeyRemap(u32* count);
