// The visibility grid's sight rays over a whole 400 x 400 window of a builder terrain of 25 x 25
// chunks (the window is the map), against a viewshed over a raster of the same cells: each
// iteration moves the camera to the other of two cells of its chunk, so that every update casts
// all its rays. The peer's raster holds each cell's lowest ground (up positive, ground below 0
// counting as 0, as the grid reads it), its observer stands at the camera cell's centre at the
// height the rays start from (50 units above the eye), its target height is the grid's object
// margin and it takes no curvature. On cells whose 3 x 3 height samples are all equal the two
// describe the same ground, and the peer's benchmark reports the share of such cells on which
// both agree (flat_agree), refusing to run below 95%.
#include <benchmark/benchmark.h>

#include <gdal.h>
#include <gdal_alg.h>
#include <gdal_frmts.h>

#include <cstring>
#include <vector>

#include "Bench/BenchDevice.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapProgress.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace {

constexpr u32 kChunks = 25;                  // the window's side in chunks
constexpr u32 kVertices = 32 * kChunks + 1;  // height samples a side
constexpr float kMargin = 240;               // the grid's default object margin
constexpr float kEyeOverGround = 150;        // the eye over the camera cell's lowest ground
constexpr float kRayLift = 50;               // the rays start this far above the eye
constexpr float kNoWater = 1e9f;             // a water level below all ground: no reflection
// The two camera cells the iterations alternate between, both in the window's middle chunk.
constexpr u32 kCameras[2][2] = {{198, 198}, {203, 201}};
constexpr double kFloor = 0.95;  // the least share of flat cells on which both agree

const CbMap& BuilderMap() {
    static const CbMap map = CbMapBuild({.seed = 91, .chunksX = kChunks, .chunksY = kChunks});
    return map;
}

// The cells of the window as the peer reads them: each cell's lowest ground, up positive, and
// whether its nine samples are all equal.
struct Field {
    std::vector<float> ground = std::vector<float>(MAP_CX * MAP_CY);
    std::vector<bool> flat = std::vector<bool>(MAP_CX * MAP_CY);
};

// The map the grid casts over, with the device and view its culling reads (a view straight
// down from far above that takes in the whole window), taken down with the fixture.
class VisWorld {
public:
    VisWorld() {
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.5707964f, 200000, 1, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{0, 0, -100000}, GrVec3{0, 0, 0}, GrVec3{0, 1, 0});
        const CbMap& built = BuilderMap();
        MsProgress bloatProgress, parseProgress;
        TArray<u8> bloated;
        if (MapBloat(u"viscast.map", (u32)built.bytes.size(), built.bytes.data(), MAP_TYPE_CLIENT,
                     MAP_STAGE_BLOAT, &bloatProgress, &bloated))
            m_map = MapParse(MAP_TYPE_CLIENT, u"viscast.map", bloated.Count(), bloated.Ptr(), &parseProgress);
        MapVisResetCache();
        MapVisSetMargin(kMargin);
        if (m_map)
            ReadField();
    }
    ~VisWorld() {
        MapVisResetCache();
        if (m_map)
            MapFree(m_map);
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    }
    VisWorld(const VisWorld&) = delete;
    VisWorld& operator=(const VisWorld&) = delete;

    bool Ok() const { return m_map && TrnGetDims(m_map->terrain).x == kVertices - 1; }
    const Field& Cells() const { return m_field; }

    // The grid's cast from camera cell k; false when it cast nothing.
    bool Cast(u32 k) {
        const MapRect& rect = m_map->params.rect;
        const u32 col = kCameras[k][0], row = kCameras[k][1];
        const f32 eye[3] = {rect.x0 + 192.0f * (float)col + 96, rect.y1 - 192.0f * (float)row - 96,
                            -(m_field.ground[row * MAP_CX + col] + kEyeOverGround)};
        const u32 casts = MapVisGetStats().casts;
        bool changed = false, reflection = false;
        MapVisUpdate(m_map, eye, kNoWater, &changed, &reflection);
        return MapVisGetStats().casts == casts + 1;
    }

private:
    void ReadField() {
        std::vector<float> z((size_t)kVertices * kVertices);
        TiledGridCursor cursor;
        TrnGetHeightCursor(m_map->terrain, TrnVertexRect{0, 0, kVertices, kVertices}, &cursor);
        for (size_t i = 0; i < z.size(); ++i) {
            float v;
            std::memcpy(&v, cursor.value, sizeof v);
            z[i] = v < 0 ? v : 0;
            if (i + 1 < z.size())
                TrnGridCursorNextFloat(&cursor);
        }
        for (u32 row = 0; row < MAP_CY; ++row)
            for (u32 col = 0; col < MAP_CX; ++col) {
                float lowest = -1e30f, highest = 1e30f;  // z down
                for (u32 j = 0; j < 3; ++j)
                    for (u32 i = 0; i < 3; ++i) {
                        const float v = z[(size_t)(2 * row + j) * kVertices + 2 * col + i];
                        lowest = v > lowest ? v : lowest;
                        highest = v < highest ? v : highest;
                    }
                m_field.ground[row * MAP_CX + col] = -lowest;
                m_field.flat[row * MAP_CX + col] = lowest == highest;
            }
    }

    BenchNullDevice m_device{BenchNullDevice::OWN_CONTEXT};
    CMap* m_map = nullptr;
    Field m_field;
};

// The peer: a raster band in memory of the cells' lowest ground, 192 units a pixel, north up.
class Viewshed {
public:
    explicit Viewshed(const Field& field) {
        GDALRegister_MEM();
        m_dem = GDALCreate(GDALGetDriverByName("MEM"), "", (int)MAP_CX, (int)MAP_CY, 1, GDT_Float32, nullptr);
        if (!m_dem)
            return;
        double transform[6] = {0, 192, 0, 0, 0, -192};
        GDALSetGeoTransform(m_dem, transform);
        m_band = GDALGetRasterBand(m_dem, 1);
        std::vector<float> ground = field.ground;
        if (GDALRasterIO(m_band, GF_Write, 0, 0, (int)MAP_CX, (int)MAP_CY, ground.data(), (int)MAP_CX,
                         (int)MAP_CY, GDT_Float32, 0, 0) != CE_None)
            m_band = nullptr;
    }
    ~Viewshed() {
        if (m_dem)
            GDALClose(m_dem);
    }
    Viewshed(const Viewshed&) = delete;
    Viewshed& operator=(const Viewshed&) = delete;

    bool Ok() const { return m_band; }

    // The viewshed from camera cell k (255 seen, 0 hidden), or null.
    GDALDatasetH Generate(u32 k) {
        const u32 col = kCameras[k][0], row = kCameras[k][1];
        return GDALViewshedGenerate(m_band, "MEM", "", nullptr, 192.0 * (col + 0.5), -192.0 * (row + 0.5),
                                    kEyeOverGround + kRayLift, kMargin, 255, 0, 0, -1, 0, GVM_Edge, 0,
                                    nullptr, nullptr, GVOT_NORMAL, nullptr);
    }

private:
    GDALDatasetH m_dem = nullptr;
    GDALRasterBandH m_band = nullptr;
};

bool Bit(const u32* bits, u32 col, u32 row) {
    return (bits[row * MAP_CX_DWORDS + col / 32] >> (col % 32)) & 1;
}

void VisCastOurs(benchmark::State& state) {
    VisWorld world;
    if (!world.Ok()) {
        state.SkipWithError("the builder map did not load");
        return;
    }
    u32 k = 0;
    for (auto _ : state) {
        if (!world.Cast(k)) {
            state.SkipWithError("the update cast nothing");
            break;
        }
        k ^= 1;
        benchmark::DoNotOptimize(MapVisGetRays(MAP_VIS_NORMAL));
    }
    state.counters["rays"] =
        (double)MapVisGetStats().rays / (double)(MapVisGetStats().casts ? MapVisGetStats().casts : 1);
}

void VisCastGdal(benchmark::State& state) {
    VisWorld world;
    if (!world.Ok()) {
        state.SkipWithError("the builder map did not load");
        return;
    }
    const Field& field = world.Cells();
    Viewshed peer(field);
    if (!peer.Ok()) {
        state.SkipWithError("the peer's raster could not be made");
        return;
    }
    // Agreement on the flat cells inside the window's outer ring, from both cameras.
    u64 flat = 0, agree = 0;
    std::vector<u8> seen(MAP_CX * MAP_CY);
    for (u32 k = 0; k < 2; ++k) {
        GDALDatasetH shed = peer.Generate(k);
        const bool read = shed && GDALGetRasterXSize(shed) == (int)MAP_CX &&
                          GDALGetRasterYSize(shed) == (int)MAP_CY &&
                          GDALRasterIO(GDALGetRasterBand(shed, 1), GF_Read, 0, 0, (int)MAP_CX, (int)MAP_CY,
                                       seen.data(), (int)MAP_CX, (int)MAP_CY, GDT_Byte, 0, 0) == CE_None;
        if (shed)
            GDALClose(shed);
        if (!read || !world.Cast(k)) {
            state.SkipWithError("no viewshed to compare");
            return;
        }
        const u32* rays = MapVisGetRays(MAP_VIS_NORMAL);
        for (u32 row = 1; row < MAP_CY - 1; ++row)
            for (u32 col = 1; col < MAP_CX - 1; ++col) {
                if (!field.flat[row * MAP_CX + col] || (col == kCameras[k][0] && row == kCameras[k][1]))
                    continue;
                ++flat;
                agree += Bit(rays, col, row) == (seen[row * MAP_CX + col] == 255);
            }
    }
    const double share = flat ? (double)agree / (double)flat : 0;
    state.counters["flat_cells"] = (double)flat / 2;
    state.counters["flat_agree"] = share;
    if (share < kFloor) {
        state.SkipWithError("the grid and the viewshed disagree on flat ground");
        return;
    }
    u32 k = 0;
    for (auto _ : state) {
        GDALDatasetH shed = peer.Generate(k);
        if (!shed) {
            state.SkipWithError("the viewshed failed");
            break;
        }
        GDALClose(shed);
        k ^= 1;
    }
}

}  // namespace

BENCHMARK(VisCastOurs)->Name("VisCast/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(VisCastGdal)->Name("VisCast/gdal")->Unit(benchmark::kMillisecond);
