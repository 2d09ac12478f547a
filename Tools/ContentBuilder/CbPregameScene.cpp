#include "Tools/ContentBuilder/CbPregameScene.h"

#include <bit>
#include <cmath>
#include <vector>

#include "Base/Rtl/File.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Model/MdlFile.h"
#include "Kx/Const/ConstManifest.h"
#include "Tools/ContentBuilder/CbSound.h"
#include "Tools/ContentBuilder/CbTextures.h"
#include "Tools/ModelPack/ModelPack.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

// The textures, in the head's run.
enum : u32 {
    ART_FLOOR,
    ART_BACKDROP,
    ART_BACKDROP_SHADED,
    ART_SKY,
    ART_RING,
    ART_BANNER,
    ART_COUNT,
};
static_assert(ART_COUNT == CONST_MANIFEST0_SCENE_ART_COUNT);

constexpr u32 MUSIC_FRAMES = 400;  // about ten seconds at 1,152 samples a frame
constexpr u8 SLOT_CODE_MIRROR = 6;  // the blit slot 5 the scene gives the post-processing's picture

u32 Argb(u32 r, u32 g, u32 b) {
    return 0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

u32 Mix(u32 a, u32 b, float t) {
    auto ch = [&](u32 shift) {
        const float x = (float)((a >> shift) & 0xFF), y = (float)((b >> shift) & 0xFF);
        return (u32)std::lround(x + (y - x) * std::fmin(std::fmax(t, 0.0f), 1.0f));
    };
    return Argb(ch(16), ch(8), ch(0));
}

// ---- Pictures -----------------------------------------------------------------------------

struct Picture {
    Coord2u dims;
    std::vector<u32> px;
};

// Stone flags: dark slate tiles of a few shades between lighter joints.
Picture Floor() {
    Picture p{{256, 256}, {}};
    p.px.resize(256 * 256);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x) {
            const u32 tx = x / 64, ty = y / 64;
            const bool joint = x % 64 < 3 || y % 64 < 3;
            const u32 shade = 48 + 10 * ((tx * 3 + ty * 5) % 4);
            p.px[y * 256 + x] = joint ? Argb(92, 96, 110) : Argb(shade, shade + 4, shade + 16);
        }
    return p;
}

// Night hills under a sky that lightens toward the horizon; the shaded look has a moon.
Picture Backdrop(bool shaded) {
    Picture p{{512, 256}, {}};
    p.px.resize(512 * 256);
    const u32 top = Argb(14, 18, 40), horizon = Argb(86, 70, 120), hillNear = Argb(24, 28, 44),
              hillFar = Argb(46, 44, 78);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 512; ++x) {
            const float u = (float)x / 512.0f, v = (float)y / 256.0f;
            u32 c = Mix(top, horizon, v / 0.75f);
            const float far = 0.58f + 0.06f * std::sin(u * 6.2831853f * 3.0f + 1.0f);
            const float near = 0.70f + 0.05f * std::sin(u * 6.2831853f * 2.0f + 0.3f);
            if (v > near)
                c = hillNear;
            else if (v > far)
                c = hillFar;
            else if (shaded && std::hypot(u - 0.72f, (v - 0.22f) * 0.5f) < 0.03f)
                c = Argb(230, 226, 200);
            p.px[y * 512 + x] = c;
        }
    return p;
}

// Dusk: the haze's colour (the scene's clear colour) at the top, lighter toward the horizon.
Picture Sky() {
    Picture p{{256, 256}, {}};
    p.px.resize(256 * 256);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x)
            p.px[y * 256 + x] = Mix(Argb(17, 21, 35), Argb(60, 46, 90), (float)y / 255.0f);
    return p;
}

// A dark plate with a gold ring; its middle is gold too (the marker shows that part).
Picture Ring() {
    Picture p{{128, 128}, {}};
    p.px.resize(128 * 128);
    for (u32 y = 0; y < 128; ++y)
        for (u32 x = 0; x < 128; ++x) {
            const float r = std::hypot((float)x - 63.5f, (float)y - 63.5f);
            const bool gold = (r > 46 && r < 56) || r < 8;
            p.px[y * 128 + x] = gold ? Argb(214, 172, 84) : Mix(Argb(40, 42, 58), Argb(28, 30, 44), r / 90.0f);
        }
    return p;
}

// A deep red banner with a gold edge and two gold bars.
Picture Banner() {
    Picture p{{64, 256}, {}};
    p.px.resize(64 * 256);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 64; ++x) {
            const bool edge = x < 4 || x >= 60 || y < 4 || y >= 252;
            const bool bar = (y >= 40 && y < 48) || (y >= 200 && y < 208);
            p.px[y * 64 + x] = edge || bar ? Argb(200, 160, 72) : Argb(110, 24, 30);
        }
    return p;
}

Picture Art(u32 art) {
    switch (art) {
        case ART_FLOOR: return Floor();
        case ART_BACKDROP: return Backdrop(false);
        case ART_BACKDROP_SHADED: return Backdrop(true);
        case ART_SKY: return Sky();
        case ART_RING: return Ring();
        default: return Banner();
    }
}

// ---- Models -------------------------------------------------------------------------------

struct Vec {
    float x, y, z;
};
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// A quad from a corner along two edges (u across the picture, v down it), seen from both sides,
// on bone 1, showing the picture's rectangle uv.
MpGeoset Quad(Vec corner, Vec u, Vec v, const float uv[4]) {
    MpGeoset g;
    const Vec p[4] = {corner, corner + u, corner + v, corner + u + v};
    Vec n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / length, n.y / length, n.z / length};
    for (u32 i = 0; i < 4; ++i) {
        g.positions.insert(g.positions.end(), {p[i].x, p[i].y, p[i].z});
        g.normals.insert(g.normals.end(), {n.x, n.y, n.z});
        g.uvs.insert(g.uvs.end(), {i & 1 ? uv[2] : uv[0], i & 2 ? uv[3] : uv[1]});
    }
    g.texSets = 1;
    g.indexes = {0, 1, 3, 0, 3, 2, 0, 3, 1, 0, 2, 3};
    g.groupCounts = {4};
    g.groupValues = {1};
    g.transforms = {1};
    return g;
}

constexpr float WHOLE[4] = {0, 0, 1, 1};

// A model of quads on one texture (or the mirror's blit slot), on a root and one bone, with its
// attach points at offsets from the bone and a bounding cylinder of the radius and height.
std::string Model(std::vector<MpGeoset> quads, u32 art, bool mirror, float radius, float height,
                  const std::vector<std::pair<u32, Vec>>& points = {}) {
    MpModel m = MpCompositePart(std::move(quads), {}, {7}, {}, mirror ? std::vector<u8>{SLOT_CODE_MIRROR} : std::vector<u8>{});
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(CONST_MANIFEST0_SCENE_ART_FIRST + art, path);
    m.chunks[MODEL_CHUNK_PACKED_TEXTURE_NAMES] = MpPackNameList({std::u16string(path)});
    MpModel skeleton = MpCompositeSkeleton({0, 1});
    MpSkeleton& s = skeleton.skeleton;
    for (auto [key, at] : points) {
        const MpBytes p = MpWords({key, std::bit_cast<u32>(at.x), std::bit_cast<u32>(at.y), std::bit_cast<u32>(at.z), 1, 0});
        s.actionPoints.insert(s.actionPoints.end(), p.begin(), p.end());
        ++s.actionPointCount;
    }
    const MpBytes cylinder = MpWords({0, std::bit_cast<u32>(radius), std::bit_cast<u32>(height), 0});
    std::copy(cylinder.begin(), cylinder.end(), s.cylinders[0].begin());
    m.hasSkeleton = true;
    m.skeleton = s;
    const MpBytes packed = MpPackModel(m);
    return std::string(packed.begin(), packed.end());
}

std::map<u32, std::string> BuildSceneFiles() {
    std::map<u32, std::string> files;
    for (u32 art = 0; art < ART_COUNT; ++art) {
        const Picture p = Art(art);
        files[CONST_MANIFEST0_SCENE_ART_FIRST + art] = CbWriteTextureChain(ATEX_MAGIC, GR_FORMAT_DXT1, p.dims, p.px);
    }
    const float floorTiles[4] = {0, 0, 6, 5};
    const float ringGold[4] = {0.47f, 0.47f, 0.53f, 0.53f};
    const Vec across = {1, 0, 0}, up = {0, 0, -1};
    auto scaled = [](Vec v, float k) { return Vec{v.x * k, v.y * k, v.z * k}; };
    const std::string models[9] = {
        // The stage: the floor about the spot, the spot at the origin facing the camera (+y).
        Model({Quad({-600, -500, 0}, {1200, 0, 0}, {0, 700, 0}, floorTiles)}, ART_FLOOR, false, 700, 10,
              {{CB_PREGAME_POINT_SPOT, {0, 0, 0}}}),
        // The marker: a gold diamond standing 20 to 32 above the point it is placed at.
        Model({Quad({0, 0, -20}, {6, 0, -6}, {-6, 0, -6}, ringGold)}, ART_RING, false, 10, 32),
        // The backdrop, plain and shaded: a wall of hills behind the stage.
        Model({Quad({-900, -420, 60}, scaled(across, 1800), scaled(up, 700), WHOLE)}, ART_BACKDROP, false, 1000, 700),
        Model({Quad({-900, -420, 60}, scaled(across, 1800), scaled(up, 700), WHOLE)}, ART_BACKDROP_SHADED, false, 1000,
              700),
        // The mirror: a pool in front of the spot.
        Model({Quad({-40, 36, -0.4f}, {80, 0, 0}, {0, 30, 0}, WHOLE)}, ART_FLOOR, true, 60, 1),
        // The ring at the spot's feet.
        Model({Quad({-32, -32, -0.2f}, {64, 0, 0}, {0, 64, 0}, WHOLE)}, ART_RING, false, 46, 1),
        // The sky: a far wall of dusk.
        Model({Quad({-9000, -6000, 3000}, scaled(across, 18000), scaled(up, 9000), WHOLE)}, ART_SKY, false, 11000,
              9000),
        // Two banners to either side of the spot.
        Model({Quad({-118, -70, 0}, scaled(across, 28), scaled(up, 150), WHOLE)}, ART_BANNER, false, 130, 150),
        Model({Quad({90, -70, 0}, scaled(across, 28), scaled(up, 150), WHOLE)}, ART_BANNER, false, 130, 150),
    };
    for (u32 i = 0; i < 9; ++i)
        files[CB_PREGAME_SCENE_MODELS[i]] = models[i];
    files[CB_PREGAME_MUSIC_FIRST] = CbSoundQuietStream(MUSIC_FRAMES);
    return files;
}

}  // namespace

std::map<u32, std::string> CbPregameSceneFiles() {
    static const std::map<u32, std::string> s_files = BuildSceneFiles();
    return s_files;
}

std::map<u32, std::string> CbPregameSceneLaterFiles() {
    return {{CB_PREGAME_MUSIC_SECOND, CbSoundQuietStream(MUSIC_FRAMES)}};
}
