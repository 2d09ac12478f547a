// The languages of the interface: which may be chosen by territory and screen, what a change
// tells the other modules, the alternate language of the held key; and the district counts with
// their freshness window.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Url.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiDistrictCounts.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Support/MissionServer.h"
#include "Tests/Support/UiWindowFixture.h"

namespace UiLanguageTests {

namespace {

// Drives the interface language module and the district counts through stubbed module procedures,
// and checks what they send out as well as what they return. One Env serves both directions: tests
// write the screen state and installation territory into it, while the stubs and the root frame
// append what reaches them to its lists. SetUp replaces the whole Env, so recorded calls do not
// carry over between tests. The district tests have to create the counts, then query, then feed an
// answer, because an answer is taken only for a map and key that were asked for.
struct Env {
    // RootProc reads this at each query, so a test can change screens between two calls without
    // rebuilding anything.
    u32 state = UI_STATE_NONE;
    i32 installTerritory = 0;
    std::vector<std::pair<u32, u32>> sent;         // values sent to the game server
    std::vector<std::array<u32, 3>> requests;      // district-count requests
    std::vector<std::pair<u32, u32>> broadcasts;   // UI_MSG_DISTRICT_COUNTS
};
Env& E() {
    static Env env;
    return env;
}

// The root answers the state query as the UiGame frame would.
i32 RootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The root has to register for both broadcasts as it is created; otherwise neither the state
    // query nor the district message would reach the branches below.
    if (hdr.msgId == FRAME_MSG_CREATE) {
        FrameRegisterBroadcast(hdr.frameId, UI_MSG_QUERY_UI_STATE);
        FrameRegisterBroadcast(hdr.frameId, UI_MSG_DISTRICT_COUNTS);
    }
    // wparam carries the address of the caller's variable, so the answer goes through the pointer
    // and the return value 1 only marks the message as handled.
    if (hdr.msgId == UI_MSG_QUERY_UI_STATE) {
        *reinterpret_cast<u32*>(wparam) = E().state;
        return 1;
    }
    if (hdr.msgId == UI_MSG_DISTRICT_COUNTS) {
        // The message points to two words, the map and then the key; the counts themselves are not
        // in it and must be fetched with UiDistrictCountsGet.
        const u32* m = reinterpret_cast<const u32*>(wparam);
        E().broadcasts.emplace_back(m[0], m[1]);
        return 1;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiLanguageTest : public UiWindowFixture {
protected:
    void SetUp() override {
        E() = Env{};
        UiModuleProcs& procs = Procs();
        procs.installTerritory = [] { return E().installTerritory; };
        procs.missionSendValue = [](u32 id, u32 value) { E().sent.emplace_back(id, value); };
        procs.requestDistrictCounts = [](u32 region, u32 map, u32 key) {
            E().requests.push_back({region, map, key});
        };
        // A fixed offset makes the region predictable: map 12 gives 1012, which is what a request
        // and its answer must both carry.
        procs.mapGetRegionValue = [](u32 map) { return map + 1000; };
        // Must precede the base SetUp: RootProc does its registration on FRAME_MSG_CREATE, so it
        // has to be in place before the root exists.
        SetRootProc(RootProc);
        SetRealTime(1);
        UiWindowFixture::SetUp();
        // The alternate language depends on the system locale, so it is pinned to English here; a
        // test that needs another sets LC_ALL itself.
        setenv("LC_ALL", "en_US.UTF-8", 1);
        PrefUnload();
        // The parameter is parsed between unloading and loading because it has to be set by the
        // time PrefLoad runs.
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        // Connects the text module to UiLanguageFetchFile, the route by which a missing string
        // ends up as a download request.
        TextConfigure(UiLanguageFetchFile, CONST_TEXT_STRINGS_PER_FILE);
        UiLanguageShutdown();
    }
    void TearDown() override {
        UiDistrictCountsDestroy();
        UiLanguageShutdown();
        DestroyRoot();
        PrefUnload();
        unsetenv("LC_ALL");
        UiWindowFixture::TearDown();
    }
};

// Each row sets up one situation and names the outcome. The refusal reasons seen here are 0 for
// the installation's territory before login, 1 for a language that the login territory does not
// offer, 2 for a number that is no language for that use, 3 for the store and 4 for a login in
// territory 5 or 6. The same language can differ by use: 7 is accepted as audio in territory 5,
// but refused as text with reason 2 even where no territory rule applies.
TEST_F(UiLanguageTest, WhichLanguagesMayBeChosen) {
    // Lies outside the reasons 0 to 4, so a row cannot confuse permission with a refusal; reason 0
    // is a real refusal.
    constexpr u32 OK = 99;  // allowed
    struct Case {
        const char* name;
        u32 state;
        i32 install, login;
        u32 gameMaster;
        i32 language;
        u32 use;
        u32 want;  // OK or the refusal reason
    } cases[] = {
        {"login, installation in 5: text refused", UI_STATE_PREGAME_LOGIN, 5, -1, 0, 0, UI_LANGUAGE_TEXT, 0},
        {"login, installation in 5: audio en", UI_STATE_PREGAME_LOGIN, 5, -1, 0, 0, UI_LANGUAGE_AUDIO, OK},
        {"login, installation in 5: audio chs", UI_STATE_PREGAME_LOGIN, 5, -1, 0, 7, UI_LANGUAGE_AUDIO, OK},
        {"login, installation in 5: audio de", UI_STATE_PREGAME_LOGIN, 5, -1, 0, 3, UI_LANGUAGE_AUDIO, 0},
        {"no interface, installation in 6: text", UI_STATE_NONE, 6, -1, 0, 3, UI_LANGUAGE_TEXT, 0},
        {"login elsewhere: text de", UI_STATE_PREGAME_LOGIN, 0, -1, 0, 3, UI_LANGUAGE_TEXT, OK},
        {"chs is no text language", UI_STATE_PREGAME_LOGIN, 0, -1, 0, 7, UI_LANGUAGE_TEXT, 2},
        {"jpn is no audio language", UI_STATE_GAME, 0, 0, 0, 8, UI_LANGUAGE_AUDIO, 2},
        {"beyond 17", UI_STATE_GAME, 0, 0, 0, 18, UI_LANGUAGE_TEXT, 2},
        {"negative", UI_STATE_GAME, 0, 0, 0, -1, UI_LANGUAGE_TEXT, 2},
        {"store: cht refused", UI_STATE_STORE, 0, 0, 0, 6, UI_LANGUAGE_TEXT, 3},
        {"store: 17 refused", UI_STATE_STORE, 0, 0, 0, 17, UI_LANGUAGE_TEXT, 3},
        {"store: game master", UI_STATE_STORE, 0, 0, 1, 6, UI_LANGUAGE_TEXT, OK},
        {"store: fr", UI_STATE_STORE, 0, 0, 0, 2, UI_LANGUAGE_TEXT, OK},
        {"login in 5: audio chs", UI_STATE_GAME, 0, 5, 0, 7, UI_LANGUAGE_AUDIO, OK},
        {"login in 5: audio en", UI_STATE_GAME, 0, 5, 0, 0, UI_LANGUAGE_AUDIO, OK},
        {"login in 5: text en", UI_STATE_GAME, 0, 5, 0, 0, UI_LANGUAGE_TEXT, 4},
        {"login in 6: audio de", UI_STATE_GAME, 0, 6, 0, 3, UI_LANGUAGE_AUDIO, 4},
        {"login elsewhere: audio chs", UI_STATE_GAME, 0, 2, 0, 7, UI_LANGUAGE_AUDIO, 1},
        {"login elsewhere: text pl", UI_STATE_GAME, 0, 2, 0, 9, UI_LANGUAGE_TEXT, OK},
    };
    for (const Case& k : cases) {
        E().state = k.state;
        E().installTerritory = k.install;
        // A login of -1 becomes 0xFFFFFFFF, which matches neither territory 5 nor 6, so those rows
        // depend on the installation alone.
        GcSetLoginTerritory((u32)k.login);
        TestSupport::MissionPlayerFlags(k.gameMaster ? 4u : 0u);
        // No row expects 77, so a refusal that left the reason unwritten would fail the comparison
        // below.
        u32 reason = 77;
        const bool allowed = UiLanguageCheck(k.language, k.use, &reason);
        EXPECT_EQ(allowed, k.want == OK) << k.name;
        if (k.want != OK) {
            EXPECT_EQ(reason, k.want) << k.name;
        }
    }
}

// Setting a text language must reach the preference, the text module, the URL module and the game
// server together. The server gets text under id 93 and audio under 94. Because the whole list is
// compared, the repeated set of 3 would show up as a second {93, 3}.
TEST_F(UiLanguageTest, ATextLanguageIsToldToEveryModuleOnce) {
    E().state = UI_STATE_GAME;
    ASSERT_TRUE(UiLanguageSet(3, UI_LANGUAGE_TEXT, nullptr));
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 3);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 3u);
    EXPECT_EQ(TextGetLanguage(), 3u);
    EXPECT_EQ(UrlGetLanguage(), 3);
    ASSERT_TRUE(UiLanguageSet(3, UI_LANGUAGE_TEXT, nullptr));  // already current: nothing again
    ASSERT_TRUE(UiLanguageSet(2, UI_LANGUAGE_AUDIO, nullptr));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO), 2u);
    const std::vector<std::pair<u32, u32>> sent = {{93, 3}, {94, 2}};
    EXPECT_EQ(E().sent, sent);
}

// The alternate is English when another language is chosen, and the system language when English
// is chosen: 3 switches to 0, while 0 under a French locale switches to 2. Only the effective
// language changes, and ending the alternate restores the chosen one.
TEST_F(UiLanguageTest, TheHeldKeyShowsEnglishOrTheSystemLanguage) {
    E().state = UI_STATE_GAME;
    ASSERT_TRUE(UiLanguageSet(3, UI_LANGUAGE_TEXT, nullptr));
    UiLanguageBeginAlternate();
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 0);
    EXPECT_EQ(TextGetLanguage(), 0u);
    UiLanguageEndAlternate();
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 3);
    EXPECT_EQ(TextGetLanguage(), 3u);

    // The locale is changed while the module is in use, so this also requires the alternate to
    // follow the current LC_ALL rather than one remembered from the first switch.
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    ASSERT_TRUE(UiLanguageSet(0, UI_LANGUAGE_TEXT, nullptr));
    UiLanguageBeginAlternate();
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 2);
    UiLanguageEndAlternate();
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 0);

    // English everywhere: no alternate.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    UiLanguageBeginAlternate();
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 0);
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 0);
}

TEST_F(UiLanguageTest, StartTakesThePreferencesAndRegistersTheStringFiles) {
    PrefSetValue(PREF_VALUE_LANGUAGE, 2);
    // With this flag audio follows text, which is why audio is expected to be 2 although no audio
    // preference is set here.
    PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
    UiLanguageStart();
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 2);
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), 2);
    for (u32 language : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u, 17u, 7u, 9u, 10u}) {
        u32 count = 0;
        ConstTextGetFileIds(language, &count);
        // The expected count comes from the constant table, so adding string files to a language
        // needs no change here.
        EXPECT_EQ(TextGetLanguageFileCount(language), count) << language;
    }
    // At the login of an installation in territory 5 no text language is accepted.
    UiLanguageShutdown();
    E().state = UI_STATE_PREGAME_LOGIN;
    E().installTerritory = 5;
    UiLanguageStart();
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), UI_LANGUAGE_NONE);
    // Audio falls back to 0 instead of following the refused text language; English audio is
    // permitted in this territory.
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), 0);
}

void Ignore(void*, const char16_t*) {}

// A string the text module lacks is asked of the download layer one file at a time: the
// string file of the text's language that holds it, with no flags.
TEST_F(UiLanguageTest, AMissingStringAsksForItsOneFile) {
    // Static so that the lambda can use it without a capture; it therefore outlives the test and
    // is cleared at the start.
    static std::vector<std::vector<u32>> s_asked;  // count, flags, then the file ids
    s_asked.clear();
    // Starts from the procedures already installed, so only the download request is replaced and
    // the fixture's other stubs stay in effect.
    UiModuleProcs procs = UiModules();
    procs.downloadRequestFiles = [](u32 count, const u32* ids, u32 flags) {
        std::vector<u32> a = {count, flags};
        a.insert(a.end(), ids, ids + count);
        s_asked.push_back(a);
    };
    UiSetModuleProcs(&procs);
    E().state = UI_STATE_GAME;
    PrefSetValue(PREF_VALUE_LANGUAGE, 2);
    UiLanguageStart();
    ASSERT_EQ(TextGetLanguage(), 2u);
    // File indexes count from zero: dividing by the strings per file gives index 3, the file
    // passed to ConstTextFileIdOf below, with 5 as the position inside it.
    constexpr u32 TEXT = 3 * CONST_TEXT_STRINGS_PER_FILE + 5;  // in the language's fourth file
    TextDecode(TextEncodeId(TEXT), Ignore, nullptr);
    TextUpdate(0);
    ASSERT_FALSE(s_asked.empty());
    EXPECT_EQ(s_asked[0], (std::vector<u32>{1, 0, ConstTextFileIdOf(2, 3)}));
    for (const std::vector<u32>& a : s_asked)
        EXPECT_EQ(a[0], 1u);
    // The string never arrives in this test, so the decode is withdrawn using the same callback
    // and context it was started with.
    TextDecodeCancel(Ignore, nullptr);
}

// {result, region, map, key, total, counts[11]}
std::vector<u32> Answer(u32 result, u32 map, u32 key, u32 first) {
    std::vector<u32> words = {result, 1000 + map, map, key, 0};
    for (u32 i = 0; i < UI_DISTRICT_LANGUAGES; ++i)
        words.push_back(first + i);
    return words;
}

// A query sends a request only if none is pending and the counts are not recent. The entry already
// reads as fresh while its first answer is outstanding, and map and key together identify it, so
// (12, 4) stays unknown.
TEST_F(UiLanguageTest, DistrictCountsAreAskedAgainOnlyWhenStale) {
    UiDistrictCountsCreate();
    UiDistrictCountsQuery(12, 3);
    UiDistrictCountsQuery(12, 3);  // pending: nothing
    ASSERT_EQ(E().requests.size(), 1u);
    EXPECT_EQ(E().requests[0], (std::array<u32, 3>{1012, 12, 3}));
    EXPECT_EQ(UiDistrictCountsGetState(12, 3), UI_DISTRICT_FRESH);
    EXPECT_EQ(UiDistrictCountsGetState(12, 4), UI_DISTRICT_NONE);

    const std::vector<u32> answer = Answer(0, 12, 3, 40);
    UiDistrictCountsOnAnswer(answer.data(), (u32)(answer.size() * 4));
    EXPECT_EQ(UiDistrictCountsGet(12, 3, 0), 40u);
    EXPECT_EQ(UiDistrictCountsGet(12, 3, 10), 50u);
    // Index 11 is one past the last language and must yield 0 rather than a neighbouring word.
    EXPECT_EQ(UiDistrictCountsGet(12, 3, 11), 0u);
    EXPECT_EQ(E().broadcasts, (std::vector<std::pair<u32, u32>>{{12, 3}}));

    TimeAdvance(20000);
    UiDistrictCountsQuery(12, 3);
    EXPECT_EQ(E().requests.size(), 1u);
    // The steps add up to 31000 ms since the answer. At 20000 the counts were still fresh, so the
    // limit lies between the two.
    TimeAdvance(11000);
    EXPECT_EQ(UiDistrictCountsGetState(12, 3), UI_DISTRICT_STALE);
    UiDistrictCountsQuery(12, 3);
    EXPECT_EQ(E().requests.size(), 2u);
}

// Three answers are turned away in turn: a nonzero result, a map that was not asked for, and a
// body of 63 bytes where 64 are needed. None may store counts or broadcast, and the pending
// request must survive them.
TEST_F(UiLanguageTest, DistrictAnswersThatDoNotFitAreIgnored) {
    UiDistrictCountsCreate();
    UiDistrictCountsQuery(12, 3);
    const std::vector<u32> failed = Answer(5, 12, 3, 40);
    UiDistrictCountsOnAnswer(failed.data(), (u32)(failed.size() * 4));
    const std::vector<u32> unasked = Answer(0, 13, 3, 40);
    UiDistrictCountsOnAnswer(unasked.data(), (u32)(unasked.size() * 4));
    const std::vector<u32> good = Answer(0, 12, 3, 40);
    UiDistrictCountsOnAnswer(good.data(), (u32)(good.size() * 4) - 1);  // one byte short
    EXPECT_EQ(UiDistrictCountsGet(12, 3, 0), 0u);
    EXPECT_TRUE(E().broadcasts.empty());
    EXPECT_EQ(UiDistrictCountsGetState(12, 3), UI_DISTRICT_FRESH);
}

TEST_F(UiLanguageTest, DistrictCountsExpireFiveMinutesAfterTheirAnswer) {
    UiDistrictCountsCreate();
    UiDistrictCountsQuery(12, 3);
    UiDistrictCountsQuery(14, 3);  // never answered
    const std::vector<u32> answer = Answer(0, 12, 3, 40);
    UiDistrictCountsOnAnswer(answer.data(), (u32)(answer.size() * 4));
    // At exactly the limit an answered entry is kept, merely stale, and one more millisecond
    // removes it. The entry for map 14, which has no answer, is already gone at the first pass.
    TimeAdvance(UI_DISTRICT_EXPIRE_MS);
    UiDistrictCountsExpire();
    EXPECT_EQ(UiDistrictCountsGetState(12, 3), UI_DISTRICT_STALE);
    EXPECT_EQ(UiDistrictCountsGetState(14, 3), UI_DISTRICT_NONE);
    TimeAdvance(1);
    UiDistrictCountsExpire();
    EXPECT_EQ(UiDistrictCountsGetState(12, 3), UI_DISTRICT_NONE);
}

}  // namespace

}  // namespace UiLanguageTests
