// The navigation-kit adapter (map element 22, "NavKit"): when a map carries a navigation mesh
// and the kit's library is configured (deployment row map.navKit), the map's altitude, walk and
// path queries go to the kit. The object loads the library, gives it an error handler, makes one
// agent shape and loads the mesh.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Map/Map.h"

struct CPeObject;

// The object of a map without a mesh (the library loaded when configured).
CPeObject* PeCreate();
// The object with the mesh of the element's data; null when the kit refuses the mesh. Without
// the kit, or without data, the object holds no mesh.
CPeObject* PeLoad(const void* data, u32 bytes);
void PeDestroy(CPeObject* object);
bool PeHasMesh(const CPeObject* object);
// The altitude (the kit's height negated) under the point; false and 0 off the mesh.
bool PeGetAltitude(CPeObject* object, f32 x, f32 y, f32* altitude);
// The points of a path from start to goal, at most maxCount; count 0 when either is off the
// mesh or the kit finds none.
void PeFindPath(CPeObject* object, const MapPoint& start, const MapPoint& goal, bool smooth, u32 maxCount,
                u32* count, MapPoint* points);
// Moves from start along the vector, sliding once along a blocking edge unless told to stop at
// the first contact: the stops along the way.
void PeAdvance(CPeObject* object, const MapPoint& start, const f32 vector[2], u32 stopAtFirstContact, u32 maxCount,
               u32* count, MapPoint* points);
