/*
 * Signs a payload by appending an RSA trailer, and checks such trailers. Both directions build the
 * same block through CryptSignDigest and EncodeBlock: signing raises it to the private exponent,
 * while checking raises the stored signature to the public exponent and compares the result with a
 * freshly encoded block. Signatures and blocks are big-endian, but keys and the numbers' byte form
 * are little-endian, so FromBigEndian and ToBigEndian convert at each crossing. CryptSignCheck
 * only fetches the key from the deployment settings and hands over to CryptSignCheckWithKey.
 */
#include "Base/Crypt/CryptSign.h"

#include <cstring>

#include "Base/Crypt/CryptSha.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Services/BigNum.h"
#include "Base/Services/Deploy.h"

namespace {

// The DER prefix of a SHA-256 DigestInfo (PKCS#1 v1.5, RFC 8017 section 9.2).
const u8 SHA256_DIGEST_INFO[19] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                   0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

// The encoded block EM = 00 01 FF..FF 00 DigestInfo H, big-endian.
void EncodeBlock(const u8 digest[32], u8 block[CRYPT_SIGN_KEY_BYTES]) {
    // TAIL is 19 + 32 = 51, so the FF run is 256 - 51 - 3 = 202 bytes (2 to 203), the zero
    // separator sits at 204, the DigestInfo at 205 to 223 and the digest at 224 to 255.
    constexpr u32 TAIL = sizeof(SHA256_DIGEST_INFO) + 32;
    block[0] = 0x00;
    block[1] = 0x01;
    memset(block + 2, 0xFF, CRYPT_SIGN_KEY_BYTES - TAIL - 3);
    block[CRYPT_SIGN_KEY_BYTES - TAIL - 1] = 0x00;
    memcpy(block + CRYPT_SIGN_KEY_BYTES - TAIL, SHA256_DIGEST_INFO, sizeof(SHA256_DIGEST_INFO));
    memcpy(block + CRYPT_SIGN_KEY_BYTES - 32, digest, 32);
}

// Big-endian bytes <-> a number (the number's byte form is little-endian).
void FromBigEndian(CBigNum* num, const u8* bytes, u32 count) {
    // The buffer holds one key length, so count may not exceed CRYPT_SIGN_KEY_BYTES.
    u8 le[CRYPT_SIGN_KEY_BYTES];
    for (u32 i = 0; i < count; ++i)
        le[i] = bytes[count - 1 - i];
    BigNumInitBytes(num, count, le);
}

// False when the number does not fit in count bytes.
bool ToBigEndian(const CBigNum* num, u8* bytes, u32 count) {
    u32 numBytes = 0;
    const u8* le = static_cast<const u8*>(BigNumGetBytes(num, &numBytes));
    // High zero bytes are dropped first, so only the value decides whether the number fits, not
    // the length of its stored form. With count 4, the value 0x0102 comes out as 00 00 01 02.
    while (numBytes && !le[numBytes - 1])
        --numBytes;
    if (numBytes > count)
        return false;
    memset(bytes, 0, count);
    for (u32 i = 0; i < numBytes; ++i)
        bytes[count - 1 - i] = le[i];
    return true;
}

// A modulus of exactly CRYPT_SIGN_KEY_BYTES with its top byte set, and an odd exponent > 1.
bool KeyUsable(const u8* modulus, u32 exponent) {
    // The modulus is little-endian: its last byte is the most significant and its first holds the
    // parity bit. An exponent of 1 would leave the signature unchanged by the power, and an even
    // one has no matching private exponent.
    return modulus && modulus[CRYPT_SIGN_KEY_BYTES - 1] && (modulus[0] & 1) && exponent > 1 && (exponent & 1);
}

}  // namespace

const char* CryptSignResultName(CryptSignResult result) {
    switch (result) {
        case CRYPT_SIGN_OK: return "signed";
        case CRYPT_SIGN_SHORT: return "too short for a signature";
        case CRYPT_SIGN_NO_TRAILER: return "no signature trailer";
        case CRYPT_SIGN_WRONG_SIZE: return "signature of another size";
        case CRYPT_SIGN_WRONG_FILE: return "signature of another file";
        case CRYPT_SIGN_BAD_SIGNATURE: return "bad signature";
        case CRYPT_SIGN_NO_KEY: return "no publisher key";
    }
    return "unknown signature result";
}

void CryptSignDigest(const void* payload, u32 bytes, u32 fileId, u8 digest[32]) {
    // The three words are hashed after the payload in this exact order; changing the order or the
    // width invalidates every existing signature.
    u8 words[12];
    StoreLe32(words, fileId);
    StoreLe32(words + 4, bytes);
    StoreLe32(words + 8, CRYPT_SIGN_TAG);
    CptSha256 sha;
    CryptSha256Init(&sha);
    CryptSha256Update(&sha, payload, bytes);
    CryptSha256Update(&sha, words, sizeof(words));
    CryptSha256Final(&sha, digest);
}

CryptSignResult CryptSignCheckWithKey(const void* data, u32 bytes, u32 fileId, const u8* modulus,
                                      u32 exponent, u32* payloadBytes) {
    if (!KeyUsable(modulus, exponent))
        return CRYPT_SIGN_NO_KEY;
    if (!data || bytes < CRYPT_SIGN_TRAILER_BYTES)
        return CRYPT_SIGN_SHORT;
    const u8* file = static_cast<const u8*>(data);
    // For a file of 1000 bytes the payload is 728: the signature starts at 728, the file id is at
    // 984, the size at 988, the tag at 992 and the version at 996. The cheap field checks come
    // before any big number work.
    u32 payload = bytes - CRYPT_SIGN_TRAILER_BYTES;
    const u8* trailer = file + payload;
    if (LoadLe32(trailer + 264) != CRYPT_SIGN_TAG || LoadLe32(trailer + 268) != CRYPT_SIGN_VERSION)
        return CRYPT_SIGN_NO_TRAILER;
    if (LoadLe32(trailer + 260) != payload)
        return CRYPT_SIGN_WRONG_SIZE;
    if (LoadLe32(trailer + 256) != fileId)
        return CRYPT_SIGN_WRONG_FILE;

    // s^e mod n must be exactly the block we encode for the digest, compared whole.
    CBigNum s, n, e, m;
    FromBigEndian(&s, trailer, CRYPT_SIGN_KEY_BYTES);
    BigNumInitBytes(&n, CRYPT_SIGN_KEY_BYTES, modulus);
    BigNumInitU32(&e, exponent);
    BigNumInitEmpty(&m);
    CryptSignResult result = CRYPT_SIGN_BAD_SIGNATURE;
    // A signature must be below the modulus, since s and s + n give the same power and only one of
    // them may count. All four numbers are initialised before this branch, so the destroy calls
    // below hold on either path.
    if (BigNumCompare(&s, &n) < 0) {
        BigNumModExp(&m, &s, &e, &n);
        u8 got[CRYPT_SIGN_KEY_BYTES], expected[CRYPT_SIGN_KEY_BYTES], digest[32];
        CryptSignDigest(file, payload, fileId, digest);
        EncodeBlock(digest, expected);
        if (ToBigEndian(&m, got, sizeof(got)) && memcmp(got, expected, sizeof(got)) == 0)
            result = CRYPT_SIGN_OK;
    }
    BigNumDestroy(&s);
    BigNumDestroy(&n);
    BigNumDestroy(&e);
    BigNumDestroy(&m);
    if (result == CRYPT_SIGN_OK && payloadBytes)
        *payloadBytes = payload;
    return result;
}

CryptSignResult CryptSignCheck(const void* data, u32 bytes, u32 fileId, u32* payloadBytes) {
    u32 modulusBytes = 0;
    const u8* modulus = DeployGetBytes(DEPLOY_SIGN_MODULUS_NAME, &modulusBytes);
    // CryptSignCheckWithKey takes no modulus length and reads all 256 bytes, so the length has to
    // be settled here.
    if (modulusBytes != CRYPT_SIGN_KEY_BYTES)
        return CRYPT_SIGN_NO_KEY;
    return CryptSignCheckWithKey(data, bytes, fileId, modulus, DeployGetU32(DEPLOY_SIGN_EXPONENT), payloadBytes);
}

bool CryptSignAppend(TArray<u8>* file, u32 fileId, const u8* modulus, const u8* privateExponent,
                     u32 privateBytes) {
    if (!modulus || !modulus[CRYPT_SIGN_KEY_BYTES - 1] || !privateExponent || !privateBytes ||
        privateBytes > CRYPT_SIGN_KEY_BYTES)
        return false;
    u8 digest[32], block[CRYPT_SIGN_KEY_BYTES];
    // The size is taken before anything is appended, and the whole current content counts as
    // payload. Signing a signed file again therefore covers its first trailer too.
    u32 payload = file->Count();
    CryptSignDigest(file->Ptr(), payload, fileId, digest);
    EncodeBlock(digest, block);

    CBigNum m, n, d, s;
    // The block starts with 00 and the modulus has a nonzero top byte, so m is below n as RSA
    // requires.
    FromBigEndian(&m, block, sizeof(block));
    BigNumInitBytes(&n, CRYPT_SIGN_KEY_BYTES, modulus);
    BigNumInitBytes(&d, privateBytes, privateExponent);
    BigNumInitEmpty(&s);
    BigNumModExp(&s, &m, &d, &n);
    u8 trailer[CRYPT_SIGN_TRAILER_BYTES];
    bool ok = ToBigEndian(&s, trailer, CRYPT_SIGN_KEY_BYTES);
    BigNumDestroy(&m);
    BigNumDestroy(&n);
    BigNumDestroy(&d);
    BigNumDestroy(&s);
    if (!ok)
        return false;
    StoreLe32(trailer + 256, fileId);
    StoreLe32(trailer + 260, payload);
    StoreLe32(trailer + 264, CRYPT_SIGN_TAG);
    StoreLe32(trailer + 268, CRYPT_SIGN_VERSION);
    // The file is touched only once the trailer is complete, so each false return leaves it as it
    // was.
    file->Add(trailer, sizeof(trailer));
    return true;
}
