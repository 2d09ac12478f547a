// The graphics core's callback table for back-end tests: the landed table, with the slots of
// modules not built yet replaced by scriptable ones. An unscripted slot records its number
// when called and does nothing; a test scripts a slot with a procedure of the slot's real type.
// Each slot goes back to the landed table when its module fills it.
#pragma once

#include <vector>

#include "Engine/Gr/GrDevice.h"

namespace GrDdiFake {

// The table to hand over with the create-context command.
const GrDdiCallbacks* Table();
// Scripts a slot of a module not built yet; null restores the recorder.
void SetSlot(u32 slot, GrDdiProc proc);
template <class F>
void Script(u32 slot, F* proc) {
    SetSlot(slot, reinterpret_cast<GrDdiProc>(proc));
}
// The unscripted slots called since the last reset, in order.
const std::vector<u32>& UnscriptedCalls();
// Restores every recorder and forgets the calls.
void Reset();

}  // namespace GrDdiFake
