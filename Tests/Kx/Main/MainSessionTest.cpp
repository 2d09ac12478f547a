// The start-up record, the sound output's options, the focus rule and the quit handler's order,
// on a record of the calls the main body makes through its module table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstdio>

#include "Kx/Main/Main.h"
#include "Kx/Main/MainInternal.h"
#include "Kx/Main/MainModules.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"

namespace {

using Calls = std::vector<std::string>;

Calls s_calls;

template <typename... A>
void Record(const char* format, A... args) {
    char text[128];
    std::snprintf(text, sizeof(text), format, args...);
    s_calls.emplace_back(text);
}

// Every module procedure of the main body, recording its call as "Name(arguments)".
const MainModuleProcs s_recorder = {
    .uiStartup = [](LogQueue**, const CMainSession*) {
        Record("UiStartup()");
        return true;
    },
    .uiShutdown = [] { Record("UiShutdown()"); },
    .uiCreateRoot = [] { Record("UiCreateRoot()"); },
    .uiSetFrameRateLimit = [](u32 fps) { Record("UiSetFrameRateLimit(%u)", fps); },
    .modelSetRetain = [](u32 flag) { Record("ModelSetRetain(%u)", flag); },
    .modelSuppressImpostors = [](u32 add) { Record("ModelSuppressImpostors(%u)", add); },
    .modelForceFullTexDetail = [](u32 add) { Record("ModelForceFullTexDetail(%u)", add); },
    .modelShutdown = [] { Record("ModelShutdown()"); },
    .sndSetFocus = [](u32 hasFocus) { Record("SndSetFocus(%u)", hasFocus); },
    .sndSetValue = [](u32 key, u32 value) { Record("SndSetValue(0x%08X,%u)", key, value); },
    .sndSetDevice = [](u32 device) { Record("SndSetDevice(%u)", device); },
    .sndLoadMixerProfile = [](const char16_t*) { Record("SndLoadMixerProfile()"); },
    .sndLoadReverbProfile = [](const char16_t*) { Record("SndLoadReverbProfile()"); },
    .sndStartup = [](u32 seed) { Record("SndStartup(%u)", seed); },
    .sndShutdown = [] { Record("SndShutdown()"); },
    .agClearAll = [](u32 flag) { Record("AgClearAll(%u)", flag); },
    .cpsStartup = [] { Record("CpsStartup()"); },
    .cpsShutdown = [] { Record("CpsShutdown()"); },
};

class MainSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainSetModuleProcs(&s_recorder);
        Load(u"");
    }
    void TearDown() override {
        PrefUnload();
        MainResetForTest();
        MainSetModuleProcs(nullptr);
        s_calls.clear();
    }
    // Options, then the preferences with the local profile ignored.
    static void Load(const std::u16string& options) {
        PrefUnload();
        ParamParseText((options + u" -prefresetlocal").c_str());
        PrefLoad();
        MainResetForTest();
        s_calls.clear();
    }
    static Calls Take() {
        Calls calls = s_calls;
        s_calls.clear();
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
