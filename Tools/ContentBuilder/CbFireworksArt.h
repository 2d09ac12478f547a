// The fireworks' textures, drawn here: the flash (64 x 64, a bright core with soft rays), the
// spark (32 x 32, a round glow; the show's sphere sparks and spare set, and its sky texture,
// name the same file) and the trail (32 x 32, a glow drawn out along v). White, so that the
// particles' colours tint them; DXT5 ATEX files with their full chains, which the road serves
// as a show asks. The sound that the show plays as it starts is served beside them: a quiet
// MPEG-1 Layer III stream of two seconds (the builder has no encoder).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

// The ARGB8888 pixels of a file's picture, rows from the top; empty for another file.
std::vector<u32> CbFireworksArtPixels(u32 fileId);
// Every file by its id: the textures and the sound.
std::map<u32, std::string> CbFireworksArtFiles();
