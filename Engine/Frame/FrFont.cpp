// The frames' fonts: the registry of font slots by font set, size step and style, the cache of
// graphics-core fonts by style index, the text-style table, and the interface text scale.
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"

namespace {

// One slot of the registry, found by font set, size step and style. It holds offsets into the
// shared name and range arrays instead of pointers, so those arrays can grow as later slots are
// registered.
struct FontData {
    u32 flags = 0;
    u32 extents[2] = {0, 0};  // [1]: the line height in pixels; 0: slot not registered
    // Zero is valid: FrameFontGet then takes the default font but keeps the height from
    // extents[1].
    u32 fileCount = 0;
    // Index in FontState::names of the first of fileCount consecutive zero-terminated names.
    u32 firstName = 0;
    u32 firstRange = 0;
};

struct CacheEntry {
    // Kept apart from font, because a filled entry may hold a null font and must not be built
    // again.
    bool set = false;
    HGrFont font = nullptr;
    u32 flags = 0;
    u32 height = 0;  // pixels
};

constexpr u32 DEFAULT_FONT_HEIGHT = 14;
constexpr u32 DEFAULT_STYLE_COLOR = 0xFFFFFFFF;

struct FontState {
    // [font set][size step][style]
    TArray<TArray<TArray<FontData>>> registry;
    TArray<char16_t> names{256};
    TArray<FrameCharRange> ranges{64};
    u32 fontSet = 0;
    // Zero and above pick a size step of the registry; below zero uses step 0, and
    // FrameFontGetScale takes off a tenth per unit.
    i32 curScale = 0;
    // Indexed by style only, so it must be flushed whenever fontSet or curScale changes.
    TArray<CacheEntry> cache{16};
    TArray<FrameTextStyle> styles{16};
    FrameFontProcs procs{};
};

FontState& S() {
    static FontState s;
    return s;
}

// The null table's fonts.
HGrFont NoFont(u32, const u32*) {
    return nullptr;
}
HGrFont NoDefaultFont() {
    return nullptr;
}
void NoRange(HGrFont, u16, u16, const char16_t*) {}
void CellOfNothing(u32 out[2], HGrFont) {
    out[0] = out[1] = 0;
}
HGrModel NoModel(HGrFont, const char16_t*, u32, float, const float*, const float*, const u32*, u32) {
    return nullptr;
}

HGrFont Dup(HGrFont font) {
    return font ? reinterpret_cast<HGrFont>(HandleDuplicate(font)) : nullptr;
}

// The style row of the current selection; null when nothing is registered.
const TArray<FontData>* Row() {
    FontState& s = S();
    u32 set = s.fontSet;
    if (set >= s.registry.Count() || !s.registry[set].Count())
        set = 0;
    if (set >= s.registry.Count() || !s.registry[set].Count())
        return nullptr;
    const TArray<TArray<FontData>>& steps = s.registry[set];
    i32 step = s.curScale < 0 ? 0 : s.curScale;
    if ((u32)step >= steps.Count())
        step = (i32)steps.Count() - 1;
    return &steps[(u32)step];
}

// Grows the cache with unset entries up to index. A later call may grow it again, so a reference
// from an earlier call must not be relied on after that.
CacheEntry& CacheAt(u32 index) {
    TArray<CacheEntry>& cache = S().cache;
    while (cache.Count() <= index)
        cache.Add(CacheEntry{});
    return cache[index];
}

}  // namespace

// Accepts null or a partly filled table and gives each missing entry a default, so callers can
// call through the table without checking for null.
void FrameSetFontProcs(const FrameFontProcs* procs) {
    FrameFontProcs& p = S().procs;
    p = procs ? *procs : FrameFontProcs{};
    if (!p.create)
        p.create = NoFont;
    if (!p.createDefault)
        p.createDefault = NoDefaultFont;
    if (!p.addRange)
        p.addRange = NoRange;
    if (!p.getCellSize)
        p.getCellSize = CellOfNothing;
    if (!p.measureText)
        p.measureText = FrameFontMeasureFixed;
    if (!p.buildModel)
        p.buildModel = NoModel;
}

const FrameFontProcs& FrameFonts() {
    // measureText is never null once FrameSetFontProcs has run, so a null here means that no table
    // has been installed yet.
    if (!S().procs.measureText)
        FrameSetFontProcs(nullptr);
    return S().procs;
}

// Wide characters advance by height and others by half of it; the width returned is in multiples
// of height. With height 10, maxWidth 12 and three narrow characters, the third would reach 15, so
// chars is 2 and width is 1.0.
void FrameFontMeasureFixed(HGrFont, const char16_t* text, u32 length, float maxWidth, float height, u32,
                           u32* chars, float* width) {
    ASSERTMSG(height > 0, "height > 0");
    ASSERTMSG(chars || width, "chars || width");
    float w = 0;
    u32 n = 0;
    for (; n < length; ++n) {
        const float advance = FrameTextIsWideChar(text[n]) ? height : 0.5f * height;
        // The limit applies only when chars is requested; otherwise the whole text is measured.
        // Text that exactly reaches maxWidth still fits.
        if (chars && w + advance > maxWidth)
            break;
        w += advance;
    }
    if (chars)
        *chars = n;
    if (width)
        *width = w / height;
}

// ---- Registry --------------------------------------------------------------------------------

void FrameFontRegister(u32 fontSet, u32 sizeStep, u32 style, u32 flags, const u32 extents[2], u32 fileCount,
                       const char16_t* const* filenames, const FrameCharRange* charRange) {
    ASSERTMSG(extents[1], "extents.y");
    ASSERTMSG(!fileCount || filenames, "!fileCount || filenames");
    ASSERTMSG(!fileCount || charRange, "!fileCount || charRange");
    FontState& s = S();
    // Sets, steps and styles may be registered in any order; the gaps are filled with empty
    // entries whose zero line height marks them as unregistered.
    while (s.registry.Count() <= fontSet)
        s.registry.Add(TArray<TArray<FontData>>());
    TArray<TArray<FontData>>& steps = s.registry[fontSet];
    while (steps.Count() <= sizeStep)
        steps.Add(TArray<FontData>());
    TArray<FontData>& row = steps[sizeStep];
    while (row.Count() <= style)
        row.Add(FontData{});
    FontData& data = row[style];
    // A slot can be filled only once until FrameFontReset.
    ASSERTMSG(data.fileCount == 0 && data.extents[1] == 0, "data->fileCount == 0");
    data.flags = flags;
    data.extents[0] = extents[0];
    data.extents[1] = extents[1];
    data.fileCount = fileCount;
    data.firstName = s.names.Count();
    data.firstRange = s.ranges.Count();
    for (u32 i = 0; i < fileCount; ++i) {
        // A null name is stored as an empty string, so that the names stay in step with the
        // ranges; FrameFontGet skips it when adding ranges.
        const char16_t* name = filenames[i] ? filenames[i] : u"";
        s.names.Add(name, StrLen(name) + 1);
        s.ranges.Add(charRange[i]);
    }
}

// Unlike a font slot, a style may be registered again, which replaces its row. Skipped indices get
// font 0, opaque white and no name, so FrameTextStyleFind passes over them.
void FrameTextStyleRegister(u32 style, u32 fontIndex, u32 flags, u32 color, const char16_t* name) {
    ASSERTMSG(color >> 24, "color.a != 0");
    TArray<FrameTextStyle>& styles = S().styles;
    while (styles.Count() <= style)
        styles.Add(FrameTextStyle{0, 0, DEFAULT_STYLE_COLOR, nullptr});
    styles[style] = {fontIndex, flags, color, name};
}

i32 FrameTextStyleFind(const char16_t* name) {
    ASSERTMSG(name, "textMlFontTag");
    const TArray<FrameTextStyle>& styles = S().styles;
    for (u32 i = 0; i < styles.Count(); ++i) {
        if (styles[i].name && StrCmpI(styles[i].name, name) == 0)
            return (i32)i;
    }
    return -1;
}

FrameTextStyle FrameTextStyleGet(u32 style) {
    const TArray<FrameTextStyle>& styles = S().styles;
    if (!styles.Count())
        return {0, 0, DEFAULT_STYLE_COLOR, nullptr};
    // An index past the end gets the last registered style.
    return styles[style < styles.Count() ? style : styles.Count() - 1];
}

// ---- The cache -----------------------------------------------------------------------------

void FrameFontGet(u32 index, HGrFont* font, float* height, u32* flags) {
    FontState& s = S();
    const FrameFontProcs& procs = FrameFonts();
    if (index >= s.cache.Count() || !s.cache[index].set) {
        const TArray<FontData>* row = Row();
        u32 r = 0;
        if (!row || !row->Count()) {
            CacheEntry& e = CacheAt(0);
            if (!e.set)
                e = {true, procs.createDefault(), 0, DEFAULT_FONT_HEIGHT};
        } else {
            r = index < row->Count() ? index : row->Count() - 1;
            // Steps down to the nearest registered style. With only styles 0 and 3 registered,
            // index 2 ends at 0, which therefore has to be registered.
            while (r > 0 && !(*row)[r].extents[1])
                --r;
            const FontData& data = (*row)[r];
            ASSERTMSG(data.extents[1] != 0, "(*fontDataArray)[fontDataIndex].height != 0");
            CacheEntry& e = CacheAt(r);
            if (!e.set) {
                e.set = true;
                e.flags = data.flags;
                if (data.fileCount) {
                    e.font = procs.create(0, data.extents);
                    const char16_t* name = &s.names[data.firstName];
                    for (u32 i = 0; i < data.fileCount; ++i) {
                        const FrameCharRange& range = s.ranges[data.firstRange + i];
                        if (*name)
                            procs.addRange(e.font, (u16)range.first, (u16)range.last, name);
                        // Advances past the terminator even for an empty name, keeping name i
                        // paired with range i.
                        name += StrLen(name) + 1;
                    }
                    u32 cell[2] = {0, 0};
                    if (e.font)
                        procs.getCellSize(cell, e.font);
                    // The cell height reported by the font wins over the registered line height,
                    // which serves when there is no font or the cell is zero.
                    e.height = cell[1] ? cell[1] : data.extents[1];
                } else {
                    e.font = procs.createDefault();
                    e.height = data.extents[1];
                }
            }
        }
        if (r != index) {
            // Copied by value because CacheAt(index) may grow the array. The requested index then
            // gets its own handle to the same font, so the flush can close every entry separately.
            const CacheEntry base = CacheAt(r);
            CacheEntry& e = CacheAt(index);
            e = {true, Dup(base.font), 0, base.height};
        }
    }
    const CacheEntry& e = s.cache[index];
    if (font)
        *font = Dup(e.font);
    if (height)
        *height = (float)e.height * FrameGetPixelSize();
    if (flags)
        *flags = e.flags;
}

// Closes the cache's own handles; entries are built again on the next FrameFontGet.
void FrameFontFlush() {
    TArray<CacheEntry>& cache = S().cache;
    for (u32 i = 0; i < cache.Count(); ++i) {
        if (cache[i].font)
            HandleClose(cache[i].font);
    }
    cache.SetCount(0);
}

void FrameFontSetLanguage(u32 fontSet) {
    S().fontSet = fontSet;
    FrameFontFlush();
}

void FrameFontSetSizeStep(i32 step) {
    S().curScale = step;
    FrameFontFlush();
}

// Clears the registry together with the names and ranges its slots index into. The installed font
// procedures stay.
void FrameFontReset() {
    FrameFontFlush();
    FontState& s = S();
    s.registry.SetCount(0);
    s.names.SetCount(0);
    s.ranges.SetCount(0);
    s.styles.SetCount(0);
    s.fontSet = 0;
    s.curScale = 0;
}

// Below zero the scale is 1 plus a tenth of the step, so -3 gives 0.7, and -10 would reach zero.
// Otherwise it is the line height of style 0 in the current row over that of set 0, step 0: 21
// over 14 gives 1.5.
float FrameFontGetScale() {
    FontState& s = S();
    if (s.curScale < 0) {
        ASSERTMSG(s.curScale > -10, "s_curScale > -10");
        return 1.0f + 0.1f * (float)s.curScale;
    }
    const TArray<FontData>* row = Row();
    if (!row || s.registry.Count() == 0 || !s.registry[0].Count())
        return 1;
    const TArray<FontData>& base = s.registry[0][0];
    if (row == &base || !base.Count() || !base[0].extents[1] || !row->Count())
        return 1;
    return (float)(*row)[0].extents[1] / (float)base[0].extents[1];
}

float FrameGetTextStyleHeight(u32 style) {
    ASSERTMSG(style != FRAME_TEXT_STYLE_DEFAULT, "style != FRAME_TEXT_STYLE_DEFAULT");
    float height = 0;
    FrameFontGet(FrameTextStyleGet(style).fontIndex, nullptr, &height, nullptr);
    return height;
}

// The frame's own textStyle must be a concrete style, since FrameGetTextStyleHeight asserts on the
// default one.
float FrameGetFontHeight(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    return FrameGetTextStyleHeight(FrameFromId(frameId)->textStyle);
}
