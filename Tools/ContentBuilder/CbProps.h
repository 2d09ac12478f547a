// The builder's props element: Stripped props data from a seed (records with angles, scale
// codes and outline offsets, ids and textures), over the names of a dependency list it gives
// back. Seeds of the props fuzzer.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"
#include "Engine/Map/Map.h"

struct CbProps {
    std::string stripped;
    std::u16string names;  // NUL-separated, closed by an empty name
};

CbProps CbPropsBuild(u32 seed, const MapRect& rect, u32 count);
