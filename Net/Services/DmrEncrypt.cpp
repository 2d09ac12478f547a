/*
 * Prepares account credentials for two login paths. DmrEncrypt joins name and password, pads them
 * with a random seed and raises the block to the public exponent from the deployment settings. For
 * the other path, GmCredentialDigest hashes the credentials and GmLoginProof binds that digest to
 * a nonce and a server value. Buffers that held credentials are wiped after use.
 */
#include "Net/Services/DmrEncrypt.h"

#include <cstring>

#include "Base/Crypt/CryptApi.h"
#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/BigNum.h"
#include "Base/Services/Deploy.h"
#include "Net/Msg/MsgCipher.h"

namespace {

// SHA-1 as the usual byte string (this program's digest stores each word little-endian).
void Sha1Standard(u32 count, const u32* sizes, const void* const* parts, u8 out[20]) {
    u8 digest[20];
    CryptHashList(CRYPT_ALG_SHA1, digest, count, sizes, parts);
    for (u32 k = 0; k < 20; k += 4)
        StoreBe32(out + k, LoadLe32(digest + k));
}

// Units of a wide text, at most max.
u32 Units(const char16_t* text, u32 max) {
    // The limit is tested first, so a text of max units needs no terminator.
    u32 n = 0;
    while (n < max && text[n])
        ++n;
    return n;
}

}  // namespace

void DmrMgf1Xor(const u8* seed, u32 seedBytes, u8* target, u32 targetBytes) {
    // Each round hashes the seed with a big-endian counter and yields 20 mask bytes. A 235-byte
    // target takes 12 rounds, the last using 15 of its bytes.
    for (u32 counter = 0, done = 0; done < targetBytes; ++counter) {
        u8 c[4];
        StoreBe32(c, counter);
        const u32 sizes[2] = {seedBytes, 4};
        const void* parts[2] = {seed, c};
        u8 t[20];
        Sha1Standard(2, sizes, parts, t);
        for (u32 k = 0; k < 20 && done < targetBytes; ++k)
            target[done++] ^= t[k];
    }
}

u32 DmrEncrypt(u32 destBytes, u8* dest, const char16_t* accountName, const char16_t* password) {
    ASSERT(dest && accountName && password);
    constexpr u32 k = DMR_KEY_BYTES;
    // "name:password" in UTF-8, each UTF-16 unit on its own.
    u32 nameUnits = StrLen(accountName), passUnits = StrLen(password);
    // One UTF-16 unit gives at most 3 bytes of UTF-8; the last byte is for the terminator.
    u32 maxBytes = (nameUnits + 1 + passUnits) * 3 + 1;
    TArray<char16_t> wide;
    wide.Add(accountName, nameUnits);
    wide.Add(u':');
    wide.Add(password, passUnits);
    wide.Add(u'\0');
    TArray<char> text;
    text.SetCount(maxBytes);
    u32 srcBytes = StrToUtf8(text.Ptr(), wide.Ptr(), maxBytes);
    CryptWipe(wide.Ptr(), wide.Bytes());
    // The text comes from the user: too long a one is refused, not fatal.
    if (srcBytes > k - 2 * DMR_HASH_LEN - 2) {
        CryptWipe(text.Ptr(), text.Bytes());
        LogMsg(1, "Credentials too long to encipher (%u bytes)", srcBytes);
        return 0;
    }
    ASSERTMSG(destBytes >= k, "dstBytes >= outBytes");

    // The layout is a zero byte, 20 bytes of seed, then 235 of data. The leading zero keeps the
    // number below a 2048-bit modulus.
    u8 em[k] = {};
    u8* seed = em + 1;
    u8* db = em + 1 + DMR_HASH_LEN;
    const u32 dbBytes = k - 1 - DMR_HASH_LEN;
    const u32 zero = 0;
    const void* none = "";
    Sha1Standard(1, &zero, &none, db);  // lHash of the empty label
    // The text sits at the very end, with this marker before it and zeros back to the hash. For 30
    // bytes the marker is at db[204]; for the full 214 it is at db[20], right behind the hash.
    db[dbBytes - srcBytes - 1] = 0x01;
    memcpy(db + dbBytes - srcBytes, text.Ptr(), srcBytes);
    CryptWipe(text.Ptr(), text.Bytes());
    EntropyPoolGet(DMR_HASH_LEN, seed);
    // The order matters: the seed masks the data, then the masked data masks the seed. The
    // receiver undoes it backwards.
    DmrMgf1Xor(seed, DMR_HASH_LEN, db, dbBytes);
    DmrMgf1Xor(db, dbBytes, seed, DMR_HASH_LEN);

    // c = m^e mod n; the numbers are little-endian, the block and the result big-endian.
    u8 le[k];
    for (u32 i = 0; i < k; ++i)
        le[i] = em[k - 1 - i];
    CryptWipe(em);
    u32 modBytes = 0;
    const u8* modulus = DeployGetBytes(DEPLOY_RSA_MODULUS_NAME, &modBytes);
    CBigNum m, e, n, c;
    BigNumInitBytes(&m, k, le);
    CryptWipe(le);
    BigNumInitU32(&e, DeployGetU32(DEPLOY_RSA_EXPONENT));
    BigNumInitBytes(&n, modBytes, modulus);
    BigNumModExp(&c, &m, &e, &n);
    CryptWipe(m.m_data, m.m_alloc * sizeof(m.m_data[0]));
    u32 outBytes = 0;
    const u8* out = (const u8*)BigNumGetBytes(&c, &outBytes);
    ASSERTMSG(outBytes <= k, "dstBytes >= outBytes");
    // The result may be shorter than the key; clearing first leaves zeros in the leading bytes.
    memset(dest, 0, k);
    for (u32 i = 0; i < outBytes; ++i)
        dest[k - 1 - i] = out[i];
    return k;
}

void GmCredentialDigest(const char16_t* accountName, const char16_t* password, u8 digest[20]) {
    u8 buffer[(GM_PASSWORD_MAX_CHARS + GM_ACCOUNT_MAX_CHARS) * 2];
    u32 bytes = 0;
    u32 passUnits = Units(password, GM_PASSWORD_MAX_CHARS);
    // The password goes in first with its case kept; units past the limit are ignored.
    for (u32 i = 0; i < passUnits; ++i, bytes += 2)
        StoreLe16(buffer + bytes, password[i]);
    u32 nameUnits = Units(accountName, GM_ACCOUNT_MAX_CHARS);
    for (u32 i = 0; i < nameUnits; ++i, bytes += 2) {
        char16_t c = accountName[i];
        // Only A to Z are lowered, so the digest does not depend on a locale.
        StoreLe16(buffer + bytes, c >= u'A' && c <= u'Z' ? (char16_t)(c + 32) : c);
    }
    CryptHash(CRYPT_ALG_SHA1, digest, bytes, buffer);
    CryptWipe(buffer);
}

void GmLoginProof(u32 nonce, u32 serverValue, const u8 credentialDigest[20], u8 digest[20]) {
    // 4 + 4 + 20 bytes, without padding.
    u8 record[28];
    StoreLe32(record, nonce);
    StoreLe32(record + 4, serverValue);
    memcpy(record + 8, credentialDigest, 20);
    CryptHash(CRYPT_ALG_SHA1, digest, sizeof(record), record);
    CryptWipe(record);
}
