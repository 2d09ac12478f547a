// The compass's command flags for the party: flag 0 sends the henchmen (and the heroes without
// a flag of their own) to a point, flags 1 to 7 the first seven heroes of the hero table. The
// flag buttons sit along the compass's lower rim (the party flag and heroes 1 to 3; heroes 4
// to 7 have keys only) with a withdraw-all button beside them; this holds where a frame point
// falls among them, which flags can be given and which stand placed, and sends the commands.
// Flags are given only on maps of a kind other than 0 (not in outposts).
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/Ui/WorldMap/CompassInt.h"

constexpr u32 COMPASS_FLAG_BUTTONS = 4;   // flag buttons: the party flag and heroes 1 to 3

// A frame point among the buttons: a button (0..3, 8 none) and whether it is over the withdraw-
// all button (which counts only while some flag stands placed).
struct CompassFlagHit {
    u32 button;
    bool withdrawAll;
};
// The buttons of an extent w x h at the frame point (x, y): the band from 23/64 to 31/64 of the
// extent around its middle, in its lower half.
CompassFlagHit CompassFlagHitTest(float x, float y, float w, float h, bool anyPlaced);

// Whether a flag can be given (the map's kind, the heroes, the party's henchmen).
bool CompassFlagAvailable(u32 flag);
// Whether a flag stands placed (its position is not +infinity).
bool CompassFlagPlaced(u32 flag);
bool CompassAnyFlagPlaced();
// The commands: a flag to a world point (on its plane), withdrawn (+infinity), every placed
// flag withdrawn in order. A flag past the heroes the table holds sends nothing.
void CompassFlagPlace(u32 flag, float x, float y, u32 plane);
void CompassFlagWithdraw(u32 flag);
void CompassFlagWithdrawAll();
