// Publisher signatures on downloaded code. Every program image and code library the client
// downloads is trusted only after its publisher trailer checks against the publisher key in
// the deployment settings ("sign.modulus", "sign.exponent"); nothing is written or run before.
//
// A signed file is the payload followed by a trailer of CRYPT_SIGN_TRAILER_BYTES:
//
//   offset  bytes  field
//   0       256    signature: RSA-2048 PKCS#1 v1.5 with SHA-256, big-endian as RSA writes it
//   256     4      file id the payload is published as (0 when it is not bound to one)
//   260     4      payload bytes
//   264     4      tag CRYPT_SIGN_TAG ("THVS")
//   268     4      trailer version CRYPT_SIGN_VERSION
//
// The signed message is the payload followed by the file id, the payload size and the tag
// (three little-endian words), so a signature never transfers to another file id or length.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr u32 CRYPT_SIGN_KEY_BYTES = 256;
constexpr u32 CRYPT_SIGN_TRAILER_BYTES = CRYPT_SIGN_KEY_BYTES + 16;
constexpr u32 CRYPT_SIGN_TAG = 0x53564854u;  // "THVS"
constexpr u32 CRYPT_SIGN_VERSION = 1;

enum CryptSignResult : u32 {
    CRYPT_SIGN_OK = 0,
    CRYPT_SIGN_SHORT = 1,          // no room for a trailer
    CRYPT_SIGN_NO_TRAILER = 2,     // the tag or version is not ours
    CRYPT_SIGN_WRONG_SIZE = 3,     // the trailer's payload size is not what precedes it
    CRYPT_SIGN_WRONG_FILE = 4,     // published as another file id
    CRYPT_SIGN_BAD_SIGNATURE = 5,  // the signature does not check against the key
    CRYPT_SIGN_NO_KEY = 6,         // the settings hold no usable publisher key
};

// A short name of a result for log lines.
const char* CryptSignResultName(CryptSignResult result);

// The SHA-256 digest of the signed message of a payload published as fileId.
void CryptSignDigest(const void* payload, u32 bytes, u32 fileId, u8 digest[32]);

// Checks the trailer at the end of data[0..bytes) against the publisher key of the settings;
// on success *payloadBytes (optional) is the size of the payload before the trailer.
CryptSignResult CryptSignCheck(const void* data, u32 bytes, u32 fileId, u32* payloadBytes);

// The same against a given public key (modulus of CRYPT_SIGN_KEY_BYTES, little-endian).
CryptSignResult CryptSignCheckWithKey(const void* data, u32 bytes, u32 fileId, const u8* modulus,
                                      u32 exponent, u32* payloadBytes);

// Publisher side (the content builder and tests): appends the trailer that signs the whole of
// *file as published under fileId, with the private exponent (little-endian, up to
// CRYPT_SIGN_KEY_BYTES) of the key whose modulus is given. False when the key is unusable.
bool CryptSignAppend(TArray<u8>* file, u32 fileId, const u8* modulus, const u8* privateExponent,
                     u32 privateBytes);
