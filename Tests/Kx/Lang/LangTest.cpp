/*
 * Checks the language table: which ids are valid, which language supplies audio, the order
 * languages are listed in, and their text ids. The user's default language is state shared by the
 * whole process, and both the audio choice and the order depend on it. Tests that change it
 * therefore set it first and leave it at English, id 0.
 */
#include "Kx/Lang/Lang.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Tests/Support/TestSupport.h"

TEST(Lang, ValidityAndAudio) {
    LangSetUserDefault(LANGUAGE_ENGLISH);
    const bool voiced[18] = {true,  true,  true,  true,  true,  true,  false, true,  false,
                             false, false, false, false, false, false, false, false, false};
    for (u32 l = 0; l < 18; ++l)
        EXPECT_EQ(LangIsValid(l), voiced[l]) << l;
    EXPECT_EQ(LangGetAudioLanguage(3), 3u);
    // Language 8 is not voiced, so the user's default supplies the audio: 0 under English, 3 under
    // German.
    EXPECT_EQ(LangGetAudioLanguage(8), 0u);
    LangSetUserDefault(LANGUAGE_GERMAN);
    EXPECT_EQ(LangGetAudioLanguage(8), 3u);
    LangSetUserDefault(LANGUAGE_JAPANESE);
    // Here the default, 8, is itself unvoiced, so the choice falls through to English.
    EXPECT_EQ(LangGetAudioLanguage(9), 0u);
    LangSetUserDefault(LANGUAGE_ENGLISH);
}

TEST(Lang, DisplayOrderStartsWithTheUsersLanguage) {
    EXPECT_EQ(LangGetCount(), 12u);
    LangSetUserDefault(LANGUAGE_JAPANESE);
    std::vector<u32> order;
    for (u32 i = 0; i < LangGetCount(); ++i)
        order.push_back(LangEnumGet(i));
    // The user's language moves to the front and the rest keep ascending order; ids 11 to 16 are
    // not listed.
    EXPECT_EQ(order, (std::vector<u32>{8, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 17}));
    LangSetUserDefault(42);  // not a language: English first
    EXPECT_EQ(LangEnumGet(0), 0u);
    EXPECT_EQ(LangEnumGet(11), 17u);
    EXPECT_EQ(LangGetUserDefault(), 0u);
    // Index 12 is one past the end and ends the process with code 1, hence the child.
    TestSupport::ChildResult r = TestSupport::RunChild([] { LangEnumGet(12); });
    EXPECT_EQ(r.exitCode, 1);
}

TEST(Lang, TextIds) {
    EXPECT_EQ(LangGetTextId(0), 2563u);
    EXPECT_EQ(LangGetTextId(7), 2570u);
    EXPECT_EQ(LangGetTextId(8), 57795u);
    EXPECT_EQ(LangGetTextId(9), 44179u);
    EXPECT_EQ(LangGetTextId(10), 58781u);
    EXPECT_EQ(LangGetTextId(17), 2572u);
    // An unlisted id gets this shared fallback text.
    EXPECT_EQ(LangGetTextId(11), 100298u);
    EXPECT_EQ(LangGetNativeTextId(0), 57796u);
    EXPECT_EQ(LangGetNativeTextId(9), 57805u);
    EXPECT_EQ(LangGetNativeTextId(10), 58782u);
    EXPECT_EQ(LangGetNativeTextId(17), 57806u);
    EXPECT_EQ(LangGetNativeTextId(16), 100298u);
}

// The user's language changes on one thread while others read the display order; run in the
// ThreadSanitizer tree, this shows that they share no unguarded data.
TEST(Lang, OrderReadWhileTheLanguageChanges) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    std::atomic<u32> bad{0};
    for (int t = 0; t < 2; ++t) {
        readers.emplace_back([&] {
            while (!stop.load())
                for (u32 i = 0; i < LangGetCount(); ++i)
                    bad += LangGetTextId(LangEnumGet(i)) == LangGetTextId(99);
        });
    }
    for (u32 round = 0; round < 2000; ++round)
        LangSetUserDefault(round % 2 ? LANGUAGE_JAPANESE : LANGUAGE_GERMAN);
    // Readers loop until this is set, so it must precede the joins.
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0u);
    // Round 1999 is odd and leaves Japanese set; the order below needs English.
    LangSetUserDefault(LANGUAGE_ENGLISH);
    const u32 order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
    for (u32 i = 0; i < LangGetCount(); ++i)
        EXPECT_EQ(LangEnumGet(i), order[i]);
}
