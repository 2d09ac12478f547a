// The road's arrival in its world (thv-sandbox --road): the game session's script for one map
// of the road world (Tools/ContentBuilder/CbRoadWorld.h). Tools/Sandbox/Road/Arrival.txt gives
// the instance, the map's manifest and the spawn with the map's values put in, and answers a typed
// line (0x63) with a chat line of the character; once the client
// reports the map built (0x8f), the character's arrival (Tools/Sandbox/CharArrival.txt) follows,
// its agents moved to the spawn.
#pragma once

#include <string>
#include <vector>

#include "Tools/ContentBuilder/CbRoadWorld.h"
#include "Tools/Sandbox/SbGameScript.h"

// The files of the windows' art that no start-up manifest names and that the game's windows draw
// from the moment they open (the skills windows' art, the skill images' art, the skill table's
// icons and the status HUD's art), ascending: the map's manifest names them with the map, so that the client holds them
// before it enters, as it holds the rest of the interface's art.
std::vector<u32> SbRoadArrivalArtFiles();

// The arrival's script text with the map's values and the server's time (a FILETIME) put in;
// a name between "${" and "}" on one line that is not one of the map's is left as it stands,
// which the script's reader then refuses. Comment lines ('#' first) are left as they stand.
std::string SbRoadArrivalText(const std::string& text, const CbRoadMap& map, u64 serverTime);

// The character's arrival moved into the map: the first agent that arrives (the player's) at the
// map's spawn, turned to its facing, and the others by the same step, so that they keep their
// places around it. An arrival's agent message too short to hold its position is left alone.
void SbRoadArrivalPlace(const CbRoadMap& map, SbGameScript* character);

// The player's record (0x58) of the arrival takes the look of the character the road plays (its
// appearance word), so that its body is the one the select screen showed.
void SbRoadArrivalDress(u32 appearance, SbGameScript* character);

// The arrival's script of the map, read from the source tree's two files, the player dressed as
// the road account's character; false with the file and its fault in *error.
bool SbRoadArrivalLoad(const CbRoadMap& map, SbGameScript* out, std::string* error);
