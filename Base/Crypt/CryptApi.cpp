#include "Base/Crypt/CryptApi.h"

#include "Base/Rtl/Assert.h"

void CryptHashList(u32 algorithm, void* digest, u32 count, const u32* byteCounts,
                   const void* const* buffers) {
    ASSERT(digest);
    ASSERT((byteCounts && buffers) || !count);
    switch (algorithm) {
        case CRYPT_ALG_SHA1: {
            CptSha sha;
            CryptShaInit(&sha);
            for (u32 n = 0; n < count; ++n)
                CryptShaUpdate(&sha, buffers[n], byteCounts[n]);
            CryptShaFinal(&sha, static_cast<u8*>(digest));
            break;
        }
        case CRYPT_ALG_SHA256: {
            CptSha256 sha;
            CryptSha256Init(&sha);
            for (u32 n = 0; n < count; ++n)
                CryptSha256Update(&sha, buffers[n], byteCounts[n]);
            CryptSha256Final(&sha, static_cast<u8*>(digest));
            break;
        }
        default:
            ASSERT_SWITCH(algorithm);
    }
}

void CryptHash(u32 algorithm, void* digest, u32 bytes, const void* data) {
    CryptHashList(algorithm, digest, 1, &bytes, &data);
}

namespace {

inline u32 Rol(u32 v, int n) {
    return (v << n) | (v >> (32 - n));
}

}  // namespace

void CryptKeyDeriveBytes(u32 bytes, const void* data, u8 out[CRYPT_DERIVED_KEY_BYTES]) {
    ASSERT(bytes);
    ASSERT(data);
    ASSERT(out);
    const u8* src = static_cast<const u8*>(data);
    for (u32 t = 0; t < CRYPT_DERIVED_KEY_BYTES; ++t)
        out[t] = src[t % bytes];
    for (u32 t = CRYPT_DERIVED_KEY_BYTES; t < bytes; ++t)
        out[t % CRYPT_DERIVED_KEY_BYTES] ^= src[t];

    u32 w[5];
    for (int n = 0; n < 5; ++n)
        w[n] = u32(out[4 * n]) | (u32(out[4 * n + 1]) << 8) | (u32(out[4 * n + 2]) << 16) |
               (u32(out[4 * n + 3]) << 24);

    // Whitening: rounds of constant additions, rotations and masked XORs between the words.
    static constexpr u32 ADD[5] = {0x3C6EF372u, 0x9E3779B9u, 0x7F4A7C15u, 0xF39CC060u, 0x5851F42Du};
    static constexpr u32 MASK[5] = {0x0F0F0F0Fu, 0xF0F0F0F0u, 0x33333333u, 0xCCCCCCCCu, 0x55555555u};
    for (int round = 0; round < 4; ++round) {
        for (int n = 0; n < 5; ++n) {
            u32 next = w[(n + 1) % 5];
            u32 prev = w[(n + 4) % 5];
            w[n] = Rol(w[n] + ADD[(n + round) % 5], 5 + 3 * n + round);
            w[n] ^= (next & MASK[n]) | (prev & ~MASK[n]);
        }
    }

    for (int n = 0; n < 5; ++n) {
        out[4 * n] = u8(w[n]);
        out[4 * n + 1] = u8(w[n] >> 8);
        out[4 * n + 2] = u8(w[n] >> 16);
        out[4 * n + 3] = u8(w[n] >> 24);
    }
}
