#include <gtest/gtest.h>

#include "Base/Crypt/CryptSign.h"
#include "Tools/ContentBuilder/CbSign.h"

// What the publisher signs, the client checks against the deployment's key, for payloads of
// every shape; the same bytes published under another id are refused.
TEST(CbSign, SignedFilesCheckAgainstTheDeploymentKey) {
    CbPublisherKey key;
    ASSERT_TRUE(CbPublisherKeyLoad(CbPublisherKeyDefaultPath().c_str(), &key));
    for (u32 size : {0u, 1u, 271u, 272u, 65536u + 3}) {
        TArray<u8> file;
        for (u32 i = 0; i < size; ++i)
            file.Add(static_cast<u8>(i * 131 + 7));
        ASSERT_TRUE(CbSignFile(&file, 376457, &key)) << size;
        ASSERT_EQ(file.Count(), size + CRYPT_SIGN_TRAILER_BYTES);
        u32 payload = 0;
        EXPECT_EQ(CryptSignCheck(file.Ptr(), file.Count(), 376457, &payload), CRYPT_SIGN_OK) << size;
        EXPECT_EQ(payload, size);
        EXPECT_EQ(CryptSignCheck(file.Ptr(), file.Count(), 0x1006, nullptr), CRYPT_SIGN_WRONG_FILE) << size;
    }
}

// A key file that is missing or malformed signs nothing.
TEST(CbSign, UnreadableKeysSignNothing) {
    CbPublisherKey key;
    EXPECT_FALSE(CbPublisherKeyLoad("/nonexistent/CbPublisherKey.txt", &key));
    TArray<u8> out;
    for (const char* bad : {"", "xyz", "12g4"})
        EXPECT_FALSE(CbHexToLe(bad, &out)) << bad;
    ASSERT_TRUE(CbHexToLe("0102ff", &out));
    ASSERT_EQ(out.Count(), 3u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[2], 0x01);
}
