// The character select screen as the player sees it after the login: the interface started on
// the real back end in an offscreen window of 1,024 x 768 with the start files (as an installed
// client has them: the composite base parts, the pregame scene and the select screen's art
// among them) and the program's own interface wiring; the
// login typed into the login screen and answered by the sandbox's portal service and
// authentication server on loopback for an account of three characters and one bought slot.
// Once the login screen has faded out, the focused character stands on the scene's stage and
// the three characters and the free slot lie on the selector's cards with their portraits. One capture through the root's screenshot key
// (the `bmp` option) is compared with the reference kept beside this file: every channel within
// 8 on at least 99.5% of the pixels. A mismatch keeps the capture and a difference image under
// Golden/ in the build folder; THV_UPDATE_GOLDEN=1 writes the capture as the new reference
// (look at it before it is kept).
#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/OsPath.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Char/CharData.h"
#include "Kx/Main/MainWire.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcPortal.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Pregame/UiPregame.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiRoot.h"
#include "Platform/Portal/Portal.h"
#include "Tests/Base/Os/Linux/Install/InTestTexts.h"
#include "Tests/Kx/Ui/UiTestEnv.h"
#include "Tests/Support/LocaleC.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WideText.h"
#include "Tools/ContentBuilder/CbPortal.h"
#include "Tools/ContentBuilder/CbStartFiles.h"
#include "Tools/Sandbox/SbGc.h"
#include "Tools/Sandbox/SbLogin.h"
#include "Tools/Sandbox/SbPortal.h"

namespace CharSelectScreenshotTests {

namespace {

namespace fs = std::filesystem;

constexpr u32 KEY_SCREENSHOT = 174;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 WIDTH = 1024, HEIGHT = 768;
const char* const REFERENCE = "Tests/Kx/Ui/Pregame/Gl/Golden/CharSelectScreen.png";
const char* const EMAIL = "rowan@thornvale.example";
const char16_t* const EMAIL16 = u"rowan@thornvale.example";
const char* const PASSWORD = "Shot-Pw-2024";
const char16_t* const PASSWORD16 = u"Shot-Pw-2024";
constexpr u32 LICENCE_ACCEPTED = 24;
constexpr u32 ITEM_SLOTS = 1;
// Seconds of the test clock the screen gets after the login: the login screen's fade (0.25 s),
// the cards' flight in (about 1 s) and the camera's springs (1 s each) are long over.
constexpr u32 SETTLE_TICKS = 100;

using TestSupport::Narrow;

// A version-6 summary from the blob's layout: map, appearance (profession and sex), the bits
// word (chapter 1, the level), no guild and no items.
std::string Summary(u16 mapId, u32 profession, u32 sex, u32 level) {
    std::string b(37, '\0');
    b[0] = 6;
    b[2] = (char)(mapId & 0xFF);
    b[3] = (char)(mapId >> 8);
    const u32 value = 0x6E657762;
    for (u32 i = 0; i < 4; ++i)
        b[4 + i] = (char)(value >> (8 * i));
    const u32 appearance = CharDataAppearancePack(3, profession) | CharDataAppearancePack(4, 1) |
                           CharDataAppearancePack(6, sex);
    for (u32 i = 0; i < 4; ++i)
        b[8 + i] = (char)(appearance >> (8 * i));
    const u32 bits = 1 | level << 4;
    for (u32 i = 0; i < 4; ++i)
        b[28 + i] = (char)(bits >> (8 * i));
    return b;
}

SbLoginCharacter Character(const char16_t* name, u8 id, const std::string& summary) {
    SbLoginCharacter c;
    c.name = name;
    c.id[0] = id;
    c.summary = summary;
    return c;
}

using TestSupport::LocaleC;

class CharSelectScreenshotTest : public UiTest::Fixture {
protected:
    void SetUp() override {
        UiTest::Fixture::SetUp();
        InResetForTest();
        InInitialize(IN_TEST_TEXTS, nullptr);
        GcSetAdministratorProc([] { return true; });
        ASSERT_TRUE(m_server.Start(0));
        ASSERT_TRUE(m_portal.Start(0));
        const std::string portal = "127.0.0.1:" + std::to_string(m_portal.Port());
        ParamSetString(PARAM_STRING_PORTAL, std::u16string(portal.begin(), portal.end()).c_str());
        const std::string program = m_program.Path(), runtime = m_runtime.Path();
        GcPortalSetFolders(std::u16string(program.begin(), program.end()).c_str(),
                           std::u16string(runtime.begin(), runtime.end()).c_str());
        m_portal.SetAccount(EMAIL, PASSWORD, SbPortalOutcome());
        SbLoginAccount account;
        // The server lists the account's current character first.
        account.characters = {Character(u"Tamsin Vale", 0x51, Summary(5, 6, 1, 20)),
                              Character(u"Edric Moss", 0x52, Summary(20, 1, 0, 12)),
                              Character(u"Orla Finch", 0x53, Summary(40, 3, 1, 7))};
        account.characterId[0] = 0x51;
        account.accountId[0] = 0xAC;
        account.replyByte = LICENCE_ACCEPTED;
        account.items = {ITEM_SLOTS | 2u << 16};
        m_login.SetAccount(EMAIL, account);
        // The authentication server's name stands for the sandbox on loopback.
        static const ExeAddrTestEntry s_auth = {u"Auth1.thornvale.example.", 0, 1, {0x7F000001}};
        ExeAddrSetTestTable(&s_auth, 1);
    }
    void TearDown() override {
        UiTest::Fixture::TearDown();
        GcShutdown();
        GcResetSession();
        GcClearCharacters();
        GcSetAccountItems(nullptr, 0);
        ExeAddrSetTestTable(nullptr, 0);
        GcPortalSetFolders(nullptr, nullptr);
        GcSetAdministratorProc(nullptr);
        CompositeReset();
        m_portal.Stop();
        m_server.Stop();
        InResetForTest();
    }
    static std::string ScreensFolder() {
        char16_t home[OS_MAX_PATH];
        InGetUserDataPath(home, OS_MAX_PATH);
        return Narrow(home) + "/Screens";
    }
    static FrameId Pregame() {
        return FrameGetChild(FrameGetChild(FrameGetChild(0, 0), UI_ROOT_CHILD_GAME), UI_GAME_CHILD_PREGAME);
    }
    static FrameId LoginDialog() {
        const FrameId pregame = Pregame(), screen = pregame ? FrameGetChild(pregame, UI_PREGAME_CHILD_LOGIN) : 0;
        return screen ? FrameGetChild(screen, ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_LOGIN) : 0;
    }
    // Ticks (0.1 s of the test clock each) until done holds, for up to a minute of real time: the
    // servers answer on their own threads.
    bool TickUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // The select screen standing after a typed login, captured once through the screenshot key;
    // the bitmap written, decoded. Empty when a step fails.
    GoldenImage::Rgb Capture() {
        LocaleC locale;
        // The start files, as an installed client has them.
        std::map<u32, std::string> files = CbStartFiles();
        std::string portal;
        EXPECT_TRUE(CbPortalImage(THV_PORTAL_DOUBLE, &portal));
        files[PORTAL_FILE_ID] = portal;
        UiTest::LocalContent content(files);
        EXPECT_TRUE(content.Ok());
        if (!content.Ok())
            return {};
        MainWireGraphicsCore();
        MainWireInterface();
        ParamSetFlag(PARAM_FLAG_BMP, 1);
        fs::remove_all(ScreensFolder());
        bool started = false;
        InTick([&] {
            started = Start();
            CompositeLoadData();
            UiCreateRoot();
            EXPECT_TRUE(GcStart(m_server.Port()));
        });
        EXPECT_TRUE(started);
        if (!started)
            return {};
        const bool loginShown = TickUntil([] { return GcPortalIsLoaded() && LoginDialog(); });
        EXPECT_TRUE(loginShown) << "the login dialog did not come: " << (GcPortalIsLoaded() ? "" : "no portal library, ")
                                << "pregame " << Pregame() << ", login screen "
                                << FrameGetChild(Pregame(), UI_PREGAME_CHILD_LOGIN);
        if (!loginShown) {
            InTick([] { GcShutdown(); });
            Stop();
            return {};
        }
        InTick([] {
            const FrameId dialog = LoginDialog();
            const FrameId fields = FrameGetChild(FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_PAGE), 0);
            FrameSendMessage(dialog, ACT_DLG_LOGIN_MSG_CLEAR, 0, 0);
            for (const auto& [child, text] : {std::pair{ACT_CTL_LOGIN_CHILD_ACCOUNT, EMAIL16},
                                               std::pair{ACT_CTL_LOGIN_CHILD_PASSWORD, PASSWORD16}})
                for (const char16_t* c = text; *c; ++c) {
                    const FrameKeyMsg key{*c, 0, 0};
                    FrameMsgSend(FrameFromId(FrameGetChild(fields, child)), FRAME_MSG_CHAR, (uintptr_t)&key, 0);
                }
            FrameSendMessage(FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_BTN_LOGIN), CTL_BTN_MSG_CLICK, 0, 0);
        });
        const bool selecting = TickUntil([] {
            return UiGetState() == UI_STATE_PREGAME_CHAR_SELECT && !FrameGetChild(Pregame(), UI_PREGAME_CHILD_LOGIN);
        });
        EXPECT_TRUE(selecting) << "the select screen did not come";
        if (!selecting) {
            InTick([] { GcShutdown(); });
            Stop();
            return {};
        }
        EXPECT_TRUE(Logged("Character list: 3: Edric Moss, Orla Finch, Tamsin Vale"));
        for (u32 tick = 0; tick < SETTLE_TICKS; ++tick) {
            Tick();
            // The textures and models load on the loader's thread, in real time.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        InTick([] {
            const FrameKeyMsg key{KEY_SCREENSHOT, 0, 0};
            FrameMsgSend(FrameFromId(FrameGetChild(0, 0)), FRAME_MSG_KEY_DOWN, (uintptr_t)&key, 0);
        });
        for (u32 frame = 0; frame < 3; ++frame)
            Tick();
        InTick([] { GcShutdown(); });
        Stop();
        ParamSetFlag(PARAM_FLAG_BMP, 0);
        FrameSetFontProcs(nullptr);
        std::vector<std::string> shots;
        for (const auto& entry : fs::directory_iterator(ScreensFolder(), fs::directory_options::skip_permission_denied))
            shots.push_back(entry.path().string());
        EXPECT_EQ(shots.size(), 1u);
        if (shots.size() != 1)
            return {};
        return GoldenImage::DecodeBmp(GoldenImage::ReadFile(shots[0]));
    }

    TestSupport::TempDir m_program;
    TestSupport::TempDir m_runtime;
    CSbGcServer m_server;
    CSbPortal m_portal;
    CSbLogin m_login{&m_server, &m_portal};

public:
    // The server's thread answers through the login's handlers: it stops before they go.
    ~CharSelectScreenshotTest() override { m_server.Stop(); }
};

TEST_F(CharSelectScreenshotTest, TheSelectScreenMatchesItsReference) {
    const GoldenImage::Rgb shot = Capture();
    ASSERT_EQ(shot.width, WIDTH);
    ASSERT_EQ(shot.height, HEIGHT);
    const std::string failure = GoldenImage::CheckReference(shot, REFERENCE, TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
}

}  // namespace

}  // namespace CharSelectScreenshotTests
