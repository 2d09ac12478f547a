/*
 * Zeroes a buffer through explicit_bzero; null or zero length does nothing.
 */
#include "Base/Crypt/CryptWipe.h"

#include <string.h>

void CryptWipe(void* data, size_t bytes) {
    if (data && bytes)
        explicit_bzero(data, bytes);
}
