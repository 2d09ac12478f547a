// RC4 key stream state.
#pragma once

#include "Base/Rtl/Types.h"

struct CryptRc4 {
    u8 i;
    u8 j;
    u8 s[256];
};

// The published key schedule; the key index runs modulo the key's length.
void CryptRc4Init(CryptRc4* state, u32 bytes, const void* key);
// XORs bytes of data with the running key stream into out (out may equal data).
void CryptRc4Apply(CryptRc4* state, void* out, u32 bytes, const void* data);
