#include "Tools/ContentBuilder/CbShellArt.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

struct Pt {
    float x, y;
};

using Shape = std::function<bool(float x, float y)>;

// A layer covers the samples its shape holds; later layers paint over earlier ones.
struct Layer {
    Shape shape;
    u32 argb;
};

bool InPolygon(const std::vector<Pt>& p, float x, float y) {
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            in = !in;
    return in;
}

Shape Polygon(std::vector<Pt> p, float dx = 0, float dy = 0) {
    for (Pt& q : p) {
        q.x += dx;
        q.y += dy;
    }
    return [p](float x, float y) { return InPolygon(p, x, y); };
}

Shape Disc(float cx, float cy, float r) {
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Shape Ring(float cx, float cy, float r0, float r1) {
    return [=](float x, float y) {
        const float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d >= r0 * r0 && d <= r1 * r1;
    };
}

Shape Box(float x0, float y0, float x1, float y1) {
    return [=](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}

// A straight bar from a to b, half as wide as given.
Shape Bar(Pt a, Pt b, float half) {
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    const float nx = -dy / len * half, ny = dx / len * half;
    return Polygon({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}});
}

Shape Union(std::vector<Shape> parts) {
    return [parts](float x, float y) {
        for (const Shape& s : parts)
            if (s(x, y))
                return true;
        return false;
    };
}

// The shape grown by about r: a point counts when it, or one of sixteen points around it at r,
// lies inside.
Shape Grown(Shape s, float r) {
    return [s, r](float x, float y) {
        if (s(x, y))
            return true;
        for (int i = 0; i < 16; ++i) {
            const float a = (float)i * 0.39269908f;
            if (s(x + r * std::cos(a), y + r * std::sin(a)))
                return true;
        }
        return false;
    };
}

// A box with corners rounded at radius r.
Shape RoundBox(float x0, float y0, float x1, float y1, float r) {
    return [=](float x, float y) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1)
            return false;
        const float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
}

// What the outer shape holds and the inner does not.
Shape Ring2(Shape outer, Shape inner) {
    return [=](float x, float y) { return outer(x, y) && !inner(x, y); };
}

// A cursor: its silhouette filled, with a dark rim around it so that it reads on any ground.
std::vector<Layer> Cursor(Shape silhouette, u32 fill) {
    return {{Grown(silhouette, 1.3f), 0xFF101010}, {silhouette, fill}};
}

// Paints the layers over a transparent picture, 4 x 4 samples a pixel; colour is averaged
// weighted by coverage, so edges fade out instead of darkening.
std::vector<u32> Paint(u32 width, u32 height, const std::vector<Layer>& layers) {
    constexpr int SUB = 4;
    std::vector<u32> px((size_t)width * height);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < SUB; ++sy)
                for (int sx = 0; sx < SUB; ++sx) {
                    const float fx = (float)x + ((float)sx + 0.5f) / SUB, fy = (float)y + ((float)sy + 0.5f) / SUB;
                    const Layer* top = nullptr;
                    for (const Layer& l : layers)
                        if (l.shape(fx, fy))
                            top = &l;
                    if (!top)
                        continue;
                    a += 1;
                    r += (float)(top->argb >> 16 & 0xFF);
                    g += (float)(top->argb >> 8 & 0xFF);
                    b += (float)(top->argb & 0xFF);
                }
            if (a == 0)
                continue;
            const auto c = [](float v) { return (u32)std::lround(v); };
            px[(size_t)y * width + x] = c(a * 255.0f / (SUB * SUB)) << 24 | c(r / a) << 16 | c(g / a) << 8 | c(b / a);
        }
    return px;
}

// The pointer's outline, tip at (0, 0).
const std::vector<Pt> ARROW = {{0, 0}, {0, 21}, {5, 16.5f}, {8.5f, 24.5f}, {12, 23}, {8.5f, 15}, {15, 15}};

// A double arrow along x through (16, 16), or along y.
Shape DoubleArrow(bool vertical) {
    std::vector<Pt> p = {{3, 16}, {9, 10}, {9, 14}, {23, 14}, {23, 10}, {29, 16},
                         {23, 22}, {23, 18}, {9, 18}, {9, 22}};
    if (vertical)
        for (Pt& q : p)
            std::swap(q.x, q.y);
    return Polygon(p);
}

std::vector<Layer> Picture(u32 fileId) {
    constexpr u32 WHITE = 0xFFF4F1E8, GOLD = 0xFFE2B64A;
    switch (fileId) {
        case 8957: return Cursor(Polygon(ARROW, 1, 1), WHITE);
        // The gamepad's pointer: the arrow in gold, its tip at (8, 0).
        case 134682: return Cursor(Polygon(ARROW, 8.5f, 1), GOLD);
        // Centred on (16, 16): moving in four directions, a target, resizing across and up.
        case 134688: return Cursor(Union({DoubleArrow(false), DoubleArrow(true)}), WHITE);
        case 134690:
            return Cursor(Union({Ring(16, 16, 7, 9.5f), Box(15, 2, 17, 11), Box(15, 21, 17, 30), Box(2, 15, 11, 17),
                                 Box(21, 15, 30, 17), Disc(16, 16, 1.5f)}),
                          WHITE);
        case 134692: return Cursor(DoubleArrow(false), WHITE);
        case 134694: return Cursor(DoubleArrow(true), WHITE);
        // The message dialogs' icons: information, warning, error; the fourth cell stays empty.
        case 144535:
            return {
                {Disc(32, 32, 28), 0xFF1B3F73},
                {Disc(32, 32, 25.5f), 0xFF3A78C2},
                {Disc(32, 18, 4), WHITE},
                {Box(28, 26, 36, 48), WHITE},
                {Polygon({{96, 5}, {125, 57}, {67, 57}}), 0xFF5A4310},
                {Polygon({{96, 10}, {121, 54}, {71, 54}}), GOLD},
                {Box(93, 24, 99, 42), 0xFF2A2008},
                {Disc(96, 48, 3.2f), 0xFF2A2008},
                {Disc(160, 32, 28), 0xFF6A1414},
                {Disc(160, 32, 25.5f), 0xFFC23A32},
                {Bar({149, 21}, {171, 43}, 3), WHITE},
                {Bar({171, 21}, {149, 43}, 3), WHITE},
            };
        // The tip box's faces, nine parts in thirds: a dark box with a bronze rim, and the rim
        // alone for a box over a colour of its own.
        case 144537:
            return {{RoundBox(1, 1, 63, 63, 6), 0xFF6A5428},
                    {RoundBox(3, 3, 61, 61, 4.5f), 0xFFB08A3C},
                    {RoundBox(4.5f, 4.5f, 59.5f, 59.5f, 3.5f), 0xFF17130F}};
        case 144539:
            return {{Ring2(RoundBox(1, 1, 63, 63, 6), RoundBox(4.5f, 4.5f, 59.5f, 59.5f, 3.5f)), 0xFF6A5428},
                    {Ring2(RoundBox(3, 3, 61, 61, 4.5f), RoundBox(4.5f, 4.5f, 59.5f, 59.5f, 3.5f)), 0xFFB08A3C}};
        // The tip box's close button: normal, hovered and pressed, a cross on a dark square.
        case 144541:
            return {{RoundBox(1, 1, 15, 15, 2), 0xFF2A2420},
                    {Union({Bar({5, 5}, {11, 11}, 1), Bar({11, 5}, {5, 11}, 1)}), 0xFFA09A90},
                    {RoundBox(17, 1, 31, 15, 2), 0xFF3A322C},
                    {Union({Bar({21, 5}, {27, 11}, 1), Bar({27, 5}, {21, 11}, 1)}), WHITE},
                    {RoundBox(33, 1, 47, 15, 2), 0xFF17130F},
                    {Union({Bar({38, 6}, {44, 12}, 1), Bar({44, 6}, {38, 12}, 1)}), GOLD}};
        // The list marker: a gold diamond with a dark rim.
        case 192402:
            return {{Polygon({{8, 0.5f}, {15.5f, 8}, {8, 15.5f}, {0.5f, 8}}), 0xFF3A2A08},
                    {Polygon({{8, 2.5f}, {13.5f, 8}, {8, 13.5f}, {2.5f, 8}}), GOLD}};
        default: return {};
    }
}

}  // namespace

const std::vector<CbShellArtFile>& CbShellArtFiles() {
    static const std::vector<CbShellArtFile> files = {
        {8957, 32, 32},   {134682, 32, 32}, {134688, 32, 32}, {134690, 32, 32},
        {134692, 32, 32}, {134694, 32, 32}, {144535, 256, 64}, {192402, 16, 16},
        {144537, 64, 64}, {144539, 64, 64}, {144541, 64, 32},
    };
    return files;
}

std::vector<u32> CbShellArtPixels(u32 fileId) {
    for (const CbShellArtFile& f : CbShellArtFiles())
        if (f.fileId == fileId)
            return Paint(f.width, f.height, Picture(fileId));
    return {};
}

std::string CbShellArt(u32 fileId) {
    for (const CbShellArtFile& f : CbShellArtFiles())
        if (f.fileId == fileId)
            return CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {f.width, f.height}, CbShellArtPixels(fileId));
    return {};
}
