// What the gadget and item views share inside the module: the items waiting to come out of a
// gadget or a character, and an item's appearance.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/AgentView/AvAgent.h"

namespace IAgentView {

// The selection circle of gadgets and items: green, a double ring.
inline void DescribeWorldObject(u32 selected, AvSelectLook* out) {
    *out = {selected ? 0xFF00FF00u : 0x6000FF00u, 1};
}

// The item agents of the gadget's drop table, taken out of it.
void TakeGadgetDrops(u32 gadgetAgent, void (*each)(u32 itemAgent));
// The item view of the agent (if any) appears, with its carrier when asked.
void ItemAppear(u32 itemAgent, bool withCarrier);
// Whether the agent is on the pending drop list (it is taken off).
bool TakePendingDrop(u32 itemAgent);
// The pending drop list and the picked-up list freed (the module's stop).
void ItemListsShutdown();
// The gadget drop table gains the pair.
void AddGadgetDrop(u32 itemAgent, u32 gadgetAgent);

}  // namespace IAgentView
