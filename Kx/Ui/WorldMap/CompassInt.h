// The numbers of the party's command flags. Flag 0 is the party flag (the henchmen and the
// heroes without a flag of their own), flags 1 to 7 the first seven entries of the player's hero
// table; the world's flags (those the agent views mark and the key actions name) are numbered
// the same. These turn one numbering into the other and a hero's flag into that hero's agent.
// Event thread only.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 COMPASS_FLAGS = 8;  // command flags; 8 is none

// A world (key) flag as a command flag, and back; both below COMPASS_FLAGS.
u32 CompassIntAvFlagToAiFlag(u32 avFlag);
u32 CompassIntAiFlagToAvFlag(u32 aiFlag);
// The agent of the hero whose flag it is (1 to 7: that entry of the hero table); 0 when the
// table holds fewer heroes.
u32 CompassIntGetHeroAgent(u32 commandFlag);
