/*
 * Converts between zero-terminated UTF-8 and UTF-16 text, and keeps the process's command line in
 * UTF-16. The conversions work by whole code points and the length functions count by the same
 * rules, so a buffer of that length plus one holds the full result. The command line is read from
 * /proc/self/cmdline once, then kept both as one quoted text and as separate arguments. The
 * getters answer from that one object, which owns the texts.
 */
#include "Base/Os/Linux/OsStr.h"

#include <fcntl.h>
#include <unistd.h>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Utf.h"

u32 OsStrToWide(char16_t* dest, const char* source, u32 destChars) {
    ASSERTMSG(destChars != (u32)-1, "destChars != (unsigned)-1");
    ASSERTMSG(dest != nullptr, "dest != NULL");
    if (!destChars)
        return 0;
    const u8* s = (const u8*)(source ? source : "");
    u32 used = 0;
    while (*s) {
        const u32 cp = UtfDecode8(&s);
        // One unit is kept for the terminator, and a code point that does not fit ends the copy,
        // so no surrogate pair is cut. With destChars of 3, a letter followed by a pair stops
        // after the letter, as 1 + 2 > 2.
        if (used + UtfUnits16(cp) > destChars - 1)
            break;
        used += UtfEncode16(cp, dest + used);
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
        const u32 n = UtfEncode8(UtfDecode16(&s), bytes);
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
    const u32 cp = UtfDecode8(&s);
    *text = (const char*)s;
    return cp;
}

u32 OsStrWideLength(const char* source) {
    const u8* s = (const u8*)(source ? source : "");
    u32 units = 0;
    while (*s)
        units += UtfUnits16(UtfDecode8(&s));
    return units;
}

u32 OsStrNarrowLength(const char16_t* source) {
    if (!source)
        return 0;
    u32 bytes = 0;
    u8 scratch[4];
    while (*source)
        bytes += UtfEncode8(UtfDecode16(&source), scratch);
    return bytes;
}

namespace {

char16_t s_emptyCommandLine[1];

struct CommandLine {
    char16_t* text = s_emptyCommandLine;
    // The arguments one by one: argCount texts in one block at argText, argv pointing into it.
    u32 argCount = 0;
    char16_t* argText = nullptr;
    const char16_t** argv = nullptr;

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
            // Grows as soon as only the terminator's byte is left. Otherwise, at size 4095, read
            // would be asked for 0 bytes and its result of 0 would look like the end of the list.
            if (size + 1 == cap)
                raw = (char*)MEMREALLOC(raw, cap *= 2, 0);
        }
        close(fd);
        // Ends the last argument for the scans below, which stop at a zero byte.
        raw[size] = 0;

        // Join the arguments, quoting those the word splitter would otherwise cut.
        char* joined = (char*)MEMALLOC(size * 2 + 16, 0);
        size_t out = 0;
        for (size_t pos = 0; pos < size;) {
            const char* arg = raw + pos;
            size_t len = 0;
            // An empty argument is quoted as well, as it would otherwise vanish from the joined
            // text.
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

        // The arguments as they are, for callers that must see every character.
        u32 argUnits = 0;
        // argUnits counts a terminator for each argument: for ab and c it is 3 + 2 = 5, and argv
        // then points at offsets 0 and 3.
        for (size_t pos = 0; pos < size; pos += StrLenA(raw + pos) + 1) {
            argUnits += OsStrWideLength(raw + pos) + 1;
            ++argCount;
        }
        argText = (char16_t*)MEMALLOC(argUnits * sizeof(char16_t) + 1, 0);
        argv = (const char16_t**)MEMALLOC(argCount * sizeof(char16_t*) + 1, 0);
        u32 used = 0;
        u32 index = 0;
        for (size_t pos = 0; pos < size; pos += StrLenA(raw + pos) + 1) {
            argv[index++] = argText + used;
            used += OsStrToWide(argText + used, raw + pos, argUnits - used) + 1;
        }
        MemFree(raw);

        const u32 units = OsStrWideLength(joined);
        text = (char16_t*)MEMALLOC((units + 1) * sizeof(char16_t), 0);
        OsStrToWide(text, joined, units + 1);
        MemFree(joined);
    }
    ~CommandLine() {
        // text is still the static empty string when the list could not be opened, and that must
        // not be freed.
        if (text != s_emptyCommandLine)
            MemFree(text);
        if (argv) {
            MemFree(argText);
            MemFree(argv);
        }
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

u32 OsGetArgCount() {
    return TheCommandLine().argCount;
}

// The text belongs to the command line object, so callers must not free it.
const char16_t* OsGetArg(u32 index) {
    const CommandLine& line = TheCommandLine();
    ASSERTMSG(index < line.argCount, "index < OsGetArgCount()");
    return line.argv[index];
}
