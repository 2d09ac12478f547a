// The program's table-driven byte hash. Every in-memory hash of a byte key goes through it:
// the 32-bit and 64-bit key hashes of the hash tables, the compressor's match finder and the
// start-up seeding of the random generator. Values never leave the process.
#pragma once

#include <array>

#include "Base/Rtl/Types.h"

constexpr u32 BYTE_HASH_SEED = 0x325D1EAE;

// 256 distinct, well-mixed values indexed by a byte; shared by every user of the hash.
extern const u32 BYTE_HASH_TABLE[256];

// One step of the hash: folds byte x into the running value h.
inline u32 ByteHashStep(u32 h, u8 x) {
    return h + (BYTE_HASH_TABLE[h >> 24] ^ BYTE_HASH_TABLE[x] ^ (h >> 6));
}

// Continues a hash over further bytes; HashBytes(BYTE_HASH_SEED, data, n) == ByteHash(data, n).
inline u32 HashBytes(u32 state, const void* data, size_t bytes) {
    const u8* p = static_cast<const u8*>(data);
    for (size_t i = 0; i < bytes; ++i)
        state = ByteHashStep(state, p[i]);
    return state;
}

// The hash of a block of bytes; an empty block hashes to the seed.
u32 ByteHash(const void* data, size_t bytes);

// The first two steps of the hash from the seed, per pair of first bytes (x0 | x1 << 8): the
// state after them, and what the third step mixes into that state besides the third byte's
// table value. Key hashes start from it, so that their first three steps wait for one read.
// Both words are kept: a table of the state alone is half the size, but it puts a further
// table read on the path of every key hash, which costs lookups more than the smaller table
// saves in cache.
struct ByteHashFirstTwo {
    u32 state;
    u32 mix;  // BYTE_HASH_TABLE[state >> 24] ^ (state >> 6)
};
extern const std::array<ByteHashFirstTwo, 65536> BYTE_HASH_FIRST_TWO;

// The hash of the low three bytes of v, least significant first.
inline u32 ByteHashFirstThree(u32 v) {
    const ByteHashFirstTwo& first = BYTE_HASH_FIRST_TWO[v & 0xFFFF];
    return first.state + (first.mix ^ BYTE_HASH_TABLE[(v >> 16) & 0xFF]);
}

// The hash of a 32-bit key: its four bytes in memory order, least significant first.
inline u32 HashU32(const u32* key) {
    u32 v = *key;
    return ByteHashStep(ByteHashFirstThree(v), (u8)(v >> 24));
}

// The hash of a 64-bit key held as two 32-bit words: its eight bytes, low word first.
inline u32 HashU64(const u64* key) {
    u64 v = *key;
    u32 h = ByteHashFirstThree((u32)v);
    for (int i = 3; i < 8; ++i)
        h = ByteHashStep(h, (u8)(v >> (8 * i)));
    return h;
}
