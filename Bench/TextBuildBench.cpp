// Building one 40-character line of text at a 21-pixel cell into an ARGB4444 page: ours measures
// it with the kerning computed from the glyph bitmaps, renders its bands from the built-in
// bitmap font and converts them through a colour ramp; FreeType renders DejaVu Sans at the size
// whose line is 21 pixels, from its cache of small bitmaps, with the font's kerning pairs, into
// a coverage line that a ramp of the same colour turns into ARGB4444 pixels. Both write a page of
// the same number of texels.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/Fnt/FntBand.h"
#include "Engine/Gr/Fnt/FntColor.h"
#include "Engine/Gr/Fnt/FntConv.h"
#include "Engine/Gr/Fnt/GrFontInt.h"
#include "Engine/Gr/Img/ImgFmt.h"

namespace {

const char16_t kLine[] = u"AVery Tall Yew: WAVY paths to Lyra, 1987";
constexpr u32 kChars = sizeof kLine / sizeof kLine[0] - 1;
static_assert(kChars == 40);
constexpr u32 kCell = 21;
constexpr u32 kColor = 0xFFE0C040;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

u32 PackArgb(u32 format, u32 argb) {
    return ImgFmtConvertColor(format, GR_FORMAT_ARGB8888, argb);
}

void TextBuildOurs(benchmark::State& state) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    HGrFont handle = GrFontCreateDefault();
    CIGrFont* font = GrFontFromHandle(handle);
    const float pos[2] = {0, 0};
    const float clip[4] = {0, 0, 4096, 4096};
    const FntLevels levels = {font->m_levels.black, font->m_levels.edge, font->m_levels.normal, font->m_levels.bright};
    FntColorSetPack(PackArgb);
    std::vector<u8> page;
    u32 pageDims[2] = {0, 0}, textWidth = 0;
    for (auto _ : state) {
        const u32 W = font->Measure(kLine, kLine + kChars, 0xFFFFFFFF, 0, nullptr);
        CFntBand band;
        band.Layout((float)kCell, pos[0], pos[1], clip, W, font->m_cellDims[1]);
        // One page of stacked bands (a line this long never needs a second).
        const u32 textW = band.m_right - band.m_left + 2;
        const u32 bands = (textW + 253) / 255;
        pageDims[0] = FONT_MAX_CY;
        pageDims[1] = std::max(FntNextPow2(band.m_bandDims[1] * bands), 4u);
        page.assign((size_t)pageDims[0] * pageDims[1] * 2, 0);
        const u32* ramp = FntColorRampLookup(GR_FORMAT_ARGB4444, kColor, levels);
        const char16_t* textPos = kLine;
        u32 penStart = 0, lowestTop = 256, highestBottom = 0, dims[2];
        for (u32 i = 0; font->RenderBand(&band, i, dims, kLine + kChars, &textPos, &penStart, 0, &lowestTop,
                                          &highestBottom);
             ++i) {
            u32 pageIndex, origin[2];
            band.Position(i, &pageIndex, origin);
            u8* dest[1] = {page.data()};
            const u8* source[1] = {band.m_buffer.data()};
            FontConvert(dest, origin[0], origin[1], pageDims[0], source, dims, 1, 0, ramp, 2);
        }
        textWidth = W;
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["text_px"] = textWidth;
    state.counters["page_texels"] = pageDims[0] * pageDims[1];
    state.counters["chars_per_s"] =
        benchmark::Counter((double)kChars * (double)state.iterations(), benchmark::Counter::kIsRate);
    HandleClose(handle);
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

FT_Error OpenFace(FTC_FaceID, FT_Library library, FT_Pointer, FT_Face* face) {
    return FT_New_Face(library, kFontFile, 0, face);
}

void TextBuildFreetype(benchmark::State& state) {
    FT_Library library = nullptr;
    FTC_Manager manager = nullptr;
    FTC_CMapCache cmaps = nullptr;
    FTC_SBitCache sbits = nullptr;
    FTC_FaceID faceId = (FTC_FaceID)kFontFile;
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    if (FT_Init_FreeType(&library) || FTC_Manager_New(library, 0, 0, 1 << 22, OpenFace, nullptr, &manager) ||
        FTC_CMapCache_New(manager, &cmaps) || FTC_SBitCache_New(manager, &sbits) ||
        FTC_Manager_LookupFace(manager, faceId, &face)) {
        state.SkipWithError("DejaVu Sans could not be opened");
        if (library)
            FT_Done_FreeType(library);
        return;
    }
    // The pixel size whose line (ascender to descender) is the 21-pixel cell.
    FT_UInt pixels = kCell;
    while (pixels > 1 && (FT_Long)pixels * (face->ascender - face->descender) > (FT_Long)kCell * face->units_per_EM)
        --pixels;
    FTC_ScalerRec scaler{faceId, 0, pixels, 1, 0, 0};
    FTC_Manager_LookupSize(manager, &scaler, &size);
    FTC_ImageTypeRec type{faceId, 0, (FT_UInt)pixels, FT_LOAD_DEFAULT | FT_LOAD_RENDER};
    const bool kerning = FT_HAS_KERNING(face);

    // The page: as many texels as ours uses for this line (two 256-column bands of 32 rows),
    // here one 512 x 32 line.
    constexpr u32 kPageW = 512, kPageH = 32;
    std::vector<u8> coverage(kPageW * kPageH);
    std::vector<u16> page(kPageW * kPageH);
    u16 ramp[256];
    for (u32 c = 0; c < 256; ++c) {
        const u32 argb = (kColor & 0xFFFFFF) | ((c * ((kColor >> 24) + 1)) >> 8) << 24;
        ramp[c] = (u16)ImgFmtConvertColor(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, argb);
    }
    // The line's glyphs stay in the cache: each cache node they are in is held once.
    std::vector<FTC_Node> held;
    for (u32 i = 0; i < kChars; ++i) {
        FTC_SBit sbit = nullptr;
        FTC_Node node = nullptr;
        FTC_SBitCache_Lookup(sbits, &type, FTC_CMapCache_Lookup(cmaps, faceId, -1, kLine[i]), &sbit, &node);
        if (node)
            held.push_back(node);
    }
    const i32 baseline = (i32)(size->metrics.ascender >> 6);
    i32 textWidth = 0;
    for (auto _ : state) {
        std::memset(coverage.data(), 0, coverage.size());
        i32 pen = 0;
        FT_UInt previous = 0;
        for (u32 i = 0; i < kChars; ++i) {
            FT_UInt glyph = FTC_CMapCache_Lookup(cmaps, faceId, -1, kLine[i]);
            if (kerning && previous && glyph) {
                FT_Vector delta;
                FT_Get_Kerning(size->face, previous, glyph, FT_KERNING_DEFAULT, &delta);
                pen += (i32)(delta.x >> 6);
            }
            previous = glyph;
            FTC_SBit sbit = nullptr;
            if (FTC_SBitCache_Lookup(sbits, &type, glyph, &sbit, nullptr) || !sbit)
                continue;
            const i32 x0 = pen + sbit->left, y0 = baseline - sbit->top;
            for (i32 y = 0; y < sbit->height; ++y) {
                const i32 py = y0 + y;
                if (py < 0 || py >= (i32)kPageH)
                    continue;
                const u8* src = sbit->buffer + (size_t)y * sbit->pitch;
                u8* dst = coverage.data() + (size_t)py * kPageW;
                for (i32 x = 0; x < sbit->width; ++x) {
                    const i32 px = x0 + x;
                    if (px >= 0 && px < (i32)kPageW)
                        dst[px] = std::max(dst[px], src[x]);
                }
            }
            pen += sbit->xadvance;
        }
        for (u32 k = 0; k < kPageW * kPageH; ++k)
            page[k] = ramp[coverage[k]];
        textWidth = pen;
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["text_px"] = textWidth;
    state.counters["page_texels"] = kPageW * kPageH;
    state.counters["kerning"] = kerning;
    state.counters["pixel_size"] = pixels;
    state.counters["chars_per_s"] =
        benchmark::Counter((double)kChars * (double)state.iterations(), benchmark::Counter::kIsRate);
    for (FTC_Node node : held)
        FTC_Node_Unref(node, manager);
    FTC_Manager_Done(manager);
    FT_Done_FreeType(library);
}

}  // namespace

BENCHMARK(TextBuildOurs)->Name("TextBuild/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(TextBuildFreetype)->Name("TextBuild/freetype")->Unit(benchmark::kMicrosecond);
