#include "Base/Crypt/CryptRc4.h"

#include "Base/Rtl/Assert.h"

void CryptRc4Init(CryptRc4* state, u32 bytes, const void* key) {
    ASSERT(state);
    ASSERT(bytes);
    ASSERT(key);
    // The schedule only ever reads the first 256 key bytes.
    RC4_set_key(&state->key, int(bytes < 256 ? bytes : 256), static_cast<const unsigned char*>(key));
}

void CryptRc4Apply(CryptRc4* state, void* out, u32 bytes, const void* data) {
    ASSERT(state);
    ASSERT((out && data) || !bytes);
    if (bytes)
        RC4(&state->key, bytes, static_cast<const unsigned char*>(data), static_cast<unsigned char*>(out));
}
