/*
 * Keeps glyphs in a chained hash table inside one vector: Insert allocates the slots on first use
 * and Find follows the chain from the character's slot.
 */
#include "Engine/Gr/Fnt/FntHash.h"

#include "Base/Rtl/Assert.h"

void CFntHash::Insert(u16 ch, const FontGlyph& glyph) {
    ASSERTMSG(ch, "ch");
    if (m_entries.empty())
        m_entries.assign((size_t)m_mask + 1, Entry{});
    Entry& slot = m_entries[ch & m_mask];
    if (slot.ch) {
        m_entries.push_back(slot);
        m_entries[ch & m_mask].next = (u32)(m_entries.size() - 1);
    }
    // Indexed afresh because push_back may have moved the entries, leaving slot dangling.
    Entry& head = m_entries[ch & m_mask];
    head.glyph = glyph;
    head.ch = ch;
}

FontGlyph* CFntHash::Find(u16 ch) {
    if (!ch || m_entries.empty())
        return nullptr;
    u32 i = ch & m_mask;
    for (;;) {
        Entry& e = m_entries[i];
        if (e.ch == ch)
            return &e.glyph;
        // Index 0 can mark the end because overflow entries lie after the slots.
        if (!e.next)
            return nullptr;
        i = e.next;
    }
}

u32 FntHashMaskFor(u32 n) {
    u32 p = 1;
    while (p < n)
        p <<= 1;
    return p - 1;
}
