// The store window's backdrop art, drawn here: its five models (193159, 193156, 296983, 272066
// and 200569: the sample effect model, each at its own size, with a slow idle sequence) and the
// band laid over the pages (200556, 256 x 64: a soft dark veil, clear at its top and bottom
// edges). The client asks for them as the store opens.
#pragma once

#include <map>
#include <string>

#include "Base/Rtl/Types.h"

constexpr u32 CB_STORE_BACKDROP_MODELS[5] = {193159, 193156, 296983, 272066, 200569};
constexpr u32 CB_STORE_BAND = 200556;

std::map<u32, std::string> CbStoreArtFiles();
