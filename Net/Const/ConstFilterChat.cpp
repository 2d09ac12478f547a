// The built-in chat filter.
#include "Net/Const/ConstFilterChat.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

// Half-width katakana U+FF66..U+FF9F -> U+3041 plus this offset.
const u8 s_halfWidthKana[58] = {81, 0,  2,  4,  6,  8,  66, 68, 70, 34, 91, 1,  3,  5,  7,
                                9,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 37,
                                39, 41, 42, 43, 44, 45, 46, 49, 52, 55, 58, 61, 62, 63, 64,
                                65, 67, 69, 71, 72, 73, 74, 75, 76, 78, 82, 90, 91};

// Slots are reused in a ring, one per non-space character, so a candidate can be followed only
// until 17 further ones have started.
constexpr u32 FILTER_SLOTS = 17;
constexpr u32 NO_MATCH = ~0u;

// One candidate match, begun at `start` and walked down the node tree a character at a time;
// `children` and `childCount` are the nodes that may come next.
struct Slot {
    bool active;
    bool startsWord;
    u32 start;
    u32 matchEnd;  // one past the last character of the longest match, or NO_MATCH
    const ConstFilterNode* children;
    u32 childCount;
};

// Binary search, so siblings must be stored in ascending `ch` order. A count of 0 gives nullptr,
// which is how a candidate ends after a leaf.
const ConstFilterNode* FindChild(const ConstFilterNode* children, u32 count, char16_t ch) {
    u32 lo = 0, hi = count;
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (children[mid].ch == ch)
            return &children[mid];
        if (children[mid].ch < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

bool SpanHasSpace(const char16_t* norm, u32 start, u32 end) {
    for (u32 i = start; i < end; ++i)
        if (norm[i] == u' ')
            return true;
    return false;
}

// Call only with a `matchEnd` other than NO_MATCH, which would run the loop off the text.
// Separators inside the match keep their original character.
void Mask(char16_t* text, const char16_t* norm, const Slot& slot) {
    for (u32 i = slot.start; i < slot.matchEnd; ++i)
        if (norm[i] != u' ')
            text[i] = u'-';
}

}  // namespace

// Maps one character to exactly one, so an index into the normalized copy is also valid in the
// text.
char16_t ConstFilterNormalize(char16_t ch) {
    // Must come before the case folding: U+FF21 becomes 'A' here and 'a' below.
    if (ch >= 0xFF01 && ch <= 0xFF5E)
        ch = (char16_t)(ch - 0xFF01 + 0x21);
    if (ch >= u'A' && ch <= u'Z')
        return (char16_t)(ch - u'A' + u'a');
    if (ch <= 0xFF) {
        if ((ch >= 0x20 && ch <= 0x2F) || (ch >= 0x3A && ch <= 0x40) || (ch >= 0x5B && ch <= 0x60) ||
            (ch >= 0x7B && ch <= 0xBF))
            return u' ';
        return ch;
    }
    if ((ch >= 0x3000 && ch <= 0x301F) || (ch >= 0x2010 && ch <= 0x2670) || (ch >= 0xFF61 && ch <= 0xFF65))
        return u' ';
    if (ch >= 0x30A1 && ch <= 0x30F6)
        return (char16_t)(ch - 0x60);
    // For example, U+FF71 has index 11 and offset 1, giving U+3042, the same result as U+30A2
    // above.
    if (ch >= 0xFF66 && ch <= 0xFF9F)
        return (char16_t)(0x3041 + s_halfWidthKana[ch - 0xFF66]);
    return ch;
}

void ConstFilterChatApply(char16_t* text, u32 level) {
    ASSERT(text);
    if (level < 1 || level > 3)
        return;
    // Levels 1 to 3 select `action[0]` to `action[2]` of a node.
    const u32 act = level - 1;

    u32 length = 0;
    while (text[length])
        ++length;
    char16_t* norm = static_cast<char16_t*>(MEMALLOC((length + 1) * sizeof(char16_t), 0));
    for (u32 i = 0; i <= length; ++i)
        norm[i] = ConstFilterNormalize(text[i]);

    Slot slots[FILTER_SLOTS] = {};
    u32 next = 0;
    // Runs onto the terminating zero, which normalizes to itself; finding no child for it ends the
    // remaining candidates and masks their matches.
    for (u32 pos = 0; pos <= length; ++pos) {
        char16_t ch = norm[pos];
        if (ch != u' ') {
            Slot& slot = slots[next];
            next = (next + 1) % FILTER_SLOTS;
            slot.active = true;
            slot.startsWord = pos == 0 || norm[pos - 1] == u' ';
            slot.start = pos;
            slot.matchEnd = NO_MATCH;
            slot.children = g_constFilterNodes;
            slot.childCount = g_constFilterRootCount;
        }
        // Includes the slot just started, whose first character is looked up among the root nodes
        // in this same pass.
        for (Slot& slot : slots) {
            if (!slot.active)
                continue;
            const ConstFilterNode* node = FindChild(slot.children, slot.childCount, ch);
            if (!node) {
                // Masking waits until the candidate can go no further, so the longest match wins.
                // It changes only `text`, so overlapping candidates still see the unmasked
                // characters in `norm`.
                if (slot.matchEnd != NO_MATCH)
                    Mask(text, norm, slot);
                slot.active = false;
                continue;
            }
            slot.children = g_constFilterNodes + node->firstChild;
            slot.childCount = node->childCount;
            bool ends = false;
            switch (node->action[act]) {
                case FILTER_ACTION_NO_SPACE:
                    ends = !SpanHasSpace(norm, slot.start, pos + 1);
                    break;
                case FILTER_ACTION_ANY:
                    ends = true;
                    break;
                case FILTER_ACTION_WORD_START:
                    ends = slot.startsWord && !SpanHasSpace(norm, slot.start, pos + 1);
                    break;
                // `pos + 1` is at most the index of the terminating zero, provided that no node
                // has a zero `ch`.
                case FILTER_ACTION_WHOLE_WORD:
                    ends = slot.startsWord && !SpanHasSpace(norm, slot.start, pos + 1) &&
                           (norm[pos + 1] == u' ' || norm[pos + 1] == 0);
                    break;
                default:
                    break;
            }
            if (ends)
                slot.matchEnd = pos + 1;
        }
    }
    MemFree(norm);
}
