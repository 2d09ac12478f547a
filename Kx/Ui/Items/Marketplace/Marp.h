// The marketplace query the item windows ask before an item leaves the player's hands: whether
// a marketplace listing holds the item. This client keeps no listings, so it answers no unless
// a procedure was set (tests answer per item through it). Event thread only.
#pragma once

#include "Base/Rtl/Types.h"

bool MarpItemIsListed(u32 itemId);
// Null restores the answer "no" for every item.
void MarpSetListedProc(bool (*proc)(u32 itemId));
