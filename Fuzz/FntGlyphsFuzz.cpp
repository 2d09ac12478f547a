// Glyph files of font ranges from bytes: indexed as a range load indexes them, then texts over
// the range measured and rendered into bands, each band converted with every converter, with
// fixed and automatic metrics. A malformed file must fail its range and lay out as spaces;
// nothing may crash, assert or read past the bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/Fnt/FntBand.h"
#include "Engine/Gr/Fnt/FntColor.h"
#include "Engine/Gr/Fnt/FntConv.h"
#include "Engine/Gr/Fnt/GrFont.h"
#include "Engine/Gr/Fnt/GrFontInt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    static PropContext* s_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(s_context);
    const u32 flags = data[0] | (data[1] & 1) << 8;
    const int autoMetrics = data[1] & 2;
    const u32 cell[2] = {18, (u32)data[2] % 64};
    const u16 first = (u16)(data[3] % 0x80 + (data[1] & 4 ? 0xFF80 : 0));
    HGrFont font = GrFontCreate(autoMetrics, cell);
    CIGrFont* f = GrFontFromHandle(font);
    f->AddDataRange(first, data + 4, (u32)(size - 4));
    std::vector<char16_t> text;
    for (u32 i = 0; i < 40; ++i)
        text.push_back((char16_t)(first + (i * 7) % 48 - 4));
    text[5] = u'_';
    text[6] = u'_';
    text[9] = u'_';
    for (u32 pass = 0; pass < 2; ++pass) {
        u32 chars = 0;
        float width = 0;
        GrFontMeasureText(font, text.data(), (u32)text.size(), pass ? 1e9f : 30.0f, 21.0f, flags, &chars, &width);
    }
    // Bands of the whole text at the cell's size, clipped by the input's last bytes.
    const float clip[4] = {(float)(int8_t)data[size - 1], -50, 150.0f + (int8_t)data[size - 2], 12.0f + data[3] % 16};
    const u32 width = f->Measure(text.data(), text.data() + text.size(), 0xFFFFFFFF, flags, nullptr);
    CFntBand band;
    band.Layout(21.0f, 0, 0, clip, width, f->m_cellDims[1]);
    const u32* ramp = FntColorRampLookup(0, 0xFF20C040, {f->m_levels.black, f->m_levels.edge, f->m_levels.normal,
                                                         f->m_levels.bright});
    const char16_t* pos = text.data();
    u32 pen = 0, lowest = 256, highest = 0, dims[2];
    std::vector<u8> page;
    for (u32 i = 0; i < 8 && f->RenderBand(&band, i, dims, text.data() + text.size(), &pos, &pen, flags, &lowest,
                                           &highest);
         ++i) {
        static const u32 EFFECTS[] = {0, 0x1, 0x4, 0x8, 0x10, 0x20, 0x40};
        for (u32 bpp : {1u, 2u, 4u})
            for (u32 effect : EFFECTS) {
                if (bpp != 2 && effect != 0 && effect != 0x4 && effect != 0x10)
                    continue;
                page.assign((size_t)dims[0] * dims[1] * bpp, 0);
                u8* dest[1] = {page.data()};
                const u8* source[1] = {band.m_buffer.data()};
                FontConvert(dest, 0, 0, dims[0], source, dims, 1, effect, ramp, bpp);
            }
    }
    HandleClose(font);
    PropContextSet(nullptr);
    return 0;
}
