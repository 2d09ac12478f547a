// Key-code translation table and its two sorted copies.
#include "Base/Os/Linux/OsKeyCodes.h"

#include "Base/Rtl/Assert.h"

namespace {

// Translates between input codes and key codes in both directions and names the keys. The first
// use builds one table of pairs from four ranges and s_singles, then sorts one copy by each field;
// OsKeyFromInput and OsKeyToInput search the copy that suits them. OsKeyGetName does not use the
// pairs: it indexes name arrays by key code, so a key can have a name and no pair, as
// KEY_PRINT_SCREEN does.
constexpr u32 EXT = OS_KEY_EXTENDED;

// Ranges are expanded by the initialiser below; the singles follow in this order.
constexpr OsKeyPair s_singles[] = {
    {0x08, KEY_BACKSPACE},
    {0x14, KEY_CAPSLOCK},
    {0x11, KEY_CTRL},
    {0x1B, KEY_ESCAPE},
    {0x12, KEY_ALT},
    {0x0D, KEY_ENTER},
    {0x10, KEY_SHIFT},
    {0x20, KEY_SPACE},
    {0x09, KEY_TAB},
    {0x15, KEY_KANA},
    {0x19, KEY_KANJI},
    {0x6B, KEY_NUMPAD_ADD},
    {0x0C, 100},  // keypad 5 with Num Lock off
    {0x6E, KEY_NUMPAD_DECIMAL},
    {0x2E, KEY_NUMPAD_DECIMAL},
    {0x28, 97},
    {0x6F, KEY_NUMPAD_DIVIDE},
    {0x23, 96},
    {0x24, 102},
    {0x2D, 95},
    {0x25, 99},
    {0x6A, KEY_NUMPAD_MULTIPLY},
    {0x22, 98},
    {0x21, 104},
    {0x27, 101},
    {0x6D, KEY_NUMPAD_SUBTRACT},
    {0x26, 103},
    {0xBA, KEY_SEMICOLON},
    {0xBB, KEY_EQUALS},
    {0xBC, KEY_COMMA},
    {0xBD, KEY_MINUS},
    {0xBE, KEY_PERIOD},
    {0xBF, KEY_SLASH},
    {0xC0, KEY_GRAVE},
    {0xDB, KEY_LEFT_BRACKET},
    {0xDC, KEY_BACKSLASH},
    {0xDD, KEY_RIGHT_BRACKET},
    {0xDE, KEY_QUOTE},
    {EXT | 0x2E, KEY_DELETE},
    {EXT | 0xBF, KEY_NUMPAD_DIVIDE},
    {EXT | 0x28, KEY_DOWN},
    {EXT | 0x23, KEY_END},
    {EXT | 0x24, KEY_HOME},
    {EXT | 0x2D, KEY_INSERT},
    {EXT | 0x25, KEY_LEFT},
    {EXT | 0x22, KEY_PAGE_DOWN},
    {EXT | 0x90, KEY_NUMLOCK},
    {EXT | 0x21, KEY_PAGE_UP},
    {EXT | 0x0D, KEY_NUMPAD_ENTER},
    {EXT | 0x27, KEY_RIGHT},
    {EXT | 0x26, KEY_UP},
    {EXT | 0x11, KEY_RIGHT_CTRL},
    {EXT | 0x12, KEY_RIGHT_ALT},
};

// Letters, digits, numpad digits and function keys make 58 pairs, and s_singles adds 53. A new
// single changes the total, so the assertion below must change with it.
constexpr u32 KEY_PAIRS = 26 + 10 + 10 + 12 + arrsize(s_singles);
static_assert(KEY_PAIRS == 111);

struct KeyTables {
    OsKeyPair table[KEY_PAIRS];
    OsKeyPair byKey[KEY_PAIRS];
    OsKeyPair byInput[KEY_PAIRS];
    u32 count = 0;

    void Add(u32 input, u32 key) { table[count++] = {input, key}; }

    // Insertion sort; with a strict less, equal items keep their table order, so pairs that share
    // a key code stay in the order they were added.
    template <typename Less>
    static void Sort(OsKeyPair* pairs, u32 count, Less less) {
        for (u32 i = 1; i < count; ++i) {
            OsKeyPair item = pairs[i];
            u32 j = i;
            for (; j > 0 && less(item, pairs[j - 1]); --j)
                pairs[j] = pairs[j - 1];
            pairs[j] = item;
        }
    }

    KeyTables() {
        for (u32 c = 0x41; c <= 0x5A; ++c)
            Add(c, c);
        for (u32 c = 0x30; c <= 0x39; ++c)
            Add(c, c);
        // 0x65 gives 95 + 5 = 100, the code that the single 0x0C also gives; each numpad digit has
        // two such input codes.
        for (u32 c = 0; c < 10; ++c)
            Add(0x60 + c, KEY_NUMPAD_0 + c);
        for (u32 c = 0; c < 12; ++c)
            Add(0x70 + c, KEY_F1 + c);
        for (const OsKeyPair& pair : s_singles)
            Add(pair.inputCode, pair.keyCode);
        ASSERT(count == KEY_PAIRS);
        for (u32 i = 0; i < count; ++i)
            byKey[i] = byInput[i] = table[i];
        Sort(byKey, count, [](const OsKeyPair& a, const OsKeyPair& b) { return a.keyCode < b.keyCode; });
        // OS_KEY_EXTENDED is the top bit, so the extended codes sort after all the plain ones.
        Sort(byInput, count,
             [](const OsKeyPair& a, const OsKeyPair& b) { return a.inputCode < b.inputCode; });
    }
};

// Built on first use, so that static initialisers of other modules may translate keys.
const KeyTables& Keys() {
    static const KeyTables s_keys;
    return s_keys;
}

// Binary search for the pair whose field equals value; null when none.
const OsKeyPair* Find(const OsKeyPair* pairs, u32 count, u32 OsKeyPair::*field, u32 value) {
    // The range still to search is [lo, hi). Among equal values the first probe to hit wins, not
    // the first pair: KEY_NUMPAD_DECIMAL (92) probes 55, 83, 69, 76 and 80 and yields 0x6E, its
    // earlier pair, while KEY_NUMPAD_DIVIDE (93) probes 55 and 83 and yields EXT | 0xBF, its later
    // one. Adding or removing a pair can therefore change the answer.
    u32 lo = 0, hi = count;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        u32 v = pairs[mid].*field;
        if (v == value)
            return &pairs[mid];
        if (v < value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

const char* const s_namesLow[] = {
    "Alt",   "Ctrl", "Shift",        "'",    "\\",        "Caps Lock", ",",
    "-",     "=",    "Esc",          "[",    "Num Lock",  ".",         "]",
    ";",     "/",    "Print Screen", "`",    "Backspace", "Delete",    "Enter",
    "Space", "Tab",  "End",          "Home", "Insert",    "Page Down", "Page Up",
    "Down",  "Left", "Right",        "Up",   "F1",        "F2",        "F3",
    "F4",    "F5",   "F6",           "F7",   "F8",        "F9",        "F10",
    "F11",   "F12",
};
// Entry n names key code n. This checks the length only, so two swapped names would pass.
static_assert(arrsize(s_namesLow) == KEY_F12 + 1);

// Starts at KEY_NUMPAD_ADD (91), so KEY_NUMPAD_ENTER is entry 105 - 91 = 14.
const char* const s_namesHigh[] = {
    "Numpad +",     "Numpad .", "Numpad /",  "Numpad *",   "Numpad 0", "Numpad 1", "Numpad 2",
    "Numpad 3",     "Numpad 4", "Numpad 5",  "Numpad 6",   "Numpad 7", "Numpad 8", "Numpad 9",
    "Numpad Enter", "Numpad -", "Mouse 0",   "Mouse 1",    "Mouse 2",  "Mouse 3",  "Mouse 4",
    "Kana",         "Kanji",    "Right Alt", "Right Ctrl", "Unknown",
};
static_assert(arrsize(s_namesHigh) == KEY_CODES - KEY_NUMPAD_ADD);

const char* const s_digitNames[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
const char* const s_letterNames[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                     "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};

}  // namespace

const OsKeyPair* OsKeyTable(u32* count) {
    if (count)
        *count = Keys().count;
    return Keys().table;
}

bool OsKeyFromInput(u32 inputCode, u32* keyCode) {
    // Input codes are unique in the table, so a match is the only one: 0x0D gives KEY_ENTER and
    // EXT | 0x0D gives KEY_NUMPAD_ENTER. On failure keyCode is left unwritten.
    const OsKeyPair* pair = Find(Keys().byInput, Keys().count, &OsKeyPair::inputCode, inputCode);
    if (!pair)
        return false;
    *keyCode = pair->keyCode;
    return true;
}

bool OsKeyToInput(u32 keyCode, u32* inputCode) {
    const OsKeyPair* pair = Find(Keys().byKey, Keys().count, &OsKeyPair::keyCode, keyCode);
    if (!pair)
        return false;
    *inputCode = pair->inputCode;
    return true;
}

// The gaps between the ranges, 44 to 47 and 58 to 64, and codes from 117 up fall through to null.
const char* OsKeyGetName(u32 keyCode) {
    if (keyCode <= KEY_F12)
        return s_namesLow[keyCode];
    if (keyCode >= KEY_0 && keyCode <= KEY_9)
        return s_digitNames[keyCode - KEY_0];
    if (keyCode >= KEY_A && keyCode <= KEY_Z)
        return s_letterNames[keyCode - KEY_A];
    if (keyCode >= KEY_NUMPAD_ADD && keyCode < KEY_CODES)
        return s_namesHigh[keyCode - KEY_NUMPAD_ADD];
    return nullptr;
}
