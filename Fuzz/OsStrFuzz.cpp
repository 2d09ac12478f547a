// Text conversion between the system's narrow text and UTF-16: names and texts from outside
// (file names, the command line, the environment) pass through it. The input is used both as
// narrow text and as UTF-16 units; every capacity is tried for short inputs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Os/Linux/OsStr.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "mismatch: %s\n", what);
    std::abort();
}

void CheckNarrow(const char* text) {
    const u32 units = OsStrWideLength(text);
    std::vector<char16_t> wide(units + 1, 0x5555);
    if (OsStrToWide(wide.data(), text, units + 1) != units || wide[units] != 0)
        Fail("OsStrToWide length");
    // Cut conversions stay in their buffer, terminated, and are a prefix of the whole.
    const u32 tries = units < 64 ? units + 1 : 4;
    for (u32 cap = 1; cap <= tries; ++cap) {
        std::vector<char16_t> cut(cap + 1, 0x7777);
        const u32 n = OsStrToWide(cut.data(), text, cap);
        if (n >= cap || cut[n] != 0 || cut[cap] != 0x7777 || std::memcmp(cut.data(), wide.data(), n * 2) != 0)
            Fail("OsStrToWide cut");
    }
    // Back to narrow: valid UTF-8 that converts to the same UTF-16 again.
    const u32 bytes = OsStrNarrowLength(wide.data());
    std::vector<char> narrow(bytes + 1, 'x');
    if (OsStrToNarrow(narrow.data(), wide.data(), bytes + 1) != bytes || narrow[bytes] != 0)
        Fail("OsStrToNarrow length");
    std::vector<char16_t> again(units + 1);
    if (OsStrToWide(again.data(), narrow.data(), units + 1) != units ||
        std::memcmp(again.data(), wide.data(), units * 2) != 0)
        Fail("round trip");
}

void CheckWide(const std::vector<char16_t>& wide) {
    const u32 bytes = OsStrNarrowLength(wide.data());
    std::vector<char> narrow(bytes + 1);
    if (OsStrToNarrow(narrow.data(), wide.data(), bytes + 1) != bytes)
        Fail("OsStrToNarrow length");
    const u32 tries = bytes < 64 ? bytes + 1 : 4;
    for (u32 cap = 1; cap <= tries; ++cap) {
        std::vector<char> cut(cap + 1, 'z');
        const u32 n = OsStrToNarrow(cut.data(), wide.data(), cap);
        if (n >= cap || cut[n] != 0 || cut[cap] != 'z' || std::memcmp(cut.data(), narrow.data(), n) != 0)
            Fail("OsStrToNarrow cut");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    CheckNarrow(text.data());
    std::vector<char16_t> wide(size / 2 + 1, 0);
    for (size_t i = 0; i + 1 < size; i += 2)
        wide[i / 2] = (char16_t)(data[i] | data[i + 1] << 8);
    CheckWide(wide);
    return 0;
}
