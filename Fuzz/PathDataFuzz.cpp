// The path element's Bloated data from outside: the load, then on what loads, point locations,
// route searches and walks in both modes between points drawn from the input's tail, on every
// layer and one past them. Nothing may crash, assert or loop without bound; every count stays
// within its array.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Engine/Map/Path/PathInt.h"

namespace {

constexpr u32 GUID[4] = {1, 2, 3, 4};
constexpr u32 MAX_POINTS = 12;

float Coord(const uint8_t* p) {
    i16 v;
    memcpy(&v, p, 2);
    return (float)v * 0.5f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20))
        return 0;
    // The first two bytes say how many trailing bytes are query points.
    const size_t queries = (size_t)(data[0] | data[1] << 8) % 257;
    data += 2, size -= 2;
    const size_t body = queries <= size ? size - queries : size;
    IPath::PathState* path = PathCreateFromBloat(GUID, (u32)body, data, nullptr);
    if (!path)
        return 0;
    PathSetMapRect(path, {-4096, -4096, 4096, 4096});
    const u32 layers = PathGetLayerCount(path);
    MapPoint out[MAX_POINTS];
    for (size_t at = body; at + 10 <= size; at += 10) {
        const uint8_t* q = data + at;
        const u32 plane = q[8] % (layers + 1), goalPlane = q[9] % (layers + 1);
        const MapPoint a = {Coord(q), Coord(q + 2), plane, nullptr};
        const MapPoint b = {Coord(q + 4), Coord(q + 6), goalPlane, nullptr};
        u32 count = MAX_POINTS + 1;
        (void)IPath::FindTrapezoid(path, a.x, a.y, plane);
        (void)PathIsPointOnMap(path, b);
        (void)PathIsPointFree(path, a);
        PathFindRoute(path, a, b, 20000, MAX_POINTS, &count, out);
        if (count > MAX_POINTS)
            __builtin_trap();
        const float dx = b.x - a.x, dy = b.y - a.y, length = std::sqrt(dx * dx + dy * dy);
        for (u32 mode = 0; mode < 2; ++mode) {
            count = MAX_POINTS + 1;
            PathWalkDirection(path, a, length > 0 ? dx / length : 1, length > 0 ? dy / length : 0, length + 100,
                              mode, MAX_POINTS, &count, out);
            if (count > MAX_POINTS)
                __builtin_trap();
        }
        const f32 clip[4] = {-4096, -4096, 4096, 4096};
        f32 centre[2], radius;
        (void)PathQueryObstacle(path, a, dx, dy, 5, clip, centre, &radius);
    }
    u32 dims[2];
    TArray<u8> tiles;
    if (layers)
        PathBuildTileMap(path, dims, &tiles);
    PathDestroy(path);
    return 0;
}
