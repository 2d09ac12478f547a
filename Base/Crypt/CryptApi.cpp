/*
 * Hashes lists of buffers, turns key bytes of any length into a 20-byte key, and runs RC4 behind
 * handles. The hash calls keep their state on the stack, so each call stands alone. Key derivation
 * also keeps nothing between calls, but its result depends on ten deployment settings read each
 * time. A cipher key does carry state: creating it schedules the key bytes, and each later apply
 * moves its key stream on, so the order and sizes of the calls decide the output.
 */
#include "Base/Crypt/CryptApi.h"

#include "Base/Services/Deploy.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Mem.h"

void CryptHashList(u32 algorithm, void* digest, u32 count, const u32* byteCounts,
                   const void* const* buffers) {
    ASSERT(digest);
    // With a count of zero both lists may be null, and the digest is that of the empty message.
    ASSERT((byteCounts && buffers) || !count);
    switch (algorithm) {
        case CRYPT_ALG_SHA1: {
            CptSha sha;
            CryptShaInit(&sha);
            for (u32 n = 0; n < count; ++n)
                CryptShaUpdate(&sha, buffers[n], byteCounts[n]);
            CryptShaFinal(&sha, static_cast<u8*>(digest));
            break;
        }
        case CRYPT_ALG_SHA256: {
            CptSha256 sha;
            CryptSha256Init(&sha);
            for (u32 n = 0; n < count; ++n)
                CryptSha256Update(&sha, buffers[n], byteCounts[n]);
            CryptSha256Final(&sha, static_cast<u8*>(digest));
            break;
        }
        default:
            ASSERT_SWITCH(algorithm);
    }
}

void CryptHash(u32 algorithm, void* digest, u32 bytes, const void* data) {
    CryptHashList(algorithm, digest, 1, &bytes, &data);
}

namespace {

inline u32 Rol(u32 v, int n) {
    return (v << n) | (v >> (32 - n));
}

}  // namespace

void CryptKeyDeriveBytes(u32 bytes, const void* data, u8 out[CRYPT_DERIVED_KEY_BYTES]) {
    ASSERT(bytes);
    ASSERT(data);
    ASSERT(out);
    const u8* src = static_cast<const u8*>(data);
    // Short keys repeat to fill the output: 3 bytes a, b, c give a b c a b c and so on.
    for (u32 t = 0; t < CRYPT_DERIVED_KEY_BYTES; ++t)
        out[t] = src[t % bytes];
    // Longer keys fold back by XOR: in a 45-byte key, bytes 20 and 40 both go into out[0].
    for (u32 t = CRYPT_DERIVED_KEY_BYTES; t < bytes; ++t)
        out[t % CRYPT_DERIVED_KEY_BYTES] ^= src[t];

    u32 w[5];
    for (int n = 0; n < 5; ++n)
        w[n] = LoadLe32(out + 4 * n);

    // Whitening: rounds of constant additions, rotations and masked XORs between the words.
    // The constants are rows of the deployment settings ("derive.add0..4", "derive.mask0..4").
    static const char* const ADD_ROWS[5] = {"derive.add0", "derive.add1", "derive.add2", "derive.add3", "derive.add4"};
    static const char* const MASK_ROWS[5] = {"derive.mask0", "derive.mask1", "derive.mask2", "derive.mask3",
                                             "derive.mask4"};
    u32 ADD[5], MASK[5];
    for (int n = 0; n < 5; ++n) {
        ADD[n] = DeployGetU32(ADD_ROWS[n]);
        MASK[n] = DeployGetU32(MASK_ROWS[n]);
    }
    for (int round = 0; round < 4; ++round) {
        for (int n = 0; n < 5; ++n) {
            u32 next = w[(n + 1) % 5];
            u32 prev = w[(n + 4) % 5];
            // The words change in place, so the order of n matters: from n = 1 on, prev already
            // holds this round's value, and for n = 4 so does next. The rotation runs from 5 (n =
            // 0, round 0) to 20 (n = 4, round 3), which keeps both shifts in Rol below 32.
            w[n] = Rol(w[n] + ADD[(n + round) % 5], 5 + 3 * n + round);
            // Each set mask bit takes its bit from next, each clear one from prev.
            w[n] ^= (next & MASK[n]) | (prev & ~MASK[n]);
        }
    }

    for (int n = 0; n < 5; ++n)
        StoreLe32(out + 4 * n, w[n]);
}

void CryptKeyDerive(u32 algorithm, u32 unused, u32 bytes, const void* data, TArray<u8>* out) {
    (void)algorithm;
    (void)unused;
    ASSERT(out);
    out->SetCount(CRYPT_DERIVED_KEY_BYTES);
    CryptKeyDeriveBytes(bytes, data, out->Ptr());
}

namespace {

class CCryptKey : public CHandleObject {
public:
    virtual void Apply(u8* out, u32 bytes, const void* data) = 0;
};

class CRc4Key : public CCryptKey {
public:
    CRc4Key(u32 bytes, const void* data) { CryptRc4Init(&m_state, bytes, data); }
    ~CRc4Key() override { MemZero(&m_state, sizeof(m_state)); }
    void Apply(u8* out, u32 bytes, const void* data) override { CryptRc4Apply(&m_state, out, bytes, data); }

private:
    CryptRc4 m_state;
};

}  // namespace

HCryptKey CryptKeyCreate(u32 algorithm, u32 bytes, const void* data) {
    ASSERT(bytes);
    ASSERT(data);
    switch (algorithm) {
        case CRYPT_ALG_RC4:
            return HandleCreateAs<HCryptKey>(new CRc4Key(bytes, data), "HCryptKey", CRYPT_KEY_ACCESS);
        default:
            ASSERT_SWITCH(algorithm);
    }
}

void CryptKeyApply(HCryptKey key, TArray<u8>* out, u32 bytes, const void* data) {
    CCryptKey* obj = HandleLookupAs<CCryptKey>(key, CRYPT_KEY_ACCESS);
    ASSERT(obj);
    ASSERT(out);
    ASSERT(data || !bytes);
    // Applying 10 bytes and then 20 uses the same key stream as one call with 30. Deciphering
    // therefore needs a key newly created from the same bytes, applied from the start of the text.
    out->SetCount(bytes);
    obj->Apply(out->Ptr(), bytes, data);
}

void CryptKeyClose(HCryptKey key) {
    HandleLookupAs<CCryptKey>(key, CRYPT_KEY_ACCESS);
    HandleClose(key);
}
