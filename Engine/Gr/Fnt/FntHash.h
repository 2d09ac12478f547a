// The glyph table of a font range: one entry per character, hashed by the character under a
// power-of-two mask; a slot that is taken moves its occupant to an overflow entry at the end, so
// the newest glyph heads its chain.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"

// Where a glyph's columns reach, per quarter of the cell height (quarter 0 at the top), for the
// kerning; a plain profile (valid 0) spans the whole bitmap width in all four.
struct FntProfile {
    u32 left[4];
    u32 extent[4];
    u32 valid;
};

struct FontGlyph {
    u32 offset;  // of the glyph's record in the range's bytes
    FntProfile profile;
    u32 rangeIndex;
};

class CFntHash {
public:
    explicit CFntHash(u32 mask = 2047) : m_mask(mask) {}

    // ch must not be 0.
    void Insert(u16 ch, const FontGlyph& glyph);
    // Null for ch 0, an empty table or a character not in it.
    FontGlyph* Find(u16 ch);
    void Clear() { m_entries.clear(); }
    bool Empty() const { return m_entries.empty(); }
    u32 Mask() const { return m_mask; }
    template <class F>
    void ForEach(F&& f) {
        for (Entry& e : m_entries)
            if (e.ch)
                f(e.ch, e.glyph);
    }

private:
    struct Entry {
        FontGlyph glyph;
        u16 ch;     // 0: empty slot
        u32 next;   // index of the next entry of the chain; 0 ends it
    };
    std::vector<Entry> m_entries;
    u32 m_mask;
};

// The smallest power of two of at least n, minus 1: a table mask for n characters.
u32 FntHashMaskFor(u32 n);
