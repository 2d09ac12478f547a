/*
 * Loads collision lines from map data and turns them into input for the pathing data. CollImport
 * reads a 9-byte header, then each list as a count byte followed by its points; the points of all
 * lists share one array, of which a list records its first index and count. CollGetPathSegments
 * walks the lists, marks their ends and numbers the portals. CollDestroy frees the element.
 */
#include "Engine/Map/Collision/Coll.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Cursor.h"

namespace {

constexpr u32 COLL_HEADER_BYTES = 9;
constexpr u32 COLL_POINT_BYTES = 9;

struct CollList {
    u32 index;
    u32 count;
    u32 first;  // index of its first point
    u32 one;
};

}  // namespace

struct CCollision {
    TArray<CollList> lists{64};
    TArray<CollPoint> points{21};
};

CCollision* CollCreate() {
    return new CCollision;
}

CCollision* CollImport(u32 dataBytes, const void* data, bool parse) {
    if (!parse)
        return CollCreate();
    if (!data || dataBytes < COLL_HEADER_BYTES)
        return nullptr;
    const u8* p = (const u8*)data;
    if (LoadLe32(p) != COLL_DATA_MAGIC || p[4] != 0)
        return nullptr;
    const u32 listCount = LoadLe16(p + 5), pointCount = LoadLe16(p + 7);
    CCollision* c = new CCollision;
    c->lists.Reserve(listCount);
    c->points.Reserve(pointCount);
    const u8* cursor = p + COLL_HEADER_BYTES;
    const u8* end = p + dataBytes;
    for (u32 l = 0; l < listCount; ++l) {
        const u8* countByte = CursorTake(&cursor, end, 1);
        // A missing count byte leaves pts null, so both kinds of truncation take the same exit.
        const u32 n = countByte ? *countByte : 0;
        const u8* pts = countByte ? CursorTake(&cursor, end, (size_t)n * COLL_POINT_BYTES) : nullptr;
        // The header's point count is an upper limit; fewer points are accepted.
        if (!pts || c->points.Count() + n > pointCount) {
            CollDestroy(c);
            return nullptr;
        }
        c->lists.Add(CollList{l, n, c->points.Count(), 1});
        // Coordinates are stored as signed integers, hence the step through i32.
        for (u32 i = 0; i < n; ++i, pts += COLL_POINT_BYTES)
            c->points.Add(CollPoint{(f32)(i32)LoadLe32(pts), (f32)(i32)LoadLe32(pts + 4), pts[8]});
    }
    return c;
}

void CollDestroy(CCollision* collision) {
    delete collision;
}

void CollGetPathSegments(const CCollision* collision, TArray<CollPathPoint>* collisionPoints,
                         TArray<CollPortalPoint>* portalPoints) {
    if (!collision)
        return;
    u32 portalId = COLL_PORTAL_FIRST_ID;
    bool portalOpen = false;
    for (const CollList& list : collision->lists) {
        for (u32 i = 0; i < list.count; ++i) {
            const CollPoint& point = collision->points[list.first + i];
            CollPathPoint out{point.x, point.y, 0.0f, 0, 0, 0, 0};
            // Closing comes before opening, so that a point can end one portal and start the next:
            // flagged A and B followed by plain C give the pairs A, B and B, C.
            if (portalOpen) {
                portalPoints->Add(CollPortalPoint{point.x, point.y});
                portalOpen = false;
            }
            if (point.flags & 3) {
                if (point.flags & 1)
                    out.flags |= 0x0C;
                if (point.flags & 2)
                    out.flags |= 0x14;
                out.portalId = (u16)portalId++;
                portalPoints->Add(CollPortalPoint{point.x, point.y});
                portalOpen = true;
            }
            collisionPoints->Add(out);
        }
        // An empty list added no point, so Top would mark an earlier line instead.
        if (list.count)
            collisionPoints->Top()->flags |= 0x02;
    }
}

u32 CollGetListCount(const CCollision* collision) {
    return collision->lists.Count();
}

// index has to be below CollGetListCount. The pointer reaches into the element and is valid only
// as long as it.
const CollPoint* CollGetList(const CCollision* collision, u32 index, u32* count) {
    const CollList& list = collision->lists[index];
    *count = list.count;
    return list.count ? &collision->points[list.first] : nullptr;
}
