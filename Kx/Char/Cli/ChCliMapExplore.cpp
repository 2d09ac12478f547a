// The map's exploration: a bitmap of one bit a cell, rows of x bits packed from bit 0 of each
// word upward. The server sends it as run lengths, one strip for every 16 rows, announced by
// 0x8a and delivered in chunks by 0x89; 0x8b then marks the cells around the player.
//
// A strip: a u16 byte length L and L bytes of runs that alternate cleared and set, cleared
// first. A run's length is the sum of its bytes (a byte of 255 continues into the next one);
// every run but a strip's first is one longer than its bytes say. A word is kept once its 32
// bits are complete: the word a strip's runs end inside stays 0.
#include <algorithm>
#include <cstring>

#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace CharClient {

namespace {

constexpr u32 STRIP_ROWS = 16;
constexpr u64 STRIP_MAX_BYTES = 2 + 0xFFFF;

// Sets bits [from, to) of the words.
void SetRange(u32* words, u64 from, u64 to) {
    while (from < to) {
        const u64 w = from / 32;
        const u32 lo = (u32)(from % 32);
        const u64 end = std::min(to, (w + 1) * 32);
        const u32 n = (u32)(end - from);
        const u32 mask = n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1) << lo;
        words[w] |= mask;
        from = end;
    }
}

// One strip's runs into its words (stripBits bits from `words`).
void DecodeStrip(const u8* p, const u8* end, u32* words, u64 stripBits) {
    u64 pos = 0;
    bool set = false;
    bool first = true;
    while (p < end && pos < stripBits) {
        u64 len = 0;
        u8 b;
        do {
            b = *p++;
            len += b;
        } while (b == 255 && p < end);
        if (!first)
            ++len;
        first = false;
        const u64 to = std::min(stripBits, pos + len);
        if (set)
            SetRange(words, pos, to);
        pos = to;
        set = !set;
    }
    // The word the runs end inside is not complete: it stays 0.
    if (pos < stripBits && pos % 32)
        words[pos / 32] = 0;
}

void Build(Context* c) {
    const u32 x = c->accumMapInitDims[0];
    const u32 y = c->accumMapInitDims[1];
    c->mapDims[0] = x;
    c->mapDims[1] = y;
    c->mapBits.assign((size_t)((u64)x * y / 32), 0);
    const u8* p = c->accumMapInitData.data();
    const u8* end = p + c->accumMapInitData.size();
    const u64 stripBits = (u64)x * STRIP_ROWS;
    for (u32 strip = 0; strip < y / STRIP_ROWS && end - p >= 2; ++strip) {
        const u32 length = p[0] | (u32)p[1] << 8;
        p += 2;
        const u8* stripEnd = p + std::min<u64>(length, (u64)(end - p));
        DecodeStrip(p, stripEnd, c->mapBits.data() + strip * stripBits / 32, stripBits);
        p = stripEnd;
    }
}

void FreeData(Context* c) {
    c->accumMapInitData.clear();
    c->accumMapInitData.shrink_to_fit();
    c->accumMapInitOffset = 0;
}

}  // namespace

u32 MapInitStart(u32 x, u32 y, u32 size) {
    Context* c = Ctx();
    if (x % 32)
        return Drop(0x8a, "map side not a multiple of 32");
    if (x > MaxMapSide() || y > MaxMapSide())
        return Drop(0x8a, "map side past the limit");
    if ((u64)size > (u64)(y / STRIP_ROWS) * STRIP_MAX_BYTES)
        return Drop(0x8a, "map data larger than its strips hold");
    FreeData(c);
    c->accumMapInitDims[0] = x;
    c->accumMapInitDims[1] = y;
    c->accumMapInitData.resize(size);
    if (!size)
        Build(c);
    return 1;
}

u32 MapInitData(const u8* bytes, u32 count) {
    Context* c = Ctx();
    const size_t size = c->accumMapInitData.size();
    if (c->accumMapInitOffset >= size)
        return Drop(0x89, "no map data in progress");
    const u32 n = (u32)std::min<size_t>(count, size - c->accumMapInitOffset);
    memcpy(c->accumMapInitData.data() + c->accumMapInitOffset, bytes, n);
    c->accumMapInitOffset += n;
    if (c->accumMapInitOffset == size) {
        Build(c);
        FreeData(c);
    }
    return 1;
}

u32 MapExplore(u32 x, u32 y) {
    Context* c = Ctx();
    if (c->mapBits.empty())
        return 1;
    const u32 side = c->mapDims[0];
    const u32 rows = c->mapDims[1];
    const u64 left = x ? (u64)x - 1 : 0;
    const u64 right = std::min<u64>((u64)x + 2, side);
    if (left >= right)
        return 1;  // no column of the map: nothing to mark
    const i64 top = (i64)y - 1;
    for (i64 row = top; row <= top + 2; ++row) {
        const u64 r = (u64)std::clamp<i64>(row, 0, (i64)rows - 1);
        SetRange(c->mapBits.data(), r * side + left, r * side + right);
    }
    Broadcast(UI_MSG_MAP_EXPLORED, {});
    return 1;
}

}  // namespace CharClient

using namespace CharClient;

const u32* CharCliGetMapInfo(u32* words) {
    const Context* c = Ctx();
    *words = (u32)c->mapBits.size();
    return c->mapBits.data();
}

void CharCliGetMapDims(u32* x, u32* y) {
    const Context* c = Ctx();
    *x = c->mapDims[0];
    *y = c->mapDims[1];
}

bool CharCliMapIsExplored(u32 x, u32 y) {
    const Context* c = Ctx();
    if (x >= c->mapDims[0] || y >= c->mapDims[1])
        return false;
    const u64 bit = (u64)y * c->mapDims[0] + x;
    return bit / 32 < c->mapBits.size() && (c->mapBits[bit / 32] >> (bit % 32) & 1);
}
