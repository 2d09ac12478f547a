#include "Base/Crypt/CryptRc4.h"

#include "Base/Rtl/Assert.h"

void CryptRc4Init(CryptRc4* state, u32 bytes, const void* key) {
    ASSERT(state);
    ASSERT(bytes);
    ASSERT(key);
    const u8* k = static_cast<const u8*>(key);
    for (u32 n = 0; n < 256; ++n)
        state->s[n] = u8(n);
    u8 j = 0;
    u32 index1 = 0;
    for (u32 n = 0; n < 256; ++n) {
        ASSERT(index1 < bytes);
        u8 t = state->s[n];
        j = u8(j + t + k[index1]);
        state->s[n] = state->s[j];
        state->s[j] = t;
        if (++index1 == bytes)
            index1 = 0;
    }
    state->i = 0;
    state->j = 0;
}

void CryptRc4Apply(CryptRc4* state, void* out, u32 bytes, const void* data) {
    ASSERT(state);
    ASSERT((out && data) || !bytes);
    const u8* src = static_cast<const u8*>(data);
    u8* dst = static_cast<u8*>(out);
    u8* s = state->s;
    u8 i = state->i, j = state->j;
    for (u32 n = 0; n < bytes; ++n) {
        i = u8(i + 1);
        u8 si = s[i];
        j = u8(j + si);
        u8 sj = s[j];
        s[i] = sj;
        s[j] = si;
        dst[n] = src[n] ^ s[u8(si + sj)];
    }
    state->i = i;
    state->j = j;
}
