#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <string>

#include "Base/Crypt/CryptApi.h"
#include "Net/Services/DmrEncrypt.h"
#include "Tools/Sandbox/SbMsg.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

BIGNUM* Bn(const TArray<u8>& le) {
    std::string be(le.Count(), '\0');
    for (u32 i = 0; i < le.Count(); ++i)
        be[i] = (char)le[le.Count() - 1 - i];
    return BN_bin2bn((const u8*)be.data(), (int)be.size(), nullptr);
}

// The service's private key, from the sandbox's keys file.
RSA* PrivateKey() {
    SbKeys keys;
    EXPECT_TRUE(SbKeysLoad(SbKeysDefaultPath().c_str(), &keys));
    RSA* rsa = RSA_new();
    BIGNUM* e = BN_new();
    BN_set_word(e, 65537);
    RSA_set0_key(rsa, Bn(keys.rsaN), e, Bn(keys.rsaD));
    RSA_set0_factors(rsa, Bn(keys.rsaP), Bn(keys.rsaQ));
    return rsa;
}

std::string Decrypt(RSA* rsa, const u8* cipher) {
    u8 out[256];
    int n = RSA_private_decrypt(256, cipher, out, rsa, RSA_PKCS1_OAEP_PADDING);
    return n < 0 ? std::string("<fail>") : std::string((const char*)out, (size_t)n);
}

}  // namespace

// OpenSSL (OAEP, SHA-1) decrypts what DmrEncrypt wrote, for 1- and 214-byte texts; two
// encryptions of the same text differ; a longer text is refused.
TEST(DmrEncrypt, OpenSslDecrypts) {
    RSA* rsa = PrivateKey();
    struct Case {
        std::u16string name, password;
        std::string text;
    };
    std::u16string longName(100, u'n');
    std::u16string longPass(113, u'p');
    // "é" and "€" take two and three bytes.
    const Case cases[] = {
        {u"", u"", ":"},
        {u"user@example.org", u"s3cret", "user@example.org:s3cret"},
        {longName, longPass, std::string(100, 'n') + ":" + std::string(113, 'p')},
        {u"\u00e9", u"\u20ac", "\xc3\xa9:\xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        u8 a[256], b[256];
        ASSERT_EQ(DmrEncrypt(256, a, c.name.c_str(), c.password.c_str()), 256u);
        ASSERT_EQ(DmrEncrypt(256, b, c.name.c_str(), c.password.c_str()), 256u);
        EXPECT_NE(memcmp(a, b, 256), 0);
        EXPECT_EQ(Decrypt(rsa, a), c.text);
        EXPECT_EQ(Decrypt(rsa, b), c.text);
    }
    u8 dest[256] = {7};
    std::u16string tooLong(114, u'p');
    EXPECT_EQ(DmrEncrypt(256, dest, longName.c_str(), tooLong.c_str()), 0u);
    RSA_free(rsa);
}

// Leading zero bytes of the ciphertext are written: many encryptions give some whose first
// byte is 0, still 256 bytes that decrypt.
TEST(DmrEncrypt, LeadingZeroBytesAreKept) {
    RSA* rsa = PrivateKey();
    int zeros = 0;
    for (int i = 0; i < 4000 && zeros < 1; ++i) {
        u8 c[256];
        ASSERT_EQ(DmrEncrypt(256, c, u"a", u"b"), 256u);
        if (c[0] == 0) {
            ++zeros;
            EXPECT_EQ(Decrypt(rsa, c), "a:b");
        }
    }
    EXPECT_EQ(zeros, 1);
    RSA_free(rsa);
}

TEST(GmCredential, DigestAndProof) {
    u8 a[20], b[20], c[20];
    GmCredentialDigest(u"User", u"Pass", a);
    GmCredentialDigest(u"user", u"Pass", b);
    GmCredentialDigest(u"user", u"pass", c);
    EXPECT_EQ(memcmp(a, b, 20), 0);
    EXPECT_NE(memcmp(a, c, 20), 0);
    // The bytes hashed: the password's units, then the lowered name's, no terminators.
    const char expectedText[] = "P\0a\0s\0s\0u\0s\0e\0r\0";
    u8 expected[20];
    CryptHash(CRYPT_ALG_SHA1, expected, 16, expectedText);
    EXPECT_EQ(memcmp(a, expected, 20), 0);
    u8 proof[20], record[28] = {0x78, 0x56, 0x34, 0x12, 4, 3, 2, 1};
    memcpy(record + 8, a, 20);
    GmLoginProof(0x12345678, 0x01020304, a, proof);
    CryptHash(CRYPT_ALG_SHA1, expected, 28, record);
    EXPECT_EQ(memcmp(proof, expected, 20), 0);
}
