// Text models: a text measured, its bands rendered and converted onto ARGB4444 pages, the pages
// placed in the texture sheets that every font shares, and one quad per band, one geoset and one
// material per page built into a model.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/Fnt/FntBand.h"
#include "Engine/Gr/Fnt/FntColor.h"
#include "Engine/Gr/Fnt/FntConv.h"
#include "Engine/Gr/Fnt/GrFontInt.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTexInt.h"
#include "Engine/Gr/GrTexSheet.h"
#include "Engine/Gr/GrTexture.h"

namespace {

// Turns a string into a textured model. The text is measured first, which also loads its glyph
// ranges and settles the grey levels. It is then rendered in bands up to 256 columns wide, which
// are stacked on pages, coloured and copied into the shared sheets. Each page becomes one geoset
// and one material, and each band one quad. The sheets are shared by all fonts and live as long as
// at least one font holds them, so every acquire needs its release.
constexpr u32 SHEET_DIM = 256;
constexpr u32 TEXT_FORMAT = GR_FORMAT_ARGB4444;
constexpr u32 TEXT_FVF = 0x101;  // position and one coordinate set
constexpr u32 TEXT_OP = 7;
constexpr u32 TEXT_LAYER_FLAGS = 410;
constexpr u32 TEXT_MATERIAL_FLAGS = 0x3E0;
constexpr u32 TEXT_SORT_GROUP = 6;

// The sheets of all text, held by every font.
struct FontSheets {
    u32 refs = 0;
    std::vector<CIGrTextureSheet*> sheets;
};

FontSheets& Sheets() {
    static FontSheets s;
    return s;
}

// Takes the first sheet with room and adds a new one only when all refuse. Pages are at most 256 x
// 256, the size of a sheet, so an empty sheet can take any of them. The place found is returned in
// rect.
CIGrTexture* SheetsAlloc(const Coord2u& rectDims, const u8* image, const Coord2u& pageDims, Rect2u* rect) {
    FontSheets& s = Sheets();
    const u8* levels[1] = {image};
    for (CIGrTextureSheet* sheet : s.sheets)
        if (CIGrTexture* t = IGrTextureSheetAlloc(sheet, rectDims, levels, TEXT_FORMAT, pageDims, 1, rect))
            return t;
    CIGrTextureSheet* sheet = IGrTextureSheetCreate({SHEET_DIM, SHEET_DIM}, TEXT_FORMAT, GR_TEXTURE_NO_MIP_LEVELS);
    s.sheets.push_back(sheet);
    CIGrTexture* t = IGrTextureSheetAlloc(sheet, rectDims, levels, TEXT_FORMAT, pageDims, 1, rect);
    ASSERTMSG(t, "a fresh sheet has room for a page");
    return t;
}

// Rounded down; 0 and 1 both give 0.
u32 Log2(u32 v) {
    u32 n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

// Adapts the image library's colour conversion to the signature the colour ramp code expects, with
// ARGB8888 as the source format.
u32 PackArgb(u32 format, u32 argb) {
    return ImgFmtConvertColor(format, GR_FORMAT_ARGB8888, argb);
}

struct TextVertex {
    float x, y, z, u, v;
};

}  // namespace

void GrFontSheetsAcquire() {
    ++Sheets().refs;
}

void GrFontSheetsRelease() {
    FontSheets& s = Sheets();
    ASSERT(s.refs);
    // Only the last font gets past this line. The list is then emptied, so a font created later
    // starts with new sheets.
    if (--s.refs)
        return;
    for (CIGrTextureSheet* sheet : s.sheets)
        IGrTextureSheetDestroy(sheet);
    s.sheets.clear();
}

u32 GrFontSheetCount() {
    return (u32)Sheets().sheets.size();
}

CIGrTextureSheet* GrFontSheetAt(u32 index) {
    return Sheets().sheets.at(index);
}

CGrModel* CIGrFont::BuildModel(const char16_t* text, const char16_t* end, float height, const float pos[3],
                               const float clip[4], const u32* color, u32 flags) {
    // Measured without a width limit. This must come before m_levels is read below, because laying
    // out the text may load ranges and change the levels.
    const u32 W = Measure(text, end, 0xFFFFFFFF, flags, nullptr);
    const u32 H = m_cellDims[1];
    CFntBand band;
    band.Layout(height, pos[0], pos[1], clip, W, H);

    // Pages: bands of 255 new columns each, stacked 256 / h to a page.
    const u32 textW = band.m_right - band.m_left + 2;
    const u32 h = band.m_bandDims[1];
    // Neighbouring bands share one column, so n bands cover 255 * n + 1. A width of 256 needs (256
    // + 253) / 255 = 1 band, and 257 needs 2.
    const u32 bands = (textW + 253) / 255;
    const u32 perPage = FONT_MAX_CY / h;
    ASSERTMSG(perPage * h == FONT_MAX_CY, "bandsPerPage * m_bandDims.y == FONT_MAX_CY");
    const u32 pageCount = (bands + perPage - 1) / perPage;
    // Yields 1 to perPage, never 0: with 8 to a page, 8 bands leave 8 on the last page and 9 leave
    // 1.
    const u32 onLast = (bands - 1) % perPage + 1;
    // For a width of 300 in two bands, the last one has 300 - 255 = 45 columns, the shared one
    // included.
    const u32 lastWidth = textW > 256 ? textW - 255 * (bands - 1) : textW;
    std::vector<Coord2u> pageDims(pageCount, Coord2u{SHEET_DIM, SHEET_DIM});
    Coord2u& last = pageDims.back();
    // A lone band can use a narrower page, while stacked bands need the full width because all but
    // the last are 256 wide.
    if (onLast == 1) {
        last = {std::max({FntNextPow2(lastWidth), h, 4u}), h};
    } else {
        last = {SHEET_DIM, std::max(FntNextPow2(h * onLast), 4u)};
    }
    // Keeps the page at most eight times as wide as it is high: 256 x 16 becomes 256 x 32.
    while (Log2(last.x) - Log2(last.y) > 3 && last.y < last.x)
        last.y *= 2;

    std::vector<std::vector<u8>> pages(pageCount);
    // Two bytes per ARGB4444 texel; zero has no alpha, so texels no band writes stay transparent.
    for (u32 p = 0; p < pageCount; ++p)
        pages[p].assign((size_t)pageDims[p].x * pageDims[p].y * 2, 0);
    FntColorSetPack(PackArgb);
    const FntLevels levels = {m_levels.black, m_levels.edge, m_levels.normal, m_levels.bright};
    const u32* ramp = FntColorRampLookup(TEXT_FORMAT, *color, levels);

    struct Placed {
        u32 page, py;
        FntBandClip clip;
    };
    std::vector<Placed> placed;
    const char16_t* textPos = text;
    // 256 and 0 form an empty row interval, which each RenderBand call widens by the rows it uses.
    u32 penStart = 0, lowestTop = 256, highestBottom = 0;
    u32 dims[2];
    // textPos and penStart carry the restart point from one band to the next, so the bands must be
    // rendered in order and without gaps.
    for (u32 i = 0; RenderBand(&band, i, dims, end, &textPos, &penStart, flags, &lowestTop, &highestBottom); ++i) {
        u32 page, origin[2];
        band.Position(i, &page, origin);
        ASSERTMSG(page < pageCount, "page < pageCount");
        FntBandClip c;
        band.GetBand(i, nullptr, &c, nullptr);
        // Only the row origin is kept; the quads below take each band to start at column 0 of its
        // page.
        placed.push_back({page, origin[1], c});
        u8* dest[1] = {pages[page].data()};
        const u8* source[1] = {band.m_buffer.data()};
        FontConvert(dest, origin[0], origin[1], pageDims[page].x, source, dims, 1, flags, ramp, 2);
    }

    // Pages into the sheets; a text of one band takes only the rows it used.
    std::vector<CIGrTexture*> textures(pageCount);
    std::vector<Rect2u> rects(pageCount);
    for (u32 p = 0; p < pageCount; ++p) {
        Coord2u rectDims = pageDims[p];
        if (placed.size() <= 1)
            rectDims.y = std::min(rectDims.y, std::max(4u, (highestBottom - std::min(lowestTop, highestBottom) + 4) & ~3u));
        textures[p] = SheetsAlloc(rectDims, pages[p].data(), pageDims[p], &rects[p]);
        // Frees each page as soon as it is placed, so a long text does not hold all its pixels
        // until the end.
        std::vector<u8>().swap(pages[p]);
    }

    // One quad per band; neighbouring quads meet where their bands share a column.
    const float scale = height / (float)H;
    float x = std::max(pos[0], clip[0]);
    const float y0 = std::max(pos[1], clip[1]);
    const float z = pos[2];
    std::vector<std::vector<TextVertex>> vertices(pageCount);
    std::vector<std::vector<u16>> indices(pageCount);
    u32 lastPage = 0;
    for (const Placed& b : placed) {
        ASSERTMSG(b.page >= lastPage, "page >= lastPage");
        lastPage = b.page;
        const float bw = (float)(b.clip.x1 - b.clip.x0), bh = (float)(b.clip.y1 - b.clip.y0);
        // One column less than the band's width, since the next quad starts on the shared column.
        // Bands of 256 and 45 columns cover 255 + 44 = 299 font pixels.
        const float qw = (bw - 1) * scale, ty = y0 + bh * scale;
        const float Pw = (float)pageDims[b.page].x, Ph = (float)pageDims[b.page].y;
        const float rx = (float)rects[b.page].x0, ry = (float)rects[b.page].y0;
        std::vector<TextVertex>& v = vertices[b.page];
        const u16 base = (u16)v.size();
        const float u0 = 0, u1 = bw / Pw, v0 = (float)b.py / Ph, v1 = ((float)b.py + bh) / Ph;
        // Into the sheet; texel centres at the band's first and last columns, half a texel down.
        auto su = [&](float u) { return (u * Pw + rx) / (float)SHEET_DIM; };
        auto sv = [&](float vv) { return (vv * Ph + ry) / (float)SHEET_DIM + 1.0f / 512; };
        // Corners in the order top left, top right, bottom left, bottom right. With 100 columns at
        // rx 64, the left edge samples at 64.5 / 256 and the right at 163.5 / 256, the centres of
        // the first and last columns, so filtering across the quad does not reach the neighbouring
        // texels of the sheet.
        v.push_back({x, ty, z, su(u0) + 1.0f / 512, sv(v0)});
        v.push_back({x + qw, ty, z, su(u1) - 1.0f / 512, sv(v0)});
        v.push_back({x, y0, z, su(u0) + 1.0f / 512, sv(v1)});
        v.push_back({x + qw, y0, z, su(u1) - 1.0f / 512, sv(v1)});
        // Two triangles that share the diagonal from top right to bottom left.
        for (u16 k : {0, 1, 2, 2, 1, 3})
            indices[b.page].push_back((u16)(base + k));
        x += qw;
    }

    std::vector<CGrMaterial*> materials(pageCount);
    std::vector<CIGrIdObject*> geosets(pageCount);
    for (u32 p = 0; p < pageCount; ++p) {
        CHandleObject* texture = textures[p];
        const u32 op = TEXT_OP, layerFlags = TEXT_LAYER_FLAGS;
        const i32 set = 0, slot = -1;
        materials[p] = GrMaterialCreateLayersRef(1, &texture, &op, &layerFlags, &set, &slot, TEXT_MATERIAL_FLAGS, 0);
        // Each quad has 4 vertices and 6 indices, so the index count passed below is 3 / 2 of
        // this.
        const u32 vertexCount = (u32)vertices[p].size();
        geosets[p] = GrGeosetCreateFromArrays(vertexCount, TEXT_FVF, vertices[p].data(), vertexCount * 3 / 2,
                                              indices[p].data(), 0);
    }
    CGrModel* model = GrModelCreateRef(pageCount, geosets.data(), materials.data(), nullptr, nullptr);
    GrModelSetSortGroupRef(model, TEXT_SORT_GROUP);
    if (pageCount)
        GrModelResetTransform(model, 0);
    // Gives up this function's own references; from here on the model and its materials must keep
    // the parts alive.
    for (u32 p = 0; p < pageCount; ++p) {
        if (materials[p])
            GrMaterialRelease(materials[p]);
        if (geosets[p])
            geosets[p]->DecRef();
        IGrTextureRelease(textures[p]);
    }
    return model;
}

HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, u32 length, float height, const float pos[3],
                          const float clip[4], const u32* color, u32 flags) {
    CIGrFont* f = GrFontFromHandle(font);
    ASSERTMSG(f, "ptr");
    ASSERTMSG(text, "text");
    ASSERTMSG(height > 0, "height > 0");
    // The checks repeat the assertions so that a bad call still returns null where assertions do
    // not stop the program. The negated comparison rejects a NaN height too.
    if (!f || !text || !(height > 0))
        return nullptr;
    GrFontCountBuild();
    CGrModel* model = f->BuildModel(text, text + length, height, pos, clip, color, flags);
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    HGrModel h = HandleCreateAs<HGrModel>(model, "HGrModel", GR_MODEL_KEY);
    // Drops the reference BuildModel returned, leaving the model to the new handle.
    GrModelRelease(model);
    return h;
}
