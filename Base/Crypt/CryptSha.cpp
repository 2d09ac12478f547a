/*
 * Streams bytes through libcrypto's SHA-1 and SHA-256: Init, any number of Updates, then one
 * Final, which also zeroes the context, so another message needs Init again.
 */
#include "Base/Crypt/CryptSha.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

void CryptShaInit(CptSha* shsInfo) {
    ASSERT(shsInfo);
    SHA1_Init(&shsInfo->ctx);
}

void CryptShaUpdate(CptSha* shsInfo, const void* buffer, u32 bytes) {
    ASSERT(shsInfo);
    ASSERT(buffer || !bytes);
    // An empty update may come with a null buffer, so libcrypto is not called for it.
    if (bytes)
        SHA1_Update(&shsInfo->ctx, buffer, bytes);
}

void CryptShaFinal(CptSha* shsInfo, u8* digest) {
    ASSERT(shsInfo);
    ASSERT(digest);
    u8 bigEndian[SHA1_DIGEST_BYTES];
    SHA1_Final(bigEndian, &shsInfo->ctx);
    // Reverses each group of four: digest[0] takes bigEndian[3], and digest[5] takes bigEndian[4 +
    // 3 - 1], which is byte 6.
    for (u32 n = 0; n < SHA1_DIGEST_BYTES; ++n)
        digest[n] = bigEndian[(n & ~3u) + 3 - (n & 3)];
    MemZero(shsInfo, sizeof(*shsInfo));
}

void CryptSha256Init(CptSha256* info) {
    ASSERT(info);
    SHA256_Init(&info->ctx);
}

void CryptSha256Update(CptSha256* info, const void* buffer, u32 bytes) {
    ASSERT(info);
    ASSERT(buffer || !bytes);
    if (bytes)
        SHA256_Update(&info->ctx, buffer, bytes);
}

void CryptSha256Final(CptSha256* info, u8* digest) {
    ASSERT(info);
    ASSERT(digest);
    SHA256_Final(digest, &info->ctx);
    MemZero(info, sizeof(*info));
}
