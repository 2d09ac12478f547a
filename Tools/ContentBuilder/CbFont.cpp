#include "Tools/ContentBuilder/CbFont.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const u8 GREY[16] = {0, 102, 121, 141, 151, 165, 175, 189, 198, 206, 214, 222, 231, 239, 247, 255};

u32 GreyIndex(u8 value) {
    for (u32 g = 0; g < 16; ++g)
        if (GREY[g] == value)
            return g;
    return 16;
}

// A nibble writer: low nibble of each byte first.
struct NibbleOut {
    std::vector<u8>* out;
    bool half = false;

    void Put(u32 v) {
        if (!half)
            out->push_back((u8)(v & 0xF));
        else
            out->back() |= (u8)((v & 0xF) << 4);
        half = !half;
    }
    void Short(u32 v) {
        if (v < 8) {
            Put(v);
        } else {
            Put((v & 7) | 8);
            Put(v >> 3);
        }
    }
    // n + 1 in one nibble below 15; from 16 on, 15 and then further nibbles while they are 15.
    void Run(u32 run) {
        u32 rest = run - 1;
        if (rest < 15) {
            Put(rest);
            return;
        }
        Put(15);
        rest -= 15;
        while (rest >= 15) {
            Put(15);
            rest -= 15;
        }
        Put(rest);
    }
};

// ---- Strokes -----------------------------------------------------------------------------------

struct Seg {
    double x0, y0, x1, y1;
};

// A small path language in the glyph's pixels (pixel centres at .5, y downward):
//   M x,y   move;  L x,y   line;
//   A cx,cy,rx,ry,a0,a1   elliptic arc from angle a0 to a1 in degrees (0 right, 90 up),
//                         joined to the current point by a line unless a move came first.
std::vector<Seg> ParsePath(const char* path) {
    std::vector<Seg> segs;
    double cx = 0, cy = 0;
    bool joined = false;  // the last operation left a point to join an arc to
    const char* p = path;
    while (*p) {
        const char op = *p++;
        if (op == ' ')
            continue;
        double v[6] = {};
        const int want = op == 'A' ? 6 : 2;
        for (int i = 0; i < want; ++i) {
            char* end;
            v[i] = strtod(p, &end);
            p = end;
            if (*p == ',')
                ++p;
        }
        if (op == 'M') {
            cx = v[0];
            cy = v[1];
            joined = false;
        } else if (op == 'L') {
            segs.push_back({cx, cy, v[0], v[1]});
            cx = v[0];
            cy = v[1];
            joined = true;
        } else if (op == 'A') {
            const int steps = 24;
            for (int i = 0; i <= steps; ++i) {
                const double a = (v[4] + (v[5] - v[4]) * i / steps) * M_PI / 180.0;
                const double x = v[0] + v[2] * cos(a), y = v[1] - v[3] * sin(a);
                if (i > 0 || joined)
                    segs.push_back({cx, cy, x, y});
                cx = x;
                cy = y;
            }
            joined = true;
        }
    }
    return segs;
}

double DistSq(double px, double py, const Seg& s) {
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / len : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const double ex = s.x0 + t * dx - px, ey = s.y0 + t * dy - py;
    return ex * ex + ey * ey;
}

// Stroke half-width in pixels, and the sampling grid per pixel.
constexpr double HALF_WIDTH = 0.9;
constexpr int SAMPLES = 4;

u8 Quantise(double coverage) {
    const double v = coverage * 255.0;
    if (v < 51.0)
        return 0;
    u32 best = 1;
    for (u32 g = 2; g < 16; ++g)
        if (fabs(GREY[g] - v) < fabs(GREY[best] - v))
            best = g;
    return GREY[best];
}

CbGlyph Draw(u32 width, u32 top, u32 height, const char* path) {
    CbGlyph g;
    g.top = top;
    g.width = width;
    g.height = height;
    g.pixels.assign((size_t)width * height, 0);
    const std::vector<Seg> segs = ParsePath(path);
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            int inside = 0;
            for (int sy = 0; sy < SAMPLES; ++sy) {
                for (int sx = 0; sx < SAMPLES; ++sx) {
                    const double px = x + (sx + 0.5) / SAMPLES, py = y + (sy + 0.5) / SAMPLES;
                    for (const Seg& s : segs) {
                        if (DistSq(px, py, s) <= HALF_WIDTH * HALF_WIDTH) {
                            ++inside;
                            break;
                        }
                    }
                }
            }
            g.pixels[(size_t)y * width + x] = Quantise((double)inside / (SAMPLES * SAMPLES));
        }
    }
    return g;
}

struct GlyphDef {
    u32 width, top, height;
    const char* path;
};

// Row classes: capitals, digits and ascenders 15 rows from row 2; lower case 11 rows from row 6
// (descenders 15 rows from there).
#define CAP 2, 15
#define LOW 6, 11
#define ASC 2, 15
#define DSC 6, 15

// Characters 33 to 126.
const GlyphDef GLYPHS[94] = {
    {3, CAP, "M1.5,0.5 L1.5,10.5 M1.5,13.5 L1.5,14.5"},                                  // !
    {6, 2, 5, "M1.5,0.5 L1.5,4.5 M4.5,0.5 L4.5,4.5"},                                     // "
    {11, CAP, "M3.5,1.5 L2.5,13.5 M8.5,1.5 L7.5,13.5 M0.5,4.5 L10.5,4.5 M0.5,10.5 L10.5,10.5"},  // #
    {9, 1, 17, "M4.5,0.5 L4.5,16.5 M7.5,3 A4.5,5,3.5,3.5,30,270 A4.5,12,3.5,3.5,90,-160"},  // $
    {12, CAP, "A3,3.5,2,2.5,0,360 M10.5,0.5 L1.5,14.5 M0,0 A9,11.5,2,2.5,0,360"},             // %
    {12, CAP, "A5,3.5,2.5,3,-40,230 L11,14.5 M6.5,6.5 A5,10.8,4,3.7,110,290 L11,8.5"},     // &
    {3, 2, 5, "M1.5,0.5 L1.5,4.5"},                                                        // '
    {5, 1, 19, "A5,9.5,3.5,9,100,260"},                                                    // (
    {5, 1, 19, "A0,9.5,3.5,9,80,-80"},                                                     // )
    {9, 2, 8, "M4.5,0.5 L4.5,7.5 M1,2 L8,6 M8,2 L1,6"},                                    // *
    {11, 5, 11, "M5.5,0.5 L5.5,10.5 M0.5,5.5 L10.5,5.5"},                                  // +
    {3, 15, 5, "M2,0.5 L1.5,2.5 L0.5,4.5"},                                                // ,
    {7, 10, 2, "M0.5,1 L6.5,1"},                                                           // -
    {3, 14, 3, "M1.5,1 L1.5,2"},                                                           // .
    {8, CAP, "M7,0.5 L1,14.5"},                                                            // /
    {8, CAP, "A4,7.5,3,6.5,0,360"},                                                        // 0
    {8, CAP, "M1.5,3 L4.5,0.5 L4.5,14.5 M1.5,14.5 L7.5,14.5"},                             // 1
    {8, CAP, "A4,4,3,3.5,170,-30 L0.8,14.5 L7.5,14.5"},                                    // 2
    {8, CAP, "A4,3.8,3,3.3,150,-90 A4,10.8,3.2,3.7,90,-150"},                              // 3
    {8, CAP, "M5.5,14.5 L5.5,0.5 L0.5,10.5 L7.5,10.5"},                                    // 4
    {8, CAP, "M7,0.5 L1.5,0.5 L1,6.5 A3.8,10,3.4,4.5,140,-150"},                           // 5
    {8, CAP, "M6,0.5 L3,3.5 L1,9 A4,10.5,3,4,180,540"},                                      // 6
    {8, CAP, "M0.5,0.5 L7.5,0.5 L2.5,14.5"},                                               // 7
    {8, CAP, "A4,3.8,2.8,3.3,0,360 M0,0 A4,10.8,3.3,3.7,0,360"},                                // 8
    {8, CAP, "A4,4.5,3,4,0,360 M7,5 L5,14.5"},                                             // 9
    {3, LOW, "M1.5,1 L1.5,2 M1.5,9 L1.5,10"},                                              // :
    {3, 6, 14, "M1.5,1 L1.5,2 M2,8.5 L1.5,10.5 L0.5,13"},                                  // ;
    {10, 4, 11, "M9,0.5 L1,5.5 L9,10.5"},                                                  // <
    {10, 7, 6, "M0.5,1 L9.5,1 M0.5,5 L9.5,5"},                                             // =
    {10, 4, 11, "M1,0.5 L9,5.5 L1,10.5"},                                                  // >
    {8, CAP, "A4,3.8,3,3.3,170,-60 L4,9.5 M4,13.5 L4,14.5"},                               // ?
    {15, 2, 17, "A7.5,8,6.8,7.3,-20,330 M0,0 A7,8,2.8,3.2,0,360 M9.8,5 L9.8,10 L11.5,11 L13,9.5"},  // @
    {12, CAP, "M0.5,14.5 L5.5,0.5 L6.5,0.5 L11.5,14.5 M2.8,9.5 L9.2,9.5"},                 // A
    {10, CAP, "M1,0.5 L1,14.5 M1,0.5 L6,0.5 A6,3.8,3,3.3,90,-90 L1,7.1 M1,7.1 L6,7.1 A6,10.8,3.2,3.7,90,-90 L1,14.5"},  // B
    {11, CAP, "A6,7.5,5,7,50,310"},                                                        // C
    {11, CAP, "M1,0.5 L1,14.5 L5,14.5 A5,7.5,5,7,-90,90 L1,0.5"},                          // D
    {9, CAP, "M8.5,0.5 L1,0.5 L1,14.5 L8.5,14.5 M1,7.5 L7,7.5"},                           // E
    {9, CAP, "M8.5,0.5 L1,0.5 L1,14.5 M1,7.5 L7,7.5"},                                     // F
    {12, CAP, "A6,7.5,5,7,50,360 L11,14 M7,8 L11,8"},                                      // G
    {11, CAP, "M1,0.5 L1,14.5 M10,0.5 L10,14.5 M1,7.5 L10,7.5"},                           // H
    {3, CAP, "M1.5,0.5 L1.5,14.5"},                                                        // I
    {7, CAP, "M5.5,0.5 L5.5,11 A3,11,2.5,3.5,0,-180"},                                     // J
    {10, CAP, "M1,0.5 L1,14.5 M9.5,0.5 L1.5,8 M4,6 L9.5,14.5"},                            // K
    {8, CAP, "M1,0.5 L1,14.5 L7.5,14.5"},                                                  // L
    {14, CAP, "M1,14.5 L1,0.5 L7,12 L13,0.5 L13,14.5"},                                    // M
    {11, CAP, "M1,14.5 L1,0.5 L10,14.5 L10,0.5"},                                          // N
    {13, CAP, "A6.5,7.5,5.5,7,0,360"},                                                     // O
    {10, CAP, "M1,14.5 L1,0.5 L5.5,0.5 A5.5,4.2,3.5,3.7,90,-90 L1,7.9"},                   // P
    {13, 2, 16, "A6.5,7.5,5.5,7,0,360 M7.5,11 L12,15.5"},                                  // Q
    {10, CAP, "M1,14.5 L1,0.5 L5.5,0.5 A5.5,4.2,3.5,3.7,90,-90 L1,7.9 M5,7.9 L9.5,14.5"},  // R
    {9, CAP, "A4.5,4,3.5,3.5,30,270 A4.5,11,3.5,3.5,90,-160"},                             // S
    {11, CAP, "M0.5,0.5 L10.5,0.5 M5.5,0.5 L5.5,14.5"},                                    // T
    {11, CAP, "M1,0.5 L1,10 A5.5,10,4.5,4.5,180,360 L10,0.5"},                             // U
    {11, CAP, "M0.5,0.5 L5.5,14.5 L10.5,0.5"},                                             // V
    {16, CAP, "M0.5,0.5 L4,14.5 L8,3 L12,14.5 L15.5,0.5"},                                 // W
    {11, CAP, "M0.5,0.5 L10.5,14.5 M10.5,0.5 L0.5,14.5"},                                  // X
    {11, CAP, "M0.5,0.5 L5.5,7.5 L10.5,0.5 M5.5,7.5 L5.5,14.5"},                           // Y
    {10, CAP, "M0.5,0.5 L9.5,0.5 L0.5,14.5 L9.5,14.5"},                                    // Z
    {5, 1, 19, "M4.5,0.5 L1,0.5 L1,18.5 L4.5,18.5"},                                       // [
    {8, CAP, "M1,0.5 L7,14.5"},                                                            // backslash
    {5, 1, 19, "M0.5,0.5 L4,0.5 L4,18.5 L0.5,18.5"},                                       // ]
    {9, 2, 6, "M0.5,5.5 L4.5,0.5 L8.5,5.5"},                                               // ^
    {10, 19, 2, "M0.5,1 L9.5,1"},                                                          // _
    {4, 2, 3, "M0.5,0.5 L3,2.5"},                                                          // `
    {9, LOW, "A4,3,3.3,2.5,160,0 M7.3,3 L7.3,10.5 A4,7.6,3.3,2.9,0,360"},                  // a
    {9, ASC, "M1,0.5 L1,14.5 M0,0 A4.8,9.5,3.5,5,0,360"},                                       // b
    {8, LOW, "A4.5,5.5,3.8,5,50,310"},                                                     // c
    {9, ASC, "M8,0.5 L8,14.5 M0,0 A4.2,9.5,3.5,5,0,360"},                                       // d
    {9, LOW, "M1,5.5 L8,5.5 A4.5,5.5,3.5,5,0,320"},                                        // e
    {6, ASC, "M2.5,14.5 L2.5,3.5 A5,3.5,2.5,3,180,45 M0.5,5 L5.5,5"},                      // f
    {9, DSC, "A4.2,5,3.5,4.5,0,360 M8,0.5 L8,11.5 A4.5,11.5,3.5,3,0,-160"},                // g
    {9, ASC, "M1,0.5 L1,14.5 M1,7.5 A4.5,8,3.5,3.5,170,0 L8,14.5"},                        // h
    {3, 3, 14, "M1.5,0.5 L1.5,1.5 M1.5,4 L1.5,13.5"},                                      // i
    {5, 3, 18, "M3.5,0.5 L3.5,1.5 M3.5,4 L3.5,15 A1.5,15,2,2.5,0,-150"},                   // j
    {8, ASC, "M1,0.5 L1,14.5 M7.5,4.5 L1.5,11 M3.5,9 L7.5,14.5"},                          // k
    {3, ASC, "M1.5,0.5 L1.5,14.5"},                                                        // l
    {14, LOW, "M1,10.5 L1,0.8 M1,3.5 A4,3.5,3,3,180,0 L7,10.5 M7,3.5 A10,3.5,3,3,180,0 L13,10.5"},  // m
    {9, LOW, "M1,10.5 L1,0.8 M1,3.8 A4.5,3.8,3.5,3.3,180,0 L8,10.5"},                      // n
    {9, LOW, "A4.5,5.5,3.6,5,0,360"},                                                      // o
    {9, DSC, "M1,0.5 L1,14.5 M0,0 A4.8,5.5,3.5,5,0,360"},                                       // p
    {9, DSC, "M8,0.5 L8,14.5 M0,0 A4.2,5.5,3.5,5,0,360"},                                       // q
    {6, LOW, "M1,10.5 L1,0.8 M1,4 A4,4,3,3.2,180,40"},                                     // r
    {8, LOW, "A4,2.8,3,2.4,30,270 A4,7.9,3.2,2.6,90,-160"},                                // s
    {6, 3, 14, "M2.5,0.5 L2.5,11 A4.5,11,2,2.5,180,300 M0.5,3.5 L5.5,3.5"},                // t
    {9, LOW, "M1,0.5 L1,6.5 A4.5,6.5,3.5,4,180,360 M8,0.5 L8,10.5"},                       // u
    {9, LOW, "M0.5,0.5 L4.5,10.5 L8.5,0.5"},                                               // v
    {13, LOW, "M0.5,0.5 L3.3,10.5 L6.5,2 L9.7,10.5 L12.5,0.5"},                            // w
    {9, LOW, "M0.5,0.5 L8.5,10.5 M8.5,0.5 L0.5,10.5"},                                     // x
    {9, DSC, "M0.5,0.5 L4.5,10.5 M8.5,0.5 L3.5,13 L2,14.5 L0.5,14.5"},                     // y
    {8, LOW, "M0.5,0.5 L7.5,0.5 L0.5,10.5 L7.5,10.5"},                                     // z
    {6, 1, 19, "M5.5,0.5 L3.5,1 L3,8 L0.8,9.5 L3,11 L3,18 L5.5,18.5"},                     // {
    {3, 1, 19, "M1.5,0.5 L1.5,18.5"},                                                      // |
    {6, 1, 19, "M0.5,0.5 L2.5,1 L3,8 L5.2,9.5 L3,11 L3,18 L0.5,18.5"},                     // }
    {10, 8, 4, "M0.5,3 L2.5,1 L4.5,2 L6.5,3 L8.5,1.5 L9.5,0.8"},                           // ~
};

}  // namespace

void CbFontEncodeGlyph(const CbGlyph& glyph, std::vector<u8>* out) {
    NibbleOut n{out};
    n.Short(glyph.top);
    n.Short(glyph.width - 1);
    n.Short(glyph.height - 1);
    n.Put(1);
    const size_t count = glyph.pixels.size();
    for (size_t i = 0; i < count;) {
        const u32 g = GreyIndex(glyph.pixels[i]);
        if (g == 0 || g == 15) {
            size_t run = 1;
            while (i + run < count && glyph.pixels[i + run] == glyph.pixels[i])
                ++run;
            n.Put(g);
            n.Run((u32)run);
            i += run;
        } else {
            n.Put(g);
            ++i;
        }
    }
}

std::vector<u8> CbFontEncodeRange(const std::vector<CbGlyph>& glyphs) {
    std::vector<u8> out;
    for (const CbGlyph& g : glyphs)
        CbFontEncodeGlyph(g, &out);
    return out;
}

std::vector<CbGlyph> CbFontDefaultGlyphs() {
    std::vector<CbGlyph> glyphs;
    for (const GlyphDef& d : GLYPHS)
        glyphs.push_back(Draw(d.width, d.top, d.height, d.path));
    return glyphs;
}

std::string CbFontDefaultSource(const std::vector<u8>& bytes) {
    std::string text =
        "// The built-in font's glyph records, characters 33 to 126. Written by \"thv-content default-font\"\n"
        "// from the strokes in Tools/ContentBuilder/CbFont.cpp; do not edit.\n";
    char buf[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        snprintf(buf, sizeof buf, "0x%02X,", bytes[i]);
        text += buf;
        text += (i % 16 == 15 || i + 1 == bytes.size()) ? "\n" : " ";
    }
    return text;
}
