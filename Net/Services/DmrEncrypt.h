// Credential protection: the account name and password enciphered for the authentication
// service (RSAES-OAEP, SHA-1, 2048-bit key from the deployment settings), and the salted
// digests of the password that the other login path sends.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 DMR_HASH_LEN = 20;
constexpr u32 DMR_KEY_BYTES = 256;
constexpr u32 DMR_MAX_TEXT_BYTES = DMR_KEY_BYTES - 2 * DMR_HASH_LEN - 2;  // 214

// Enciphers the UTF-8 text "name:password" into dest (256 big-endian bytes). Returns the bytes
// written, or 0 when the text is longer than 214 bytes (nothing is written then).
u32 DmrEncrypt(u32 destBytes, u8* dest, const char16_t* accountName, const char16_t* password);
// XORs the MGF1 (SHA-1) mask of the seed over the target.
void DmrMgf1Xor(const u8* seed, u32 seedBytes, u8* target, u32 targetBytes);

constexpr u32 GM_PASSWORD_MAX_CHARS = 100;
constexpr u32 GM_ACCOUNT_MAX_CHARS = 63;
// SHA-1 of the password's UTF-16LE units then the lowered account name's.
void GmCredentialDigest(const char16_t* accountName, const char16_t* password, u8 digest[20]);
// SHA-1 of {u32 nonce, u32 serverValue, credential digest}.
void GmLoginProof(u32 nonce, u32 serverValue, const u8 credentialDigest[20], u8 digest[20]);
