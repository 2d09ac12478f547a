// SDL scancodes (key positions) to PC set-1 scan codes with the extended flag: the form in
// which key messages carry a key's position.
#include "Platform/Sdl/SdlInternal.h"
#include "Platform/Sdl/Sdl.h"
#include "Platform/Sdl/SdlTest.h"

namespace {

// Translates key positions both ways between SDL scancodes and PC set-1 scan codes through one
// table, which is searched linearly in either direction. Each entry packs the 8-bit scan code and
// the extended flag into one number, so a single comparison matches both. The flag sits just above
// the scan code: right Ctrl is EXT | 0x1D = 0x11D, left Ctrl plain 0x1D. On top of the reverse
// search, a key's character under the current keyboard layout is looked up by its PC code.
constexpr u16 EXT = 0x100;

// One key position under both numberings; the table's order matters only where two entries share a
// pc value.
struct ScanPair {
    SDL_Scancode sdl;
    u16 pc;  // scan code, plus EXT for an extended key
};

// Each SDL scancode stands here once, but 0x2B stands twice, for BACKSLASH and NONUSHASH. The
// reverse search returns the first match, so BACKSLASH must stay ahead to remain the answer for
// 0x2B.
constexpr ScanPair s_pairs[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, EXT | 0x45},
    {SDL_SCANCODE_PAUSE, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_LANG1, 0x72},
    {SDL_SCANCODE_LANG2, 0x71},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_KP_ENTER, EXT | 0x1C},
    {SDL_SCANCODE_RCTRL, EXT | 0x1D},
    {SDL_SCANCODE_KP_DIVIDE, EXT | 0x35},
    {SDL_SCANCODE_PRINTSCREEN, EXT | 0x37},
    {SDL_SCANCODE_RALT, EXT | 0x38},
    {SDL_SCANCODE_HOME, EXT | 0x47},
    {SDL_SCANCODE_UP, EXT | 0x48},
    {SDL_SCANCODE_PAGEUP, EXT | 0x49},
    {SDL_SCANCODE_LEFT, EXT | 0x4B},
    {SDL_SCANCODE_RIGHT, EXT | 0x4D},
    {SDL_SCANCODE_END, EXT | 0x4F},
    {SDL_SCANCODE_DOWN, EXT | 0x50},
    {SDL_SCANCODE_PAGEDOWN, EXT | 0x51},
    {SDL_SCANCODE_INSERT, EXT | 0x52},
    {SDL_SCANCODE_DELETE, EXT | 0x53},
    {SDL_SCANCODE_LGUI, EXT | 0x5B},
    {SDL_SCANCODE_RGUI, EXT | 0x5C},
    {SDL_SCANCODE_APPLICATION, EXT | 0x5D},
};

}  // namespace

// Unpacks the entry found: UP holds 0x148, which gives scan 0x48 and extended true. For a scancode
// outside the table both outputs are left untouched, so callers must check the result before
// reading them.
bool SdlScancodeToPc(int scancode, u32* scan, bool* extended) {
    for (const ScanPair& p : s_pairs)
        if ((int)p.sdl == scancode) {
            *scan = p.pc & 0xFF;
            *extended = (p.pc & EXT) != 0;
            return true;
        }
    return false;
}

int SdlScancodeFromPc(u32 scan, bool extended) {
    // Packs the arguments as the table does. Bits of scan above the low eight are dropped, so that
    // they cannot be mistaken for the extended flag, which comes from the argument alone.
    const u16 want = (u16)((scan & 0xFF) | (extended ? EXT : 0));
    for (const ScanPair& p : s_pairs)
        if (p.pc == want)
            return (int)p.sdl;
    return SDL_SCANCODE_UNKNOWN;
}

// Goes from PC code to SDL scancode to the layout's keycode; 0 means that the key is unknown or
// has no character.
u32 SdlKeyLayoutChar(u32 scan, bool extended) {
    const int sdl = SdlScancodeFromPc(scan, extended);
    if (sdl == SDL_SCANCODE_UNKNOWN)
        return 0;
    const SDL_Keycode key = SDL_GetKeyFromScancode((SDL_Scancode)sdl);
    // SDL sets SDLK_SCANCODE_MASK in keycodes of keys without a character, such as Shift or the
    // arrows; without this test those large values would pass for characters.
    if (key <= 0 || (key & SDLK_SCANCODE_MASK))
        return 0;
    // Only a to z are raised to capitals: 'a' (97) becomes 65, while digits, punctuation and
    // letters outside ASCII stay as the layout gives them.
    return key >= 'a' && key <= 'z' ? (u32)(key - 'a' + 'A') : (u32)key;
}
