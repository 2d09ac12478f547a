// The runtime's small cryptographic interface: hashing a list of buffers, and key bytes
// derived for the RC4 keys of enciphered game text.
#pragma once

#include "Base/Crypt/CryptRc4.h"
#include "Base/Crypt/CryptSha.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"

enum : u32 {
    CRYPT_ALG_SHA1 = 0,    // 20-byte digest, words stored little-endian
    CRYPT_ALG_SHA256 = 1,  // 32-byte digest
    CRYPT_ALG_RC4 = 2,
};

constexpr u32 CRYPT_DERIVED_KEY_BYTES = 20;

// The digest of the concatenation of count buffers.
void CryptHashList(u32 algorithm, void* digest, u32 count, const u32* byteCounts, const void* const* buffers);
void CryptHash(u32 algorithm, void* digest, u32 bytes, const void* data);

// Folds any number of key bytes into 20 and whitens them.
void CryptKeyDeriveBytes(u32 bytes, const void* data, u8 out[CRYPT_DERIVED_KEY_BYTES]);
// The same into a byte array (count 20); algorithm and the unused word are not consulted.
void CryptKeyDerive(u32 algorithm, u32 unused, u32 bytes, const void* data, TArray<u8>* out);

// Cipher keys, reached through handles with the access key 'cryp'.
DECLARE_HANDLE(HCryptKey);
constexpr u32 CRYPT_KEY_ACCESS = HandleKey("cryp");

// An RC4 key from the given key bytes.
HCryptKey CryptKeyCreate(u32 algorithm, u32 bytes, const void* data);
// Enciphers (or deciphers) bytes of data with the key's running stream into out, whose
// count becomes bytes.
void CryptKeyApply(HCryptKey key, TArray<u8>* out, u32 bytes, const void* data);
void CryptKeyClose(HCryptKey key);
