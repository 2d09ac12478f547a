// A chat filter list with a lookup of its entries, built once when the list is loaded, so that a
// line is compared only with the entries that can occur in it.
//
// Each entry is filed under a key: up to three characters of its word (ASCII case folded) that
// hold no dash. A line's keys are looked up at each of its positions, and only the entries found
// are walked, each at the positions its key gives, in list order. Censoring writes dashes, so it
// can break a key in the line but never make one: the result is exactly the list walk's
// (ChatFilterMatch), every counted occurrence included. A word made of dashes only has no key
// and is walked over the whole line.
#pragma once

#include <vector>

#include "Kx/Chat/ChatFilter.h"

constexpr u32 CHAT_FILTER_KEY_BITS = 16;  // of the key filter's hash

struct ChatFilterIndex {
    struct Posting {
        u32 entry;
        u32 offset;  // of the key in the entry's word
    };
    struct Slot {
        u64 key;  // 0: empty
        u32 first, count;  // postings, by entry
    };

    ChatFilterList entries;
    std::vector<Slot> slots;  // open addressing, a power of two long
    u32 slotShift = 0;        // 64 - log2 (slots)
    std::vector<u64> keyFilter;  // a bit set per hash of a key (empty without keys)
    // For keys of three characters, a bit per their low five bits each: found by shifts alone,
    // where the key filter's hash costs a multiply on the path of every place of the line.
    std::vector<u64> tripleFilter;
    std::vector<Posting> postings;
    std::vector<u32> unkeyed;  // entries walked over the whole line
    u32 keyLengths = 0;  // bit n: some key is n characters long
};

// Builds the index of list (a copy of it is kept).
void ChatFilterIndexBuild(ChatFilterIndex* index, const ChatFilterList& list);

// The same as ChatFilterMatch (text, index's list, censor).
bool ChatFilterIndexMatch(char16_t* text, const ChatFilterIndex& index, bool censor);
