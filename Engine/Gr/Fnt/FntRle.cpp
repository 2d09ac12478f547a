#include "Engine/Gr/Fnt/FntRle.h"

#include <cstring>

const u8 FNT_GREY_LEVELS[16] = {0, 102, 121, 141, 151, 165, 175, 189, 198, 206, 214, 222, 231, 239, 247, 255};

namespace {

// A nibble reader bounded by the bytes; a read past them sets m_bad and gives 0.
struct Nibbles {
    const u8* m_bytes;
    u32 m_size;
    u64 m_pos;  // in nibbles
    bool m_bad = false;

    u32 Next() {
        const u64 byte = m_pos >> 1;
        if (byte >= m_size) {
            m_bad = true;
            return 0;
        }
        const u32 v = (m_pos & 1) ? m_bytes[byte] >> 4 : m_bytes[byte] & 0xF;
        ++m_pos;
        return v;
    }
    // One nibble, or for 8 and above (v & 7) | (next << 3).
    u32 Short() {
        const u32 v = Next();
        return v < 8 ? v : (v & 7) | (Next() << 3);
    }
    // n + 1, with further nibbles added while each added one is 15; stops counting once the run
    // is past `limit` (which the caller then refuses).
    u32 RunLength(u32 limit) {
        u32 n = Next();
        u32 run = n + 1;
        if (n == 15) {
            do {
                n = Next();
                run += n;
            } while (n == 15 && !m_bad && run <= limit);
        }
        return run;
    }
    u32 ByteEnd() const { return (u32)((m_pos + 1) >> 1); }
};

bool ReadHeader(Nibbles& in, FntGlyphHeader* h) {
    h->top = in.Short();
    h->width = in.Short() + 1;
    h->height = in.Short() + 1;
    h->type = in.Next();
    return !in.m_bad && (h->type == FNT_RLE_ALTERNATE_DARK || h->type == FNT_RLE_GREY ||
                         h->type == FNT_RLE_ALTERNATE_BRIGHT);
}

}  // namespace

bool FntRecordHeader(const u8* bytes, u32 size, u32 offset, FntGlyphHeader* header) {
    Nibbles in{bytes, size, (u64)offset * 2};
    return ReadHeader(in, header);
}

namespace {

// The runs of the record, in pixel order, to visit(value, count); inlined into each caller.
template <class Visit>
bool Walk(const u8* bytes, u32 size, u32 offset, FntGlyphHeader* header, u32* next, Visit&& visit) {
    Nibbles in{bytes, size, (u64)offset * 2};
    if (!ReadHeader(in, header))
        return false;
    u32 remaining = header->width * header->height;
    u8 value = FNT_GREY_LEVELS[header->type];
    bool first = true;
    while (remaining) {
        u32 run;
        if (header->type == FNT_RLE_GREY) {
            const u32 g = in.Next();
            value = FNT_GREY_LEVELS[g];
            run = (g == 0 || g == 15) ? in.RunLength(remaining) : 1;
        } else {
            if (!first)
                value = (u8)~value;
            first = false;
            run = in.RunLength(remaining);
        }
        if (in.m_bad || run > remaining)
            return false;
        visit(value, run);
        remaining -= run;
    }
    *next = in.ByteEnd();
    return true;
}

}  // namespace

bool FntRecordWalk(const u8* bytes, u32 size, u32 offset, FntGlyphHeader* header, u32* next, FntRunProc visit,
                   void* context) {
    return Walk(bytes, size, offset, header, next, [&](u8 value, u32 count) {
        if (visit)
            visit(context, value, count);
    });
}

bool FntRecordDecode(const u8* bytes, u32 size, u32 offset, FntGlyphHeader* header, u8* pixels, u32 pitch) {
    // Runs may cross rows; most grey pixels are runs of one.
    u32 x = 0;
    u8* line = pixels;
    u32 next;
    return Walk(bytes, size, offset, header, &next, [&](u8 value, u32 count) {
        const u32 width = header->width;
        if (count == 1 && x + 1 < width) {
            line[x++] = value;
            return;
        }
        while (count) {
            const u32 n = count < width - x ? count : width - x;
            memset(line + x, value, n);
            count -= n;
            x += n;
            if (x == width) {
                x = 0;
                line += pitch;
            }
        }
    });
}
