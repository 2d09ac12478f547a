// Wiping secrets (passwords, digests that stand for them, tokens) from memory with a store the
// compiler may not drop as dead, whatever it knows about the buffer's later use.
#pragma once

#include <cstddef>

void CryptWipe(void* data, size_t bytes);

template <typename T, size_t N>
inline void CryptWipe(T (&array)[N]) {
    CryptWipe(array, sizeof(array));
}
