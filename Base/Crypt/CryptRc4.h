// RC4 key stream state, on libcrypto's implementation.
#pragma once

#ifndef OPENSSL_SUPPRESS_DEPRECATED
#define OPENSSL_SUPPRESS_DEPRECATED
#endif
#include <openssl/rc4.h>

#include "Base/Rtl/Types.h"

struct CryptRc4 {
    RC4_KEY key;
};

// The published key schedule; the key index runs modulo the key's length.
void CryptRc4Init(CryptRc4* state, u32 bytes, const void* key);
// XORs bytes of data with the running key stream into out (out may equal data).
void CryptRc4Apply(CryptRc4* state, void* out, u32 bytes, const void* data);
