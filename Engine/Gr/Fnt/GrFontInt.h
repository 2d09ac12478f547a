// The font object and its ranges, shared by the layout, the measure and the band renderer.
#pragma once

#include <unordered_map>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/Fnt/FntHash.h"
#include "Engine/Gr/Fnt/GrFont.h"
#include "Engine/Gr/GrModel.h"

enum : u32 {
    FONT_RANGE_LOADED = 0,
    FONT_RANGE_FAILED = 1,
    FONT_RANGE_FILE = 2,
    FONT_RANGE_MEMORY = 3,
    FONT_RANGE_PURGED = 4,
};

enum : u32 {
    FONT_AUTO_BLACK = 0x1,
    FONT_AUTO_EDGE = 0x2,
    FONT_AUTO_NORMAL = 0x4,
    FONT_AUTO_BRIGHT = 0x8,
    FONT_AUTO_SPACING = 0x10,
    FONT_AUTO_SPACE = 0x20,
};

// Ranges unused this long are dropped by GrFontPurgeRanges.
constexpr u32 FONT_PURGE_MS = 300000;

struct FontRange {
    u32 state = FONT_RANGE_FILE;
    std::vector<char16_t> fileName;  // with its terminator
    u16 firstChar = 0;
    u32 lastUse = 0;
    u16 termChar = 0;
    TArray<u8> bytes;
    CFntHash glyphs;
    // Glyphs decoded so far, by record offset: the record's header and its pixels (rows of its
    // width), so that a text drawn again does not read its runs again. Cleared with the bytes.
    std::unordered_map<u32, u32> decodedAt;
    std::vector<u8> decoded;
};

struct FontLevels {
    u8 black, edge, normal, bright;
};

// The pen of the layout: x and the right end reached in each quarter of the cell (unsigned
// arithmetic throughout).
struct FntPen {
    u32 x;
    u32 edge[4];
};

// One laid-out character.
struct FntPlaced {
    const FontGlyph* glyph;  // null for a space or a character without a glyph
    u32 origin;              // the glyph's column 0, or where the space starts
    u32 reach;               // the width reached after it
    bool marker;             // a mnemonic underscore: no glyph, no movement
    bool marked;             // the character after a marker
};

class CFntBand;
struct FntGlyphHeader;

class CIGrFont : public CHandleObject {
public:
    CIGrFont(u32 autoFlags, const u32 cellDims[2]);
    ~CIGrFont() override;

    // The glyph of ch, loading its range when needed; null when it has none.
    const FontGlyph* FindGlyph(u16 ch);
    void UpdateMetrics();
    void UpdateMetricsIfDirty() {
        if (m_dirty)
            UpdateMetrics();
    }
    // Copies and indexes built-in glyph bytes as a range from firstChar.
    void AddDataRange(u16 firstChar, const u8* bytes, u32 size);
    void AddFileRange(u16 firstChar, u16 termChar, const char16_t* fileName);
    // The layout's state across a text.
    struct Layout {
        FntPen pen;
        u32 gap;
        bool fits = true;
        bool afterMarker = false;
        u32 flags;
    };
    void LayoutStart(Layout* l, u32 flags, u32 penStart) const;
    // Lays out one character.
    void LayoutChar(Layout* l, u16 ch, FntPlaced* out);
    // Width in font pixels of text..end (stopping at a zero character) within maxWidth; the
    // characters counted go to count.
    u32 Measure(const char16_t* text, const char16_t* end, u32 maxWidth, u32 flags, u32* count);
    // Renders band i of the text from *textPos (up to textEnd or a zero character) with the pen
    // starting at *penStart; both move to where the next band restarts. False when there is no
    // band i. The rows used widen [*lowestTop, *highestBottom).
    bool RenderBand(CFntBand* band, u32 i, u32 dims[2], const char16_t* textEnd, const char16_t** textPos,
                    u32* penStart, u32 flags, u32* lowestTop, u32* highestBottom);
    // The text's model (one reference for the caller).
    CGrModel* BuildModel(const char16_t* text, const char16_t* end, float height, const float pos[3],
                         const float clip[4], const u32* color, u32 flags);
    // The glyph's record bytes (its range's).
    const u8* GlyphBytes(const FontGlyph& g, u32* size) const;
    // The glyph's pixels (rows of its width) and header, decoded once per loaded range; null
    // for a record that does not decode. Valid until the next call.
    const u8* GlyphPixels(const FontGlyph& g, FntGlyphHeader* header);

    u32 m_dirty = 1;
    FontRange* m_recent = nullptr;  // indexes would survive growth better; cleared on every add
    FontRange* m_previous = nullptr;
    u32 m_cellDims[2];
    u32 m_autoFlags;
    FontLevels m_levels = {0, 0xFF, 0xFF, 0xFF};
    u32 m_spacing = 0;
    u32 m_spaceWidth = 0;
    u8 m_threshold = 0;
    std::vector<FontRange> m_ranges;
    TLink m_link;

private:
    void LoadRange(FontRange& range);
    bool IndexRange(FontRange& range, u32 rangeIndex);
    void ComputeProfile(const FontRange& range, FontGlyph& glyph, u16 ch) const;
};

CIGrFont* GrFontFromHandle(HGrFont font);
// The built-in font's glyph bytes (characters 33 to 126).
const u8* GrFontDefaultGlyphs(u32* size);
// Counts one text model built this frame.
void GrFontCountBuild();
// The texture sheets of all text: every font holds them; the last one frees them.
void GrFontSheetsAcquire();
void GrFontSheetsRelease();
u32 GrFontSheetCount();
class CIGrTextureSheet;
CIGrTextureSheet* GrFontSheetAt(u32 index);
// The frame time of the fonts (the time of the last GrFontEndFrame).
u32 GrFontFrameTime();
