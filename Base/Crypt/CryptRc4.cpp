#include "Base/Crypt/CryptRc4.h"

#include <string.h>

#include "Base/Rtl/Assert.h"

// libcrypto's RC4 keeps its permutation in one of two layouts: a table of 256 words, which
// RC4_set_key builds on most processors, or a table of 256 bytes marked by an all-ones word
// right after it, which its x86-64 code also runs (and RC4_set_key picks only for a few old
// processors). On current processors the byte table is much faster (0.86 against 1.2-1.6 ms
// per MiB here): its four cache lines and byte swaps keep the key stream's dependent chain
// short. The byte layout is built here with the published key schedule; a library whose RC4
// does not run it (a build without that code reads the bytes as words) fails the check below
// at the first key, and every key then takes RC4_set_key's own layout.

namespace {

constexpr u32 RC4_BYTE_MARK_INDEX = 256 / sizeof(RC4_INT);
static_assert(sizeof(RC4_INT) >= 2 && sizeof(RC4_KEY) >= 2 * sizeof(RC4_INT) + 256 + sizeof(RC4_INT));

void ByteSchedule(RC4_KEY* state, u32 bytes, const u8* key) {
    u8* table = reinterpret_cast<u8*>(state->data);
    for (u32 i = 0; i < 256; ++i)
        table[i] = u8(i);
    u32 j = 0;
    for (u32 i = 0; i < 256; ++i) {
        u8 swap = table[i];
        j = (j + swap + key[i % bytes]) & 0xFF;
        table[i] = table[j];
        table[j] = swap;
    }
    state->x = 0;
    state->y = 0;
    state->data[RC4_BYTE_MARK_INDEX] = static_cast<RC4_INT>(~static_cast<RC4_INT>(0));
}

// Whether libcrypto's RC4 runs the byte layout: both layouts of one key give the same stream
// over more than one turn of the table.
bool ByteLayoutRuns() {
    u8 key[13];
    for (u32 i = 0; i < sizeof(key); ++i)
        key[i] = u8(i * 29 + 7);
    RC4_KEY bytes, words;
    ByteSchedule(&bytes, sizeof(key), key);
    RC4_set_key(&words, int(sizeof(key)), key);
    u8 zero[600] = {}, fromBytes[600], fromWords[600];
    RC4(&bytes, 37, zero, fromBytes);
    RC4(&bytes, sizeof(zero) - 37, zero + 37, fromBytes + 37);
    RC4(&words, sizeof(zero), zero, fromWords);
    return memcmp(fromBytes, fromWords, sizeof(zero)) == 0;
}

}  // namespace

void CryptRc4Init(CryptRc4* state, u32 bytes, const void* key) {
    ASSERT(state);
    ASSERT(bytes);
    ASSERT(key);
    // The schedule only ever reads the first 256 key bytes.
    if (bytes > 256)
        bytes = 256;
    static const bool s_byteLayout = ByteLayoutRuns();
    if (s_byteLayout)
        ByteSchedule(&state->key, bytes, static_cast<const u8*>(key));
    else
        RC4_set_key(&state->key, int(bytes), static_cast<const unsigned char*>(key));
}

void CryptRc4Apply(CryptRc4* state, void* out, u32 bytes, const void* data) {
    ASSERT(state);
    ASSERT((out && data) || !bytes);
    if (bytes)
        RC4(&state->key, bytes, static_cast<const unsigned char*>(data), static_cast<unsigned char*>(out));
}
