// Fonts: ranges loaded on demand, the glyph lookup, metrics and kerning profiles derived from
// the glyph bitmaps, the layout and the measure.
#include "Engine/Gr/Fnt/GrFont.h"

#include <algorithm>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Fnt/FntColor.h"
#include "Engine/Gr/Fnt/FntHist.h"
#include "Engine/Gr/Fnt/FntRle.h"
#include "Engine/Gr/Fnt/GrFontInt.h"
#include "Engine/Gr/GrPerf.h"

namespace {

// Text goes from a character lookup, through the pen layout, to a measured width. A lookup finds
// the range that holds the character and loads its file on first use, which marks the font dirty.
// The next layout step then recomputes grey levels and glyph profiles before it reads them, so a
// profile is not used before its metrics exist. The state shared by all fonts is the font list,
// the time of the last frame end and the counters of text builds. Range use is stamped with that
// frame time, and the purge compares against the same clock.
struct FontState {
    TList<CIGrFont> fonts{LINK_OFFSET(CIGrFont, m_link)};
    u32 frameTime = 0;
    bool haveFrameTime = false;
    u32 buildCalls = 0;
    u32 busyFrames = 0;
    u32 accumulator = 0;
};

// Being a function-local static, the state is constructed on the first call, so a font may be
// created before other globals are initialised.
FontState& State() {
    static FontState s;
    return s;
}

// termChar is exclusive: a range 33 to 127 holds 126 but not 127. A null range holds nothing,
// which lets the lookup test its two cached pointers without checking them first.
bool Holds(const FontRange* r, u16 ch) {
    return r && r->firstChar <= ch && ch < r->termChar;
}

// Characters outside these letter blocks, digits and punctuation among them, are spaced by their
// whole bitmap width instead of their ink.
bool Profiled(u16 ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= 0xC0 && ch <= 0x17F);
}

}  // namespace

CIGrFont::CIGrFont(u32 autoFlags, const u32 cellDims[2]) : m_autoFlags(autoFlags) {
    m_cellDims[0] = cellDims[0];
    m_cellDims[1] = cellDims[1];
    m_ranges.reserve(4);
    State().fonts.LinkTail(this);
    GrFontSheetsAcquire();
}

// Drops this font's hold on the shared sheets, which are destroyed if it was the last one, and
// leaves the list that the purge walks.
CIGrFont::~CIGrFont() {
    FntColorRampAge(1);
    GrFontSheetsRelease();
    State().fonts.Unlink(this);
}

CIGrFont* GrFontFromHandle(HGrFont font) {
    return HandleLookupAs<CIGrFont>(font, GR_FONT_KEY);
}

u32 GrFontFrameTime() {
    return State().frameTime;
}

void CIGrFont::AddFileRange(u16 firstChar, u16 termChar, const char16_t* fileName) {
    FontRange& r = m_ranges.emplace_back();
    r.state = FONT_RANGE_FILE;
    const char16_t* end = fileName;
    while (*end)
        ++end;
    // The end is one past the terminator, so the zero is stored too and data() can be passed on as
    // a C string.
    r.fileName.assign(fileName, end + 1);
    r.firstChar = firstChar;
    r.termChar = termChar;
    r.lastUse = State().frameTime;
    // The table is sized for the character count plus one, such as 27 for 'A' up to but excluding
    // '['. Nothing is opened here, so the metrics stay as they are until LoadRange reads the file.
    r.glyphs = CFntHash(FntHashMaskFor((u32)termChar - firstChar + 1));
    // emplace_back may have moved the ranges to new storage, which would leave both cached
    // pointers dangling.
    m_recent = m_previous = nullptr;
}

void CIGrFont::AddDataRange(u16 firstChar, const u8* bytes, u32 size) {
    FontRange& r = m_ranges.emplace_back();
    r.state = FONT_RANGE_MEMORY;
    r.fileName.assign(1, u'\0');
    r.firstChar = firstChar;
    // The number of glyphs is not known yet, so the range is opened to the highest end and
    // IndexRange can run through all the bytes.
    r.termChar = 0xFFFF;
    r.lastUse = State().frameTime;
    r.bytes.Set(bytes, size);
    m_recent = m_previous = nullptr;
    const u32 index = (u32)(m_ranges.size() - 1);
    if (!IndexRange(r, index)) {
        r.state = FONT_RANGE_FAILED;
        return;
    }
    // termChar: the character after the last glyph.
    u32 count = 0;
    r.glyphs.ForEach([&](u16, FontGlyph&) { ++count; });
    // With the built-in font, 94 glyphs from 33 give 33 + 94 = 127, one past the last character.
    r.termChar = (u16)(firstChar + count);
    m_dirty = 1;
}

// Indexes the range's bytes: one record per character from firstChar. A bad record, a record
// past the end or more glyphs than the range holds fail the whole range.
bool CIGrFont::IndexRange(FontRange& r, u32 rangeIndex) {
    // The decoded cache is keyed by record offset, so entries from earlier bytes would be taken
    // for glyphs of the new ones.
    r.decodedAt.clear();
    r.decoded.clear();
    const u8* bytes = r.bytes.Ptr();
    const u32 size = r.bytes.Count();
    u32 offset = 0;
    u32 ch = r.firstChar;
    while (offset < size) {
        FntGlyphHeader h;
        u32 next;
        const char* fault = nullptr;
        if (ch >= r.termChar)
            fault = "more glyphs than characters";
        else if (!FntRecordWalk(bytes, size, offset, &h, &next, nullptr, nullptr))
            fault = "a bad glyph record";
        if (fault) {
            LogMsg(2, "Font range 0x%x - 0x%x: %s at offset %u", r.firstChar, r.termChar, fault, offset);
            // Records indexed before the fault go as well, since their offsets point into the
            // bytes freed on the next line.
            r.glyphs.Clear();
            r.bytes.SetAlloc(0, 0);
            return false;
        }
        // Character 0 ends a text and is never looked up, so its record is stepped over without an
        // entry.
        if (ch) {
            FontGlyph g{};
            g.offset = offset;
            g.rangeIndex = rangeIndex;
            r.glyphs.Insert((u16)ch, g);
        }
        offset = next;
        ++ch;
    }
    return true;
}

// Reads the file only for a range not read yet or purged. A failed range is not tried again, and a
// loaded or in-memory one just gets a new time stamp. FindGlyph calls this on each lookup that
// hits a range, which is what keeps a range in use from being purged.
void CIGrFont::LoadRange(FontRange& r) {
    if (r.state == FONT_RANGE_FILE || r.state == FONT_RANGE_PURGED) {
        HFile file = FileOpen(r.fileName.data(), FILE_OPEN_READ);
        u32 size = 0;
        const void* content = file ? FileLock(file, &size) : nullptr;
        if (!content) {
            LogMsg(2, "Failed to load font range 0x%x - 0x%x", r.firstChar, r.termChar);
            r.state = FONT_RANGE_FAILED;
        } else {
            r.bytes.Set(static_cast<const u8*>(content), size);
            r.glyphs.Clear();
            // The range's position in m_ranges is stored in each glyph, so that GlyphBytes and
            // GlyphPixels can get back from a glyph to its bytes.
            r.state = IndexRange(r, (u32)(&r - m_ranges.data())) ? FONT_RANGE_LOADED : FONT_RANGE_FAILED;
            // New bytes change the histograms and bring glyphs without profiles, so the metrics
            // have to be computed again.
            m_dirty = 1;
        }
        if (content)
            FileUnlock(file, content);
        HandleCloseSafe(file);
    }
    r.lastUse = State().frameTime;
}

// Tries the last two ranges used before scanning the list, which suits text that alternates
// between two scripts. A range that holds the character settles the answer: if it has no glyph for
// it, no other range is asked.
const FontGlyph* CIGrFont::FindGlyph(u16 ch) {
    // A space is laid out from m_spaceWidth alone, so it never causes a file to be loaded.
    if (ch == u' ')
        return nullptr;
    FontRange* r;
    if (Holds(m_recent, ch)) {
        r = m_recent;
    } else if (Holds(m_previous, ch)) {
        r = m_previous;
        // Swapping keeps m_recent the latest range used, so the next miss pushes out the older of
        // the two.
        std::swap(m_recent, m_previous);
    } else {
        r = nullptr;
        for (FontRange& each : m_ranges) {
            if (Holds(&each, ch)) {
                r = &each;
                break;
            }
        }
        if (!r)
            return nullptr;
        m_previous = m_recent;
        m_recent = r;
    }
    LoadRange(*r);
    return r->glyphs.Find(ch);
}

const u8* CIGrFont::GlyphBytes(const FontGlyph& g, u32* size) const {
    const FontRange& r = m_ranges[g.rangeIndex];
    *size = r.bytes.Count();
    return r.bytes.Ptr();
}

// Decoded glyphs are appended to one byte buffer, each as a header followed by width * height
// pixels. The map holds start positions and not pointers, because growing the buffer can move it.
// For the same reason the returned pointer lasts only until the next call.
const u8* CIGrFont::GlyphPixels(const FontGlyph& g, FntGlyphHeader* header) {
    constexpr u32 BAD = 0xFFFFFFFF;
    FontRange& r = m_ranges[g.rangeIndex];
    // The entry starts as BAD and is overwritten only after a successful decode, so a record that
    // fails is remembered and not decoded again.
    const auto [at, added] = r.decodedAt.try_emplace(g.offset, BAD);
    if (added) {
        FntGlyphHeader h;
        if (FntRecordHeader(r.bytes.Ptr(), r.bytes.Count(), g.offset, &h)) {
            const size_t start = r.decoded.size();
            r.decoded.resize(start + sizeof h + (size_t)h.width * h.height);
            if (FntRecordDecode(r.bytes.Ptr(), r.bytes.Count(), g.offset, &h, r.decoded.data() + start + sizeof h,
                                h.width)) {
                std::memcpy(r.decoded.data() + start, &h, sizeof h);
                at->second = (u32)start;
            } else {
                // Takes back the space reserved for the failed glyph, so the next one starts where
                // this one would have.
                r.decoded.resize(start);
            }
        }
    }
    if (at->second == BAD)
        return nullptr;
    // Copied rather than cast, since a header can start at any byte of the buffer and need not be
    // aligned.
    std::memcpy(header, r.decoded.data() + at->second, sizeof *header);
    return r.decoded.data() + at->second + sizeof *header;
}

// Splits the cell height into four quarters and records, for each one, the first inked column and
// the inked width. LayoutChar uses these to slide letters together where their shapes allow it.
void CIGrFont::ComputeProfile(const FontRange& r, FontGlyph& g, u16 ch) const {
    FntGlyphHeader h;
    FntRecordHeader(r.bytes.Ptr(), r.bytes.Count(), g.offset, &h);  // indexed: cannot fail
    FntProfile& p = g.profile;
    if (!Profiled(ch)) {
        // A character that is not a letter gets its full width in each quarter, so it acts as a
        // solid box.
        for (u32 q = 0; q < 4; ++q) {
            p.left[q] = 0;
            p.extent[q] = h.width;
        }
        p.valid = 0;
        return;
    }
    u8 pixels[128 * 128];
    FntRecordDecode(r.bytes.Ptr(), r.bytes.Count(), g.offset, &h, pixels, h.width);
    u32 lo[4], hi[4];
    bool any[4] = {};
    for (u32 row = 0; row < h.height; ++row) {
        // A glyph that reaches below its cell counts in the last quarter.
        const u32 q = std::min<u32>(3, (h.top + row) * 4 / m_cellDims[1]);
        for (u32 c = 0; c < h.width; ++c) {
            if (pixels[row * h.width + c] < m_threshold)
                continue;
            if (!any[q]) {
                any[q] = true;
                lo[q] = hi[q] = c;
            }
            lo[q] = std::min(lo[q], c);
            hi[q] = std::max(hi[q], c);
        }
    }
    for (u32 q = 0; q < 4; ++q) {
        p.left[q] = any[q] ? lo[q] : 0;
        // Ink from column 3 to 9 gives left 3 and extent 7. An extent of 0 marks a quarter without
        // ink, which the layout skips.
        p.extent[q] = any[q] ? hi[q] - lo[q] + 1 : 0;
    }
    p.valid = 1;
}

// Derives the levels from the histograms of all ranges together, then rebuilds each profile,
// because the ink threshold depends on the levels. Levels whose automatic flag is off keep their
// present value.
void CIGrFont::UpdateMetrics() {
    ASSERTMSG(m_dirty, "m_dirty");
    m_dirty = 0;
    u32 black = m_levels.black, edge = m_levels.edge, normal = m_levels.normal, bright = m_levels.bright;
    if (m_autoFlags & 0xF) {
        // The starting values are the neutral ones for what follows: normal is the minimum over
        // the ranges, edge and bright are maxima.
        if (m_autoFlags & FONT_AUTO_NORMAL)
            normal = 255;
        if (m_autoFlags & FONT_AUTO_EDGE)
            edge = 0;
        if (m_autoFlags & FONT_AUTO_BRIGHT)
            bright = 0;
        for (const FontRange& r : m_ranges) {
            u32 hist[256];
            FntHistBuild(r.bytes.Ptr(), r.bytes.Count(), hist);
            if (m_autoFlags & FONT_AUTO_NORMAL)
                normal = std::min(normal, FntHistPeak(hist, FntHistPercentile(hist, 1, 254, 50), 254));
            // Edge is sought below normal and bright above it. With normal at 200 the windows are
            // 1 to 199 and 201 to 255. The limits keep them inside 1 to 255 when normal lies at
            // either end.
            const u32 lo = normal > 1 ? normal - 1 : normal;
            const u32 hi = normal < 255 ? normal + 1 : normal;
            if (m_autoFlags & FONT_AUTO_BLACK)
                black = 0;
            if (m_autoFlags & FONT_AUTO_EDGE)
                edge = std::max(edge, FntHistPercentile(hist, 1, lo, 90));
            if (m_autoFlags & FONT_AUTO_BRIGHT)
                bright = std::max(bright, FntHistPercentile(hist, hi, 255, 95));
        }
    }
    // Pixels at or above the midpoint count as ink in the profiles. The fixed levels, black 0 and
    // edge 255, give 127.
    m_threshold = (u8)((black + edge) / 2);
    edge = std::max(edge, black);
    bright = std::max(bright, normal);
    m_levels = {(u8)black, (u8)edge, (u8)normal, (u8)bright};
    for (FontRange& r : m_ranges)
        r.glyphs.ForEach([&](u16 ch, FontGlyph& g) { ComputeProfile(r, g, ch); });
    // Rounded up: a cell height of 21 gives a spacing of 44 / 24 = 1, and 25 gives 2. The space
    // width below is a quarter of the height, also rounded up, so 21 gives 6.
    if (m_autoFlags & FONT_AUTO_SPACING)
        m_spacing = (m_cellDims[1] + 23) / 24;
    if (m_autoFlags & FONT_AUTO_SPACE)
        m_spaceWidth = (m_cellDims[1] + 3) / 4;
}

// Copies the spacing into the layout, so the metrics must be current before this call; m_spacing
// is 0 until the first UpdateMetrics.
void CIGrFont::LayoutStart(Layout* l, u32 flags, u32 penStart) const {
    l->pen.x = penStart;
    for (u32& e : l->pen.edge)
        e = penStart;
    l->gap = m_spacing + ((flags & GR_FONT_BOLD) ? 1 : 0);
    l->fits = true;
    l->afterMarker = false;
    l->flags = flags;
}

// Places one character against the right end reached in each quarter, then moves the pen and those
// ends past it. Characters must come in text order, since each result depends on the state left by
// the one before.
void CIGrFont::LayoutChar(Layout* l, u16 ch, FntPlaced* out) {
    FntPen& pen = l->pen;
    *out = {};
    // After a marker the test fails, so the second underscore of "__" is laid out as an ordinary,
    // marked character.
    if (ch == u'_' && (l->flags & GR_FONT_MNEMONIC) && !l->afterMarker) {
        l->afterMarker = true;
        out->marker = true;
        out->origin = pen.x;
        out->reach = pen.x;
        return;
    }
    out->marked = l->afterMarker;
    l->afterMarker = false;
    const FontGlyph* g = FindGlyph(ch);
    if (g && m_dirty)
        UpdateMetrics();  // a range loaded: its profiles are computed now
    // A space or a character without a glyph starts at the furthest end of any quarter and levels
    // all four, so nothing after it can slide back under earlier letters.
    if (!g) {
        u32 m = pen.x;
        for (u32 e : pen.edge)
            m = std::max(m, e);
        pen.x = m + m_spaceWidth;
        for (u32& e : pen.edge)
            e = m + m_spaceWidth;
        out->origin = m;
        out->reach = m + m_spaceWidth;
        l->fits = true;
        return;
    }
    const FntProfile& p = g->profile;
    const bool profiled = p.valid != 0;
    u32 gap, force;
    // A profiled glyph leaves its spacing in the pen and ends, so its successor adds none. After
    // an unprofiled glyph that spacing is missing, and a profiled one adds it here.
    if (profiled && !l->fits) {
        gap = l->gap;
        force = 0;
    } else {
        gap = 0;
        force = l->fits ? 1 : 0;
    }
    u32 x = pen.x;
    // Two unprofiled characters in a row are simply set side by side; all four ends are equal
    // then, so the first one stands for the rest.
    if (!profiled && !force) {
        x = std::max(x, pen.edge[0]) + gap;
    } else {
        u32 m = 0;
        for (u32 q = 0; q < 4; ++q) {
            if (!p.extent[q])
                continue;
            // An end at 12 and a left margin of 3 let the glyph start at 9. When the margin
            // exceeds the end, the subtraction would wrap to a huge unsigned value, so the end
            // itself is used.
            x = std::max(x, p.left[q] > pen.edge[q] ? pen.edge[q] : pen.edge[q] - p.left[q]);
            m = std::max(m, p.left[q] + p.extent[q]);
        }
        x += gap;
        // Limits how far a glyph may slide under an overhang, also in quarters where it has no
        // ink. With a right end of 12 and an earlier end at 20, it starts no further left than 20
        // - 4 = 16.
        const u32 m3 = m / 3;
        for (u32 q = 0; q < 4; ++q)
            if (pen.edge[q] >= m3)
                x = std::max(x, pen.edge[q] - m3);
    }
    out->glyph = g;
    out->origin = x;
    // The spacing is added after the origin is taken, so it falls behind the glyph. With spacing
    // 1, origin 10, left 1 and extent 7, the ink fills columns 11 to 17 and the end becomes 11 + 8
    // = 19, leaving column 18 blank.
    const u32 d = profiled ? l->gap : ((l->flags & GR_FONT_BOLD) ? 1 : 0);
    x += d;
    pen.x = x;
    if (profiled) {
        u32 reach = x;
        for (u32 q = 0; q < 4; ++q) {
            pen.edge[q] = std::max(pen.edge[q] + d, x + (p.extent[q] ? p.left[q] + p.extent[q] : 0));
            reach = std::max(reach, pen.edge[q]);
        }
        out->reach = reach;
    } else {
        pen.edge[0] = std::max(pen.edge[0] + d, x + p.extent[0]);
        pen.edge[1] = pen.edge[2] = pen.edge[3] = pen.edge[0];
        out->reach = pen.edge[0];
    }
    l->fits = profiled;
}

// Lays the text out from pen 0 and stops before the first character whose reach passes maxWidth.
// The width includes the spacing behind the last character.
u32 CIGrFont::Measure(const char16_t* text, const char16_t* end, u32 maxWidth, u32 flags, u32* count) {
    UpdateMetricsIfDirty();
    Layout l;
    LayoutStart(&l, flags, 0);
    u32 width = 0, n = 0;
    for (const char16_t* c = text; c < end && *c; ++c) {
        FntPlaced placed;
        LayoutChar(&l, *c, &placed);
        if (placed.marker) {
            // A marker takes no width but is a character of the text, so the count remains usable
            // as an index into it.
            ++n;
            continue;
        }
        if (placed.reach > maxWidth)
            break;
        width = placed.reach;
        ++n;
    }
    if (count)
        *count = n;
    return width;
}

// ---- The public calls ------------------------------------------------------------------------

HGrFont GrFontCreate(int autoMetrics, const u32 cellDims[2]) {
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    u32 dims[2] = {cellDims[0], cellDims[1]};
    if (!dims[1]) {
        // Every quarter and scale divides by the cell height.
        LogMsg(2, "GrFontCreate: cell height 0 taken as 1");
        dims[1] = 1;
    }
    // Without automatic metrics only the spacing and space width are derived, so UpdateMetrics
    // skips the histograms and the levels keep their initial values.
    CIGrFont* font = new CIGrFont(autoMetrics ? 0xFFFFFFFF : FONT_AUTO_SPACING | FONT_AUTO_SPACE, dims);
    return HandleCreateAs<HGrFont>(font, "HGrFont", GR_FONT_KEY);
}

HGrFont GrFontCreateDefault() {
    static const u32 dims[2] = {18, 21};
    HGrFont h = GrFontCreate(0, dims);
    u32 size;
    const u8* bytes = GrFontDefaultGlyphs(&size);
    GrFontFromHandle(h)->AddDataRange(33, bytes, size);
    return h;
}

void GrFontAddRange(HGrFont font, u16 firstChar, u16 termChar, const char16_t* fileName) {
    CIGrFont* f = GrFontFromHandle(font);
    ASSERTMSG(f, "ptr");
    ASSERTMSG(fileName, "fileName");
    // Such a range could hold no character, and a reversed one would wrap the unsigned size
    // computed in AddFileRange.
    if (termChar <= firstChar) {
        LogMsg(2, "GrFontAddRange: empty range 0x%x - 0x%x refused", firstChar, termChar);
        return;
    }
    f->AddFileRange(firstChar, termChar, fileName);
}

void GrFontGetCellSize(u32 out[2], HGrFont font) {
    CIGrFont* f = GrFontFromHandle(font);
    ASSERTMSG(f, "ptr");
    out[0] = f ? f->m_cellDims[0] : 0;
    out[1] = f ? f->m_cellDims[1] : 0;
}

void GrFontMeasureText(HGrFont font, const char16_t* text, u32 length, float maxWidth, float height, u32 flags,
                       u32* chars, float* width) {
    CIGrFont* f = GrFontFromHandle(font);
    ASSERTMSG(f, "ptr");
    ASSERTMSG(text, "text");
    ASSERTMSG(height > 0, "height > 0");
    ASSERTMSG(chars || width, "chars || width");
    const float cellHeight = (float)f->m_cellDims[1];
    // Converts the limit to font pixels, rounded to the nearest. For cell height 21, height 10.5
    // and a width of 50 this is 1055.25 / 10.5 = 100.5, cut to 100.
    const float px = (maxWidth * cellHeight + height * 0.5f) / height;
    // Converting a float outside the range of u32 is undefined, so it is clamped first. The
    // negated test also sends NaN to 0.
    const u32 maxPx = !(px > 0.0f) ? 0 : px >= 4294967296.0f ? 0xFFFFFFFF : (u32)px;
    const u32 measured = f->Measure(text, text + length, maxPx, flags, chars);
    if (width)
        *width = (float)measured * height / cellHeight;
}

void GrFontPurgeRanges() {
    FontState& s = State();
    for (CIGrFont* f = s.fonts.Head(); f; f = s.fonts.Next(f)) {
        for (FontRange& r : f->m_ranges) {
            // Only ranges read from a file qualify, as in-memory ones have nothing to be read from
            // again. The unsigned difference stays right when the millisecond clock wraps.
            if (r.state == FONT_RANGE_LOADED && s.frameTime - r.lastUse > FONT_PURGE_MS) {
                r.glyphs.Clear();
                r.bytes.SetAlloc(0, 0);
                r.decodedAt.clear();
                // clear() would keep the capacity; swapping with an empty vector gives the memory
                // back.
                std::vector<u8>().swap(r.decoded);
                // The range stays in the list with its name and limits, so cached range pointers
                // remain valid and the next lookup reads the file again. Glyph pointers taken
                // earlier do not survive.
                r.state = FONT_RANGE_PURGED;
            }
        }
    }
}

void GrFontCountBuild() {
    ++State().buildCalls;
}

// Keeps a running total of text builds that drains by one a frame, so one build per frame never
// raises it. At 60 builds a frame, the first busy frame is left out and each later one adds a net
// 59, which reaches 800 in the fifteenth.
void GrFontEndFrame() {
    FontState& s = State();
    const u32 sheets = GrFontSheetCount();
    GrPerfCount(GR_COUNTER_FONT_PAGES, sheets);
    u32 calls = s.buildCalls;
    if (calls > 50) {
        // A single burst after quiet frames is forgiven; busyFrames falls by one per quiet frame,
        // so the next burst is forgiven only once it is back at 0.
        if (s.busyFrames++ == 0)
            calls = 0;
    } else if (s.busyFrames) {
        --s.busyFrames;
    }
    s.accumulator += calls;
    s.buildCalls = 0;
    const u32 now = TimeGetMs();
    if (s.accumulator >= 800) {
        // Callers that rebuild text every frame: worth a debug warning only, which is empty.
        s.accumulator = 0;
    } else if (s.haveFrameTime && now - s.frameTime > 100) {
        s.accumulator = 0;
    } else if (s.accumulator) {
        --s.accumulator;
    }
    s.frameTime = now;
    s.haveFrameTime = true;
}
