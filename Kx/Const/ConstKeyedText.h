// Texts found by a key: records of four text ids, ordered by key; a key may have several.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 KEYED_TEXTS = 209;

struct ConstKeyedText {
    u32 key;
    u32 texts[4];
};

// The records of `key`, one a call: start with *cursor 0; null once they are done.
const ConstKeyedText* ConstKeyedTextFind(u32 key, u32* cursor);
