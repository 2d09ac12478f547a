// The map's props (element 4): one record per placed model that is not terrain, ground cover
// or water. The element data is read into the records (PropsImport) after the bloat turned the
// stored form into the fast-load form (PropsBloat); the records hand their placements to the
// line-of-sight build. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapProgress.h"
#include "Engine/Map/Sight/Sight.h"

struct CProps;

constexpr u32 PROPS_DATA_MAGIC = 0x39583392;
constexpr u8 PROPS_DATA_VERSION = 17;      // what the bloat writes
constexpr u8 PROPS_DATA_VERSION_NEW = 18;  // read as well
constexpr f32 PROPS_DRAW_DISTANCE = 21504;
constexpr f32 PROPS_MAX_DRAW_DISTANCE = 36864;
constexpr f32 PROPS_MAX_SCALE = 10000;  // scales lie in (0, this)

enum : u32 {
    PROP_FLAG_NO_OUTLINE = 0x01,    // no collision outline from its model
    PROP_FLAG_ALWAYS = 0x02,        // visible at any distance, out of the partition
    PROP_FLAG_KEEP_LIMIT = 0x04,    // an id does not add PROP_FLAG_HAS_ID
    PROP_FLAG_MODEL_0X40 = 0x08,    // its model is created with creation flag 0x40
    PROP_FLAG_HAS_ID = 0x10,        // it has an id (set at import)
    PROP_FLAG_CUBE_MAP = 0x20,      // its model takes the nearest cube texture
    PROP_FLAG_ENV_MAPPED = 0x40,    // its model takes the post-processing target
    PROP_FLAG_NO_SIGHT = 0x80,      // left out of the line-of-sight data
};

// An empty props object over the map rect (never fails).
CProps* PropsCreate(const MapRect& rect);
// Reads the Bloated element data (names: the dependency list, or null); keepPathing keeps the
// outline, layer and portal arrays for the bloat's path and sight builds. Null (logged) when
// the data is refused.
CProps* PropsImport(const MapRect& rect, u32 bytes, const void* data, const char16_t* names, bool keepPathing);
// Turns the Stripped element data into the Bloated form. False (logged) when it is refused.
bool PropsBloat(u32 bytes, const void* data, const char16_t* names, MsProgress* progress, TArray<u8>* out);
void PropsDestroy(CProps* props);

// The distance scale of props objects created afterwards (0 counts as 1).
void PropsSetDistanceScale(u32 scale);
// The view-blocking fade on or off for the current map's props (null: nothing).
void PropsSetFadeEnabled(CProps* props, u32 enable);

u32 PropsGetCount(const CProps* props);
// The index of the prop with the id; -1 when none has it.
i32 PropsFindById(const CProps* props, u32 id);
// One placement per prop (model name, position, axes, scale, id or -1, flags) for the sight
// build; the names live as long as the props object.
void PropsGetPlacements(const CProps* props, TArray<StSource>* placements);

// The forward and up axes of a stored prop's three angles (radians).
void PropAnglesToAxes(f32 a, f32 b, f32 c, f32 forward[3], f32 up[3]);
