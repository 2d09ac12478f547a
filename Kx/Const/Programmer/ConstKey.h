// Names of keys and game actions, and the default key bindings.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 CONST_KEYS = 117;  // the input layer's key codes 0..116
constexpr u32 CONST_KEY_FIRST = 128;
constexpr u32 CONST_KEY_TERM = 298;
constexpr u32 CONST_KEY_ACTIONS = CONST_KEY_TERM - CONST_KEY_FIRST;

struct ConstKeyInfo {
    u32 name;
    u32 second;
};

// The coded name of a key (below CONST_KEYS) or of an action (CONST_KEY_FIRST up to
// CONST_KEY_TERM).
const char16_t* ConstKeyGetName(u32 key);
const char16_t* ConstKeyGetActionName(u32 action);
const ConstKeyInfo* ConstKeyGetInfo(u32 action);
// The coded text describing an action (CONST_KEY_FIRST up to CONST_KEY_TERM).
const char16_t* ConstKeyGetDescription(u32 action);
// The name text of a key below CONST_KEYS.
u32 ConstKeyGetNameText(u32 key);
// CONST_KEYS words: the action each key triggers by default (below CONST_KEYS: none).
const u32* ConstKeyGetDefaults();
