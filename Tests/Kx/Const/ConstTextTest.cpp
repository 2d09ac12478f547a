/*
 * Checks the tables behind the text lookup: which string files each language has, and which text
 * ids are marked secure. Each table is read both whole and through its single-entry function, and
 * the two must agree.
 */
#include <gtest/gtest.h>

#include <set>

#include "Base/Rtl/File.h"
#include "Kx/Const/ConstText.h"

namespace {

TEST(ConstText, StringFilesOfEachLanguageAreDistinctArchiveFiles) {
    std::set<u32> ids;
    for (u32 language = 0; language < CONST_TEXT_LANGUAGES; ++language) {
        // Starts at a wrong value, so the call must write 0 itself for a language without files.
        u32 count = 99;
        const char16_t* const* names = ConstTextGetFileIds(language, &count);
        bool hasFiles = language <= 10 || language == 17;
        ASSERT_EQ(count, hasFiles ? CONST_TEXT_FILES : 0u) << language;
        for (u32 file = 0; file < count; ++file) {
            u32 id = ExtractArchiveFileId(names[file]);
            EXPECT_EQ(id, ConstTextGetFileId(language, file));
            EXPECT_TRUE(ids.insert(id).second);
        }
    }
    // Languages 0 to 10 and 17 make 12, and no file is shared between them.
    EXPECT_EQ(ids.size(), 12u * CONST_TEXT_FILES);
}

TEST(ConstText, SecureIdsHaveSandboxKeys) {
    u32 count = 0;
    const u32* bits = ConstTextGetSecureSet(&count);
    EXPECT_EQ(count, CONST_TEXT_SECURE_COUNT);
    u32 secure = 0;
    for (u32 id = 0; id < count; ++id) {
        // One bit per id, lowest first: id 35 is bit 3 of word 1.
        bool set = (bits[id / 32] >> (id % 32)) & 1;
        EXPECT_EQ(set, ConstTextIsSecure(id));
        if (set) {
            ++secure;
            EXPECT_NE(ConstTextGetSandboxKey(id), 0u) << id;
        }
    }
    EXPECT_EQ(secure, 4u);
    EXPECT_FALSE(ConstTextIsSecure(CONST_TEXT_SECURE_COUNT));
    EXPECT_EQ(ConstTextGetSandboxKey(1), 0u);
}

}  // namespace
