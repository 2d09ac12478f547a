/*
 * Finds the display name of a key or a game action as coded text. Both share one number space,
 * with keys below CONST_KEYS and actions from CONST_KEY_FIRST, so the key name lookup hands larger
 * values on to the action lookup. A key that types a visible character is named by that character,
 * others by a table text, with a number filled in for runs such as the function keys. The tables
 * come from the included data file and are indexed directly, so their order is part of the
 * numbering.
 */
#include "Kx/Const/Programmer/ConstKey.h"

#include <iterator>

#include "Base/Os/Linux/OsKeyChar.h"
#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Assert.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstTextIds.h"

namespace {

#include "Kx/Const/Programmer/ConstKeyData.inc"

// A table that gains or loses a row without its count changing stops the build here.
static_assert(std::size(s_keyName) == CONST_KEYS);
static_assert(std::size(s_keyInfo) == CONST_KEY_ACTIONS);
static_assert(std::size(s_keyDefaults) == CONST_KEYS);

// Action runs named with their position: the first action of the run is number `base`.
struct NumberedRun {
    // Both ends are inclusive. In the run {198, 201, 9}, action 199 shows 199 - 198 + 9 = 10.
    u32 first, last, base;
};
constexpr NumberedRun s_numbered[] = {
    {129, 132, 1}, {150, 157, 1}, {164, 171, 1}, {180, 181, 1}, {198, 201, 9},
};
// Seven blocks of eight actions named with the position in the block and the block number.
constexpr u32 s_blocks[] = {229, 237, 245, 262, 270, 278, 286};
constexpr u32 BLOCK_SIZE = 8;

// Space, control characters and DEL show nothing readable, so such keys fall back to their table
// name.
bool IsPrintable(u32 c) {
    return c > 32 && c != 127;
}

}  // namespace

u32 ConstKeyGetNameText(u32 key) {
    ASSERTMSG(key < CONST_KEYS, "key < arrsize(s_keyName)");
    return s_keyName[key];
}

const ConstKeyInfo* ConstKeyGetInfo(u32 action) {
    ASSERTMSG(action >= CONST_KEY_FIRST, "key >= CONST_KEY_FIRST");
    ASSERTMSG(action < CONST_KEY_TERM, "key < CONST_KEY_TERM");
    ASSERTMSG(action - CONST_KEY_FIRST < std::size(s_keyInfo), "key - CONST_KEY_FIRST < arrsize(s_keyInfo)");
    return &s_keyInfo[action - CONST_KEY_FIRST];
}

const char16_t* ConstKeyGetDescription(u32 action) {
    return TextEncodeId(ConstKeyGetInfo(action)->second);
}

const char16_t* ConstKeyGetActionName(u32 action) {
    // The range asserts in ConstKeyGetInfo also cover the run and block searches below.
    const u32 name = ConstKeyGetInfo(action)->name;
    for (const NumberedRun& run : s_numbered)
        if (action >= run.first && action <= run.last)
            return TextEncode(name, TEXT_PARAM_NUM1, action - run.first + run.base, 0u);
    // Action 239 lies in the second block, which starts at 237: its position is 3 and its block
    // number 2.
    for (u32 block = 0; block < std::size(s_blocks); ++block)
        if (action >= s_blocks[block] && action < s_blocks[block] + BLOCK_SIZE)
            return TextEncode(name, TEXT_PARAM_NUM1, action - s_blocks[block] + 1, TEXT_PARAM_NUM1 + 1, block + 1, 0u);
    return TextEncodeId(name);
}

const char16_t* ConstKeyGetName(u32 key) {
    // Values from 117 to 127 are neither keys nor actions and trip the assert in ConstKeyGetInfo.
    if (key >= CONST_KEYS)
        return ConstKeyGetActionName(key);
    // Keys in this numpad range skip the character lookup, so they keep their own table names
    // instead of a bare character.
    if (key < KEY_NUMPAD_ADD || key > KEY_NUMPAD_SUBTRACT) {
        const u32 c = OsKeyGetChar(key);
        // The text has room for one UTF-16 unit, so characters beyond 0xFFFF use the table name.
        if (IsPrintable(c) && c < 0x10000) {
            const char16_t text[2] = {(char16_t)c, 0};
            return TextEncode(CONST_TEXT_CHAR, TEXT_PARAM_LITERAL1, text, 0u);
        }
    }
    const u32 name = s_keyName[key];
    // The subtracted constants turn key codes into shown numbers: code 32 gives 1 here, and below
    // 95 gives 0 and 107 gives 1.
    if (key >= KEY_F1 && key <= KEY_F12)
        return TextEncode(name, TEXT_PARAM_NUM1, key - 31, 0u);
    if (key >= KEY_NUMPAD_0 && key <= KEY_NUMPAD_9)
        return TextEncode(name, TEXT_PARAM_NUM1, key - 95, 0u);
    if (key >= KEY_MOUSE_BASE && key <= 111)
        return TextEncode(name, TEXT_PARAM_NUM1, key - 106, 0u);
    return TextEncodeId(name);
}

const u32* ConstKeyGetDefaults() {
    return s_keyDefaults;
}
