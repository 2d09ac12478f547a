// Broadcasting a payload of a few words, as the game's clients tell the windows of a change.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Base/Rtl/Assert.h"
#include "Engine/Frame/Frame.h"

// Broadcasts `msgId` with the words as its payload (wparam: the words, lparam: their count).
inline void FrameBroadcastWords(u32 msgId, std::initializer_list<uintptr_t> words) {
    uintptr_t payload[16] = {};
    ASSERT(words.size() <= std::size(payload));
    std::copy(words.begin(), words.end(), payload);
    FrameBroadcast(msgId, (uintptr_t)payload, (uintptr_t)words.size());
}

// A float carried in a payload word (its bits in the low 32).
inline float FrameWordFloat(uintptr_t word) {
    const uint32_t bits = (uint32_t)word;
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}
