// The start-up record, the sound output's options, the focus rule and the quit handler's order,
// on a record of the calls the main body makes through its module table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Base/Os/Linux/Exe/ExeFolder.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlView.h"
#include "Kx/Main/Main.h"
#include "Kx/Main/MainCredential.h"
#include "Kx/Main/MainInternal.h"
#include "Kx/Main/MainModules.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Tests/Support/TestSupport.h"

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
    .uiStart =
        [](LogQueue**, const CMainSession*) {
            Record("UiStart()");
            return true;
        },
    .uiStop = [] { Record("UiStop()"); },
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
    .agentClearAll = [](u32 flag) { Record("AgentClearAll(%u)", flag); },
    .cpsStartup = [] { Record("CpsStartup()"); },
    .cpsShutdown = [] { Record("CpsShutdown()"); },
    .missionStartup = [] { Record("MissionStartup()"); },
    .missionShutdown = [] { Record("MissionShutdown()"); },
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
    EXPECT_EQ(record.passwordHeld, 0u);
    EXPECT_EQ(record.safeDisplayMode, 0u);
    EXPECT_EQ(record.volMusic, PrefGetValue(PREF_VALUE_VOL_MUSIC));
    EXPECT_EQ(record.textureLod, PrefGetValue(PREF_VALUE_TEXTURE_LOD));

    // The options win; a character name of 30 characters keeps its first 19.
    ParamParseText(u"-email opt@example.com -password secret -character ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
    MainCredentialTakeFromOptions();
    MainCliFill(&record);
    EXPECT_EQ(std::u16string(record.email), u"opt@example.com");
    EXPECT_EQ(record.passwordHeld, 1u);
    EXPECT_EQ(std::u16string(record.securityCharacterName), u"ABCDEFGHIJKLMNOPQRS");
}

// The password has one owner: taking it from the options wipes their copy, and the login's
// take hands it over once.
TEST_F(MainSessionTest, PasswordIsTakenFromTheOptionsAndHandedOverOnce) {
    ParamParseText(u"-password secret");
    MainCredentialTakeFromOptions();
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_PASSWORD)), u"");
    EXPECT_TRUE(MainCredentialHeld());
    char16_t taken[MAIN_PASSWORD_CHARS];
    ASSERT_TRUE(MainCredentialTake(taken, MAIN_PASSWORD_CHARS));
    EXPECT_EQ(std::u16string(taken), u"secret");
    EXPECT_FALSE(MainCredentialTake(taken, MAIN_PASSWORD_CHARS));
    EXPECT_EQ(taken[0], 0);
    // Without the option nothing is held; the shutdown's wipe leaves nothing either.
    ParamParseText(u"-password again");
    MainCredentialTakeFromOptions();
    MainCredentialWipe();
    EXPECT_FALSE(MainCredentialHeld());
    ParamParseText(u"");
    MainCredentialTakeFromOptions();
    EXPECT_FALSE(MainCredentialHeld());
}

// A session started with a password and recorded: the start event reaches the create handler
// and the record file, and the password is in no file the session wrote (nor in the state
// folder), in either text form.
TEST_F(MainSessionTest, RecordedSessionHoldsThePasswordNowhere) {
    static const char16_t PASSWORD[] = u"Qz7-Distinctive-Passw0rd";
    static CMainSession s_seen;
    static u32 s_started;
    s_started = 0;
    TestSupport::TempDir dir;
    ParamParseText((std::u16string(u"-email opt@example.com -password ") + PASSWORD).c_str());
    MainCredentialTakeFromOptions();
    static const EvtDriver driver = {[](u32 (*)(u32, u32)) {}, [](u32 (*)(u32, u32)) {}, [] {}, [] {}};
    EvtSetDriver(&driver);
    EvtSetMaxFps(0);
    const std::string path = dir.File("session.rec");
    const std::u16string path16(path.begin(), path.end());
    MainContextCreate(
        [](const EvtHeader*, const void* payload) {
            std::memcpy(&s_seen, (const u8*)payload + sizeof(EvtStart), sizeof(s_seen));
            ++s_started;
        },
        path16.c_str());
    u32 now = TimeGetMsSystem();
    for (u32 i = 0; i < 20; ++i, now += 16)
        EvtThreadRun(now, 1);
    EvtQuit();
    for (u32 i = 0; i < 100 && EvtContextCount(); ++i, now += 16)
        EvtThreadRun(now, 1);
    EvtSetDriver(nullptr);
    ASSERT_EQ(s_started, 1u);
    EXPECT_EQ(s_seen.passwordHeld, 1u);
    EXPECT_EQ(std::u16string(s_seen.email), u"opt@example.com");

    const std::string wide((const char*)PASSWORD, sizeof(PASSWORD) - 2);
    const std::string narrow(PASSWORD, PASSWORD + std::char_traits<char16_t>::length(PASSWORD));
    const std::string email16((const char*)u"opt@example.com", 30);
    const std::string recording = TestSupport::ReadFile(path);
    EXPECT_NE(recording.find(email16), std::string::npos) << "the start record is not in the recording";
    char logs[1024];
    ExeGetLogFolderNarrow(sizeof(logs), logs);
    u32 files = 0;
    for (const std::string& folder : {dir.Path(), std::string(logs)}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file())
                continue;
            const std::string bytes = TestSupport::ReadFile(entry.path().string());
            ++files;
            EXPECT_EQ(bytes.find(wide), std::string::npos) << entry.path();
            EXPECT_EQ(bytes.find(narrow), std::string::npos) << entry.path();
        }
    }
    EXPECT_GE(files, 1u);
    // The login still gets it, from its one owner.
    char16_t taken[MAIN_PASSWORD_CHARS];
    ASSERT_TRUE(MainCredentialTake(taken, MAIN_PASSWORD_CHARS));
    EXPECT_EQ(std::u16string(taken), PASSWORD);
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
    EXPECT_EQ(Take(), (Calls{"UiStop()", "AgentClearAll(1)", "MissionShutdown()", "CpsShutdown()",
                             "ModelShutdown()", "SndShutdown()"}));
}

// With the models' own procedures: retention keeps a released model file, and the quit's model
// step empties the file table before its "Quit:" line.
TEST_F(MainSessionTest, QuitEmptiesTheModelFileTable) {
    MainModuleProcs procs = s_recorder;
    procs.modelSetRetain = ModelSetKeepUnused;
    procs.modelShutdown = ModelFlushCache;
    MainSetModuleProcs(&procs);
    MainModules().modelSetRetain(1);
    CModelGeometry* geom = nullptr;
    ModelLoadFiles(u"no-such-model.mdl", &geom, nullptr, nullptr);
    // A file that is not there leaves no record in the table; this one goes in as a loaded
    // file's would.
    ModelFileAdd(geom);
    ModelFileTake(geom);
    ModelFileRelease(geom);
    ASSERT_EQ(ModelFileCount(), 1u);
    LogQueue* log = LogQueueOpen(0);
    EvtHeader header{};
    MainQuitHandler(&header, nullptr);
    EXPECT_EQ(ModelFileCount(), 0u);
    std::vector<std::string> lines;
    u32 severity;
    while (const char16_t* text = LogQueueRead(log, &severity))
        lines.emplace_back(text, text + std::char_traits<char16_t>::length(text));
    LogQueueClose(log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Quit: ModelShutdown"), lines.end());
    ModelSetKeepUnused(0);
}

// Step 14 on the models' own counters: -lodfull raises full detail and impostor suppression
// once each; without it both stay at 0.
TEST_F(MainSessionTest, FullDetailOptionRaisesBothModelCounters) {
    MainModuleProcs procs = s_recorder;
    procs.modelSuppressImpostors = [](u32 add) { ModelSuppressImpostors(add != 0); };
    procs.modelForceFullTexDetail = [](u32 add) { ModelForceFullTexDetail(add != 0); };
    MainSetModuleProcs(&procs);
    const struct {
        const char16_t* options;
        i32 count;
    } cases[] = {{u"", 0}, {u"-lodfull", 1}, {u"-perf -lodfull -nosound", 1}};
    for (const auto& c : cases) {
        Load(c.options);
        ModelViewReset();
        MainSetModelDetail();
        const std::u16string options(c.options);
        EXPECT_EQ(ModelFullDetailCount(), c.count) << std::string(options.begin(), options.end());
        EXPECT_EQ(ModelImpostorSuppressCount(), c.count) << std::string(options.begin(), options.end());
    }
    ModelViewReset();
}

}  // namespace
