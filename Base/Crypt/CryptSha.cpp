// SHA-1 (FIPS 180-1) and SHA-256 (FIPS 180-2).
#include "Base/Crypt/CryptSha.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Mem.h"

namespace {

inline u32 Rol(u32 v, int n) {
    return (v << n) | (v >> (32 - n));
}

inline u32 Ror(u32 v, int n) {
    return (v >> n) | (v << (32 - n));
}

// SHA-1 compression of one 64-byte block, with a 16-word rolling schedule.
void Sha1Block(u32* h, const u8* block) {
    u32 w[16];
    for (int t = 0; t < 16; ++t)
        w[t] = LoadBe32(block + 4 * t);
    u32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];

#define SHA1_W(t) (w[(t)&15] = Rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))
#define SHA1_STEP(f, k, wt)                          \
    do {                                             \
        u32 temp = Rol(a, 5) + (f) + e + (k) + (wt); \
        e = d;                                       \
        d = c;                                       \
        c = Rol(b, 30);                              \
        b = a;                                       \
        a = temp;                                    \
    } while (0)

    for (int t = 0; t < 16; ++t)
        SHA1_STEP((b & c) | (~b & d), 0x5A827999u, w[t]);
    for (int t = 16; t < 20; ++t)
        SHA1_STEP((b & c) | (~b & d), 0x5A827999u, SHA1_W(t));
    for (int t = 20; t < 40; ++t)
        SHA1_STEP(b ^ c ^ d, 0x6ED9EBA1u, SHA1_W(t));
    for (int t = 40; t < 60; ++t)
        SHA1_STEP((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, SHA1_W(t));
    for (int t = 60; t < 80; ++t)
        SHA1_STEP(b ^ c ^ d, 0xCA62C1D6u, SHA1_W(t));
#undef SHA1_STEP
#undef SHA1_W

    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

constexpr u32 SHA256_K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

void Sha256Block(u32* h, const u8* block) {
    u32 w[64];
    for (int t = 0; t < 16; ++t)
        w[t] = LoadBe32(block + 4 * t);
    for (int t = 16; t < 64; ++t) {
        u32 s0 = Ror(w[t - 15], 7) ^ Ror(w[t - 15], 18) ^ (w[t - 15] >> 3);
        u32 s1 = Ror(w[t - 2], 17) ^ Ror(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    u32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int t = 0; t < 64; ++t) {
        u32 s1 = Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25);
        u32 ch = (e & f) ^ (~e & g);
        u32 t1 = hh + s1 + ch + SHA256_K[t] + w[t];
        u32 s0 = Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22);
        u32 maj = (a & b) ^ (a & c) ^ (b & c);
        u32 t2 = s0 + maj;
        hh = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
}

}  // namespace

void CryptShaInit(CptSha* shsInfo) {
    ASSERT(shsInfo);
    shsInfo->bitCountLo = 0;
    shsInfo->bitCountHi = 0;
    shsInfo->digest[0] = 0x67452301u;
    shsInfo->digest[1] = 0xEFCDAB89u;
    shsInfo->digest[2] = 0x98BADCFEu;
    shsInfo->digest[3] = 0x10325476u;
    shsInfo->digest[4] = 0xC3D2E1F0u;
}

void CryptShaUpdate(CptSha* shsInfo, const void* buffer, u32 bytes) {
    ASSERT(shsInfo);
    ASSERT(buffer || !bytes);
    const u8* src = static_cast<const u8*>(buffer);
    u32 fill = (shsInfo->bitCountLo >> 3) & 63;
    u32 lo = shsInfo->bitCountLo + (bytes << 3);
    if (lo < shsInfo->bitCountLo)
        ++shsInfo->bitCountHi;
    shsInfo->bitCountHi += bytes >> 29;
    shsInfo->bitCountLo = lo;

    if (fill) {
        u32 take = 64 - fill;
        if (bytes < take) {
            MemCopy(shsInfo->block + fill, src, bytes);
            return;
        }
        MemCopy(shsInfo->block + fill, src, take);
        Sha1Block(shsInfo->digest, shsInfo->block);
        src += take;
        bytes -= take;
    }
    for (; bytes >= 64; bytes -= 64, src += 64)
        Sha1Block(shsInfo->digest, src);
    if (bytes)
        MemCopy(shsInfo->block, src, bytes);
}

void CryptShaFinal(CptSha* shsInfo, u8* digest) {
    ASSERT(shsInfo);
    ASSERT(digest);
    u32 lo = shsInfo->bitCountLo, hi = shsInfo->bitCountHi;
    u32 fill = (lo >> 3) & 63;
    shsInfo->block[fill++] = 0x80;
    if (fill > 56) {
        MemZero(shsInfo->block + fill, 64 - fill);
        Sha1Block(shsInfo->digest, shsInfo->block);
        fill = 0;
    }
    MemZero(shsInfo->block + fill, 56 - fill);
    StoreBe32(shsInfo->block + 56, hi);
    StoreBe32(shsInfo->block + 60, lo);
    Sha1Block(shsInfo->digest, shsInfo->block);
    for (int i = 0; i < 5; ++i)
        StoreLe32(digest + 4 * i, shsInfo->digest[i]);
}

void CryptSha256Init(CptSha256* info) {
    ASSERT(info);
    static constexpr u32 INIT[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    info->bitCount = 0;
    info->fill = 0;
    for (int i = 0; i < 8; ++i)
        info->state[i] = INIT[i];
}

void CryptSha256Update(CptSha256* info, const void* buffer, u32 bytes) {
    ASSERT(info);
    ASSERT(buffer || !bytes);
    const u8* src = static_cast<const u8*>(buffer);
    info->bitCount += u64(bytes) << 3;
    if (info->fill) {
        u32 take = 64 - info->fill;
        if (bytes < take) {
            MemCopy(info->block + info->fill, src, bytes);
            info->fill += bytes;
            return;
        }
        MemCopy(info->block + info->fill, src, take);
        Sha256Block(info->state, info->block);
        info->fill = 0;
        src += take;
        bytes -= take;
    }
    for (; bytes >= 64; bytes -= 64, src += 64)
        Sha256Block(info->state, src);
    if (bytes)
        MemCopy(info->block, src, bytes);
    info->fill = bytes;
}

void CryptSha256Final(CptSha256* info, u8* digest) {
    ASSERT(info);
    ASSERT(digest);
    u32 fill = info->fill;
    info->block[fill++] = 0x80;
    if (fill > 56) {
        MemZero(info->block + fill, 64 - fill);
        Sha256Block(info->state, info->block);
        fill = 0;
    }
    MemZero(info->block + fill, 56 - fill);
    StoreBe32(info->block + 56, u32(info->bitCount >> 32));
    StoreBe32(info->block + 60, u32(info->bitCount));
    Sha256Block(info->state, info->block);
    info->fill = 0;
    for (int i = 0; i < 8; ++i)
        StoreBe32(digest + 4 * i, info->state[i]);
}
