/*
 * Turns an item's packed dye colour into a ColorAdjust. ConstItemColorUnpack chooses the form from
 * the flags word: the old form is decoded field by field with precomputed steps, while the new
 * form goes to ConstItemColorMix, which looks up material colours, averages them in RGB and turns
 * the mean back into colour bytes. The two forms have different undyed values, so a packed value
 * can't be read without its flags.
 */
#include "Kx/Const/Tool/ConstItemColor.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Services/Color.h"
#include "Kx/Const/ConstItem.h"

namespace {

constexpr u32 s_dyeIds[ITEM_DYE_IDS] = {9, 2, 3, 4, 5, 6, 7, 8};

// The old form's bit fields, one per component.
struct OldField {
    u32 bits, shift;
    float min, max;
};
// The fields tile 16 bits without gaps. ITEM_COLOR_OLD_IDENTITY (57400) splits into 3, 2, 0, 14
// and 0, which unpack to 0, 1, 0, about 1 and 1.
constexpr OldField s_oldFields[COLOR_ADJUST_COMPONENTS] = {
    {2, 14, -0.25f, 0.0f}, {2, 12, 0.5f, 1.25f}, {5, 7, 0.0f, 6.28319f}, {5, 2, 0.0f, 2.214f}, {2, 0, 1.0f, 1.3f},
};

// The step of each field, computed once.
struct OldScales {
    float step[COLOR_ADJUST_COMPONENTS];
    OldScales() {
        for (u32 i = 0; i < COLOR_ADJUST_COMPONENTS; ++i)
            step[i] = (s_oldFields[i].max - s_oldFields[i].min) / (float)((1u << s_oldFields[i].bits) - 1);
    }
};
const OldScales& Scales() {
    static const OldScales s_scales;
    return s_scales;
}

u8 ToByte(double v) {
    v = std::round(v);
    return v < 0.0 ? 0 : v > 255.0 ? 255 : (u8)v;
}

bool IsMixable(u32 colorId) {
    return colorId && colorId < ITEM_COLORS;
}

}  // namespace

bool ConstItemColorIsDefault(u32 packed, u32 flags) {
    return packed == ((flags & ITEM_COLOR_FLAG_NEW_FORM) ? ITEM_COLOR_IDENTITY : ITEM_COLOR_OLD_IDENTITY);
}

void ConstItemColorUnpack(u32 packed, u32 flags, u32 material, ColorAdjust* result) {
    ASSERTMSG(result, "result");
    if (flags & ITEM_COLOR_FLAG_NEW_FORM) {
        if (packed == ITEM_COLOR_IDENTITY)
            *result = COLOR_ADJUST_NEUTRAL;  // undyed
        else
            ConstItemColorMix(packed, material, result);
        return;
    }
    const OldScales& scales = Scales();
    for (u32 i = 0; i < COLOR_ADJUST_COMPONENTS; ++i) {
        const OldField& f = s_oldFields[i];
        const u32 field = (packed >> f.shift) & ((1u << f.bits) - 1);
        result->c[i] = f.min + (float)field * scales.step[i];
    }
}

void ConstItemColorMix(u32 packed, u32 material, ColorAdjust* result) {
    ASSERTMSG(result, "result");
    ASSERTMSG(packed != ITEM_COLOR_IDENTITY, "packed != ITEM_COLOR_IDENTITY");
    if (material >= ITEM_MATERIALS)
        material = 1;
    // Below 16 just the lowest nibble is set, so one dye's bytes are used unchanged; the mixing
    // path would alter them, for instance by the 10 added to b[1].
    if (packed < 16) {
        ConstColorBytesToAdjust(ConstItemGetMaterialColor(packed, material), result);
        return;
    }
    u8 colors[ITEM_COLOR_MIX_MAX * 3];
    u32 colorCount = 0;
    u32 sum0 = 0, sum1 = 0;
    // Nibbles are read from the lowest up and unusable ids are skipped, so gaps don't matter:
    // 0x0402 gives the ids 2 and 4. Stopping at ITEM_COLOR_MIX_MAX keeps the writes inside colors.
    for (u32 shift = 0; shift < 32 && colorCount < ITEM_COLOR_MIX_MAX; shift += 4) {
        const u32 id = (packed >> shift) & 0xF;
        if (!IsMixable(id))
            continue;
        ASSERTMSG(colorCount < ITEM_COLOR_MIX_MAX, "colorCount < arrsize(colors)");
        const ConstColorBytes* c = ConstItemGetMaterialColor(id, material);
        float s = (float)c->b[3] / 64.0f;
        float r, g, b;
        // Saturation is full from byte 64 upwards, and lightness bytes 0 to 255 map to 0.25 to
        // 0.75.
        ColorHslToRgb((float)c->b[2] / 255.0f, s < 1.0f ? s : 1.0f, (float)c->b[4] / 510.0f + 0.25f, &r, &g, &b);
        colors[colorCount * 3 + 0] = ToByte(r * 255.0);
        colors[colorCount * 3 + 1] = ToByte(g * 255.0);
        colors[colorCount * 3 + 2] = ToByte(b * 255.0);
        sum0 += c->b[0];
        sum1 += c->b[1];
        ++colorCount;
    }
    if (!colorCount) {
        // No nibble names a dye: nothing to mix, so the item keeps its own colours.
        *result = COLOR_ADJUST_NEUTRAL;
        return;
    }
    u8 rgb[3];
    ColorAverage(colorCount, colors, rgb);
    float h, s, l;
    ColorRgbToHsl(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, &h, &s, &l);
    ConstColorBytes mixed;
    mixed.b[0] = (u8)(sum0 / colorCount);
    // The cast wraps: an average of 250 is stored as 4.
    mixed.b[1] = (u8)(10 + sum1 / colorCount);  // kept to 8 bits
    mixed.b[2] = ToByte(h * 255.0);
    mixed.b[3] = ToByte((s + 0.1) * 255.0 * 0.25);
    mixed.b[4] = ToByte(l * 255.0);
    ConstColorBytesToAdjust(&mixed, result);
}

u32 ConstItemColorGetDyeId(u32 index) {
    return index < ITEM_DYE_IDS ? s_dyeIds[index] : ITEM_DYE_NONE;
}
