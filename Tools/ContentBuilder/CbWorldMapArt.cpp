#include "Tools/ContentBuilder/CbWorldMapArt.h"

#include <algorithm>
#include <cmath>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Ui/WorldMap/GmMapCtlLocationTag.h"
#include "Kx/Ui/WorldMap/GmMapExplored.h"
#include "Kx/Ui/WorldMap/GmMapFrontier.h"
#include "Kx/Ui/WorldMap/GmMapInfo.h"
#include "Kx/Ui/WorldMap/GmMapTileCache.h"
#include "Kx/Ui/WorldMap/GmMapView.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

// Value noise over world-map pixels on a lattice of `scale`, 0..1.
double Noise(double x, double y, double scale, u32 seed) {
    const double gx = x / scale, gy = y / scale;
    const i64 ix = (i64)std::floor(gx), iy = (i64)std::floor(gy);
    const double fx = gx - (double)ix, fy = gy - (double)iy;
    auto h = [seed](i64 a, i64 b) {
        return (CbTextureHash((u32)a * 73856093u ^ (u32)b * 19349663u ^ seed) & 0xFFFF) / 65535.0;
    };
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = h(ix, iy) * (1 - sx) + h(ix + 1, iy) * sx;
    const double bottom = h(ix, iy + 1) * (1 - sx) + h(ix + 1, iy + 1) * sx;
    return top * (1 - sy) + bottom * sy;
}

// The land's height at a world-map pixel of a world: below 0.45 sea.
double Height(u32 world, double x, double y) {
    const u32 seed = 0x3A7D + world * 977;
    return 0.55 * Noise(x, y, 900, seed) + 0.3 * Noise(x, y, 260, seed + 1) + 0.15 * Noise(x, y, 60, seed + 2);
}

u32 Channel(double v) {
    return v < 0 ? 0 : v > 255 ? 255 : (u32)(v + 0.5);
}
u32 Argb(double a, double r, double g, double b) {
    return Channel(a) << 24 | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

// The landscape's colour: sea deepening from the coast, sand, lowland green, hills brown.
void Land(double h, double rgb[3]) {
    static const double stops[][4] = {
        {0.00, 20, 40, 90}, {0.45, 60, 110, 160}, {0.47, 200, 186, 140}, {0.52, 92, 140, 70},
        {0.68, 120, 130, 70}, {0.80, 128, 104, 80}, {1.00, 230, 226, 220},
    };
    for (u32 i = 1; i < std::size(stops); ++i) {
        if (h <= stops[i][0] || i + 1 == std::size(stops)) {
            const double t = std::clamp((h - stops[i - 1][0]) / (stops[i][0] - stops[i - 1][0]), 0.0, 1.0);
            for (u32 c = 0; c < 3; ++c)
                rgb[c] = stops[i - 1][c + 1] * (1 - t) + stops[i][c + 1] * t;
            return;
        }
    }
}

std::string Write(u32 format, u32 w, u32 h, const std::vector<u32>& px) {
    return CbWriteTexturePixels(ATEX_MAGIC, format, {w, h}, px);
}

std::vector<u32> Ramp() {
    std::vector<u32> px(256 * 4);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 256; ++x)
            px[y * 256 + x] = Argb(x, 255, 255, 255);
    return px;
}

// A cloud layer: white with the cloud's density as alpha, or (shadow) its density as the
// darkening colour the view's far layer takes.
std::vector<u32> Clouds(u32 seed, double scale, bool shadow = false) {
    std::vector<u32> px(256 * 256);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x) {
            // Wrapped at 256 so that the layer repeats without a seam.
            auto n = [&](double s, u32 k) {
                const double fx = x / 256.0, fy = y / 256.0;
                return Noise(fx * 256, fy * 256, s, seed + k) * (1 - fx) * (1 - fy) +
                       Noise(fx * 256 - 256, fy * 256, s, seed + k) * fx * (1 - fy) +
                       Noise(fx * 256, fy * 256 - 256, s, seed + k) * (1 - fx) * fy +
                       Noise(fx * 256 - 256, fy * 256 - 256, s, seed + k) * fx * fy;
            };
            const double c = 0.65 * n(64 * scale, 0) + 0.35 * n(16 * scale, 1);
            const double density = std::clamp((c - 0.45) * 3, 0.0, 1.0);
            px[y * 256 + x] = shadow ? Argb(255, density * 70, density * 70, density * 60)
                                     : Argb(density * 200, 250, 250, 255);
        }
    return px;
}

// The paper darkens what lies under it by its colour (the view draws it so): a faint grain.
std::vector<u32> Paper() {
    std::vector<u32> px(256 * 256);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x) {
            const double g = 14 + 22 * ((CbTextureHash(x * 31 + y * 7919) & 0xFF) / 255.0);
            px[y * 256 + x] = Argb(255, g * 0.9, g, g * 1.2);
        }
    return px;
}

std::vector<u32> Dot() {
    std::vector<u32> px(16 * 16);
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x) {
            const double d = std::hypot(x - 7.5, y - 7.5);
            px[y * 16 + x] = Argb(std::clamp((6 - d) * 128, 0.0, 255.0), 170, 40, 30);
        }
    return px;
}

std::vector<u32> Markers() {
    std::vector<u32> px(64 * 32, 0);
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 64; ++x) {
            const double u = (x % 32) - 15.5, v = y - 15.5;
            double inside;
            if (x < 32) {
                // A five-pointed star.
                const double a = std::atan2(v, u), r = std::hypot(u, v);
                const double edge = 8 + 6 * std::cos(5 * (a + 1.5708));
                inside = edge - r;
            } else {
                // An arrow pointing right.
                inside = std::min({12 - std::fabs(v) - std::max(0.0, u) * 0.9, u + 10, 12 - u});
            }
            if (inside > 0)
                px[y * 64 + x] = Argb(std::min(1.0, inside) * 255, 250, 210, 40);
        }
    return px;
}

std::vector<u32> Faction(u32 faction) {
    std::vector<u32> px(64 * 64);
    const double r = faction ? 200 : 40, g = faction ? 50 : 90, b = faction ? 40 : 200;
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x) {
            // v = 0 on the frontier line, 1 at the strip's outer edge.
            const double v = y / 63.0;
            const double hatch = ((x + y) / 6) % 2 ? 1.0 : 0.8;
            px[y * 64 + x] = Argb(255 * (1 - v) * hatch, r, g, b);
        }
    return px;
}

// A location image list's sheet: in every image an emblem filling most of it (an oval, so that a
// banner-shaped image gets a banner), rimmed darker with a lighter centre, in a colour of the list;
// along a row the images brighten, so that a state's variant reads apart from the first.
std::vector<u32> LocationImages(u32 list, const GmMapLocationImageArt& a) {
    static const double hues[][3] = {
        {200, 170, 60}, {70, 140, 210}, {200, 80, 60}, {90, 170, 90}, {170, 100, 190}, {220, 130, 50}, {80, 180, 180},
    };
    const double* hue = hues[list % std::size(hues)];
    std::vector<u32> px((size_t)a.art.x * a.art.y, 0);
    const u32 columns = std::max(1u, a.art.x / a.image.x);
    for (u32 y = 0; y < a.art.y; ++y)
        for (u32 x = 0; x < a.art.x; ++x) {
            const u32 cx = std::min(x / a.image.x, columns - 1), cy = y / a.image.y;
            const double lift = 1 + 0.25 * ((cy * columns + cx) % 4);
            // The cell's point scaled to -1..1 over an oval within three quarters of the image.
            const double u = ((x % a.image.x) + 0.5 - a.image.x / 2.0) / (a.image.x * 0.375);
            const double v = ((y % a.image.y) + 0.5 - a.image.y / 2.0) / (a.image.y * 0.375);
            const double r = std::hypot(u, v);
            if (r >= 1)
                continue;
            const double edge = std::min(1.0, (1 - r) * a.image.y * 0.375);  // a texel of soft edge
            const double shade = r > 0.8 ? 0.45 : r < 0.3 ? 1.25 : 1.0;
            px[(size_t)y * a.art.x + x] = Argb(255 * edge, hue[0] * shade * lift, hue[1] * shade * lift,
                                               hue[2] * shade * lift);
        }
    return px;
}

// The travel panel's tabard art: a dark plate in a gilt rim, 32 x 32, drawn sliced in thirds.
std::vector<u32> TabardPanel() {
    std::vector<u32> px(32 * 32);
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x) {
            const u32 edge = std::min({x, y, 31 - x, 31 - y});
            px[y * 32 + x] = edge < 2 ? Argb(255, 196, 160, 82) : edge < 3 ? Argb(255, 96, 72, 36) : Argb(230, 28, 24, 20);
        }
    return px;
}

}  // namespace

std::vector<u32> CbWorldMapPicture(u32 world, u32 layer, u32 x, u32 y, u32 side) {
    const ConstWorld* w = ConstWorldGet(world);
    const u32 cx = layer == 0 ? w->chunkCX : layer == 1 ? w->parchmentCX : w->satelliteCX;
    const u32 cy = layer == 0 ? w->chunkCY : layer == 1 ? w->parchmentCY : w->satelliteCY;
    // World-map pixels a texel.
    const double sx = (double)w->chunkCX * GM_MAP_TILE_SIZE / cx / side;
    const double sy = (double)w->chunkCY * GM_MAP_TILE_SIZE / cy / side;
    std::vector<u32> px((size_t)side * side);
    for (u32 j = 0; j < side; ++j)
        for (u32 i = 0; i < side; ++i) {
            const double X = ((double)x * side + i + 0.5) * sx, Y = ((double)y * side + j + 0.5) * sy;
            double rgb[3];
            Land(Height(world, X, Y), rgb);
            if (layer == 0) {
                const double detail = 0.9 + 0.2 * Noise(X, Y, 6, 77 + world);
                const bool grid = std::fmod(X, 256) < 1.5 || std::fmod(Y, 256) < 1.5;
                for (double& c : rgb)
                    c = c * detail * (grid ? 0.8 : 1);
            } else if (layer == 1) {
                const double l = 0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2];
                rgb[0] = 90 + 0.6 * l, rgb[1] = 70 + 0.5 * l, rgb[2] = 40 + 0.35 * l;
            }
            px[(size_t)j * side + i] = Argb(255, rgb[0], rgb[1], rgb[2]);
        }
    return px;
}

std::map<u32, std::string> CbWorldMapArtFiles() {
    std::map<u32, std::string> files;
    for (u32 world = 0; world < CB_WORLD_MAP_ART_WORLDS; ++world) {
        const ConstWorld* w = ConstWorldGet(world);
        for (u32 y = 0; y < w->chunkCY; ++y)
            for (u32 x = 0; x < w->chunkCX; ++x)
                if (const u32* f = ConstWorldMapGetChunkFile(world, ConstWorldTile{x, y}); f && *f)
                    files[*f] = Write(GR_FORMAT_DXT1, 512, 512, CbWorldMapPicture(world, 0, x, y, 512));
        for (u32 y = 0; y < w->parchmentCY; ++y)
            for (u32 x = 0; x < w->parchmentCX; ++x)
                if (const u32* f = ConstWorldMapGetParchmentFile(world, ConstWorldTile{x, y}); f && *f)
                    files[*f] = Write(GR_FORMAT_DXT1, w->tileSize, w->tileSize,
                                      CbWorldMapPicture(world, 1, x, y, w->tileSize));
        const u32 side = w->satelliteCX ? w->chunkCX * 64 / w->satelliteCX : 0;
        if (GmMapSatelliteSideValid(side))
            for (u32 y = 0; y < w->satelliteCY; ++y)
                for (u32 x = 0; x < w->satelliteCX; ++x)
                    if (const u32* f = ConstWorldMapGetSatelliteFile(world, ConstWorldTile{x, y}); f && *f)
                        files[*f] = Write(GR_FORMAT_DXT1, side, side, CbWorldMapPicture(world, 2, x, y, side));
    }
    files[GM_MAP_RAMP_FILE] = Write(GR_FORMAT_DXT5, 256, 4, Ramp());
    files[GM_MAP_CLOUD_FILES[0]] = Write(GR_FORMAT_DXT5, 256, 256, Clouds(11, 1));
    files[GM_MAP_CLOUD_FILES[1]] = Write(GR_FORMAT_DXT5, 256, 256, Clouds(12, 0.5));
    files[GM_MAP_CLOUD_FILES[2]] = Write(GR_FORMAT_DXT5, 256, 256, Clouds(13, 2, true));
    files[GM_MAP_PAPER_FILE] = Write(GR_FORMAT_DXT1, 256, 256, Paper());
    files[GM_MAP_TRAIL_FILE] = Write(GR_FORMAT_DXT5, 16, 16, Dot());
    files[GM_MAP_MARKER_FILE] = Write(GR_FORMAT_DXT5, 64, 32, Markers());
    for (u32 faction = 0; faction < 2; ++faction)
        files[GM_FRONTIER_TEXTURES[faction]] = Write(GR_FORMAT_DXT5, 64, 64, Faction(faction));
    files[GM_MAP_INFO_TABARD_ART] = Write(GR_FORMAT_DXT5, 32, 32, TabardPanel());
    // Two lists share a file at two sizes in the same proportions: the first's size is drawn.
    for (u32 list = 0; list < GM_MAP_LOCATION_IMAGE_LISTS; ++list) {
        const GmMapLocationImageArt a = GmMapLocationImageListArt(list);
        if (!files.count(a.file))
            files[a.file] = Write(GR_FORMAT_DXT5, a.art.x, a.art.y, LocationImages(list, a));
    }
    return files;
}
