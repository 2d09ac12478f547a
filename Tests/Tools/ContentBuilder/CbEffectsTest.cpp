// The generated content's effects file passes the client's whole-file check and holds the
// effects the content's models use.
#include <gtest/gtest.h>

#include "Engine/Model/MdlAmet.h"
#include "Tools/ContentBuilder/CbEffects.h"

TEST(CbEffects, TheFilePassesTheCheckWithItsEffects) {
    const std::string bytes = CbEffectsFile();
    CAmetFile file;
    const char* reason = nullptr;
    ASSERT_TRUE(file.Load(std::vector<u8>(bytes.begin(), bytes.end()), &reason)) << (reason ? reason : "");
    EXPECT_EQ(file.Flags() & AMET_FLAG_FILE_NUMBERS, AMET_FLAG_FILE_NUMBERS);
    struct Case {
        u32 key, flags, layers;
    } cases[] = {{1, 0, 0}, {2, 0, 0}, {3, 0x1, 1}, {4, 0x2, 1}, {5, 0, 1}};
    for (const Case& c : cases) {
        const u32 e = file.FindEffect(c.key);
        ASSERT_NE(e, ~0u) << c.key;
        EXPECT_EQ(file.EffectFlags(e), c.flags) << c.key;
        EXPECT_EQ(file.EffectLayerCount(e), c.layers) << c.key;
    }
    EXPECT_EQ(file.FindEffect(6), ~0u);
}
