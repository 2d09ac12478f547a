// The RC4 test compares with libcrypto's own low-level RC4 calls.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Base/Crypt/CryptApi.h"
#include "Tests/Support/TestSupport.h"

namespace {

// Two lowercase digits a byte, high nibble first: 0x0a gives "0a". The tests compare digests as
// text, so the case must match that of the literals.
std::string Hex(const u8* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// The usual SHA-1 byte string with each 4-byte group reversed, as this program stores it.
std::string SwapGroups(const std::string& hex) {
    std::string out;
    // Eight digits are one 4-byte word; taking digit pairs 3, 2, 1, 0 turns "a9993e36" into
    // "363e99a9". The length must be a multiple of eight, as the 40 digits of a SHA-1 digest are.
    for (size_t g = 0; g < hex.size(); g += 8)
        for (int b = 3; b >= 0; --b)
            out += hex.substr(g + 2 * b, 2);
    return out;
}

std::string Sha1Hex(const std::string& msg) {
    u8 d[20];
    CryptHash(CRYPT_ALG_SHA1, d, u32(msg.size()), msg.data());
    return Hex(d, 20);
}

std::string Sha256Hex(const std::string& msg) {
    u8 d[32];
    CryptHash(CRYPT_ALG_SHA256, d, u32(msg.size()), msg.data());
    return Hex(d, 32);
}

}  // namespace

TEST(CryptHash, PublishedVectors) {
    struct Case {
        std::string msg, sha1, sha256;
    };
    // A million bytes are exactly 15625 blocks of 64, so the padding falls into a block of its
    // own.
    const std::string million(1000000, 'a');
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sha1Hex(c.msg), SwapGroups(c.sha1)) << c.msg.size();
        EXPECT_EQ(Sha256Hex(c.msg), c.sha256) << c.msg.size();
    }
    // "abc": the stored form really is each state word little-endian.
    EXPECT_EQ(Sha1Hex("abc"), "363e99a96a81064771253eba6cc250789dd8d09c");
}

TEST(CryptHash, ListEqualsConcatenationAndMatchesOpenSsl) {
    std::mt19937 rng(7);
    // The first 130 rounds use the round number as the length, so 55, 56, 63, 64, 119 and 128 are
    // all met; the other 70 draw lengths up to 4999.
    for (int iter = 0; iter < 200; ++iter) {
        // Lengths around the 64-byte block and the 56-byte padding boundary, split in three.
        size_t len = iter < 130 ? size_t(iter) : rng() % 5000;
        std::string msg(len, '\0');
        for (char& ch : msg)
            ch = char(rng());
        // Two cut points with 0 <= a <= b <= len. For len 10 and a 4, b lies in 4..10 and the
        // pieces are 4, b - 4 and 10 - b bytes. A piece may be empty; for len 0 all three are.
        size_t a = len ? rng() % (len + 1) : 0, b = a + (len - a ? rng() % (len - a + 1) : 0);
        const void* bufs[3] = {msg.data(), msg.data() + a, msg.data() + b};
        u32 counts[3] = {u32(a), u32(b - a), u32(len - b)};

        for (u32 alg : {CRYPT_ALG_SHA1, CRYPT_ALG_SHA256}) {
            // Sized for the longer digest. SHA-1 fills 20 bytes, so just the first n are compared;
            // the rest stays uninitialised.
            u8 listed[32], whole[32], oracle[32];
            CryptHashList(alg, listed, 3, counts, bufs);
            CryptHash(alg, whole, u32(len), msg.data());
            u32 n = alg == CRYPT_ALG_SHA1 ? 20 : 32;
            EXPECT_EQ(Hex(listed, n), Hex(whole, n));
            unsigned olen = 0;
            EVP_Digest(msg.data(), len, oracle, &olen, alg == CRYPT_ALG_SHA1 ? EVP_sha1() : EVP_sha256(),
                       nullptr);
            std::string expect = Hex(oracle, n);
            // OpenSSL gives the standard byte order, so the oracle's SHA-1 text is regrouped
            // before the comparison, while SHA-256 is compared as it is.
            EXPECT_EQ(Hex(whole, n), alg == CRYPT_ALG_SHA1 ? SwapGroups(expect) : expect) << len;
        }
    }
}

TEST(CryptRc4, PublishedKeyStreams) {
    struct Case {
        std::string key, plain, cipherHex;
    };
    const Case cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const Case& c : cases) {
        CryptRc4 rc4;
        CryptRc4Init(&rc4, u32(c.key.size()), c.key.data());
        std::vector<u8> out(c.plain.size());
        CryptRc4Apply(&rc4, out.data(), u32(out.size()), c.plain.data());
        EXPECT_EQ(Hex(out.data(), out.size()), c.cipherHex);
    }

    // 40-bit key 0102030405: key stream at offsets 0 and 4096 (the stream runs on across calls).
    const u8 key[5] = {1, 2, 3, 4, 5};
    CryptRc4 rc4;
    CryptRc4Init(&rc4, 5, key);
    // RC4 XORs its key stream onto the input, so zero bytes come out as the key stream itself.
    // 4112 is 4096 + 16, just enough for the second check.
    std::vector<u8> zero(4112, 0), ks(4112);
    CryptRc4Apply(&rc4, ks.data(), 1000, zero.data());
    // Offset 4096 is reached inside this second call, so the check there fails if the state loses
    // its position after the first 1000 bytes.
    CryptRc4Apply(&rc4, ks.data() + 1000, 3112, zero.data());
    EXPECT_EQ(Hex(ks.data(), 16), "b2396305f03dc027ccc3524a0a1118a8");
    EXPECT_EQ(Hex(ks.data() + 4096, 16), "ff25b58995996707e51fbdf08b34d875");
}

TEST(CryptRc4, MatchesOpenSslInPlace) {
    // OpenSSL 3 keeps RC4 in its legacy provider, which has to be loaded explicitly. Where that
    // provider is missing, the fetch below yields null and the test is skipped.
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    std::mt19937 rng(3);
    for (int iter = 0; iter < 20; ++iter) {
        std::vector<u8> key(1 + rng() % 64), data(rng() % 3000);
        for (u8& b : key)
            b = u8(rng());
        for (u8& b : data)
            b = u8(rng());
        std::vector<u8> oracle(data.size());
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", "provider=legacy");
        // GTEST_SKIP returns from the test, so the context and the provider are released before
        // it.
        if (!rc4) {
            EVP_CIPHER_CTX_free(ctx);
            if (legacy)
                OSSL_PROVIDER_unload(legacy);
            GTEST_SKIP() << "OpenSSL legacy provider not available";
        }
        // Cipher, key length and key are set in three steps: RC4 defaults to a 16-byte key, and
        // the key must not be read before its real length, 1 to 64 here, is known.
        EVP_EncryptInit_ex(ctx, rc4, nullptr, nullptr, nullptr);
        EVP_CIPHER_CTX_set_key_length(ctx, int(key.size()));
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), nullptr);
        int outl = 0;
        EVP_EncryptUpdate(ctx, oracle.data(), &outl, data.data(), int(data.size()));
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(rc4);

        CryptRc4 state;
        CryptRc4Init(&state, u32(key.size()), key.data());
        // Output and input are the same buffer, which is why the oracle was computed from data
        // before this call overwrites it.
        CryptRc4Apply(&state, data.data(), u32(data.size()), data.data());
        EXPECT_EQ(data, oracle);
    }
    if (legacy)
        OSSL_PROVIDER_unload(legacy);
}

// The state is kept in libcrypto's byte layout where its RC4 runs that: the streams equal
// those of RC4_set_key's own layout for keys of every length (past 256 bytes only the first
// 256 count), over calls of any size, in place and into another buffer.
TEST(CryptRc4, MatchesLibraryKeySchedule) {
    std::mt19937 rng(11);
    const u32 keyLengths[] = {1, 2, 5, 16, 63, 64, 255, 256, 257, 300};
    for (u32 keyLength : keyLengths) {
        std::vector<u8> key(keyLength), data(5000 + rng() % 3000);
        for (u8& b : key)
            b = u8(rng());
        for (u8& b : data)
            b = u8(rng());
        RC4_KEY oracleKey;
        // The key schedule takes 256 steps and uses one key byte in each, so bytes past the 256th
        // have no effect.
        RC4_set_key(&oracleKey, int(keyLength < 256 ? keyLength : 256), key.data());
        std::vector<u8> oracle(data.size()), out(data.size()), inPlace(data);
        RC4(&oracleKey, data.size(), data.data(), oracle.data());

        // Each state holds its own stream position, so the in-place run needs a second state set
        // up from the same key.
        CryptRc4 a, b;
        CryptRc4Init(&a, keyLength, key.data());
        CryptRc4Init(&b, keyLength, key.data());
        for (size_t at = 0; at < data.size();) {
            // Pieces are 0 to 699 bytes. An empty one leaves the offset where it is and must leave
            // the stream position there too.
            size_t n = std::min<size_t>(data.size() - at, rng() % 700);
            CryptRc4Apply(&a, out.data() + at, u32(n), data.data() + at);
            CryptRc4Apply(&b, inPlace.data() + at, u32(n), inPlace.data() + at);
            at += n;
        }
        EXPECT_EQ(out, oracle) << keyLength;
        EXPECT_EQ(inPlace, oracle) << keyLength;
    }
}

TEST(CryptKeyDerive, FoldsInputBeforeWhitening) {
    // Inputs that fold to the same 20 bytes derive the same key; any change to them differs.
    std::vector<u8> base(20);
    // Bytes 1, 8, 15 up to 134 are all different, so a byte folded to the wrong place shows.
    for (int i = 0; i < 20; ++i)
        base[i] = u8(i * 7 + 1);
    u8 a[20], b[20], c[20];
    CryptKeyDeriveBytes(20, base.data(), a);

    // 10 bytes repeat cyclically: the same as the 20 bytes made of them twice.
    std::vector<u8> half(base.begin(), base.begin() + 10), twice(half);
    twice.insert(twice.end(), half.begin(), half.end());
    CryptKeyDeriveBytes(10, half.data(), b);
    CryptKeyDeriveBytes(20, twice.data(), c);
    EXPECT_EQ(Hex(b, 20), Hex(c, 20));

    // 25 bytes: bytes 20..24 are XORed onto bytes 0..4.
    std::vector<u8> longer(base);
    for (int i = 0; i < 5; ++i)
        longer.push_back(u8(0x5A + i));
    std::vector<u8> folded(base);
    for (int i = 0; i < 5; ++i)
        folded[i] ^= u8(0x5A + i);
    CryptKeyDeriveBytes(25, longer.data(), b);
    CryptKeyDeriveBytes(20, folded.data(), c);
    EXPECT_EQ(Hex(b, 20), Hex(c, 20));
    // The five extra bytes are not zero, so the fold differs from base and the derived key must
    // differ too.
    EXPECT_NE(Hex(a, 20), Hex(b, 20));
    EXPECT_NE(Hex(a, 20), Hex(base.data(), 20));  // the whitening changes the bytes
}

TEST(CryptKey, HandlesRunTheStreamOn) {
    HCryptKey key = CryptKeyCreate(CRYPT_ALG_RC4, 3, "Key");
    TArray<u8> out;
    CryptKeyApply(key, &out, 4, "Plai");
    // The 4 and then 5 bytes found in out show that each call replaces its contents instead of
    // adding to them.
    EXPECT_EQ(Hex(out.Ptr(), out.Count()), "bbf316e8");
    CryptKeyApply(key, &out, 5, "ntext");  // the stream runs on across calls
    EXPECT_EQ(Hex(out.Ptr(), out.Count()), "d940af0ad3");
    CryptKeyClose(key);

    TArray<u8> derived;
    const u8 input[25] = {1, 2, 3};
    CryptKeyDerive(CRYPT_ALG_RC4, 0, 25, input, &derived);
    u8 direct[20];
    CryptKeyDeriveBytes(25, input, direct);
    // ASSERT rather than EXPECT: the next line reads 20 bytes through Ptr(), so a shorter array
    // must end the test here.
    ASSERT_EQ(derived.Count(), 20u);
    EXPECT_EQ(Hex(derived.Ptr(), 20), Hex(direct, 20));

    // Another algorithm for a key, or a hash of an unknown algorithm, is fatal.
    auto child = TestSupport::RunChild([] { CryptKeyCreate(CRYPT_ALG_SHA1, 3, "Key"); });
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_NE(child.output.find("No valid case for switch variable 'algorithm'"), std::string::npos)
        << child.output;
    child = TestSupport::RunChild([] {
        u8 d[32];
        CryptHash(7, d, 0, "");
    });
    EXPECT_NE(child.output.find("No valid case for switch variable 'algorithm'"), std::string::npos)
        << child.output;
}
