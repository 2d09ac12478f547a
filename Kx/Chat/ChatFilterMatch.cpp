#include "Kx/Chat/ChatFilterIndex.h"

#include <algorithm>
#include <climits>

#include "Base/Rtl/Assert.h"

namespace {

constexpr u32 KEY_UNITS = 3;
constexpr u32 WHOLE_LINE = UINT32_MAX;  // the position of an unkeyed entry's walk

// A key: its length in the low bits, then each folded character in 16 bits of its own.
u64 KeyAppend(u64 key, u32 units, char16_t c) {
    return (key & ~(u64)0xFFFF) | ((u64)c << (16 * (units + 1))) | (units + 1);
}

// The top bits of the product, which every bit of the key reaches.
size_t SlotOf(u64 key, u32 shift) {
    return (size_t)((key * 0x9E3779B97F4A7C15ull) >> shift);
}

constexpr u32 TRIPLE_BITS = 1u << 15;

u32 TripleBit(char16_t a, char16_t b, char16_t c) {
    return (u32)(a & 31) << 10 | (u32)(b & 31) << 5 | (c & 31);
}

// A bit of the key filter: most places of a line hold no key, and one bit test tells.
u32 FilterBit(u64 key) {
    return (u32)((key * 0xC2B2AE3D27D4EB4Full) >> (64 - CHAT_FILTER_KEY_BITS));
}

const ChatFilterIndex::Slot* Find(const ChatFilterIndex& index, u64 key) {
    const size_t mask = index.slots.size() - 1;
    for (size_t s = SlotOf(key, index.slotShift);; s = (s + 1) & mask) {
        const ChatFilterIndex::Slot& slot = index.slots[s];
        if (slot.key == key)
            return &slot;
        if (!slot.key)
            return nullptr;
    }
}

char16_t Fold(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

bool IsWordDelimiter(char16_t c) {
    switch (c) {
        case 0:
        case u' ':
        case u'"':
        case u',':
        case u'-':
        case u'.':
        case u':':
        case u';':
        case u'<':
        case u'>':
            return true;
        default:
            return false;
    }
}

// Whether entry counts at text + at: its word there ignoring ASCII case (the terminator ends any
// match), and for a whole-word entry a delimiter or the text's end on either side.
bool CountsAt(const char16_t* text, size_t at, const ChatFilterEntry& entry) {
    const size_t length = entry.word.size();
    for (size_t i = 0; i < length; ++i) {
        if (!text[at + i] || Fold(text[at + i]) != Fold(entry.word[i]))
            return false;
    }
    return entry.kind != CHAT_FILTER_WHOLE_WORD ||
           ((!at || IsWordDelimiter(text[at - 1])) && IsWordDelimiter(text[at + length]));
}

// Walks entry over the whole text, resuming past each censored occurrence: true when it
// suppressed the text.
bool Walk(char16_t* text, const ChatFilterEntry& entry, bool censor) {
    const size_t length = entry.word.size();
    for (size_t at = 0; text[at];) {
        if (!CountsAt(text, at, entry)) {
            ++at;
            continue;
        }
        if (!censor) {
            text[0] = 0;
            return true;
        }
        std::fill_n(text + at, length, u'-');
        at += length;
    }
    return false;
}

}  // namespace

bool ChatFilterMatch(char16_t* text, const ChatFilterList& list, bool censor) {
    ASSERT(text);
    for (const ChatFilterEntry& entry : list) {
        if (!entry.word.empty() && Walk(text, entry, censor))
            return true;
    }
    return false;
}

void ChatFilterIndexBuild(ChatFilterIndex* index, const ChatFilterList& list) {
    ASSERT(index);
    *index = ChatFilterIndex{};
    index->entries = list;
    struct Filed {
        u64 key;
        ChatFilterIndex::Posting posting;
    };
    std::vector<Filed> filed;
    for (u32 e = 0; e < (u32)list.size(); ++e) {
        const std::u16string& word = list[e].word;
        if (word.empty())
            continue;
        // The key: the start of the word's longest run without a dash.
        size_t best = 0, bestLength = 0;
        for (size_t i = 0; i < word.size();) {
            size_t j = i;
            while (j < word.size() && word[j] != u'-')
                ++j;
            if (j - i > bestLength) {
                best = i;
                bestLength = j - i;
            }
            i = j + 1;
        }
        if (!bestLength) {
            index->unkeyed.push_back(e);
            continue;
        }
        const u32 units = (u32)std::min<size_t>(bestLength, KEY_UNITS);
        u64 key = 0;
        for (u32 k = 0; k < units; ++k)
            key = KeyAppend(key, k, Fold(word[best + k]));
        index->keyLengths |= 1u << units;
        if (units == KEY_UNITS) {
            if (index->tripleFilter.empty())
                index->tripleFilter.assign(TRIPLE_BITS / 64, 0);
            const u32 bit = TripleBit(Fold(word[best]), Fold(word[best + 1]), Fold(word[best + 2]));
            index->tripleFilter[bit / 64] |= 1ull << (bit % 64);
        }
        filed.push_back({key, {e, (u32)best}});
    }
    std::stable_sort(filed.begin(), filed.end(), [](const Filed& a, const Filed& b) { return a.key < b.key; });
    size_t keys = 0;
    for (size_t i = 0; i < filed.size(); ++i)
        keys += !i || filed[i].key != filed[i - 1].key;
    size_t capacity = 16;
    u32 shift = 60;
    while (capacity < 2 * keys) {
        capacity *= 2;
        --shift;
    }
    index->slotShift = shift;
    index->slots.assign(capacity, {0, 0, 0});
    index->keyFilter.assign(keys ? (1u << CHAT_FILTER_KEY_BITS) / 64 : 0, 0);
    index->postings.reserve(filed.size());
    for (size_t i = 0; i < filed.size();) {
        const u64 key = filed[i].key;
        const u32 first = (u32)index->postings.size();
        for (; i < filed.size() && filed[i].key == key; ++i)
            index->postings.push_back(filed[i].posting);
        const u32 bit = FilterBit(key);
        index->keyFilter[bit / 64] |= 1ull << (bit % 64);
        size_t s = SlotOf(key, shift);
        while (index->slots[s].key)
            s = (s + 1) & (capacity - 1);
        index->slots[s] = {key, first, (u32)index->postings.size() - first};
    }
}

bool ChatFilterIndexMatch(char16_t* text, const ChatFilterIndex& index, bool censor) {
    ASSERT(text);
    if (index.entries.empty())
        return false;
    size_t length = 0;
    while (text[length])
        ++length;
    if (length >= WHOLE_LINE)
        return ChatFilterMatch(text, index.entries, censor);

    // The entries that may occur, each with a position where it may start: entry in the high
    // word, position in the low one, so that sorting gives list order and then text order.
    thread_local std::vector<u64> found;
    found.clear();
    for (u32 e : index.unkeyed)
        found.push_back((u64)e << 32 | WHOLE_LINE);
    // The entries of the key at i (which is key units long).
    const auto consider = [&](size_t i, u64 key) {
        const u32 bit = FilterBit(key);
        if (!(index.keyFilter[bit / 64] >> (bit % 64) & 1))
            return;
        const ChatFilterIndex::Slot* slot = Find(index, key);
        if (!slot)
            return;
        for (u32 p = slot->first; p < slot->first + slot->count; ++p) {
            const ChatFilterIndex::Posting& posting = index.postings[p];
            const size_t start = i - posting.offset;
            if (i >= posting.offset && start + index.entries[posting.entry].word.size() <= length)
                found.push_back((u64)posting.entry << 32 | start);
        }
    };
    for (u32 units = 1; units < KEY_UNITS; ++units) {
        if (!(index.keyLengths & (1u << units)))
            continue;
        for (size_t i = 0; i + units <= length; ++i) {
            u64 key = 0;
            for (u32 k = 0; k < units; ++k)
                key = KeyAppend(key, k, Fold(text[i + k]));
            consider(i, key);
        }
    }
    // Keys of three characters, the most: each character folded once, the three rolled along.
    if (index.keyLengths & (1u << KEY_UNITS) && length >= KEY_UNITS) {
        char16_t a = Fold(text[0]), b = Fold(text[1]);
        for (size_t i = 0; i + KEY_UNITS <= length; ++i) {
            const char16_t c = Fold(text[i + 2]);
            const u32 bit = TripleBit(a, b, c);
            if (index.tripleFilter[bit / 64] >> (bit % 64) & 1)
                consider(i, KeyAppend(KeyAppend(KeyAppend(0, 0, a), 1, b), 2, c));
            a = b;
            b = c;
        }
    }
    if (found.empty())
        return false;
    std::sort(found.begin(), found.end());

    // Each entry in list order at its positions in text order, on the text as the entries before
    // it left it; after a censored occurrence its walk resumes past it.
    for (size_t f = 0; f < found.size();) {
        const u32 e = (u32)(found[f] >> 32);
        const ChatFilterEntry& entry = index.entries[e];
        const size_t wordLength = entry.word.size();
        size_t resume = 0;
        for (; f < found.size() && (u32)(found[f] >> 32) == e; ++f) {
            const u32 at = (u32)found[f];
            if (at == WHOLE_LINE) {
                if (Walk(text, entry, censor))
                    return true;
                continue;
            }
            if (at < resume || !CountsAt(text, at, entry))
                continue;
            if (!censor) {
                text[0] = 0;
                return true;
            }
            std::fill_n(text + at, wordLength, u'-');
            resume = at + wordLength;
        }
    }
    return false;
}
