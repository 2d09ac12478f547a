// The map's shore (element 16): animated surf strips along the water's edge. Each chain of the
// element is a polyline on the water line; a textured band is drawn outward from it with a
// rolling wave (texture scroll and alpha pulse in two layers half a period apart). Geometry is
// built per 3,072-unit cell only for a window of cells around the camera, and a cell is drawn
// where the view's visibility mask shows it. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Map.h"

struct CShore;

constexpr u32 SHORE_DATA_MAGIC = 0x53484F52;
constexpr u32 SHORE_DATA_VERSION = 3;
constexpr u32 SHORE_CHAIN_CLOSED = 0x1;

// A shore without chains over the map rect (never fails).
CShore* ShrCreate(const MapRect& rect);
// Reads element data (names: the dependency list, each name ending in 0 and the list in an
// empty name, or null); null when the data is refused (logged).
CShore* ShrImport(const MapRect& rect, u32 bytes, const void* data, const char16_t* names);
void ShrDestroy(CShore* shore);

// The frame: moves the window of built cells with the eye and animates the waves. A negative
// water height lifts the shore by that much.
void ShrUpdate(CShore* shore, f32 elapsed, f32 waterHeight, const f32 eye[3]);
// The strips' colour from the sun (direction, colour and intensity) and the ambient light.
void ShrSetLighting(CShore* shore, const f32 direction[3], const u8 color[3], f32 intensity,
                    const u8 ambient[3], f32 ambientIntensity);

// Which cells of 3,072 units the view sees: a square bit mask of cells cells a side (rowWords
// words a row, cell c of a row in bit c % 32 of word c / 32), whose first column is chunk column
// col0 counted from the map's left edge x0 and whose first row is chunk row row0 counted down
// from the map's top edge y1.
struct ShrVisWindow {
    const u32* mask;
    u32 cells, rowWords;
    i64 col0, row0;
};
// Appends the near and far models of the built cells the window shows.
void ShrDraw(CShore* shore, const ShrVisWindow& vis, TArray<HGrModel>* models);
