// SHA-1 and SHA-256 contexts and steps, on libcrypto's implementations (which use the
// processor's SHA instructions where it has them).
//
// The SHA-1 digest of this program is its five state words H0..H4 in order, each stored
// little-endian: every group of four bytes is reversed compared with the usual SHA-1 byte
// string. The SHA-256 digest is the usual big-endian byte string.
#pragma once

#ifndef OPENSSL_SUPPRESS_DEPRECATED
#define OPENSSL_SUPPRESS_DEPRECATED
#endif
#include <openssl/sha.h>

#include "Base/Rtl/Types.h"

constexpr u32 SHA1_DIGEST_BYTES = 20;
constexpr u32 SHA256_DIGEST_BYTES = 32;

struct CptSha {
    SHA_CTX ctx;
};

struct CptSha256 {
    SHA256_CTX ctx;
};

void CryptShaInit(CptSha* shsInfo);
void CryptShaUpdate(CptSha* shsInfo, const void* buffer, u32 bytes);
// Writes H0..H4, each little-endian.
void CryptShaFinal(CptSha* shsInfo, u8* digest);

void CryptSha256Init(CptSha256* info);
void CryptSha256Update(CptSha256* info, const void* buffer, u32 bytes);
void CryptSha256Final(CptSha256* info, u8* digest);
