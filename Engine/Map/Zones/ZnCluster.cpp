// Ground cover: the level-0 placements of each block of 4 x 4 chunks merged into one graphics
// model, a cluster, drawn with one material from one texture atlas that holds every cluster
// model's texture, and faded as a whole over the last 768 units of its range. Where the device
// allows, the material lights the cover by the terrain's light texture under the block and
// sways it in the wind on the device.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Zones/ZnCluster.h"
#include "Engine/Map/Zones/ZnMaterialData.h"

namespace IZones {

namespace {

constexpr u32 ATLAS_CLASSES = 17;  // 8 x 16 up to 2048 x 2048
constexpr u32 CLUSTER_SORT_GROUP = 8;
constexpr u32 CLUSTER_ANIMATED_COORDS = 0x120;
constexpr u32 FIXED_LAYER_OP = 7;
constexpr u32 FIXED_LAYER_FLAGS = 18;
constexpr u32 FIXED_MATERIAL_FLAGS = 0x10080;
constexpr u32 CLUSTER_SORT_ORDER = 10;
constexpr u32 ATLAS_FLAGS = 64;
constexpr u32 PROGRAM_MATERIAL_FLAGS = 0x810080;
constexpr u32 LIGHT_TEXTURE_UNITS = 32 * CHUNK_UNITS;  // one terrain chunk's light texture
// Capability bits (device metric 19): pixel and vertex programs of their own, and the device's
// own material programs (without them it draws the built-in files).
constexpr u32 CAPS_PIXEL_PROGRAMS = 0x8000;
constexpr u32 CAPS_VERTEX_PROGRAMS = 0x800000;
constexpr u32 CAPS_MATERIAL_PROGRAMS = 0x200;
constexpr u32 CAPS_PROGRAMS = CAPS_PIXEL_PROGRAMS | CAPS_VERTEX_PROGRAMS;
// Map flag: the maps' brighter alternative of the material files.
constexpr u32 MAP_FLAG_ALT_MATERIALS = 0x20;
constexpr f32 SWAY_AMPLITUDE = 16.0f, SWAY_PHASE_SCALE = 0.2f, TWO_PI = 6.2831855f;
constexpr f32 BLOCK_UNITS = 4 * CHUNK_UNITS;
constexpr f32 FADE_UNITS = 768;

u32 SizeOfClass(u32 k, u32 axis) {
    // Class k holds 64 x 2^k texels: k even square, k odd twice as wide as high.
    const u32 h = 8u << (k / 2), w = (k & 1) ? 2 * h : h;
    return axis ? h : w;
}

u32 ClassOf(u32 w, u32 h) {
    if (w < 8 || w > 512 || h < 8 || h > 512 || w < h || w > 2 * h)
        w = h = 8;
    return MathHighBitPos(w * h) - 6;
}

void WhiteDxt3(u32 w, u32 h, std::vector<u8>* bits) {
    const u32 blocks = std::max(1u, w / 4) * std::max(1u, h / 4);
    bits->assign(16 * blocks, 0);
    for (u32 b = 0; b < blocks; ++b) {
        u8* block = bits->data() + 16 * b;
        std::memset(block, 0xFF, 12);  // opaque alpha, both colours white, indices 0
        std::memset(block + 12, 0, 4);
    }
}

HGrGeoset PlaceholderGeoset() {
    const f32 vertices[4][8] = {{-16, 0, 0, 0, 0, -1, 0, 1},
                                {-16, 0, -32, 0, 0, -1, 0, 0},
                                {16, 0, 0, 0, 0, -1, 1, 1},
                                {16, 0, -32, 0, 0, -1, 1, 0}};
    const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1), vertices, 6, indices, 0);
}

}  // namespace

bool ZnAtlasPack(u32 count, const u32 (*sizes)[2], u32 atlas[2], u32 (*positions)[2]) {
    u32 counts[ATLAS_CLASSES] = {};
    std::vector<u32> keys(count);
    for (u32 i = 0; i < count; ++i) {
        const u32 k = ClassOf(sizes[i][0], sizes[i][1]);
        keys[i] = k << 16 | i;
        ++counts[k];
    }
    for (u32 k = 1; k < ATLAS_CLASSES; ++k)
        counts[k] += (counts[k - 1] + 1) / 2;
    if (counts[ATLAS_CLASSES - 1] > 1) {
        LogMsg(2, "Maximum groundcover texture budget exceeded");
        for (u32 i = 0; i < count; ++i)
            positions[i][0] = positions[i][1] = 0;
        atlas[0] = atlas[1] = 2048;
        return false;
    }
    u32 a = ATLAS_CLASSES - 1;
    if (counts[a] == 1) {
        for (u32 k = 1; k < ATLAS_CLASSES; ++k) {
            bool single = true;
            for (u32 j = k; j < ATLAS_CLASSES; ++j)
                single = single && counts[j] == 1;
            if (single) {
                a = k;
                break;
            }
        }
    }
    atlas[0] = SizeOfClass(a, 0);
    atlas[1] = SizeOfClass(a, 1);
    std::sort(keys.begin(), keys.end(), std::greater<u32>());

    // Levels of nodes from the atlas class down: each node takes the next two of the level
    // below as children while they last; a node without children is a leaf for the next key.
    struct TreeNode {
        i32 child[2];
        i32 texture;
        u32 klass;
    };
    std::vector<TreeNode> nodes;
    std::vector<u32> levelStart(ATLAS_CLASSES + 1, 0);
    for (u32 k = a + 1; k-- > 0;) {
        levelStart[k] = (u32)nodes.size();
        for (u32 n = 0; n < counts[k]; ++n)
            nodes.push_back({{-1, -1}, -1, k});
    }
    levelStart[ATLAS_CLASSES] = (u32)nodes.size();
    size_t nextKey = 0;
    for (u32 k = a + 1; k-- > 0;) {
        const u32 below = k ? levelStart[k - 1] : 0;
        const u32 belowEnd = k ? below + counts[k - 1] : 0;
        u32 take = below;
        for (u32 n = 0; n < counts[k]; ++n) {
            TreeNode& node = nodes[levelStart[k] + n];
            for (u32 c = 0; c < 2 && k && take < belowEnd; ++c)
                node.child[c] = (i32)take++;
            if (node.child[0] < 0 && nextKey < keys.size())
                node.texture = (i32)(keys[nextKey++] & 0xFFFF);
        }
    }
    // Place from the root: child 1 moves by half the width (odd class) or half the height.
    struct Placed {
        i32 node;
        u32 x, y;
    };
    std::vector<Placed> stack = {{(i32)levelStart[a], 0, 0}};
    while (!stack.empty()) {
        const Placed p = stack.back();
        stack.pop_back();
        const TreeNode& node = nodes[(u32)p.node];
        if (node.texture >= 0) {
            positions[node.texture][0] = p.x;
            positions[node.texture][1] = p.y;
        }
        const bool odd = node.klass & 1;
        const u32 dx = odd ? SizeOfClass(node.klass, 0) / 2 : 0, dy = odd ? 0 : SizeOfClass(node.klass, 1) / 2;
        if (node.child[0] >= 0)
            stack.push_back({node.child[0], p.x, p.y});
        if (node.child[1] >= 0)
            stack.push_back({node.child[1], p.x + dx, p.y + dy});
    }
    return true;
}

void ZnClusterTableBuild(CZones* zones) {
    CZoneMap& map = zones->map;
    std::vector<const char16_t*> namePtrs;
    std::vector<const ClusterModel*> entries;
    for (const std::u16string* name : GroundCoverNames(zones)) {
        const ClusterModel* entry = ZnClusterModelFind(zones, name->c_str());
        ASSERTMSG(entry, "def");  // the load checks every ground-cover name has one
        namePtrs.push_back(name->c_str());
        entries.push_back(entry);
    }
    const u32 n = (u32)namePtrs.size();
    if (!n)
        return;
    std::vector<HGrGeoset> geosets(n, nullptr);
    std::vector<u32> texIndex(n, 0), flags(n, 0);
    std::vector<HGrTexture> textures(2 * n, nullptr);
    u32 texCount = 0;
    ModelGetClusterInfo(n, namePtrs.data(), geosets.data(), &texCount, texIndex.data(), textures.data(), flags.data());
    std::vector<u8> white;
    for (u32 i = 0; i < n; ++i) {
        if (geosets[i])
            continue;
        geosets[i] = PlaceholderGeoset();
        WhiteDxt3(entries[i]->width, entries[i]->height, &white);
        const u8* levels[1] = {white.data()};
        textures[texCount] = GrTextureCreate(levels, GR_FORMAT_DXT3, Coord2u{entries[i]->width, entries[i]->height}, 1, 0);
        texIndex[i] = texCount++;
        flags[i] = 0;
    }
    std::vector<u32> texSizes(2 * texCount, 8);
    for (u32 i = 0; i < n; ++i) {
        ASSERTMSG(texIndex[i] < texCount, "texIndex[index] < texCount");
        texSizes[2 * texIndex[i]] = entries[i]->width;
        texSizes[2 * texIndex[i] + 1] = entries[i]->height;
    }
    std::vector<u32> positions(2 * texCount, 0);
    u32 atlasSize[2];
    ZnAtlasPack(texCount, (const u32(*)[2])texSizes.data(), atlasSize, (u32(*)[2])positions.data());
    map.atlas = GrTextureCreateEmpty(GR_FORMAT_DXT3, Coord2u{atlasSize[0], atlasSize[1]}, 0, ATLAS_FLAGS);
    for (u32 t = 0; t < texCount; ++t) {
        if (map.atlas && textures[t])
            GrTextureBlt(map.atlas, Coord2u{positions[2 * t], positions[2 * t + 1]}, textures[t], 0);
        HandleCloseSafe(textures[t]);
    }
    map.clusterModels.Truncate(0);
    map.clusterModels.Add(ClusterModelRec{});  // record 0 is not used
    for (u32 i = 0; i < n; ++i) {
        ClusterModelRec rec{};
        rec.geoset = geosets[i];
        const u32 t = texIndex[i];
        rec.u[0] = (f32)entries[i]->width / (f32)atlasSize[0];
        rec.u[2] = (f32)positions[2 * t] / (f32)atlasSize[0];
        rec.v[1] = (f32)entries[i]->height / (f32)atlasSize[1];
        rec.v[2] = (f32)positions[2 * t + 1] / (f32)atlasSize[1];
        rec.flags = flags[i];
        map.clusterModels.Add(rec);
    }
}

namespace {

void SetConstant(const char* name, f32 x, f32 y, f32 z, f32 w) {
    const f32 value[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, GrMatConstGet(name), value);
}

// The programmable material: the light pixel program and, for swaying cover, the sway vertex
// program over the light texture and the atlas. Made once per placement map.
HGrMaterial ProgramMaterial(CZoneMap* map, const HGrTexture textures[2], bool animated) {
    if (!map->pixelProgram) {
        const ZnMaterialData& d = ZnGetMaterialData(ZN_MATDATA_PS_LIGHT);
        map->pixelProgram =
            GrMaterialProgramCreate(GR_PROGRAM_PIXEL, d.bytes, d.data, ZN_PROGRAM_CONSTANT_COUNT, ZN_PROGRAM_CONSTANTS);
    }
    if (animated && !map->swayProgram) {
        const ZnMaterialData& d = ZnGetMaterialData(ZN_MATDATA_VS_SWAY);
        map->swayProgram =
            GrMaterialProgramCreate(GR_PROGRAM_VERTEX, d.bytes, d.data, ZN_PROGRAM_CONSTANT_COUNT, ZN_PROGRAM_CONSTANTS);
    }
    if (!map->pixelProgram || (animated && !map->swayProgram))
        return nullptr;
    const HGrMaterialProgram vertex = animated ? map->swayProgram : nullptr;
    const u32 count = 2, blend = GR_TEXOP_LOAD;
    const i32 slots[2] = {0, -1};  // the light texture follows the model's texture transform 0
    return GrMaterialCreateProgram(1, &map->pixelProgram, &vertex, &count, textures, nullptr, nullptr, slots, &blend,
                                   PROGRAM_MATERIAL_FLAGS, CLUSTER_SORT_ORDER);
}

// The programmable material while it has not failed: validated the first time (the constants
// set when it works), used as it is after that, never made again once it failed.
HGrMaterial TestedProgramMaterial(CZoneMap* map, const HGrTexture textures[2], bool animated) {
    HGrMaterial material = ProgramMaterial(map, textures, animated);
    if (!(map->materialState & CLUSTER_PROGRAM_UNTESTED)) {
        if (material)
            return material;
        map->materialState = 0;
        return nullptr;
    }
    map->materialState &= ~CLUSTER_PROGRAM_UNTESTED;
    // The zones' update runs inside the game view's frame: the device validates only between
    // sub-frames.
    if (material && GrDeviceInSubFrame(nullptr))
        GrDeviceFlush(nullptr);
    if (material && GrDeviceValidateMaterial(nullptr, material)) {
        map->materialState |= CLUSTER_PROGRAM_VALID;
        SetConstant("znConst1", TWO_PI, -3.1415927f, 1.0f, -0.5f);
        SetConstant("znConst2", -2.5239850e-07f, 2.4760900e-05f, -0.0013888397f, 0.041666642f);
        SetConstant("znConst3", 0.15915494f, 0.25f, 0.001f, 0.0f);
        SetConstant("znAfs", 0, 0, 0, 0);
        return material;
    }
    HandleCloseSafe(material);
    map->materialState = 0;
    return nullptr;
}

}  // namespace

HGrMaterial ZnClusterMaterial(CZoneMap* map, HGrTexture light, Cluster* cluster, bool animated) {
    const u32 caps = GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
    const HGrTexture textures[2] = {light, map->atlas};
    cluster->flags &= (u8)~(CLUSTER_FLAG_MULTITEXTURED | CLUSTER_FLAG_ANIMATED);
    if (light && (caps & CAPS_PROGRAMS) == CAPS_PROGRAMS) {
        HGrMaterial material = nullptr;
        if (!(caps & CAPS_MATERIAL_PROGRAMS)) {
            const bool alt = map->mapFlags & MAP_FLAG_ALT_MATERIALS;
            const u32 which = animated ? (alt ? ZN_MATDATA_FILE_SWAY_ALT : ZN_MATDATA_FILE_SWAY)
                                       : (alt ? ZN_MATDATA_FILE_STILL_ALT : ZN_MATDATA_FILE_STILL);
            const ZnMaterialData& d = ZnGetMaterialData(which);
            const u32 transform = 0;
            material = GrMaterialCreateFromData(d.bytes, d.data, 2, textures, 1, &transform, 0);
        } else if (map->materialState) {
            material = TestedProgramMaterial(map, textures, animated);
        }
        if (material) {
            cluster->flags |= (u8)(CLUSTER_FLAG_MULTITEXTURED | (animated ? CLUSTER_FLAG_ANIMATED : 0));
            return material;
        }
    }
    // The fixed-function material: the atlas alone.
    const u32 op = FIXED_LAYER_OP, flags = FIXED_LAYER_FLAGS;
    return GrMaterialCreate(1, &map->atlas, &op, &flags, nullptr, nullptr, FIXED_MATERIAL_FLAGS, CLUSTER_SORT_ORDER);
}

namespace {

// The light texture of the terrain chunk under the block, or null (no terrain, the block past
// its grid, or the texture not made yet). Its vertex coordinates count level-0 chunks from the
// map's left and top edges.
HGrTexture BlockLightTexture(const CZones* zones, i32 x0, i32 y0) {
    const CTerrain* terrain = zones->set.terrain;
    if (!terrain)
        return nullptr;
    const LevelGrid& grid = zones->map.levels[0];
    const i64 vx = (i64)x0 - grid.mapRect.x0, vy = (i64)grid.mapRect.y1 - ((i64)y0 + 4);
    const TrnCoord dims = TrnGetDims(terrain);
    if (vx < 0 || vy < 0 || vx >= dims.x || vy >= dims.y)
        return nullptr;
    u32 level = 0;
    return TrnGetChunkLightTexture(terrain, {(u32)vx, (u32)vy}, &level);
}

}  // namespace

void ZnClusterBuild(CZones* zones, i32 x0, i32 y0, Cluster* cluster) {
    CZoneMap& map = zones->map;
    TArray<const Prop*>& scratch = map.clusterScratch;
    scratch.Truncate(0);
    f32 sumZ = 0;
    for (i32 y = y0; y < y0 + 4; ++y) {
        for (i32 x = x0; x < x0 + 4; ++x) {
            u32 count, slots;
            const Prop* props = ZnGetChunkProps(&map, 0, x, y, &count, &slots);
            for (u32 k = 0; k < count; ++k) {
                if (props[k].cluster && props[k].cluster < map.clusterModels.Count()) {
                    scratch.Add(props + k);
                    sumZ += props[k].position[2];
                }
            }
        }
    }
    const u32 n = scratch.Count();
    if (!n)
        return;
    const LevelGrid& grid = map.levels[0];
    cluster->centre[0] = (f32)x0 * CHUNK_UNITS + BLOCK_UNITS / 2;
    cluster->centre[1] = (f32)y0 * CHUNK_UNITS + BLOCK_UNITS / 2;
    cluster->meanZ = sumZ / (f32)n;
    const i32 mx0 = grid.mapRect.x0, my1 = grid.mapRect.y1;
    cluster->lightOffset[0] = -CHUNK_UNITS * (f32)(((x0 - mx0) & ~31) + mx0);
    cluster->lightOffset[1] = -CHUNK_UNITS * (f32)(my1 - ((my1 - (y0 + 4)) & ~31) - 32);
    std::vector<f32> rows(12 * (size_t)n), tex(6 * (size_t)n);
    std::vector<HGrGeoset> geosets(n);
    u32 orFlags = 0;
    for (u32 i = 0; i < n; ++i) {
        const Prop& p = *scratch[i];
        const f32* f = p.forward;
        const f32* u = p.up;
        const f32 s[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
        f32* x = &rows[4 * i];
        f32* yRow = &rows[4 * (n + i)];
        f32* z = &rows[4 * (2 * n + i)];
        x[0] = -s[0], x[1] = s[1], x[2] = -s[2], x[3] = p.position[0];
        yRow[0] = -f[0], yRow[1] = f[1], yRow[2] = -f[2], yRow[3] = p.position[1];
        z[0] = -u[0], z[1] = u[1], z[2] = -u[2], z[3] = p.position[2];
        const ClusterModelRec& rec = map.clusterModels[p.cluster];
        geosets[i] = rec.geoset;
        std::copy(rec.u, rec.u + 3, &tex[3 * i]);
        std::copy(rec.v, rec.v + 3, &tex[3 * (n + i)]);
        orFlags |= rec.flags;
    }
    const HGrTexture light = BlockLightTexture(zones, x0, y0);
    HGrMaterial material = ZnClusterMaterial(&map, light, cluster, orFlags & 1);
    HandleCloseSafe(light);
    cluster->model = GrModelCreateTransformed(n, geosets.data(), material, &rows[0], &rows[4 * n], &rows[8 * n],
                                              &tex[0], &tex[3 * n],
                                              (cluster->flags & CLUSTER_FLAG_ANIMATED) ? CLUSTER_ANIMATED_COORDS : 0);
    HandleCloseSafe(material);
    if (!cluster->model)
        return;
    cluster->alpha = 255;
    GrModelSetSubmodelColor(cluster->model, 0, 0xFFFFFFFF);
    GrTransformLoadIdentity(2);
    GrModelSetTransform(cluster->model, 0);
    GrModelSetSortGroup(cluster->model, CLUSTER_SORT_GROUP);
}

void ZnClusterFade(const CZoneMap* map, Cluster* cluster) {
    const u32 d = map->detail;
    const u32 r = d * (d < 2 ? 1920 : 3840) / 96 + 3;
    const f32 g = 96.0f * (f32)r, f = g - FADE_UNITS;
    const f32 dx = cluster->centre[0] - map->camera[0], dy = cluster->centre[1] - map->camera[1];
    const f32 d2 = dx * dx + dy * dy;
    u32 alpha = 0;
    if (!(d2 > g * g)) {
        const f32 a = d2 <= f * f ? 1.0f : std::max(0.0f, 1 - (std::sqrt(d2) - f) / (g - f));
        alpha = MathRoundU(a * 255);
    }
    if (alpha != cluster->alpha) {
        cluster->alpha = (u8)alpha;
        if (cluster->model)
            GrModelSetSubmodelColor(cluster->model, 0, alpha << 24 | 0xFFFFFF);
    }
}

void ZnClusterTeardown(CZoneMap* map) {
    for (Cluster& cluster : map->clusters) {
        HandleCloseSafe(cluster.model);
        cluster.model = nullptr;
    }
    for (u32 i = 1; i < map->clusterModels.Count(); ++i)
        HandleCloseSafe(map->clusterModels[i].geoset);
    map->clusterModels.Clear();
    HandleCloseSafe(map->atlas);
    map->atlas = nullptr;
    HandleCloseSafe(map->pixelProgram);
    HandleCloseSafe(map->swayProgram);
    map->pixelProgram = map->swayProgram = nullptr;
    map->clusterScratch.Clear();
    map->propsInvalid = 1;
}

void ZnClusterSetLightTransform(const Cluster* cluster) {
    ASSERTMSG(cluster->flags & CLUSTER_FLAG_MULTITEXTURED, "cluster->flags & CLUSTER_FLAG_MULTITEXTURED");
    // World (x, y) to the light texture of its terrain chunk; the programs hand the transform
    // view-space positions, so it starts from the view.
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE0, {1 / LIGHT_TEXTURE_UNITS, -1 / LIGHT_TEXTURE_UNITS, 1}, {0, 1, 0});
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {cluster->lightOffset[0], cluster->lightOffset[1], 0});
    GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE0);
    GrModelSetTextureTransform(cluster->model, 0);
}

void ZnClusterSetWind(CZoneMap* map, f32 elapsed, f32 wind) {
    map->windPhase = std::fmod(map->windPhase + elapsed * wind, TWO_PI);
    if (!GrDeviceExists())
        return;
    if (map->windConstant == ~0u)
        map->windConstant = GrMatConstGet("znAfs");
    const f32 value[4] = {SWAY_AMPLITUDE, SWAY_PHASE_SCALE, 0.0f, map->windPhase};
    GrDeviceSetConstant(nullptr, map->windConstant, value);
}

}  // namespace IZones
