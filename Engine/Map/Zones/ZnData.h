// The zones' element data readers (Bloated form) and the bloat from the Stripped form.
#pragma once

#include "Engine/Map/Zones/ZnInt.h"

namespace IZones {

// Reads the Bloated data into a fresh element; false (logged) when a section is refused.
bool DataLoad(CZones* zones, u32 bytes, const void* data, const char16_t* names);
// Appends the Bloated form of the Stripped data; the scratch element takes the zones to
// compute their coverage. False (logged) when refused.
bool DataBloat(CZones* scratch, u32 bytes, const void* data, TArray<u8>* out);

}  // namespace IZones
