// Two small elements: the light element's point lights, each a light of the graphics core's
// global zone for the map's lifetime, and the visibility data that raises the tops of the
// visibility grid's cells per terrain chunk and gives the grid its object margin.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Map/Map.h"

constexpr u32 LIGHT_DATA_MAGIC = 0x4554494c;  // "LITE"
constexpr u8 LIGHT_DATA_VERSION = 2;
constexpr u32 LIGHT_RECORD_BYTES = 24;
constexpr u32 LIGHT_TYPE_OMNI = 1;

struct MapLightDef {
    f32 position[3];
    u8 color[4];  // three bytes and a spare
    f32 intensity;
    f32 nearRange, farRange;
};

struct CMapLight;

CMapLight* LightCreate();
bool LightImport(CMapLight* light, u32 dataBytes, const void* data);
void LightDestroy(CMapLight* light);
const MapLightDef* LightGetDefs(const CMapLight* light, u32* count);

constexpr u32 VISDATA_MAGIC = 0x44534956;  // "VISD"
constexpr u32 VISDATA_CHUNK_CELLS = 256;   // 16 x 16 grid cells a terrain chunk

struct CVisData;

// Null when the header is refused or the chunk table does not fit the data; sets the
// visibility grid's margin from a header it accepts.
CVisData* VisDataImport(const MapRect& rect, u32 dataBytes, const void* data);
void VisDataFree(CVisData* visData);
// Raises the tops (toward smaller z) of the chunk's 256 cells. A chunk record that is not
// well formed leaves every cell as it was.
void VisDataApply(const CVisData* visData, u32 chunkColumn, u32 chunkRow, f32 tops[VISDATA_CHUNK_CELLS]);
