// The start-up record, the sound output's options, the focus rule and the quit handler's order,
// on the placeholders' record of calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kx/Main/KxPlaceholders.h"
#include "Kx/Main/Main.h"
#include "Kx/Main/MainInternal.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"

namespace {

using Calls = std::vector<std::string>;

class MainSessionTest : public ::testing::Test {
protected:
    void SetUp() override { Load(u""); }
    void TearDown() override {
        PrefUnload();
        MainResetForTest();
        KxPlaceholderCalls().clear();
    }
    // Options, then the preferences with the local profile ignored.
    static void Load(const std::u16string& options) {
        PrefUnload();
        ParamParseText((options + u" -prefresetlocal").c_str());
        PrefLoad();
        MainResetForTest();
        KxPlaceholderCalls().clear();
    }
    static Calls Take() {
        Calls calls = KxPlaceholderCalls();
        KxPlaceholderCalls().clear();
        return calls;
    }
};

TEST_F(MainSessionTest, RecordTakesOptionsBeforePreferences) {
    PrefSetString(PREF_STRING_EMAIL, u"pref@example.com");
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"Stored Name");
    CMainSession record;
    MainCliFill(&record);
    EXPECT_EQ(std::u16string(record.email), u"pref@example.com");
    EXPECT_EQ(std::u16string(record.securityCharacterName), u"Stored Name");
    EXPECT_EQ(record.password[0], 0);
    EXPECT_EQ(record.safeDisplayMode, 0u);
    EXPECT_EQ(record.volMusic, PrefGetValue(PREF_VALUE_VOL_MUSIC));
    EXPECT_EQ(record.textureLod, PrefGetValue(PREF_VALUE_TEXTURE_LOD));

    // The options win; a character name of 30 characters keeps its first 19.
    ParamParseText(u"-email opt@example.com -password secret -character ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
    MainCliFill(&record);
    EXPECT_EQ(std::u16string(record.email), u"opt@example.com");
    EXPECT_EQ(std::u16string(record.password), u"secret");
    EXPECT_EQ(std::u16string(record.securityCharacterName), u"ABCDEFGHIJKLMNOPQRS");
}

TEST_F(MainSessionTest, SoundOutputFirstMatchingOptionWins) {
    const struct {
        const char16_t* options;
        Calls calls;
    } cases[] = {
        {u"", {}},
        {u"-nosound -dsound", {"SndSetDevice(4)"}},
        {u"-mute -dsound", {"SndSetDevice(3)"}},
        {u"-dsound -sndasio", {"SndSetDevice(2)"}},
        {u"-sndasio -sndwinmm", {"SndSetValue(0x30027BEA,1)", "SndSetDevice(1)"}},
        {u"-sndwinmm", {"SndSetValue(0x30311CD0,1)", "SndSetDevice(1)"}},
        {u"-sndfastbuf", {"SndSetValue(0x636FFF0F,1)"}},
    };
    for (const auto& c : cases) {
        ParamParseText(c.options);
        MainChooseSoundDevice();
        EXPECT_EQ(Take(), c.calls) << std::string(c.options,
                                                  c.options + std::char_traits<char16_t>::length(c.options));
    }
}

TEST_F(MainSessionTest, LosingTheFocusCapsEveryFrameUntilItReturns) {
    MainSetFocus(true);
    EXPECT_EQ(Take(), (Calls{"SndSetFocus(1)", "UiSetFrameRateLimit(0)"}));
    EvtHeader header{};
    MainFocusGained(&header, nullptr);  // already focused: nothing
    EXPECT_TRUE(Take().empty());
    MainFocusLost(&header, nullptr);
    EXPECT_EQ(Take(), (Calls{"SndSetFocus(0)", "UiSetFrameRateLimit(60)"}));
    MainFocusLost(&header, nullptr);
    EXPECT_TRUE(Take().empty());
    MainUpdateHandler(&header, nullptr);
    MainUpdateHandler(&header, nullptr);
    EXPECT_EQ(Take(), (Calls{"UiSetFrameRateLimit(60)", "UiSetFrameRateLimit(60)"}));
    MainFocusGained(&header, nullptr);
    MainUpdateHandler(&header, nullptr);
    EXPECT_EQ(Take(), (Calls{"SndSetFocus(1)", "UiSetFrameRateLimit(0)", "UiSetFrameRateLimit(0)"}));
    EXPECT_TRUE(MainHasFocus());
}

TEST_F(MainSessionTest, QuitHandlerStopsTheGameInOrder) {
    EvtHeader header{};
    MainQuitHandler(&header, nullptr);
    // The server client's stop (between the agents and the composite models) is the real one:
    // the road test reads its place in the log.
    EXPECT_EQ(Take(), (Calls{"UiShutdown()", "AgClearAll(1)", "CpsShutdown()", "ModelShutdown()", "SndShutdown()"}));
}

}  // namespace
