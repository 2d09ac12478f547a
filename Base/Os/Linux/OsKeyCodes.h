// The program's key codes and their translation from the platform's virtual-key codes.
//
// Key codes name key positions (US layout), not characters. They are stored in the
// key-binding preferences, so their values never change. Input codes use the Windows
// virtual-key numbering, with OS_KEY_EXTENDED added for keys reported as extended (the
// second Enter, Control and Alt and the navigation block); the window-input layer maps
// the host's scancodes onto that numbering before it asks this table.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 OS_KEY_EXTENDED = 0x80000000u;

enum KeyCode : u32 {
    KEY_ALT = 0,
    KEY_CTRL = 1,
    KEY_SHIFT = 2,
    KEY_QUOTE = 3,
    KEY_BACKSLASH = 4,
    KEY_CAPSLOCK = 5,
    KEY_COMMA = 6,
    KEY_MINUS = 7,
    KEY_EQUALS = 8,
    KEY_ESCAPE = 9,
    KEY_LEFT_BRACKET = 10,
    KEY_NUMLOCK = 11,
    KEY_PERIOD = 12,
    KEY_RIGHT_BRACKET = 13,
    KEY_SEMICOLON = 14,
    KEY_SLASH = 15,
    KEY_PRINT_SCREEN = 16,
    KEY_GRAVE = 17,
    KEY_BACKSPACE = 18,
    KEY_DELETE = 19,
    KEY_ENTER = 20,
    KEY_SPACE = 21,
    KEY_TAB = 22,
    KEY_END = 23,
    KEY_HOME = 24,
    KEY_INSERT = 25,
    KEY_PAGE_DOWN = 26,
    KEY_PAGE_UP = 27,
    KEY_DOWN = 28,
    KEY_LEFT = 29,
    KEY_RIGHT = 30,
    KEY_UP = 31,
    KEY_F1 = 32,  // through KEY_F12 = 43
    KEY_F12 = 43,
    KEY_0 = 48,  // digits 48-57 and letters 65-90 keep their character values
    KEY_9 = 57,
    KEY_A = 65,
    KEY_Z = 90,
    KEY_NUMPAD_ADD = 91,
    KEY_NUMPAD_DECIMAL = 92,
    KEY_NUMPAD_DIVIDE = 93,
    KEY_NUMPAD_MULTIPLY = 94,
    KEY_NUMPAD_0 = 95,  // through KEY_NUMPAD_9 = 104
    KEY_NUMPAD_9 = 104,
    KEY_NUMPAD_ENTER = 105,
    KEY_NUMPAD_SUBTRACT = 106,
    KEY_MOUSE_BASE = 107,  // plus the mouse button: 110 and 111 for buttons 3 and 4
    KEY_KANA = 112,
    KEY_KANJI = 113,
    KEY_RIGHT_ALT = 114,
    KEY_RIGHT_CTRL = 115,
    KEY_UNKNOWN = 116,  // a key that the table does not hold
    KEY_CODES = 117,
};

struct OsKeyPair {
    u32 inputCode;
    u32 keyCode;
};

// The translation table, in its defining order (111 pairs).
const OsKeyPair* OsKeyTable(u32* count);

// Input code -> key code; false when the table has no such input code.
bool OsKeyFromInput(u32 inputCode, u32* keyCode);
// Key code -> one input code that gives it (any of them when several share the key code);
// false when no pair has that key code.
bool OsKeyToInput(u32 keyCode, u32* inputCode);
// The key's English name ("Enter", "Numpad 5", "F1", "A"), or null for a code that names no key.
const char* OsKeyGetName(u32 keyCode);
