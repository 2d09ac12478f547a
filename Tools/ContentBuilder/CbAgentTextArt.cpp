#include "Tools/ContentBuilder/CbAgentTextArt.h"

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Ui/Game/AgentText/AgentText.h"
#include "Tools/ContentBuilder/CbShapes.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

constexpr u32 OUTLINE = 0xFF140C08;

// ---- Glyphs -----------------------------------------------------------------------------------

// Seven strokes in a cell: a top, b top right, c bottom right, d bottom, e bottom left, f top left,
// g middle; the digits' strokes as bits (a = bit 0).
constexpr u8 DIGIT_STROKES[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
// The glyph's box in its cell: the quads of a number stand 16 apart, so a glyph keeps to the
// middle 16 columns with its outline; the rows leave room above and below.
constexpr float GX0 = 11, GX1 = 21, GY0 = 6, GY1 = 26, GYM = 16;
constexpr float STROKE = 1.8f, EDGE = 1.2f;

std::vector<Sdf> GlyphStrokes(u32 glyph, float ox, float oy, float half) {
    std::vector<Sdf> s;
    auto line = [&](float ax, float ay, float bx, float by) {
        s.push_back(Segment(ox + ax, oy + ay, ox + bx, oy + by, half));
    };
    if (glyph == 10 || glyph == 11) {
        line(GX0, GYM, GX1, GYM);
        if (glyph == 11)
            line((GX0 + GX1) / 2, GYM - 5, (GX0 + GX1) / 2, GYM + 5);
        return s;
    }
    if (glyph == 1) {
        // Centred, not on the right strokes: the numbers' glyphs stand at a fixed step.
        line((GX0 + GX1) / 2, GY0, (GX0 + GX1) / 2, GY1);
        line((GX0 + GX1) / 2 - 3, GY0 + 3, (GX0 + GX1) / 2, GY0);
        return s;
    }
    const u8 bits = DIGIT_STROKES[glyph];
    if (bits & 0x01)
        line(GX0, GY0, GX1, GY0);
    if (bits & 0x02)
        line(GX1, GY0, GX1, GYM);
    if (bits & 0x04)
        line(GX1, GYM, GX1, GY1);
    if (bits & 0x08)
        line(GX0, GY1, GX1, GY1);
    if (bits & 0x10)
        line(GX0, GYM, GX0, GY1);
    if (bits & 0x20)
        line(GX0, GY0, GX0, GYM);
    if (bits & 0x40)
        line(GX0, GYM, GX1, GYM);
    return s;
}

std::vector<u32> Sheet(u32 color) {
    Canvas c(128, 128);
    for (u32 g = 0; g < 12; ++g) {
        const float ox = 32.0f * (float)(g & 3), oy = 32.0f * (float)(g >> 2);
        const u32 x0 = (u32)ox, y0 = (u32)oy;
        c.Fill(Join(GlyphStrokes(g, ox, oy, STROKE + EDGE)), OUTLINE, x0, y0, x0 + 32, y0 + 32);
        c.Fill(Join(GlyphStrokes(g, ox, oy, STROKE)), color, x0, y0, x0 + 32, y0 + 32);
    }
    return c.Pixels();
}

// ---- Bubble, marker, panel and icon -------------------------------------------------------

// A dark panel with a light rim under the bubble's light text. The mesh takes the picture's
// columns at 0, 4, 28, 36, 60 and 64 and its rows at 0, 4, 54 and 64, stretching the middle
// ones: the rim is 4 wide, the panel's lower edge ends at row 58 and the tail hangs from there
// in columns 28 to 36.
std::vector<u32> Bubble() {
    Canvas c(64, 64);
    const Sdf body = Join({RoundBox(0.5f, 0.5f, 63.5f, 58, 3.5f), Triangle(28.5f, 56, 35.5f, 56, 32, 63.5f)});
    c.Fill(body, 0xFFD8C498);
    const Sdf inside = Join({RoundBox(2, 2, 62, 56.5f, 2), Triangle(30, 55, 34, 55, 32, 60.5f)});
    c.Fill(inside, 0xFF201A14);
    return c.Pixels();
}

std::vector<u32> Marker() {
    Canvas c(32, 32);
    const Sdf diamond = Join({Triangle(16, 3, 28, 16, 4, 16), Triangle(4, 16, 28, 16, 16, 29)});
    c.Fill(Moved(diamond, 1, 1), 0x90000000);
    c.Fill(diamond, OUTLINE);
    c.Fill(Join({Triangle(16, 6, 25, 16, 7, 16), Triangle(7, 16, 25, 16, 16, 26)}), 0xFFF0C040);
    return c.Pixels();
}

std::vector<u32> Panel() {
    Canvas c(32, 32);
    c.Fill(RoundBox(0.5f, 0.5f, 31.5f, 31.5f, 5), 0xFFA88448);
    c.Fill(RoundBox(2, 2, 30, 30, 4), 0xD8181410);
    return c.Pixels();
}

// Two figures, head and shoulders, the front one larger.
std::vector<u32> PartyIcon() {
    Canvas c(16, 16);
    c.Fill(Join({Circle(10.5f, 5, 2.6f), RoundBox(6.5f, 8.5f, 14.5f, 15.5f, 3)}), 0xB0FFFFFF);
    c.Fill(Join({Circle(6, 5.5f, 3), RoundBox(1, 9.5f, 11, 15.5f, 3.5f)}), 0xFFFFFFFF);
    return c.Pixels();
}

}  // namespace

const CbAgentTextArtFile CB_AGENT_TEXT_ART_FILES[9] = {
    {AT_NUMBER_SHEET_FILES[0], 128, 128},
    {AT_NUMBER_SHEET_FILES[1], 128, 128},
    {AT_NUMBER_SHEET_FILES[2], 128, 128},
    {AT_NUMBER_SHEET_FILES[3], 128, 128},
    {AT_NUMBER_SHEET_FILES[4], 128, 128},
    {AT_BUBBLE_FILE, 64, 64},
    {AT_MARKER_FILE, 32, 32},
    {AT_PANEL_FILE, 32, 32},
    {AT_PARTY_ICON_FILE, 16, 16},
};

// In the materials' order: kind 0's positive numbers gold, kind 2's green, other kinds' blue,
// kind 0's others red, or orange when their source is of another category.
const u32 CB_AGENT_TEXT_SHEET_COLORS[5] = {0xFFFFE27A, 0xFF6EE46E, 0xFF78B4FF, 0xFFFF5038, 0xFFFF9A38};

std::vector<u32> CbAgentTextArtPixels(u32 fileId) {
    for (u32 i = 0; i < 5; ++i)
        if (AT_NUMBER_SHEET_FILES[i] == fileId)
            return Sheet(CB_AGENT_TEXT_SHEET_COLORS[i]);
    switch (fileId) {
        case AT_BUBBLE_FILE:
            return Bubble();
        case AT_MARKER_FILE:
            return Marker();
        case AT_PANEL_FILE:
            return Panel();
        case AT_PARTY_ICON_FILE:
            return PartyIcon();
        default:
            return {};
    }
}

std::string CbAgentTextArt(u32 fileId) {
    for (const CbAgentTextArtFile& f : CB_AGENT_TEXT_ART_FILES)
        if (f.fileId == fileId)
            return CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {f.width, f.height},
                                        CbAgentTextArtPixels(fileId));
    return {};
}

std::map<u32, std::string> CbAgentTextArtFiles() {
    std::map<u32, std::string> files;
    for (const CbAgentTextArtFile& f : CB_AGENT_TEXT_ART_FILES)
        files[f.fileId] = CbAgentTextArt(f.fileId);
    return files;
}
