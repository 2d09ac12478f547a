// Parsers of outside text in the string functions: number parsing (checked against the C
// library), UTF-8 decoding and encoding, the formatter's conversion of text between widths,
// and tokens.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Rtl/Str.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "mismatch: %s\n", what);
    std::abort();
}

void CheckNumbers(const char* text, const std::vector<char16_t>& wide) {
    for (u32 base : {0u, 2u, 8u, 10u, 16u, 36u}) {
        char* endRef;
        errno = 0;
        long long ref = std::strtoll(text, &endRef, (int)base);
        i32 clamped = ref > INT_MAX ? INT_MAX : ref < INT_MIN ? INT_MIN : (i32)ref;
        const char* end;
        if (StrToIntA(text, &end, base) != clamped)
            Fail("StrToIntA value");
        if (end != endRef)
            Fail("StrToIntA end");
        const char16_t* wend;
        if (StrToInt(wide.data(), &wend, base) != clamped || (wend - wide.data()) != (end - text))
            Fail("StrToInt");
        StrToUnsignedA(text, &end, base);
        if (end != endRef)
            Fail("StrToUnsignedA end");
    }
    const char16_t* fend;
    float f = StrToFloat(wide.data(), &fend);
    if (fend < wide.data() || fend > wide.data() + wide.size() - 1)
        Fail("StrToFloat end");
    // Against the C library where both read the same grammar (no hex, inf or nan) and the
    // digits are few enough to be kept whole.
    u32 digits = 0;
    for (const char* p = text; *p; ++p) {
        if (std::strchr("xXiInNpP", *p))
            return;
        digits += *p >= '0' && *p <= '9';
    }
    if (digits > 40)
        return;
    char* dend;
    float ref = (float)std::strtod(text, &dend);
    if (fend - wide.data() != dend - text)
        Fail("StrToFloat end against strtod");
    if (std::memcmp(&f, &ref, sizeof(f)))
        Fail("StrToFloat value against strtod");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    // The bytes as a narrow string and, byte for byte, as a wide one.
    std::vector<char> narrow(data, data + size);
    narrow.push_back(0);
    const char* text = narrow.data();
    std::vector<char16_t> byteWide(narrow.begin(), narrow.end());
    for (char16_t& c : byteWide)
        c = (u8)c;
    CheckNumbers(text, byteWide);

    // UTF-8 decoding within the capacity; encoding back never exceeds its buffer.
    for (u32 cap : {0u, 1u, 7u, 4097u}) {
        std::vector<char16_t> decoded(cap + 1, 0x5A5A);
        u32 n = StrFromUtf8(decoded.data(), text, cap);
        if (cap && (n >= cap || decoded[n] != 0))
            Fail("StrFromUtf8 terminator");
        if (decoded[cap] != 0x5A5A)
            Fail("StrFromUtf8 wrote past the capacity");
        if (!cap)
            continue;
        u32 need = StrUtf8Bytes(decoded.data());
        std::vector<char> encoded(need + 1, '#');
        if (StrToUtf8(encoded.data(), decoded.data(), need) != need - 1 || encoded[need] != '#')
            Fail("StrToUtf8 size");
        // What was decoded decodes again to the same units.
        std::vector<char16_t> again(cap + 1);
        if (StrFromUtf8(again.data(), encoded.data(), cap) != n ||
            std::memcmp(again.data(), decoded.data(), (n + 1) * 2))
            Fail("UTF-8 round trip");
    }

    // The same bytes as UTF-16 units (pairs of bytes) for the encoder and the formatter.
    std::vector<char16_t> units(size / 2 + 1, 0);
    std::memcpy(units.data(), data, size / 2 * 2);
    char out[64];
    StrToUtf8(out, units.data(), sizeof(out));
    char formatted[300];
    int len = StrPrintfA(formatted, sizeof(formatted), "[%S|%.7S|%-20.5S]", units.data(), units.data(),
                         units.data());
    if (len < 0 || len >= (int)sizeof(formatted) || formatted[len])
        Fail("StrPrintfA length");
    char16_t wideOut[300];
    len = StrPrintf(wideOut, 300, u"[%S|%.7S|%20S]", text, text, text);
    if (len < 0 || len >= 300 || wideOut[len])
        Fail("StrPrintf length");

    // Tokens over the text, with and without quotes among the separators.
    for (const char16_t* separators : {u" ,;", u" \"", u"\""}) {
        const char16_t* cursor = byteWide.data();
        char16_t token[16];
        u32 guard = 0;
        while (StrTokenNext(&cursor, token, 16, separators)) {
            if (++guard > size + 1)
                Fail("StrTokenNext does not advance");
        }
        if (*cursor)
            Fail("StrTokenNext stopped before the end");
    }
    return 0;
}
