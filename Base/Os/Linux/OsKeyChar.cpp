// The characters of keys: virtual keys placed on the US layout's scan codes, and the current
// layout's character at each.
#include <atomic>
#include <iterator>

#include "Base/Os/Linux/OsKeyChar.h"
#include "Base/Os/Linux/OsKeyCodes.h"

namespace {

struct VkScan {
    u8 vk;
    u8 scan;
    char us;  // the US layout's character, 0 for none
};

// The keys that can type a character, with their US scan codes.
constexpr VkScan s_vkScan[] = {
    {'1', 0x02, '1'}, {'2', 0x03, '2'}, {'3', 0x04, '3'}, {'4', 0x05, '4'}, {'5', 0x06, '5'},
    {'6', 0x07, '6'}, {'7', 0x08, '7'}, {'8', 0x09, '8'}, {'9', 0x0A, '9'}, {'0', 0x0B, '0'},
    {0xBD, 0x0C, '-'}, {0xBB, 0x0D, '='}, {'Q', 0x10, 'Q'}, {'W', 0x11, 'W'}, {'E', 0x12, 'E'},
    {'R', 0x13, 'R'}, {'T', 0x14, 'T'}, {'Y', 0x15, 'Y'}, {'U', 0x16, 'U'}, {'I', 0x17, 'I'},
    {'O', 0x18, 'O'}, {'P', 0x19, 'P'}, {0xDB, 0x1A, '['}, {0xDD, 0x1B, ']'}, {'A', 0x1E, 'A'},
    {'S', 0x1F, 'S'}, {'D', 0x20, 'D'}, {'F', 0x21, 'F'}, {'G', 0x22, 'G'}, {'H', 0x23, 'H'},
    {'J', 0x24, 'J'}, {'K', 0x25, 'K'}, {'L', 0x26, 'L'}, {0xBA, 0x27, ';'}, {0xDE, 0x28, '\''},
    {0xC0, 0x29, '`'}, {0xDC, 0x2B, '\\'}, {'Z', 0x2C, 'Z'}, {'X', 0x2D, 'X'}, {'C', 0x2E, 'C'},
    {'V', 0x2F, 'V'}, {'B', 0x30, 'B'}, {'N', 0x31, 'N'}, {'M', 0x32, 'M'}, {0xBC, 0x33, ','},
    {0xBE, 0x34, '.'}, {0xBF, 0x35, '/'}, {0x20, 0x39, ' '}, {0x6A, 0x37, '*'}, {0x6D, 0x4A, '-'},
    {0x6B, 0x4E, '+'}, {0x6E, 0x53, '.'},
};

std::atomic<OsKeyLayoutProc> s_layout{nullptr};

}  // namespace

void OsKeySetLayout(OsKeyLayoutProc proc) {
    s_layout.store(proc, std::memory_order_release);
}

u32 OsKeyUsLayoutChar(u32 scan, bool extended) {
    if (extended)
        return 0;
    for (const VkScan& k : s_vkScan)
        if (k.scan == scan)
            return (u8)k.us;
    return 0;
}

u32 OsKeyGetChar(u32 keyCode) {
    u32 input;
    if (!OsKeyToInput(keyCode, &input) || (input & OS_KEY_EXTENDED))
        return 0;
    for (const VkScan& k : s_vkScan) {
        if (k.vk != input)
            continue;
        OsKeyLayoutProc layout = s_layout.load(std::memory_order_acquire);
        return layout ? layout(k.scan, false) : (u32)(u8)k.us;
    }
    return 0;
}
