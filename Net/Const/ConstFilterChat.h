// The built-in chat filter: masks listed words with '-' before the user's own filter applies.
#pragma once

#include "Base/Rtl/Types.h"

// A node of the word trie (10 bytes).
struct ConstFilterNode {
    u16 ch;          // UTF-16 unit, normalised
    u16 firstChild;  // children are consecutive and sorted by character
    u16 childCount;
    u8 action[3];  // per filter level 1..3
    u8 reserved;
};
static_assert(sizeof(ConstFilterNode) == 10);

// Node actions.
enum : u8 {
    FILTER_ACTION_NONE = 0,
    FILTER_ACTION_NO_SPACE = 1,    // a word ends here if the match holds no space
    FILTER_ACTION_ANY = 2,         // a word ends here
    FILTER_ACTION_WORD_START = 3,  // as 1, and the match starts a word
    FILTER_ACTION_WHOLE_WORD = 4,  // as 3, and a space or the end follows
};

extern const ConstFilterNode g_constFilterNodes[];
extern const u32 g_constFilterNodeCount;
extern const u32 g_constFilterRootCount;  // the root's children are nodes 0..count-1

// The character as the filter compares it: full-width ASCII, upper case, katakana and
// half-width katakana folded; punctuation and symbols become a space.
char16_t ConstFilterNormalize(char16_t ch);

// Masks the listed words of a terminated text in place for level 1, 2 or 3; other levels
// leave the text unchanged.
void ConstFilterChatApply(char16_t* text, u32 level);
