#include "Base/Os/Linux/OsStr.h"

#include <fcntl.h>
#include <unistd.h>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

constexpr u32 REPLACEMENT = 0xFFFD;

// Decodes one UTF-8 character at s; advances s. Malformed input (bad lead, missing or bad
// continuation, overlong form, surrogate, above U+10FFFF) gives U+FFFD and skips one byte.
u32 DecodeUtf8(const u8*& s) {
    const u8 c = *s;
    if (c < 0x80) {
        ++s;
        return c;
    }
    u32 need;
    u32 cp;
    u32 min;
    if ((c & 0xE0) == 0xC0) {
        need = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        need = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        need = 3, cp = c & 0x07, min = 0x10000;
    } else {
        ++s;
        return REPLACEMENT;
    }
    for (u32 i = 1; i <= need; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            ++s;
            return REPLACEMENT;
        }
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++s;
        return REPLACEMENT;
    }
    s += need + 1;
    return cp;
}

// Decodes one UTF-16 character at s; advances s. A lone surrogate gives U+FFFD.
u32 DecodeUtf16(const char16_t*& s) {
    const u32 c = *s++;
    if (c >= 0xD800 && c <= 0xDBFF) {
        const u32 d = *s;
        if (d >= 0xDC00 && d <= 0xDFFF) {
            ++s;
            return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        }
        return REPLACEMENT;
    }
    if (c >= 0xDC00 && c <= 0xDFFF)
        return REPLACEMENT;
    return c;
}

u32 EncodeUtf8(u32 cp, u8* out) {
    if (cp < 0x80) {
        out[0] = (u8)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (u8)(0xC0 | (cp >> 6));
        out[1] = (u8)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = (u8)(0xE0 | (cp >> 12));
        out[1] = (u8)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (u8)(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = (u8)(0xF0 | (cp >> 18));
    out[1] = (u8)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (u8)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (u8)(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace

u32 OsStrToWide(char16_t* dest, const char* source, u32 destChars) {
    ASSERTMSG(destChars != (u32)-1, "destChars != (unsigned)-1");
    ASSERTMSG(dest != nullptr, "dest != NULL");
    if (!destChars)
        return 0;
    const u8* s = (const u8*)(source ? source : "");
    u32 used = 0;
    while (*s) {
        const u32 cp = DecodeUtf8(s);
        const u32 units = cp >= 0x10000 ? 2 : 1;
        if (used + units > destChars - 1)
            break;
        if (units == 2) {
            dest[used++] = (char16_t)(0xD800 + ((cp - 0x10000) >> 10));
            dest[used++] = (char16_t)(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            dest[used++] = (char16_t)cp;
        }
    }
    dest[used] = 0;
    return used;
}

u32 OsStrToNarrow(char* dest, const char16_t* source, u32 destBytes) {
    ASSERTMSG(destBytes != (u32)-1, "destChars != (unsigned)-1");
    ASSERTMSG(dest != nullptr, "dest != NULL");
    if (!destBytes)
        return 0;
    static const char16_t empty[1] = {0};
    const char16_t* s = source ? source : empty;
    u32 used = 0;
    while (*s) {
        u8 bytes[4];
        const u32 n = EncodeUtf8(DecodeUtf16(s), bytes);
        if (used + n > destBytes - 1)
            break;
        for (u32 i = 0; i < n; ++i)
            dest[used++] = (char)bytes[i];
    }
    dest[used] = 0;
    return used;
}

u32 OsStrNextCodePoint(const char** text) {
    const u8* s = (const u8*)*text;
    const u32 cp = DecodeUtf8(s);
    *text = (const char*)s;
    return cp;
}

u32 OsStrWideLength(const char* source) {
    const u8* s = (const u8*)(source ? source : "");
    u32 units = 0;
    while (*s)
        units += DecodeUtf8(s) >= 0x10000 ? 2 : 1;
    return units;
}

u32 OsStrNarrowLength(const char16_t* source) {
    if (!source)
        return 0;
    u32 bytes = 0;
    u8 scratch[4];
    while (*source)
        bytes += EncodeUtf8(DecodeUtf16(source), scratch);
    return bytes;
}

namespace {

char16_t s_emptyCommandLine[1];

struct CommandLine {
    char16_t* text = s_emptyCommandLine;

    CommandLine() {
        // Read the NUL-separated argument list whole.
        int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        size_t size = 0;
        size_t cap = 4096;
        char* raw = (char*)MEMALLOC(cap, 0);
        for (;;) {
            ssize_t n = read(fd, raw + size, cap - size - 1);
            if (n <= 0)
                break;
            size += (size_t)n;
            if (size + 1 == cap)
                raw = (char*)MEMREALLOC(raw, cap *= 2, 0);
        }
        close(fd);
        raw[size] = 0;

        // Join the arguments, quoting those the word splitter would otherwise cut.
        char* joined = (char*)MEMALLOC(size * 2 + 16, 0);
        size_t out = 0;
        for (size_t pos = 0; pos < size;) {
            const char* arg = raw + pos;
            size_t len = 0;
            bool quote = arg[0] == 0;
            for (; arg[len]; ++len) {
                const char c = arg[len];
                if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0x1A)
                    quote = true;
            }
            if (out)
                joined[out++] = ' ';
            if (quote)
                joined[out++] = '"';
            MemCopy(joined + out, arg, len);
            out += len;
            if (quote)
                joined[out++] = '"';
            pos += len + 1;
        }
        joined[out] = 0;
        MemFree(raw);

        const u32 units = OsStrWideLength(joined);
        text = (char16_t*)MEMALLOC((units + 1) * sizeof(char16_t), 0);
        OsStrToWide(text, joined, units + 1);
        MemFree(joined);
    }
    ~CommandLine() {
        if (text != s_emptyCommandLine)
            MemFree(text);
    }
};

CommandLine& TheCommandLine() {
    static CommandLine s_commandLine;  // built on first use, whatever the initialisation order
    return s_commandLine;
}

// Captured at static initialisation.
const char16_t* const s_captured = TheCommandLine().text;

}  // namespace

const char16_t* OsGetCommandLine() {
    return TheCommandLine().text;
}
