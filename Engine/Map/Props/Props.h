// The map's props (element 4): one record per placed model that is not terrain, ground cover
// or water. The element data is read into the records (PropsImport) after the bloat turned the
// stored form into the fast-load form (PropsBloat); the records hand their placements to the
// line-of-sight build. Each frame the props are culled through a partition of 1,536-unit cells
// and the map's visibility masks, their models made on first sight, animated and drawn, and a
// tall prop between the camera and its target faded out. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Map/MapProgress.h"
#include "Engine/Map/Sight/Sight.h"
#include "Engine/Model/MdlApi.h"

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
// The pathing data an import straight after a bloat keeps: the layer-to-prop table (entry k
// the index of the prop owning layer k, entry 0 the ground; null with count 0 when none is
// kept), and the outline records (24 bytes) and portal points (f32 x, y) appended to arrays.
const u16* PropsGetPathingLayers(const CProps* props, u32* count);
void PropsGetPathingOutlines(const CProps* props, TArray<u8>* outlines, TArray<u8>* portalPoints);

// ---- The frame ----
// Culls against the camera: the props in the partition's cells within the draw distance (at
// most the object's own) that the map's view and reflection masks see, and the props seen at
// any distance.
void PropsUpdate(CProps* props, const f32 eye[3], const f32 target[3], f32 drawDistance);
// Animates the visible props and appends their graphics models: the reflection's (pass 1) or
// the view's (pass 0; environment-mapped props' models to envModels as well, when given).
// Models are made on a prop's first draw; a second draw with the same frame id advances no
// animation. The view's pass fades a tall prop that hides the camera's target.
void PropsDraw(CProps* props, u32 pass, f32 elapsed, u32 frameId, TArray<HGrModel>* models,
               TArray<HGrModel>* envModels);
// Advances the debug view of every prop (0 to 6, then 0 again).
void PropsCycleVisMode(CProps* props);

// ---- By prop index (the index must name a prop) ----
// The model file name and a new handle to the model; null while the prop has no model.
const char16_t* PropsGetModelName(const CProps* props, u32 index);
HModel PropsGetModel(const CProps* props, u32 index);
// Puts the model's blit texture of the slot back to its source image (nothing without a model).
void PropsResetBlitTexture(CProps* props, u32 index, u32 slot);
void PropsPlaySequence(CProps* props, u32 index, u32 sequence, u32 flags);
// The five colour adjustment values of its texture (brightness, contrast, hue, saturation,
// luminance scale); equal values share one entry. A new entry is painted at once on a model the
// prop has, else when its model is made.
void PropsSetColor(CProps* props, u32 index, const f32 values[5]);
// A callback handed its texture (user 0: none); equal user values share one entry.
void PropsSetTextureCallback(CProps* props, u32 index, u32 user, MapPropTextureProc callback);
// The colour-table entry of the prop (0: none), for tests.
u32 PropsGetColorIndex(const CProps* props, u32 index);

// ---- Picking ----
// The height of the prop's walkable layer (0-based) under the point; false without a model.
bool PropsGetLayerAltitude(CProps* props, u32 index, u32 layer, const f32 point[3], f32 probe, f32* altitude);
// The ray (unit direction, *length long) against the prop's bounding cylinder; a hit lowers
// *length to the horizontal distance of the first crossing.
bool PropsIntersectCylinder(CProps* props, u32 index, const f32 origin[3], const f32 direction[3], f32* length);
// The ray against the graphics models the last view's pass drew of the prop (false for a prop
// it did not draw); hits lower *length.
bool PropsIntersectModel(CProps* props, u32 index, const f32 origin[3], const f32 direction[3], f32* length);
// The nearest collision layer of a drawn prop the segment hits: its index and 1-based layer.
bool PropsIntersectLayers(CProps* props, const f32 start[3], const f32 end[3], f32* length, u32* index,
                          u32* layer);
// The class flags of the prop's model; false while it has none.
bool PropsGetClassFlags(CProps* props, u32 index, u32* flags);

// The forward and up axes of a stored prop's three angles (radians).
void PropAnglesToAxes(f32 a, f32 b, f32 c, f32 forward[3], f32 up[3]);
