// The path element's build from outside data. The first byte picks:
// - even: one layer's build (PathBuildMap) on segments, portals and seeds decoded from the
//   bytes, then, when it succeeds, the layer wrapped in a whole element, loaded and located;
// - odd: the element's bloat (PathBloat) of the rest as Stripped bytes, over a small flat
//   terrain, with pathing points decoded from a prefix as the props' (walls, portals, seeds of
//   up to three layers); a bloated element is loaded.
// Nothing may crash, assert or hang.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Path/PathBuildInt.h"
#include "Engine/Map/Path/PathInt.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Fuzz/FuzzReader.h"

namespace {

// One rectangle serves both routes: it bounds the flat terrain and the bloat, and Load sets it on
// whatever element loads.
constexpr MapRect RECT = {0, 0, 3072, 3072};

void Put32(std::string* out, u32 v) {
    out->append((const char*)&v, 4);
}

// Writes a five-byte header, one tag byte and a 32-bit length. The caller must append exactly that
// many payload bytes, or the next tag lands in the wrong place.
void Tag(std::string* out, u8 tag, u32 length) {
    out->push_back((char)tag);
    Put32(out, length);
}

// The layer's sub-sections inside a whole Bloated element over RECT.
std::string Element(const TArray<u8>& layer) {
    std::string out;
    Put32(&out, IPath::PATH_DATA_SIGNATURE);
    Put32(&out, IPath::PATH_DATA_VERSION);
    Put32(&out, 1);
    Tag(&out, 7, 2);
    out.append(2, '\0');
    // The length counts the 32-bit word written next as well as the layer: a 100-byte layer gives
    // 104.
    Tag(&out, 8, 4 + layer.Count());
    Put32(&out, 1);
    out.append((const char*)layer.Ptr(), layer.Count());
    Tag(&out, 12, 2);
    out.append(2, '\0');
    // 33 bytes: three 16-bit values make 6, and nine zeroed groups of three make 27.
    Tag(&out, 13, 6 + 9 * 3);
    const u16 head[3] = {3, 3, 0};
    out.append((const char*)head, 6);
    out.append(9 * 3, '\0');
    Tag(&out, 14, 5);
    out.append(5, '\0');
    Tag(&out, 255, 0);
    return out;
}

// Takes ownership of nothing passed in. The query points are drawn from the reader only once the
// data has loaded, so a refused element consumes no input.
void Load(const void* data, size_t bytes, FuzzReader* in) {
    const u32 guid[4] = {1, 2, 3, 4};
    IPath::PathState* path = PathCreateFromBloat(guid, (u32)bytes, data, nullptr);
    if (!path)
        return;
    PathSetMapRect(path, RECT);
    for (u32 i = 0; i < 8; ++i) {
        const f32 x = (f32)(i32)in->Get<i16>(), y = (f32)(i32)in->Get<i16>();
        IPath::FindTrapezoid(path, x, y, 0);
        PathIsPointOnMap(path, {x, y, 0, nullptr});
    }
    PathDestroy(path);
}

// Portals are decoded before segments because a segment refers to a portal by its index.
void BuildLayer(FuzzReader* in) {
    std::vector<IPath::Segment> segments;
    std::vector<IPath::PortalInput> portals;
    std::vector<IPath::Seed> seeds;
    const u32 portalCount = (u32)in->Get<u8>() % 8;
    for (u32 i = 0; i < portalCount; ++i)
        portals.push_back({0, (u16)((u32)in->Get<u8>() % 2), (u16)(u32)in->Get<u8>(), (u8)((u32)in->Get<u8>() & 3)});
    const u32 segmentCount = (u32)in->Get<u8>() % 65;
    for (u32 i = 0; i < segmentCount; ++i) {
        // Quarter steps give fractional coordinates: 10 becomes 2.5. The range, -8192 to 8191.75,
        // reaches well outside RECT.
        const f64 ax = (i32)in->Get<i16>() / 4.0, ay = (i32)in->Get<i16>() / 4.0, bx = (i32)in->Get<i16>() / 4.0, by = (i32)in->Get<i16>() / 4.0;
        const u32 portal = (u32)in->Get<u8>();
        IPath::Segment s;
        // A byte below the portal count is a portal index, any other means none: with 3 portals, 2
        // stays 2 and 3 becomes -1. A rejected segment is dropped, though its nine bytes are
        // already consumed.
        if (IPath::PathMakeSegment(ax, ay, bx, by, 0, portal < portalCount ? (i16)portal : (i16)-1, &s))
            segments.push_back(s);
    }
    const u32 seedCount = (u32)in->Get<u8>() % 8;
    for (u32 i = 0; i < seedCount; ++i)
        seeds.push_back({(i32)in->Get<i16>() / 4.0, (i32)in->Get<i16>() / 4.0, 0});
    IPath::PortalEdgeTable* shared = IPath::PathBuildCreateShared();
    TArray<u8> out;
    const bool ok = IPath::PathBuildMap(MAP_STAGE_BLOAT, 0, (u32)segments.size(), segments.data(), (u32)portals.size(),
                                        portals.data(), (u32)seeds.size(), seeds.data(), nullptr, shared, &out);
    // Released whether or not the build succeeded; the element is made from the output bytes
    // alone.
    IPath::PathBuildDestroyShared(shared);
    if (ok) {
        const std::string element = Element(out);
        Load(element.data(), element.size(), in);
    }
}

void Bloat(FuzzReader* in) {
    std::vector<CollPathPoint> points;
    const u32 count = (u32)in->Get<u8>() % 24;
    for (u32 i = 0; i < count; ++i) {
        CollPathPoint p{};
        // The largest byte gives 255 * 12 = 3060, so the points stay inside RECT.
        p.x = (f32)((u32)in->Get<u8>() * 12);
        p.y = (f32)((u32)in->Get<u8>() * 12);
        p.flags = (u32)in->Get<u8>() & 0x1F;
        p.layer = (u32)in->Get<u8>() % 3;
        p.portalId = (u16)(u32)in->Get<u8>();
        p.targetLayer = (u16)((u32)in->Get<u8>() % 3);
        points.push_back(p);
    }
    std::vector<u16> layers((u32)in->Get<u8>() % 4, 0);
    for (u16& l : layers)
        l = (u16)(u32)in->Get<u8>();
    // Flat x, y pairs of the points with flag 0x04, hence the halved count below: two such points
    // store four floats.
    std::vector<f32> portalPoints;
    for (const CollPathPoint& p : points)
        if (p.flags & 0x04)
            portalPoints.insert(portalPoints.end(), {p.x, p.y});
    // Holds bare pointers into the vectors above, which must neither grow nor go away before
    // PathBloat returns.
    PathBloatSources sources;
    sources.propPoints = points.data();
    sources.propPointCount = (u32)points.size();
    sources.propPortalPoints = portalPoints.data();
    sources.propPortalPointCount = (u32)portalPoints.size() / 2;
    sources.propLayers = layers.data();
    sources.propLayerCount = (u32)layers.size();
    CTerrain* terrain = TrnCreateDefault({RECT.x0, RECT.y0, RECT.x1, RECT.y1}, 0);
    TArray<u8> out;
    const u32 mode = in->Get<u8>();
    // The mode fills the top byte: mode 2 and a next byte of 5 give 0x02000005, and the shift in
    // the call recovers the 2.
    const u32 flags = mode << 24 | in->Get<u8>();
    // Clamped so that a position past the end leaves zero bytes instead of wrapping the
    // subtraction.
    const size_t at = std::min(in->pos, in->size);
    if (PathBloat(flags >> 24, RECT, flags, (u32)(in->size - at), in->data + at, terrain, nullptr, &sources, nullptr,
                  &out)) {
        // The input's rest has already gone in as Stripped data, so the queries get an empty
        // reader.
        FuzzReader none{nullptr, 0};
        Load(out.Ptr(), out.Count(), &none);
    }
    TrnDestroy(terrain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    // The size check above guarantees the selector byte; a one-byte input leaves the reader empty.
    FuzzReader in{data + 1, size - 1};
    if (data[0] % 2 == 0)
        BuildLayer(&in);
    else
        Bloat(&in);
    return 0;
}
