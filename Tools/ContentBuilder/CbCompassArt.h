// The compass's art, drawn here: the face's three layers (256 x 256 each: the bronze rim with a
// clear middle where the mini-map shows, the turning marks with north's red pointer, and the
// shading the rim is modulated by, grey where it changes nothing), the mini-map's background
// pattern (64 x 64, DXT1), the agents' dots and the target ring (a round and a square shape side
// by side in 64 x 64), the player's arrows (64 x 64, pointing up; the observer's in another
// colour), the quest marker (a star and a rim arrow in 64 x 32), the highlight's star
// (32 x 32), a ping's dot (32 x 32) and ring (64 x 64), and the command flags' collar under
// the face (256 x 256), their buttons' sheet (256 x 512), the flags' icons (128 x 64) and the
// cursors while a flag is placed (32 x 32 each, and the refused drop's). Each is an ATEX file of
// one level, in DXT5 but for the pattern.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

struct CbCompassArtFile {
    u32 fileId;
    u32 width, height;
    u32 format;  // GR_FORMAT_*
};
extern const CbCompassArtFile CB_COMPASS_ART_FILES[20];

// The ARGB8888 pixels of a file's picture, row by row from the top; empty for another file.
std::vector<u32> CbCompassArtPixels(u32 fileId);
// The file itself; empty for another file.
std::string CbCompassArt(u32 fileId);
// Every file of the table by its id: content the client asks for once the game view stands.
std::map<u32, std::string> CbCompassArtFiles();
