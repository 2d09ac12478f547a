// Downloaded program images through the publisher-signature check: the first four bytes are
// the file id the image is served as, the rest the image with whatever trailer it carries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Base/Crypt/CryptSign.h"
#include "Base/Rtl/ByteOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 1 << 16)
        return 0;
    const u32 fileId = LoadLe32(data);
    const u8* image = data + 4;
    const u32 bytes = (u32)(size - 4);
    u32 payload = 0xFFFFFFFFu;
    const CryptSignResult result = CryptSignCheck(image, bytes, fileId, &payload);
    if (result == CRYPT_SIGN_OK && payload + CRYPT_SIGN_TRAILER_BYTES != bytes)
        abort();
    // A key made of the input itself: a signature never checks by accident.
    u8 modulus[CRYPT_SIGN_KEY_BYTES] = {};
    for (u32 i = 0; i < CRYPT_SIGN_KEY_BYTES && i < bytes; ++i)
        modulus[i] = image[i];
    modulus[CRYPT_SIGN_KEY_BYTES - 1] |= 0x80;
    CryptSignCheckWithKey(image, bytes, fileId, modulus, 65537, &payload);
    (void)CryptSignResultName(result);
    return 0;
}
