// The bump-mapped footprints' built-in material file ("AMAT" version 4): one technique of one
// pass whose vertex program turns the sun into each print's frame (format 309: normal and two
// tangents) and whose pixel program lights the print's normal map with it, multiplying the
// ground by twice the result. The bytes are written by "thv-content footprint-material"
// (Tools/ContentBuilder/CbFootprintMaterial.cpp); a test checks that they are current.
#pragma once

#include "Base/Rtl/Types.h"

const u8* AvFootprintBumpMaterial(u32* bytes);
