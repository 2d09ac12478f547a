// The input-method records: composition, candidates and reading, laid out for the event layer.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Platform/Ime/Ime.h"

namespace {

void PutWords(u8* block, const u32* words, u32 n) {
    std::memcpy(block, words, 4 * (size_t)n);
}

// Copies the bytes out, so the record needs no particular alignment.
u32 Word(const void* record, u32 index) {
    u32 w;
    std::memcpy(&w, static_cast<const u8*>(record) + 4 * index, 4);
    return w;
}

}  // namespace

u32 ImeClauseAttribute(u32 attribute) {
    return attribute <= 5 ? attribute : 6;
}

void* ImeBuildComposition(const ImeComposition& state) {
    ASSERTMSG(state.text.Count() >= 1, "text.Count()");
    const u32 clauses = std::min(state.clauses.Count(), IME_MAX_CLAUSES);
    // The terminator is counted. The text "ab" with one clause has 6 text bytes and 12 clause
    // bytes, so the block is 36 + 18 = 54 bytes long.
    const u32 textBytes = state.text.Count() * 2;
    const u32 clauseBytes = clauses * 12;
    u8* block = static_cast<u8*>(MemAlloc(36 + (size_t)textBytes + clauseBytes, 0, __FILE__, __LINE__));
    const u32 head[9] = {state.start, state.end, state.cursor, state.composing, state.koreanCursor, clauses,
                         textBytes, clauseBytes, textBytes + clauseBytes};
    PutWords(block, head, 9);
    std::memcpy(block + 36, state.text.Ptr(), textBytes);
    for (u32 i = 0; i < clauses; ++i) {
        const ImeClause& c = state.clauses[i];
        const u32 words[3] = {c.start, c.end, ImeClauseAttribute(c.attribute)};
        // Clauses follow the text without padding and may start off a 4-byte boundary, at offset
        // 42 for "ab"; hence the byte copy.
        PutWords(block + 36 + textBytes + 12 * (size_t)i, words, 3);
    }
    return block;
}

void* ImeBuildCandidates(const ImeCandidatePage& page, u32 language, bool identityKnown) {
    const u32 pageSize = std::min(page.pageSize, IME_MAX_PAGE);
    const u32 copied = std::min(std::min(page.stringCount, pageSize), IME_MAX_PAGE);
    TArray<char16_t> strings{256};
    for (u32 i = 0; i < copied; ++i) {
        const char16_t* s = page.strings[i];
        u32 kept = 0;
        // The limit counts kept units, not those read, so " a b" is stored as "ab". A null string
        // becomes an empty one, which keeps the number of strings equal to the count in the head.
        for (; s && *s && kept < IME_MAX_STRING; ++s) {
            if (*s > 32) {
                strings.Add(*s);
                ++kept;
            }
        }
        strings.Add(u'\0');
    }
    const bool chinese = language == IME_LANG_CHT || language == IME_LANG_CHS;
    // The -1 applies to Korean whatever identityKnown says, and to Chinese only when it is false;
    // other languages pass the page's selection through.
    const i32 selection = language == IME_LANG_KOREAN || (chinese && !identityKnown) ? -1 : page.selection;
    const u32 bytes = strings.Bytes();
    u8* block = static_cast<u8*>(MemAlloc(32 + (size_t)bytes, 0, __FILE__, __LINE__));
    const u32 head[8] = {page.layout, page.count, page.flag2, (u32)selection, page.pageStart, pageSize, copied, bytes};
    PutWords(block, head, 8);
    if (bytes)
        std::memcpy(block + 32, strings.Ptr(), bytes);
    return block;
}

void* ImeBuildReading(const char16_t* text, u32 length, bool horizontal, i32 errorIndex) {
    length = std::min(length, IME_MAX_STRING);
    u8* block = static_cast<u8*>(MemAlloc(16 + 4 * (size_t)length, 0, __FILE__, __LINE__));
    // The last word is the size of what follows the head: 2 characters give 8 bytes in a block of
    // 24.
    const u32 head[4] = {horizontal ? 1u : 0u, length, (u32)errorIndex, 4 * length};
    PutWords(block, head, 4);
    for (u32 i = 0; i < length; ++i) {
        const u16 unit[2] = {(u16)text[i], 0};
        std::memcpy(block + 16 + 4 * (size_t)i, unit, 4);
    }
    return block;
}

u32 ImeRepage(u32 count, const u32* pageSizes, u32 pages, TArray<u32>* starts) {
    ASSERTMSG(starts, "starts");
    u32 size = 9;
    for (u32 i = 0; i < pages; ++i) {
        if (pageSizes[i] >= 10)
            size = 10;
    }
    starts->SetCount(0);
    // The test for 0 gives an empty list one page, starting at 0. For 20 candidates the starts are
    // 0, 9, 18 with pages of 9, and 0, 10 with pages of 10.
    for (u32 start = 0; start < count || start == 0; start += size) {
        starts->Add(start);
        if (count == 0)
            break;
    }
    return size;
}

u32 ImeRecordBytes(int type, const void* record) {
    // Each builder stores its payload size in the head word read here, so a change to a head
    // layout must be matched here. Types without a block built above give 0.
    switch (type) {
    case IME_RECORD_COMPOSITION: return 36 + Word(record, 8);
    case IME_RECORD_CANDIDATES_CHANGE:
    case IME_RECORD_CANDIDATES_OPEN: return 32 + Word(record, 7);
    case IME_RECORD_READING: return 16 + Word(record, 3);
    default: return 0;
    }
}
