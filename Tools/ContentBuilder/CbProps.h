// The builder's props element: Stripped props data from a seed (records with angles, scale
// codes and outline offsets, ids and textures), over the names of a dependency list it gives
// back, and the props' models, whose collision streams give the props their pathing outlines
// and their line-of-sight solids. Seeds of the props fuzzer.
#pragma once

#include <map>
#include <string>

#include "Base/Rtl/Types.h"
#include "Engine/Map/Map.h"

struct CbProps {
    std::string stripped;
    std::u16string names;  // NUL-separated, closed by an empty name
};

// The props' models by archive number, from the first: the platform, the tree, the crate and
// the rock of the packed-model samples (packed, stream 0); a map's props name the first one to
// four of them by their archive paths.
constexpr u32 CB_PROP_MODEL_FIRST_FILE = 0x5E300;
constexpr u32 CB_PROP_MODEL_COUNT = 4;
const std::map<u32, std::string>& CbPropModelFiles();

CbProps CbPropsBuild(u32 seed, const MapRect& rect, u32 count);
