// The collision element: hand-placed wall lines, lists of points, each list a polyline. A point
// flagged with bit 0 or 1 makes its edge to the next point a portal of the pathing map. The
// client reads the lines only while bloating a map, as input of the pathing data.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr u32 COLL_DATA_MAGIC = 0xfa9a8550;
constexpr u32 COLL_PORTAL_FIRST_ID = 0x8000;

struct CCollision;

// A point of the pathing data's input.
struct CollPathPoint {
    f32 x, y, z;
    u32 layer;
    u32 flags;  // 0x02 the polyline ends here; 0x04 the edge to the next point is a portal, 0x08 or 0x10 its
                // side
    u16 portalId;
    u16 targetLayer;
};

struct CollPortalPoint {
    f32 x, y;
};

struct CollPoint {
    f32 x, y;
    u32 flags;
};

CCollision* CollCreate();
// parse false (a bloated map's load): an empty element. parse true: the element read from the
// data, or null when the data is refused.
CCollision* CollImport(u32 dataBytes, const void* data, bool parse);
void CollDestroy(CCollision* collision);
// Appends the element's lines to the pathing data's input; portal points come in pairs
// (start, end). Nothing for a null element.
void CollGetPathSegments(const CCollision* collision, TArray<CollPathPoint>* collisionPoints,
                         TArray<CollPortalPoint>* portalPoints);
// The lists read, for tests and the pathing bloat.
u32 CollGetListCount(const CCollision* collision);
const CollPoint* CollGetList(const CCollision* collision, u32 index, u32* count);
