#include <gtest/gtest.h>

#include <string>

#include "Base/Crypt/CryptSign.h"
#include "Base/Rtl/ByteOrder.h"

namespace {

// A file signed with the standard tool (RSA PKCS#1 v1.5, SHA-256) by the deployment's publisher
// key: the payload, then the trailer of 256 signature bytes and the four words.
constexpr u32 KNOWN_FILE_ID = 0x1006;
std::string KnownPayload() {
    std::string one = "Thornvale publisher test payload\n";
    return one + one + one;
}
const char KNOWN_SIGNATURE[] =
    "86f09c6d1bb3a6d08b0d64b90fff23acbb19776de22ed891d10c85dcf9dac4b9"
    "607236417a3f1be24c4efd98bdf1438521cf895e4de73738321fc930b7a8c7ed"
    "1849dd01c57ebf0e97bb3f033814332806d62e1808107c877b6acdac6598fe08"
    "a9934abcca10de452797aef7d3ee89fc1d4447ed4f5259a5e22ff205b9ce9996"
    "858ba066f995e2bec92dbc7d4893a2a60ce31aead4bb1ffd3329565c9c6c8bc3"
    "8dd412420e60203365bf56f13dbe206d546996aea90222f26437b9022d051de2"
    "7deb98fa3d4f01904392278a06798dea2422df69536db4b577c04a69021ed128"
    "2ed803404970aa406eba09951168237d4f989aa8efff4d33cced665c31efee29";

TArray<u8> KnownFile() {
    std::string payload = KnownPayload();
    TArray<u8> file;
    file.Add(reinterpret_cast<const u8*>(payload.data()), static_cast<u32>(payload.size()));
    for (u32 i = 0; i < 256; ++i) {
        unsigned value = 0;
        sscanf(KNOWN_SIGNATURE + 2 * i, "%2x", &value);
        file.Add(static_cast<u8>(value));
    }
    u8 words[16];
    StoreLe32(words, KNOWN_FILE_ID);
    StoreLe32(words + 4, static_cast<u32>(payload.size()));
    StoreLe32(words + 8, CRYPT_SIGN_TAG);
    StoreLe32(words + 12, CRYPT_SIGN_VERSION);
    file.Add(words, sizeof(words));
    return file;
}

}  // namespace

// A signature made by another implementation checks against the key of the settings, and any
// change to the payload, the signature or a trailer word is refused with its reason.
TEST(CryptSign, StandardSignatureChecksAndTamperingIsRefused) {
    TArray<u8> file = KnownFile();
    u32 payload = 0;
    ASSERT_EQ(CryptSignCheck(file.Ptr(), file.Count(), KNOWN_FILE_ID, &payload), CRYPT_SIGN_OK);
    EXPECT_EQ(payload, KnownPayload().size());

    struct Case {
        const char* what;
        u32 offsetFromEnd;  // byte flipped, counted back from the end (0 = none)
        u32 fileId;
        u32 cut;            // bytes removed from the end
        CryptSignResult result;
    };
    const u32 n = file.Count();
    const Case cases[] = {
        {"payload byte", n, KNOWN_FILE_ID, 0, CRYPT_SIGN_BAD_SIGNATURE},
        {"last payload byte", CRYPT_SIGN_TRAILER_BYTES + 1, KNOWN_FILE_ID, 0, CRYPT_SIGN_BAD_SIGNATURE},
        {"signature byte", CRYPT_SIGN_TRAILER_BYTES - 100, KNOWN_FILE_ID, 0, CRYPT_SIGN_BAD_SIGNATURE},
        {"file id word", 16, KNOWN_FILE_ID, 0, CRYPT_SIGN_WRONG_FILE},
        {"size word", 12, KNOWN_FILE_ID, 0, CRYPT_SIGN_WRONG_SIZE},
        {"tag word", 8, KNOWN_FILE_ID, 0, CRYPT_SIGN_NO_TRAILER},
        {"version word", 4, KNOWN_FILE_ID, 0, CRYPT_SIGN_NO_TRAILER},
        {"another file id", 0, KNOWN_FILE_ID + 1, 0, CRYPT_SIGN_WRONG_FILE},
        {"cut by one", 0, KNOWN_FILE_ID, 1, CRYPT_SIGN_NO_TRAILER},
        {"only a trailer's worth", 0, KNOWN_FILE_ID, n - CRYPT_SIGN_TRAILER_BYTES + 1, CRYPT_SIGN_SHORT},
        {"empty", 0, KNOWN_FILE_ID, n, CRYPT_SIGN_SHORT},
    };
    for (const Case& c : cases) {
        TArray<u8> copy = KnownFile();
        if (c.offsetFromEnd)
            copy[copy.Count() - c.offsetFromEnd] ^= 0x01;
        u32 bytes = copy.Count() - c.cut;
        u32 out = 12345;
        EXPECT_EQ(CryptSignCheck(copy.Ptr(), bytes, c.fileId, &out), c.result) << c.what;
        EXPECT_EQ(out, 12345u) << c.what;
    }
}

// A signature value at or above the modulus, and a key that is not a key, are refused.
TEST(CryptSign, OutOfRangeSignatureAndUnusableKey) {
    TArray<u8> file = KnownFile();
    u32 sig = file.Count() - CRYPT_SIGN_TRAILER_BYTES;
    for (u32 i = 0; i < CRYPT_SIGN_KEY_BYTES; ++i)
        file[sig + i] = 0xFF;
    EXPECT_EQ(CryptSignCheck(file.Ptr(), file.Count(), KNOWN_FILE_ID, nullptr), CRYPT_SIGN_BAD_SIGNATURE);

    u8 zero[CRYPT_SIGN_KEY_BYTES] = {};
    EXPECT_EQ(CryptSignCheckWithKey(file.Ptr(), file.Count(), KNOWN_FILE_ID, zero, 65537, nullptr),
              CRYPT_SIGN_NO_KEY);
    EXPECT_STRNE(CryptSignResultName(CRYPT_SIGN_BAD_SIGNATURE), "");
}
