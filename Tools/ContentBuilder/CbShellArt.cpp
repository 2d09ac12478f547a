#include "Tools/ContentBuilder/CbShellArt.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Dialog/DlgOptions.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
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

// The shape, tested only inside the box.
Shape Within(float x0, float y0, float x1, float y1, Shape s) {
    return [=](float x, float y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1 && s(x, y); };
}

// A stroke from a to b with round ends, half as wide as given.
Shape Stroke(Pt a, Pt b, float half) {
    const float x0 = std::min(a.x, b.x) - half, x1 = std::max(a.x, b.x) + half;
    const float y0 = std::min(a.y, b.y) - half, y1 = std::max(a.y, b.y) + half;
    return [=](float x, float y) {
        if (x < x0 || x > x1 || y < y0 || y > y1)
            return false;
        const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        const float t = len2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0f, 1.0f) : 0.0f;
        const float ex = x - (a.x + t * dx), ey = y - (a.y + t * dy);
        return ex * ex + ey * ey <= half * half;
    };
}

// The band of an ellipse's outline, about half as wide as given on either side; with onlyRight,
// the right half alone.
Shape EllipseBand(float cx, float cy, float rx, float ry, float half, bool onlyRight = false) {
    return [=](float x, float y) {
        if (onlyRight && x < cx)
            return false;
        const float nx = (x - cx) / rx, ny = (y - cy) / ry;
        const float d = std::sqrt(nx * nx + ny * ny);
        return std::fabs(d - 1) * std::min(rx, ry) <= half;
    };
}

// The game's name in capitals drawn with strokes of the half width, the letters 40 units wide and
// 64 high, 12 apart, their top at y.
Shape Lettering(float x, float y, float half) {
    struct Seg {
        float ax, ay, bx, by;
    };
    // Per letter: straight strokes; O and R add their curves below.
    const std::vector<std::vector<Seg>> letters = {
        {{0, 0, 40, 0}, {20, 0, 20, 64}},                                      // T
        {{0, 0, 0, 64}, {40, 0, 40, 64}, {0, 32, 40, 32}},                     // H
        {},                                                                    // O
        {{0, 0, 0, 64}, {0, 0, 22, 0}, {0, 32, 22, 32}, {20, 32, 40, 64}},     // R
        {{0, 0, 0, 64}, {0, 0, 40, 64}, {40, 0, 40, 64}},                      // N
        {{0, 0, 20, 64}, {20, 64, 40, 0}},                                     // V
        {{0, 64, 20, 0}, {20, 0, 40, 64}, {8, 42, 32, 42}},                    // A
        {{0, 0, 0, 64}, {0, 64, 38, 64}},                                      // L
        {{0, 0, 0, 64}, {0, 0, 38, 0}, {0, 32, 30, 32}, {0, 64, 38, 64}},      // E
    };
    // Each letter is tested only within its box, and the name only within its own: the picture
    // samples most points outside every stroke.
    std::vector<Shape> shapes;
    for (size_t i = 0; i < letters.size(); ++i) {
        const float ox = x + (float)i * 52;
        std::vector<Shape> parts;
        for (const Seg& s : letters[i])
            parts.push_back(Stroke({ox + s.ax, y + s.ay}, {ox + s.bx, y + s.by}, half));
        if (i == 2)
            parts.push_back(EllipseBand(ox + 20, y + 32, 20, 32, half));
        if (i == 3)
            parts.push_back(EllipseBand(ox + 22, y + 16, 16, 16, half, true));
        shapes.push_back(Within(ox - half, y - half, ox + 40 + half, y + 64 + half, Union(parts)));
    }
    return Within(x - half, y - half, x + (float)(letters.size() - 1) * 52 + 40 + half, y + 64 + half, Union(shapes));
}

// The login screen's logo in a picture of 512 units across and the given height: the name in
// gold with a dark rim, over a thin rule with a diamond in its middle, all centred.
std::vector<Layer> Logo(float height) {
    constexpr u32 GOLD = 0xFFE2B64A, RIM = 0xFF2A2008, LIGHT = 0xFFF6DE9A;
    const float top = height / 2 - 44;  // the letters (64) and the rule below them (24)
    const float x = (512 - (9 * 52 - 12)) / 2.0f;
    const float rule = top + 84;
    const Shape diamond = Polygon({{256, rule - 7}, {263, rule}, {256, rule + 7}, {249, rule}});
    return {{Lettering(x, top, 7.5f), RIM},
            {Stroke({x + 10, rule}, {512 - x - 10, rule}, 3.5f), RIM},
            {Within(246, rule - 10, 266, rule + 10, Grown(diamond, 2)), RIM},
            {Lettering(x, top, 5), GOLD},
            {Stroke({x + 10, rule}, {512 - x - 10, rule}, 1.5f), GOLD},
            {diamond, LIGHT}};
}

// The title-bar buttons, six faces of 21 x 21 in a row: close, restore and minimise, each
// normal and then pressed (darker, its sign in gold and a unit lower right). Each face fills its
// cell, so nothing of the button below shows through.
std::vector<Layer> TitleButtons() {
    constexpr u32 WHITE = 0xFFF4F1E8, GOLD = 0xFFE2B64A;
    std::vector<Layer> layers;
    for (u32 i = 0; i < 6; ++i) {
        const float ox = 21.0f * (float)i, d = (i & 1) ? 1.0f : 0.0f;
        const u32 fill = (i & 1) ? 0xFF17130F : 0xFF2A2420, sign = (i & 1) ? GOLD : WHITE;
        layers.push_back({Box(ox, 0, ox + 21, 21), 0xFF6A5428});
        layers.push_back({RoundBox(ox + 1, 1, ox + 20, 20, 1.5f), 0xFFB08A3C});
        layers.push_back({RoundBox(ox + 2.5f, 2.5f, ox + 18.5f, 18.5f, 1.5f), fill});
        const float x = ox + d, y = d;
        switch (i / 2) {
            case 0:  // close: a cross
                layers.push_back(
                    {Union({Stroke({x + 6.5f, y + 6.5f}, {x + 14.5f, y + 14.5f}, 1.5f),
                            Stroke({x + 14.5f, y + 6.5f}, {x + 6.5f, y + 14.5f}, 1.5f)}),
                     sign});
                break;
            case 1:  // restore: a window behind another
                layers.push_back({Ring2(Box(x + 8, y + 5, x + 16, y + 12), Box(x + 9.5f, y + 7, x + 14.5f, y + 10.5f)),
                                  sign});
                layers.push_back({Box(x + 5, y + 9, x + 13, y + 16), fill});
                layers.push_back({Ring2(Box(x + 5, y + 9, x + 13, y + 16), Box(x + 6.5f, y + 11, x + 11.5f, y + 14.5f)),
                                  sign});
                break;
            default:  // minimise: a bar along the bottom
                layers.push_back({Box(x + 6, y + 13, x + 15, y + 16), sign});
                break;
        }
    }
    return layers;
}

// ---- The game's controls -----------------------------------------------------------------

constexpr u32 RIM_DARK = 0xFF6A5428, RIM = 0xFFB08A3C, BODY = 0xFF17130F, CTL_GOLD = 0xFFE2B64A;
// The grey that art drawn with texture op 14 (twice the colour under it times the art's) leaves
// the colour under it as it stands.
constexpr u32 DOUBLE_NEUTRAL = 0xFF808080;

// A dialog body of w x w units, nine parts: a dark box in a bronze rim, open at the top where
// the title band meets it when `titled`.
std::vector<Layer> DialogBody(float w, bool titled) {
    const float top = titled ? -8.0f : 1.0f;
    return {{RoundBox(1, top, w - 1, w - 1, 6), RIM_DARK},
            {RoundBox(3, top + 2, w - 3, w - 3, 4.5f), RIM},
            {RoundBox(4.5f, top + 3.5f, w - 4.5f, w - 4.5f, 3.5f), BODY}};
}

constexpr float DLG_ART = 128, FACE_ART = 128;

// The resize grips in the lower right corner of a body: ridges across the corner (both),
// upright ones on the right edge (width) or flat ones on the bottom edge (height).
Shape Grip(bool width, bool height) {
    const float e = DLG_ART - 5;  // the inner edge of the rim
    std::vector<Shape> ridges;
    for (float i = 0; i < 3; ++i) {
        if (width && height)
            ridges.push_back(Stroke({e - 13 + 5 * i, e}, {e, e - 13 + 5 * i}, 0.9f));
        else if (width)
            ridges.push_back(Stroke({e - 7 + 3 * i, e - 17}, {e - 7 + 3 * i, e - 3}, 0.8f));
        else
            ridges.push_back(Stroke({e - 19, e - 7 + 3 * i}, {e - 3, e - 7 + 3 * i}, 0.8f));
    }
    return Union(ridges);
}

std::vector<Layer> GrippedBody(bool width, bool height) {
    std::vector<Layer> layers = DialogBody(DLG_ART, true);
    layers.push_back({Grip(width, height), CTL_GOLD});
    return layers;
}

// A button face of FACE_ART x 32, three parts across: fill and rim by state; a tab is rounded
// at the top only and open at the bottom.
std::vector<Layer> Face(u32 fill, u32 rim, bool tab) {
    const float bottom = tab ? 40.0f : 31.0f, w = FACE_ART;
    return {{RoundBox(1, 1, w - 1, bottom, 5), RIM_DARK},
            {RoundBox(2.5f, 2.5f, w - 2.5f, bottom - 1.5f, 4), rim},
            {RoundBox(4, 4, w - 4, bottom - 3, 3), fill}};
}

// The scroll bar's arrow strip, four 16 x 16 buttons in a row: back, forward, back pressed,
// forward pressed; back points up (left on a horizontal bar), forward down (right).
std::vector<Layer> ScrollArrows(bool horizontal) {
    std::vector<Layer> layers;
    for (u32 i = 0; i < 4; ++i) {
        const float x = 16.0f * (float)i;
        const bool forward = i & 1, pressed = i & 2;
        std::vector<Pt> point;
        if (horizontal)
            point = forward ? std::vector<Pt>{{x + 6, 4}, {x + 6, 12}, {x + 11, 8}}
                            : std::vector<Pt>{{x + 10, 4}, {x + 10, 12}, {x + 5, 8}};
        else
            point = forward ? std::vector<Pt>{{x + 4, 6}, {x + 12, 6}, {x + 8, 11}}
                            : std::vector<Pt>{{x + 4, 10}, {x + 12, 10}, {x + 8, 5}};
        layers.push_back({RoundBox(x + 0.5f, 0.5f, x + 15.5f, 15.5f, 3), pressed ? CTL_GOLD : RIM});
        layers.push_back({RoundBox(x + 1.5f, 1.5f, x + 14.5f, 14.5f, 2), pressed ? 0xFF4A3A28 : 0xFF2A2420});
        layers.push_back({Polygon(point), pressed ? 0xFFFFF0B0 : CTL_GOLD});
    }
    return layers;
}

// The input method's indicators, 24 of 17 x 17 in rows of seven from the top left: a rimmed
// square each, with a mark of its own (a bar whose length and colour tell them apart).
std::vector<Layer> ImeIndicators() {
    std::vector<Layer> layers;
    for (u32 i = 0; i < 24; ++i) {
        const float x = 17.0f * (float)(i % 7), y = 17.0f * (float)(i / 7);
        const u32 tint = 0xFF000000u | ((0x40u + 8u * i) << 16) | ((0xC0u - 4u * i) << 8) | (0x60u + 6u * i);
        layers.push_back({RoundBox(x + 0.5f, y + 0.5f, x + 16.5f, y + 16.5f, 3), RIM});
        layers.push_back({RoundBox(x + 2, y + 2, x + 15, y + 15, 2), BODY});
        layers.push_back({Box(x + 4, y + 7, x + 4 + 9.0f * (float)(i % 5 + 1) / 5.0f, y + 10), tint});
        if (i >= 4)
            layers.push_back({Disc(x + 8.5f, y + 4.5f, 1.5f), i >= 15 ? CTL_GOLD : 0xFFF4F1E8});
    }
    return layers;
}

// A panel background of 64 x 64, nine parts: a fill in a thin rim.
std::vector<Layer> Panel(u32 fill, u32 rim) {
    return {{RoundBox(0.5f, 0.5f, 63.5f, 63.5f, 4), rim}, {RoundBox(2, 2, 62, 62, 3), fill}};
}

// The check boxes, six of 21 x 21 in a row: clear, clear pressed, checked, checked pressed,
// disabled checked, disabled clear.
std::vector<Layer> CheckBoxes() {
    std::vector<Layer> layers;
    for (u32 i = 0; i < 6; ++i) {
        const float ox = 21.0f * (float)i;
        const bool checked = i == 2 || i == 3 || i == 4, pressed = i == 1 || i == 3, disabled = i >= 4;
        layers.push_back({RoundBox(ox + 1.5f, 1.5f, ox + 19.5f, 19.5f, 2), disabled ? 0xFF505050 : RIM});
        layers.push_back({RoundBox(ox + 3, 3, ox + 18, 18, 1.5f), pressed ? 0xFF0C0A08 : disabled ? 0xFF2A2A2A : BODY});
        if (checked)
            layers.push_back({Union({Stroke({ox + 6, 10.5f}, {ox + 9.5f, 14.5f}, 1.4f),
                                     Stroke({ox + 9.5f, 14.5f}, {ox + 15.5f, 6}, 1.4f)}),
                              disabled ? 0xFF909090 : CTL_GOLD});
    }
    return layers;
}

// The expand button's four boxes in two rows (closed, closed lit; open, open lit): a rimmed
// square with a plus, or a minus once open, the lit ones in gold.
std::vector<Layer> ExpandBoxes() {
    std::vector<Layer> layers;
    for (u32 i = 0; i < 4; ++i) {
        const float ox = 16.0f * (float)(i % 2), oy = 16.0f * (float)(i / 2);
        const bool open = i >= 2, lit = i % 2;
        layers.push_back({RoundBox(ox + 1.5f, oy + 1.5f, ox + 14.5f, oy + 14.5f, 2), lit ? CTL_GOLD : RIM});
        layers.push_back({RoundBox(ox + 3, oy + 3, ox + 13, oy + 13, 1.5f), BODY});
        Shape mark = Box(ox + 5, oy + 7.25f, ox + 11, oy + 8.75f);
        if (!open)
            mark = Union({mark, Box(ox + 7.25f, oy + 5, ox + 8.75f, oy + 11)});
        layers.push_back({mark, lit ? 0xFFF6DE9A : 0xFFF0F0F0});
    }
    return layers;
}

// A bar's fill art, 16 rows: the filled part left of `front` in three bands (light above,
// the colour, dark below), a bright front up to `empty`, and the empty part after it, dark and
// half clear. The bars stretch the first column over the rest of the filled part and the last
// over the rest of the empty one.
std::vector<Layer> BarFill(float width, float front, float empty, u32 light, u32 color, u32 dark) {
    return {{Box(0, 0, front, 4), light},          {Box(0, 4, front, 12), color},
            {Box(0, 12, front, 16), dark},         {Box(front, 0, empty, 16), 0xFFFFF6D8},
            {Box(empty, 0, width, 16), 0xA0100C0A}, {Box(empty, 15, width, 16), 0xC0000000}};
}

// A rim round a square picture of `size`, `thick` wide, for art drawn in nine parts.
std::vector<Layer> BarRim(float size, float thick, u32 outer, u32 inner) {
    return {{Ring2(RoundBox(0.5f, 0.5f, size - 0.5f, size - 0.5f, thick + 1),
                   RoundBox(thick, thick, size - thick, size - thick, 1)),
             outer},
            {Ring2(RoundBox(1.5f, 1.5f, size - 1.5f, size - 1.5f, thick),
                   RoundBox(thick - 1, thick - 1, size - thick + 1, size - thick + 1, 1)),
             inner}};
}

// The progress bars' art (Kx/Ui/Controls/UiCtlProgress.h).
std::vector<Layer> ProgressPicture(u32 fileId) {
    // Stat sources 0..9 and the action skins by colour: light, colour, dark.
    struct Tint {
        u32 light, color, dark;
    };
    static constexpr Tint STAT[10] = {
        {0xFFF08070, 0xFFC02820, 0xFF701410},  // 0 red
        {0xFFF0B070, 0xFFD07020, 0xFF703810},  // 1 orange
        {0xFFB0B0B0, 0xFF707070, 0xFF404040},  // 2 grey: rows that cannot act
        {0xFF80A8F0, 0xFF2850C0, 0xFF142870},  // 3 blue: energy
        {0xFFC890F0, 0xFF8040C0, 0xFF402070},  // 4 violet: experience
        {0xFFF07878, 0xFFB82020, 0xFF681010},  // 5 health
        {0xFF90E080, 0xFF38A028, 0xFF1C5014},  // 6 green
        {},                                     // 7 the cap, drawn below
        {0xFF686868, 0xFF383838, 0xFF202020},  // 8 rows without a character
        {0xFFF6DE9A, 0xFFE2B64A, 0xFF7A5A18},  // 9 gold
    };
    static constexpr Tint ACTION[4] = {{0xFFF6DE9A, 0xFFE2B64A, 0xFF7A5A18},
                                       {0xFF80C8F0, 0xFF2890C0, 0xFF144870},
                                       {0xFF90E080, 0xFF38A028, 0xFF1C5014},
                                       {0xFFF08070, 0xFFC02820, 0xFF701410}};
    if (fileId >= UI_CTL_PROGRESS_ART_ACTION_SKIN0 && fileId < UI_CTL_PROGRESS_ART_ACTION_SKIN0 + 4) {
        const Tint& t = ACTION[fileId - UI_CTL_PROGRESS_ART_ACTION_SKIN0];
        return BarFill(256, 180, 186, t.light, t.color, t.dark);
    }
    if (fileId >= UI_CTL_PROGRESS_ART_STAT_SOURCE0 && fileId <= UI_CTL_PROGRESS_ART_STAT_SOURCE9 &&
        fileId != UI_CTL_PROGRESS_ART_STAT_TEAM) {
        const u32 source = fileId == UI_CTL_PROGRESS_ART_STAT_SOURCE9 ? 9 : fileId - UI_CTL_PROGRESS_ART_STAT_SOURCE0;
        // The cap: clear up to its front, a grey hatch from there on.
        if (source == UI_CTL_PROGRESS_CAP_SOURCE)
            return {{Box(5, 0, 16, 16), 0xD0383838}, {Box(5, 0, 6, 16), 0xFFB0B0B0}, {Box(9, 0, 11, 16), 0xD0585858},
                    {Box(13, 0, 15, 16), 0xD0585858}};
        const Tint& t = STAT[source];
        return BarFill(16, 4, 5, t.light, t.color, t.dark);
    }
    switch (fileId) {
        // Team health: a red the bar turns to each team's hue.
        case UI_CTL_PROGRESS_ART_STAT_TEAM: return BarFill(16, 4, 5, 0xFFF07878, 0xFFC82828, 0xFF701414);
        case UI_CTL_PROGRESS_ART_ACTION_FRAME: return BarRim(32, 4, 0xFF2A2008, RIM);
        // The flashes, added over the bar: a warm glow and a cold one.
        case UI_CTL_PROGRESS_ART_ACTION_FLASH: return BarRim(32, 6, 0x80FFE8A0, 0xFFFFF6D8);
        case UI_CTL_PROGRESS_ART_ACTION_FLASH_ALT: return BarRim(32, 6, 0x80A0D8FF, 0xFFE0F4FF);
        case UI_CTL_PROGRESS_ART_STAT_FRAME: return BarRim(16, 2, 0xFF2A2008, RIM);
        // The wide frame: caps 7 units wide at the ends (a gold stud in each), 2 above and below.
        case UI_CTL_PROGRESS_ART_STAT_FRAME_WIDE:
            return {{Ring2(RoundBox(0.5f, 0.5f, 31.5f, 31.5f, 5), RoundBox(7, 2, 25, 30, 1)), 0xFF2A2008},
                    {Ring2(RoundBox(1.5f, 1.5f, 30.5f, 30.5f, 4), RoundBox(7, 2, 25, 30, 1)), RIM},
                    {Disc(4, 16, 2), CTL_GOLD},
                    {Disc(28, 16, 2), CTL_GOLD}};
        // The row overlays: a light rim when hovered, a gold one when highlighted, both.
        case UI_CTL_PROGRESS_ART_STAT_OVERLAY_A: return BarRim(16, 2, 0x60FFFFFF, 0xC0F0F0F0);
        case UI_CTL_PROGRESS_ART_STAT_OVERLAY_B: return BarRim(16, 2, 0x80E2B64A, CTL_GOLD);
        case UI_CTL_PROGRESS_ART_STAT_OVERLAY_AB: return BarRim(16, 2, 0xC0F0F0F0, CTL_GOLD);
        // Mission progress: a white fill and border the bar colours, and a bright marker line.
        case UI_CTL_PROGRESS_ART_FILL_BASE: return BarFill(16, 5, 6, 0xFFFFFFFF, 0xFFD8D8D8, 0xFF989898);
        case UI_CTL_PROGRESS_ART_FILL_MARKER: return {{Box(5, 1, 6, 15), 0xFFFFFFFF}};
        case UI_CTL_PROGRESS_ART_FILL_BORDER: return BarRim(16, 2, 0xFF404040, 0xFFFFFFFF);
        // The rate arrows: two 10 x 16 chevrons, left then right.
        case UI_CTL_PROGRESS_ART_ARROWS:
            return {{Polygon({{8, 3}, {3, 8}, {8, 13}, {8, 10.5f}, {5.5f, 8}, {8, 5.5f}}), 0xFFF0F0F0},
                    {Polygon({{12, 3}, {17, 8}, {12, 13}, {12, 10.5f}, {14.5f, 8}, {12, 5.5f}}), 0xFFF0F0F0}};
        default: return {};
    }
}

std::vector<Layer> CtlPicture(u32 fileId) {
    switch (fileId) {
        case UI_CTL_ART_DLG_TITLE:
            return {{RoundBox(1, 1, DLG_ART - 1, 40, 6), RIM_DARK},
                    {RoundBox(3, 3, DLG_ART - 3, 40, 4.5f), RIM},
                    {RoundBox(4.5f, 4.5f, DLG_ART - 4.5f, 40, 3.5f), 0xFF2E2418},
                    {Box(4.5f, 28, DLG_ART - 4.5f, 29.5f), CTL_GOLD}};
        case UI_CTL_ART_DLG_EDGE: return DialogBody(DLG_ART, true);
        case UI_CTL_ART_DLG_EDGE_WIDTH: return GrippedBody(true, false);
        case UI_CTL_ART_DLG_EDGE_HEIGHT: return GrippedBody(false, true);
        case UI_CTL_ART_DLG_EDGE_BOTH: return GrippedBody(true, true);
        case UI_CTL_ART_DLG_EDGE_COLORED: {
            const float w = DLG_ART;
            return {{Ring2(RoundBox(1, -8, w - 1, w - 1, 6), RoundBox(4.5f, -4.5f, w - 4.5f, w - 4.5f, 3.5f)), RIM_DARK},
                    {Ring2(RoundBox(3, -6, w - 3, w - 3, 4.5f), RoundBox(4.5f, -4.5f, w - 4.5f, w - 4.5f, 3.5f)), RIM}};
        }
        case UI_CTL_ART_DLG_PLAIN: return DialogBody(DLG_ART, false);
        case UI_CTL_ART_BTN_CHECK: return CheckBoxes();
        case UI_CTL_ART_BTN_EXPAND: return ExpandBoxes();
        // The bullet: a gold dot in a dark rim, then the rim round an empty middle.
        case UI_CTL_ART_BULLET:
            return {{Disc(6.5f, 6.5f, 5), RIM_DARK}, {Disc(6.5f, 6.5f, 3.5f), CTL_GOLD},
                    {Ring(19.5f, 6.5f, 3.5f, 5), RIM}};
        // The titled panel's band: a dark rounded bar in a bronze rim with a gold line along its
        // top (three parts across); the title sits in its lower part.
        case UI_CTL_ART_PANEL_TITLE:
            return {{RoundBox(0.5f, 0.5f, 127.5f, 31.5f, 6), RIM_DARK},
                    {RoundBox(2, 2, 126, 30, 5), 0xF02E2418},
                    {Box(8, 4.5f, 120, 6), CTL_GOLD}};
        case UI_CTL_ART_BTN_FACE: return Face(0xFF3A3024, RIM, false);
        case UI_CTL_ART_BTN_FACE_ACTIVE: return Face(0xFF1E1812, RIM, false);
        case UI_CTL_ART_BTN_FACE_DEFAULT: return Face(0xFF4A3A22, CTL_GOLD, false);
        case UI_CTL_ART_BTN_FACE_DEFAULT_ACTIVE: return Face(0xFF2A2014, CTL_GOLD, false);
        case UI_CTL_ART_BTN_FACE_DISABLED: return Face(0xFF2C2C2C, 0xFF606060, false);
        case UI_CTL_ART_BTN_TAB: return Face(0xFF2A2420, RIM, true);
        case UI_CTL_ART_BTN_TAB_ACTIVE: return Face(0xFF4A3A28, CTL_GOLD, true);
        case UI_CTL_ART_BTN_TAB_DISABLED: return Face(0xFF2C2C2C, 0xFF606060, true);
        case UI_CTL_ART_PANEL: return Panel(0xE0201A14, RIM_DARK);
        case UI_CTL_ART_PANEL_ALT: return Panel(0xE0302618, RIM);
        case UI_CTL_ART_PANEL_2: return Panel(0xF0100C0A, RIM_DARK);
        case UI_CTL_ART_PANEL_4: return Panel(0xC0403424, RIM);
        case UI_CTL_ART_PANEL_8: return Panel(0xFF0C0A08, 0xFF3A3024);
        case UI_CTL_ART_PANEL_10: return Panel(0xE0201A14, CTL_GOLD);
        // The caption bar: a dark band with gold lines above and below, fading at the ends.
        case UI_CTL_ART_CAPTION_BAR:
            return {{RoundBox(2, 3, 510, 29, 8), 0xD02E2418},
                    {Box(24, 3, 488, 4.5f), CTL_GOLD},
                    {Box(24, 27.5f, 488, 29), CTL_GOLD}};
        // The drop list's faces, a well of warm brown, and its arrow, drawn doubling the face
        // under it (texture op 14) on the grey that leaves the face as it is: a dark rim round
        // a bright point down.
        case UI_CTL_ART_DROP_FACE: return Face(0xFF4A3C2C, RIM, false);
        case UI_CTL_ART_DROP_FACE_OPEN: return Face(0xFF3A2E22, CTL_GOLD, false);
        case UI_CTL_ART_DROP_FACE_DISABLED: return Face(0xFF3C3C3C, 0xFF606060, false);
        case UI_CTL_ART_DROP_ARROW:
            return {{Box(0, 0, 32, 32), DOUBLE_NEUTRAL},
                    {Polygon({{6, 10}, {26, 10}, {16, 24}}), 0xFF302818},
                    {Polygon({{9.5f, 12}, {22.5f, 12}, {16, 21}}), 0xFFFFF0B0}};
        // The face behind the opened list's entries, nine parts: a near-opaque dark fill in a
        // thin rim.
        case UI_CTL_ART_LIST_ITEM:
            return {{RoundBox(0.5f, 0.5f, 31.5f, 31.5f, 3), RIM_DARK}, {RoundBox(2, 2, 30, 30, 2), 0xF814100C}};
        // The selection band: a bright gold dash fading into a faint trail, across the band's
        // width (u runs along the band, v across it).
        case UI_CTL_ART_SELECTION_BAND:
            return {{Box(0, 0, 32, 32), 0x30E2B64A}, {Box(0, 0, 20, 32), 0x90E2B64A}, {Box(0, 0, 10, 32), 0xFFF6DE9A}};
        // The scroll bar: the arrow strips, a dark track with a line along it (one image), and
        // a rimmed thumb (nine parts).
        case UI_CTL_ART_SCROLL_ARROWS: return ScrollArrows(false);
        case UI_CTL_ART_SCROLL_ARROWS_H: return ScrollArrows(true);
        case UI_CTL_ART_SCROLL_TRACK: return {{Box(0, 0, 16, 16), 0xC0100C0A}, {Box(7, 0, 9, 16), RIM_DARK}};
        case UI_CTL_ART_SCROLL_TRACK_H: return {{Box(0, 0, 16, 16), 0xC0100C0A}, {Box(0, 7, 16, 9), RIM_DARK}};
        case UI_CTL_ART_SCROLL_THUMB:
        case UI_CTL_ART_SCROLL_THUMB_H:
            return {{RoundBox(0.5f, 0.5f, 15.5f, 15.5f, 4), RIM}, {RoundBox(2, 2, 14, 14, 3), 0xFF5A4830}};
        // The edit box's field: a dark well in a bronze rim, gold while it takes the keys; the
        // auto-complete popup's face, a line along its far side (its open side meets the field).
        case UI_CTL_ART_EDIT: return {{RoundBox(0.5f, 0.5f, 31.5f, 15.5f, 3), RIM_DARK}, {RoundBox(2, 2, 30, 14, 2), BODY}};
        case UI_CTL_ART_EDIT_FOCUS:
            return {{RoundBox(0.5f, 0.5f, 31.5f, 15.5f, 3), CTL_GOLD}, {RoundBox(2, 2, 30, 14, 2), 0xFF241C14}};
        case UI_CTL_ART_IME_INDICATORS: return ImeIndicators();
        case UI_CTL_ART_EDIT_POPUP:
            return {{RoundBox(0.5f, 0.5f, 31.5f, 31.5f, 3), RIM_DARK},
                    {RoundBox(2, 2, 30, 30, 2), 0xF814100C},
                    {Box(4, 27, 28, 28.5f), CTL_GOLD}};
        // The candidate window's button faces (under the pointer, pushed) and its check mark in
        // the right half of the top row.
        case UI_CTL_ART_IME_BTN_HOVER:
            return {{RoundBox(0.5f, 0.5f, 31.5f, 31.5f, 4), RIM}, {RoundBox(2, 2, 30, 30, 3), 0xFF3A3024}};
        case UI_CTL_ART_IME_BTN_PUSHED:
            return {{RoundBox(0.5f, 0.5f, 31.5f, 31.5f, 4), CTL_GOLD}, {RoundBox(2, 2, 30, 30, 3), 0xFF1E1812}};
        case UI_CTL_ART_IME_BTN_CHECK:
            return {{Union({Stroke({40, 16}, {46, 23}, 2.5f), Stroke({46, 23}, {57, 8}, 2.5f)}), CTL_GOLD}};
        // The dividers: a line in the top row (bronze, the alternate one gold), and the wide
        // ornament, a gold bar with a diamond at each end (nine parts).
        case UI_CTL_ART_DIVIDER: return {{Box(0, 0, 32, 1), RIM}};
        case UI_CTL_ART_DIVIDER_ALT: return {{Box(0, 0, 32, 1), CTL_GOLD}};
        case UI_CTL_ART_DIVIDER_WIDE:
            return {{Box(4, 7, 28, 9), CTL_GOLD},
                    {Polygon({{0.5f, 8}, {4.5f, 4}, {8.5f, 8}, {4.5f, 12}}), CTL_GOLD},
                    {Polygon({{23.5f, 8}, {27.5f, 4}, {31.5f, 8}, {27.5f, 12}}), CTL_GOLD}};
        // The slider: a dark groove (three parts across) and a round thumb, grey when disabled.
        case UI_CTL_ART_SLIDER_TRACK:
        case UI_CTL_ART_SLIDER_TRACK_OFF: {
            const bool on = fileId == UI_CTL_ART_SLIDER_TRACK;
            return {{RoundBox(0.5f, 4.5f, 31.5f, 11.5f, 3), on ? RIM_DARK : 0xFF505050}, {Box(2, 6.5f, 30, 9.5f), BODY}};
        }
        case UI_CTL_ART_SLIDER_THUMB:
        case UI_CTL_ART_SLIDER_THUMB_OFF: {
            const bool on = fileId == UI_CTL_ART_SLIDER_THUMB;
            return {{Disc(16, 16, 9), on ? RIM_DARK : 0xFF505050}, {Disc(16, 16, 7), on ? CTL_GOLD : 0xFF808080}};
        }
        // The pages: the body, a dark panel in a rim; the tabs, open at the bottom, the selected one
        // lighter with a gold rim.
        case UI_CTL_ART_PAGE_BODY: return {{RoundBox(0.5f, 0.5f, 31.5f, 31.5f, 4), RIM_DARK}, {RoundBox(2, 2, 30, 30, 3), 0xF0201A14}};
        case UI_CTL_ART_PAGE_TAB_SELECTED:
            return {{RoundBox(0.5f, 0.5f, 31.5f, 40, 5), CTL_GOLD}, {RoundBox(2, 2, 30, 40, 4), 0xFF4A3A28}};
        case UI_CTL_ART_PAGE_TAB: return {{RoundBox(0.5f, 0.5f, 31.5f, 40, 5), RIM}, {RoundBox(2, 2, 30, 40, 4), 0xFF2A2420}};
        // The hint's backgrounds: a dark box in a bronze rim, a red rim for a warning, a lighter
        // box for the alternate look; its close box, a cross on a dark square, lit on the right.
        case UI_CTL_ART_HINT: return {{RoundBox(0.5f, 0.5f, 31.5f, 31.5f, 5), RIM}, {RoundBox(2, 2, 30, 30, 4), 0xF0181410}};
        case UI_CTL_ART_HINT_WARNING:
            return {{RoundBox(0.5f, 0.5f, 31.5f, 31.5f, 5), 0xFFC23A32}, {RoundBox(2, 2, 30, 30, 4), 0xF0201010}};
        case UI_CTL_ART_HINT_ALT: return {{RoundBox(0.5f, 0.5f, 31.5f, 31.5f, 5), CTL_GOLD}, {RoundBox(2, 2, 30, 30, 4), 0xF0302618}};
        case UI_CTL_ART_HINT_CLOSE:
        case UI_CTL_ART_HINT_CLOSE_ALT: {
            std::vector<Layer> layers;
            for (u32 i = 0; i < 2; ++i) {
                const float x = 16.0f * (float)i;
                layers.push_back({RoundBox(x + 1, 1, x + 15, 15, 2), 0xFF17130F});
                layers.push_back({Union({Bar({x + 5, 5}, {x + 11, 11}, 1), Bar({x + 11, 5}, {x + 5, 11}, 1)}),
                                  i ? 0xFFF6DE9A : (fileId == UI_CTL_ART_HINT_CLOSE ? RIM : CTL_GOLD)});
            }
            return layers;
        }
        // The hover highlight, nine parts, doubling the face under it (texture op 14): a light
        // rim on the grey that leaves the face as it is.
        case UI_CTL_ART_BTN_HIGHLIGHT:
            return {{Box(0, 0, 32, 32), DOUBLE_NEUTRAL},
                    {Ring2(RoundBox(0.5f, 0.5f, 31.5f, 31.5f, 5), RoundBox(2.5f, 2.5f, 29.5f, 29.5f, 4)), 0xFFF6DE9A}};
        default: return {};
    }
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
        // The close button of the tip box and of the dialog frame: normal, hovered and
        // pressed, a cross on a dark square.
        case 144541:
        case UI_CTL_ART_DLG_IMAGES:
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
        // The message-of-the-day panel, nine parts in thirds: a calm dark field in a bronze
        // and gold rim; the edges and the middle are even along their length, as the panel
        // stretches them.
        case 192406:
            return {{RoundBox(1, 1, 127, 127, 8), 0xFF6A5428},
                    {RoundBox(3, 3, 125, 125, 6.5f), 0xFFB08A3C},
                    {RoundBox(5, 5, 123, 123, 5), 0xE8141110}};
        // The account pages' explanation panels (cut as bands of 512 x 380 from the top, 64 or
        // 128 units down): a dark field in a bronze rim, the second a shade warmer.
        case 191398:
        case 191400:
            return {{RoundBox(1, 1, 511, 511, 10), 0xFF6A5428},
                    {RoundBox(3, 3, 509, 509, 8.5f), fileId == 191398 ? 0xD8141110 : 0xD81E1812}};
        // The account-creation banner: a dark band between two gold rules, a diamond at its middle.
        case 192408:
            return {{Box(0, 0, 512, 64), 0xE0141110},
                    {Box(8, 6, 504, 8), GOLD},
                    {Box(8, 56, 504, 58), GOLD},
                    {Polygon({{256, 20}, {268, 32}, {256, 44}, {244, 32}}), GOLD}};
        // The rating notice's border and the matrix card's cell border: a rim alone, nine parts
        // in thirds.
        case 296233: return {{Ring2(RoundBox(1, 1, 127, 127, 8), RoundBox(4, 4, 124, 124, 6)), 0xFFB08A3C}};
        case 282827: return {{Ring2(RoundBox(0.5f, 0.5f, 31.5f, 31.5f, 2), RoundBox(2, 2, 30, 30, 1.5f)), 0xFFB08A3C}};
        // The sound page's music-library icons, 64 x 64 in a 128 x 128 file: playing (cell 0, a
        // gold note on a green disc), not started (cell 1, the note struck through on red), ready
        // (cell 3, the note on a calm blue); cell 2 stays empty.
        case DLG_OPT_SOUND_ART_LIBRARY: {
            std::vector<Layer> layers;
            const struct {
                float x, y;
                u32 rim, disc;
            } cells[] = {{0, 0, 0xFF1E4A22, 0xFF3C8A44}, {64, 0, 0xFF6A1414, 0xFFC23A32}, {64, 64, 0xFF1B3F73, 0xFF3A78C2}};
            for (const auto& c : cells) {
                layers.push_back({Disc(c.x + 32, c.y + 32, 28), c.rim});
                layers.push_back({Disc(c.x + 32, c.y + 32, 25.5f), c.disc});
                layers.push_back({Union({Disc(c.x + 26, c.y + 44, 7), Box(c.x + 30, c.y + 14, c.x + 34, c.y + 44),
                                         Polygon({{c.x + 30, c.y + 14}, {c.x + 44, c.y + 20}, {c.x + 44, c.y + 26},
                                                  {c.x + 34, c.y + 21}})}),
                                  GOLD});
            }
            layers.push_back({Bar({74, 10}, {118, 54}, 3), WHITE});
            return layers;
        }
        case 134737: return Logo(128);
        case 164309:
        case 199311: return Logo(256);
        case 164437: return TitleButtons();
        default: {
            std::vector<Layer> bar = ProgressPicture(fileId);
            return bar.empty() ? CtlPicture(fileId) : bar;
        }
    }
}

}  // namespace

const std::vector<CbShellArtFile>& CbShellArtFiles() {
    static const std::vector<CbShellArtFile> files = {
        {8957, 32, 32},   {134682, 32, 32}, {134688, 32, 32}, {134690, 32, 32},
        {134692, 32, 32}, {134694, 32, 32}, {144535, 256, 64}, {192402, 16, 16},
        {144537, 64, 64}, {144539, 64, 64}, {144541, 64, 32}, {164437, 128, 32},
        {134737, 512, 128}, {164309, 512, 256}, {199311, 512, 256}, {192406, 128, 128},
        {191398, 512, 512}, {191400, 512, 512}, {192408, 512, 64},  {296233, 128, 128}, {282827, 32, 32},
        {DLG_OPT_SOUND_ART_LIBRARY, 128, 128},
    };
    static const std::vector<CbShellArtFile> withControls = [] {
        std::vector<CbShellArtFile> all = files;
        for (const UiCtlArtFile& f : UI_CTL_ART_FILES)
            all.push_back({f.fileId, f.width, f.height});
        for (const UiCtlProgressArtFile& f : UI_CTL_PROGRESS_ART_FILES)
            all.push_back({f.fileId, f.width, f.height});
        return all;
    }();
    return withControls;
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
