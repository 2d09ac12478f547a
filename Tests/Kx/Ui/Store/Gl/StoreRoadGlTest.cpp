// The store's road in the program's own interface: started on the real back end in an offscreen
// window of 1,024 x 768 with the start files, the store's art and forms and the program's own
// interface wiring, logged in through the sandbox's portal service and authentication server on
// loopback, whose store answers from the road account's script (linked, currency 1). At the
// select screen the pregame's notification 10 {options 0x8, session, no promotion} opens the
// store (the opening and the product list are asked at the server); its start page stands over
// the backdrop and its promotion tile (product 61 under option 0x8) opens the product's page,
// whose Add to cart puts it in the cart (the account owns the first campaign); Leave asks, and
// Yes empties the cart and closes the store back to the select screen, enabled again. The
// frames drawn on the way (several hundred, over the backdrop's models and band) are the
// program's: no assertion, no sanitizer report. Each page shows the model of its state faded in
// over the state's colour, and matches its reference picture (Golden/; THV_UPDATE_GOLDEN=1
// writes them anew). What the window shows is also saved as StoreStartPage.png and
// StoreProduct61.png in THV_STORE_SHOTS when that names a folder. StoreRoadTest walks the same
// road against thv-sandbox --road as a child, with the window on an X server of its own (Xvfb),
// the login typed and the tile, Add to cart and Leave clicked by xdotool, and the question
// answered with Return.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/OsPath.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Char/CharData.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Main/MainWire.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcPortal.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Pregame/UiPregame.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiRoot.h"
#include "Kx/Ui/Store/StoreCart.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreInt.h"
#include "Kx/Ui/Store/StoreMsg.h"
#include "Platform/Portal/Portal.h"
#include "Tests/Base/Os/Linux/Install/InTestTexts.h"
#include "Tests/Kx/Ui/UiTestEnv.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/LocaleC.h"
#include "Tests/Support/RoadSandbox.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WideText.h"
#include "Tests/Support/Xvfb.h"
#include "Tools/ContentBuilder/CbPortal.h"
#include "Tools/ContentBuilder/CbStartFiles.h"
#include "Tools/ContentBuilder/CbStoreArt.h"
#include "Tools/Sandbox/SbGc.h"
#include "Tools/Sandbox/SbLogin.h"
#include "Tools/Sandbox/SbPortal.h"
#include "Tools/Sandbox/SbProcess.h"
#include "Tools/Sandbox/SbStoreScript.h"

namespace StoreRoadTests {
namespace {

namespace fs = std::filesystem;

constexpr u32 KEY_SCREENSHOT = 174;
constexpr u32 WIDTH = 1024, HEIGHT = 768;
const char* const EMAIL = "wren@thornvale.example";
const char16_t* const EMAIL16 = u"wren@thornvale.example";
const char* const PASSWORD = "Store-Pw-2024";
const char16_t* const PASSWORD16 = u"Store-Pw-2024";
constexpr u32 LICENCE_ACCEPTED = 24;
// The pregame's request to open the store: {options, session, promotion}.
constexpr u32 NOTIFY_OPEN_STORE = 10, STORE_OPTIONS = 0x8, STORE_SESSION = 0x51;
constexpr u32 FEATURED_PRODUCT = 61;
// The store's requests at the authentication server: the opening of its session and the
// product list.
constexpr u32 AUTH_CHANNEL = 3, REQUEST_LIST = 29, REQUEST_OPEN = 39;
// The list page's two details panes, which take turns.
constexpr u32 LIST_PAGE_PANES[] = {1, 2};
// Ticks (0.1 s of the test clock each) a page gets to stand: the springs of the backdrop's
// colour and weights and the pages' slides are long over, and the art has arrived.
constexpr u32 SETTLE_TICKS = 100;
// The references of the two pages (under the source tree), and how near a picture keeps to them.
const char* const REFERENCE_START = "Tests/Kx/Ui/Store/Gl/Golden/StoreStartPage.png";
const char* const REFERENCE_PRODUCT = "Tests/Kx/Ui/Store/Gl/Golden/StoreProduct61.png";
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
// Points inside the glow of the model each page lights, clear of the pages' controls: the
// bottom of the start page's model's ring (it stands at the origin, 40 units tall, seen from 60
// units), the middle of the last category's model (centred 4 units up).
struct Point {
    u32 x, y;
};
constexpr Point GLOW_START = {512, 556}, GLOW_LAST_CATEGORY = {512, 330};
// Ticks the cart button's glow pulses before it is looked at; the navigation bar's cart button;
// how much a channel moves before a pixel counts as changed, and the changed pixels of a glow
// (its halo rings a picture of 32 x 32).
constexpr u32 GLOW_TICKS = 5, NAV_CHILD_CART = 0, NAV_CHILD_LEAVE = 2;
constexpr int FAINT = 24;
constexpr u32 GLOW_PIXELS = 100;

// The pixels inside the frame rectangle (the interface's units are the window's pixels, y up)
// that differ between the two pictures by more than a faint change.
u32 Changed(const GoldenImage::Rgb& a, const GoldenImage::Rgb& b, const FrameRect& r) {
    u32 changed = 0;
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 0;
    for (u32 y = (u32)std::max(0.0f, r.y0); y < (u32)std::min((float)a.height, r.y1); ++y)
        for (u32 x = (u32)std::max(0.0f, r.x0); x < (u32)std::min((float)a.width, r.x1); ++x) {
            const size_t at = ((size_t)(a.height - 1 - y) * a.width + x) * 3;
            for (u32 c = 0; c < 3; ++c)
                if (std::abs(a.pixels[at + c] - b.pixels[at + c]) > FAINT) {
                    ++changed;
                    break;
                }
        }
    return changed;
}

// The opacity the backdrop gives its lit model.
constexpr float BACKDROP_OPACITY = 0.4f;
// Room for the texture's compression and the filter.
constexpr int GLOW_SLACK = 8;

// At the point the backdrop's lit model shows over the state's clear colour at its opacity:
// the channel of its hue moves towards the glow by a margin, and no channel moves more than the
// opacity's share of the way to its end (as an opaque model, or a second lit one, would).
void ExpectGlow(const GoldenImage::Rgb& image, Point at, const std::array<int, 3>& clear, u32 hue) {
    SCOPED_TRACE(testing::Message() << "at " << at.x << ", " << at.y);
    const u8* px = &image.pixels[((size_t)at.y * image.width + at.x) * 3];
    EXPECT_GE(px[hue] - clear[hue], 20) << "the lit model does not show";
    for (u32 c = 0; c < 3; ++c) {
        const int moved = px[c] - clear[c];
        const int room = moved > 0 ? 255 - clear[c] : clear[c];
        EXPECT_LE(std::abs(moved), BACKDROP_OPACITY * (float)room + GLOW_SLACK) << "channel " << c;
    }
}

using TestSupport::LocaleC;
using TestSupport::Narrow;

// A version-6 summary: map 5, a level-20 character of profession 6, no guild and no items.
std::string Summary() {
    std::string b(37, '\0');
    b[0] = 6;
    b[2] = 5;
    const u32 value = 0x6E657762;
    for (u32 i = 0; i < 4; ++i)
        b[4 + i] = (char)(value >> (8 * i));
    const u32 appearance = CharDataAppearancePack(3, 6) | CharDataAppearancePack(4, 1) | CharDataAppearancePack(6, 1);
    for (u32 i = 0; i < 4; ++i)
        b[8 + i] = (char)(appearance >> (8 * i));
    const u32 bits = 1 | 20 << 4;
    for (u32 i = 0; i < 4; ++i)
        b[28 + i] = (char)(bits >> (8 * i));
    return b;
}

// The interface in the test's process, on the real back end with the program's own wiring, and
// the store's road through it; the servers it logs in at are the subclass's.
class StoreRoadFixture : public UiTest::Fixture {
protected:
    void SetUp() override {
        UiTest::Fixture::SetUp();
        InResetForTest();
        InInitialize(IN_TEST_TEXTS, nullptr);
        GcSetAdministratorProc([] { return true; });
        const std::string program = m_program.Path(), runtime = m_runtime.Path();
        GcPortalSetFolders(std::u16string(program.begin(), program.end()).c_str(),
                           std::u16string(runtime.begin(), runtime.end()).c_str());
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
        StopServers();
        InResetForTest();
    }
    // The servers stop once the interface has let go of them.
    virtual void StopServers() = 0;
    // The requests of the id the authentication server has received so far.
    virtual u32 Heard(u32 id) = 0;
    // The interface logs in at the portal service and the authentication server on these ports.
    void UseServers(u32 portal, u32 auth) {
        const std::string address = "127.0.0.1:" + std::to_string(portal);
        ParamSetString(PARAM_STRING_PORTAL, std::u16string(address.begin(), address.end()).c_str());
        m_authPort = auth;
    }
    static std::string ScreensFolder() {
        char16_t home[OS_MAX_PATH];
        InGetUserDataPath(home, OS_MAX_PATH);
        return Narrow(home) + "/Screens";
    }
    static FrameId Game() { return FrameGetChild(FrameGetChild(0, 0), UI_ROOT_CHILD_GAME); }
    static FrameId Pregame() { return FrameGetChild(Game(), UI_GAME_CHILD_PREGAME); }
    static FrameId Store() { return FrameGetChild(Game(), UI_GAME_CHILD_STORE); }
    static FrameId StoreChild(u32 id) { return Store() ? FrameGetChild(Store(), id) : 0; }
    static bool Shown(u32 id) { return StoreChild(id) && FrameIsEnabled(StoreChild(id)); }
    static FrameId LoginDialog() {
        const FrameId pregame = Pregame(), screen = pregame ? FrameGetChild(pregame, UI_PREGAME_CHILD_LOGIN) : 0;
        return screen ? FrameGetChild(screen, ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_LOGIN) : 0;
    }
    // Ticks until done holds, for up to a minute of real time: the servers answer on their own
    // threads.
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
    // Ticks on the test clock while the loader's thread brings textures and models in real time.
    void Settle() {
        for (u32 tick = 0; tick < SETTLE_TICKS; ++tick) {
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // What the window shows, through the root's screenshot key, kept as <name>.png in
    // THV_STORE_SHOTS when that names a folder; empty unless one picture (of the offscreen
    // window's size, unless anySize) was written.
    GoldenImage::Rgb Shot(const char* name, bool anySize = false) {
        fs::remove_all(ScreensFolder());
        InTick([] {
            const FrameKeyMsg key{KEY_SCREENSHOT, 0, 0};
            FrameMsgSend(FrameFromId(FrameGetChild(0, 0)), FRAME_MSG_KEY_DOWN, (uintptr_t)&key, 0);
        });
        for (u32 frame = 0; frame < 3; ++frame)
            Tick();
        std::vector<std::string> shots;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(ScreensFolder(), error))
            shots.push_back(entry.path().string());
        if (shots.size() != 1)
            return {};
        const GoldenImage::Rgb image = GoldenImage::DecodeBmp(GoldenImage::ReadFile(shots[0]));
        if (const char* folder = std::getenv("THV_STORE_SHOTS"); folder && *folder)
            GoldenImage::WriteFile(std::string(folder) + "/" + name + ".png", GoldenImage::EncodePng(image));
        if (!anySize && (image.width != WIDTH || image.height != HEIGHT))
            return {};
        return image;
    }
    static CStoreCart* Cart() {
        CStoreCart* cart = nullptr;
        FrameBroadcast(STORE_MSG_GET_CART, (uintptr_t)&cart, 0);
        return cart;
    }
    // The Add to cart button of the list page's details pane that offers a product.
    static FrameId AddButton() {
        for (u32 pane : LIST_PAGE_PANES) {
            FrameId details = 0;
            FrameSendMessage(FrameGetChild(StoreChild(STORE_CHILD_STORE), pane), CTL_VIEW_MSG_GET_PAGE, 0,
                             (uintptr_t)&details);
            const FrameId add = details ? FrameGetChild(details, STORE_DETAILS_CHILD_ADD) : 0;
            if (add && FrameIsEnabled(add))
                return add;
        }
        return 0;
    }
    // The interface started and logged in to the select screen (the login typed by typeLogin
    // when it is given, else sent to the dialog's fields); false (and the interface stopped)
    // when a step failed.
    bool ToSelectScreen(const std::function<bool()>& typeLogin = nullptr) {
        MainWireGraphicsCore();
        MainWireInterface();
        ParamSetFlag(PARAM_FLAG_BMP, 1);
        bool started = false;
        InTick([&] {
            started = Start();
            CompositeLoadData();
            UiCreateRoot();
            EXPECT_TRUE(GcStart(m_authPort));
        });
        EXPECT_TRUE(started);
        if (!started)
            return false;
        const bool loginShown = TickUntil([] { return GcPortalIsLoaded() && LoginDialog(); });
        EXPECT_TRUE(loginShown) << "the login dialog did not come";
        if (!loginShown)
            return End(), false;
        if (typeLogin) {
            InTick([] { FrameSendMessage(LoginDialog(), ACT_DLG_LOGIN_MSG_CLEAR, 0, 0); });
            const bool typed = typeLogin();
            EXPECT_TRUE(typed) << "the login could not be typed";
            if (!typed)
                return End(), false;
        } else {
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
        }
        const bool selecting = TickUntil([] {
            return UiGetState() == UI_STATE_PREGAME_CHAR_SELECT && !FrameGetChild(Pregame(), UI_PREGAME_CHILD_LOGIN);
        });
        EXPECT_TRUE(selecting) << "the select screen did not come";
        if (!selecting)
            return End(), false;
        return true;
    }
    void End() {
        InTick([] { GcShutdown(); });
        Stop();
        ParamSetFlag(PARAM_FLAG_BMP, 0);
        FrameSetFontProcs(nullptr);
    }

    TestSupport::TempDir m_program;
    TestSupport::TempDir m_runtime;
    u32 m_authPort = 0;
};

// The sandbox's portal service and authentication server in the test's process, with the store
// answering from the road account's script for an account that owns the first campaign.
class StoreRoadGlTest : public StoreRoadFixture {
protected:
    void SetUp() override {
        StoreRoadFixture::SetUp();
        ASSERT_TRUE(m_server.Start(0));
        ASSERT_TRUE(m_portal.Start(0));
        UseServers(m_portal.Port(), m_server.Port());
        m_portal.SetAccount(EMAIL, PASSWORD, SbPortalOutcome());
        SbLoginAccount account;
        SbLoginCharacter hero;
        hero.name = u"Tamsin Vale";
        hero.id[0] = 0x51;
        hero.summary = Summary();
        account.characters = {hero};
        account.characterId[0] = 0x51;
        account.accountId[0] = 0xAC;
        account.replyByte = LICENCE_ACCEPTED;
        // The account owns the first campaign, which lets it buy the featured product.
        account.unlockA = 1;
        m_login.SetAccount(EMAIL, account);
        m_server.Store().SetScript(SbStoreRoadScript());
    }
    void StopServers() override {
        m_portal.Stop();
        m_server.Stop();
    }
    u32 Heard(u32 id) override { return m_server.Count(AUTH_CHANNEL, id); }

    CSbGcServer m_server;
    CSbPortal m_portal;
    CSbLogin m_login{&m_server, &m_portal};

public:
    // The server's thread answers through the login's handlers: it stops before they go.
    ~StoreRoadGlTest() override { m_server.Stop(); }
};

TEST_F(StoreRoadGlTest, TheStoreOpensOnItsStartPageSellsTheFeaturedProductAndLeaves) {
    LocaleC locale;
    // The start files, as an installed client has them, and the store's art, which the store asks
    // for as it opens.
    std::map<u32, std::string> files = CbStartFiles();
    for (auto& [id, bytes] : CbStoreArtFiles())
        files[id] = std::move(bytes);
    std::string portal;
    ASSERT_TRUE(CbPortalImage(THV_PORTAL_DOUBLE, &portal));
    files[PORTAL_FILE_ID] = portal;
    UiTest::LocalContent content(files);
    ASSERT_TRUE(content.Ok());
    if (!ToSelectScreen())
        return;

    // The pregame asks for the store.
    InTick([] {
        const u32 words[3] = {STORE_OPTIONS, STORE_SESSION, 0};
        FrameNotifyParent(Pregame(), NOTIFY_OPEN_STORE, (uintptr_t)words, 0);
    });
    const bool opened = TickUntil([] { return Shown(STORE_CHILD_START_PAGE); });
    EXPECT_TRUE(opened) << "the start page did not come";
    EXPECT_EQ(UiGetState(), UI_STATE_STORE);
    EXPECT_FALSE(FrameIsEnabled(Pregame()));
    EXPECT_GE(Heard(REQUEST_OPEN), 1u);
    EXPECT_GE(Heard(REQUEST_LIST), 1u);
    if (opened) {
        Settle();
        const GoldenImage::Rgb start = Shot("StoreStartPage");
        ASSERT_FALSE(start.pixels.empty());
        // The start page's model, blue, fades in to 0.4 over the state's brown; the others stay out.
        ExpectGlow(start, GLOW_START, {77, 37, 26}, 2);
        EXPECT_EQ(GoldenImage::CheckReference(start, REFERENCE_START, TOLERANCE, SHARE), "");
        // The start page's tile leads to its product.
        InTick([] {
            const FrameMouseMsg left{0, 0, 1, 1, 1, 0, 0};
            FrameMsgSend(FrameFromId(FrameGetChild(StoreChild(STORE_CHILD_START_PAGE), 0)), FRAME_MSG_MOUSE_DOWN,
                         (uintptr_t)&left, 0);
        });
        const bool shown = TickUntil([] { return Shown(STORE_CHILD_STORE) && AddButton(); });
        EXPECT_TRUE(shown) << "the product's page did not offer it";
        Settle();
        const GoldenImage::Rgb product = Shot("StoreProduct61");
        ASSERT_FALSE(product.pixels.empty());
        // The product's page stands in the last category, whose model is green, over dark green.
        ExpectGlow(product, GLOW_LAST_CATEGORY, {37, 75, 43}, 1);
        EXPECT_EQ(GoldenImage::CheckReference(product, REFERENCE_PRODUCT, TOLERANCE, SHARE), "");
        if (shown) {
            InTick([] { FrameNotifyParent(AddButton(), FRAME_NOTIFY_EX, 0, 0); });
            EXPECT_TRUE(TickUntil([] { return Cart() && Cart()->FindProduct(FEATURED_PRODUCT) >= 0; }));
            // The cart button pulses its glow to show where the product went.
            FrameRect cart{};
            InTick([&] { cart = FrameGetRect(FrameGetChild(StoreChild(STORE_CHILD_NAV_BAR), NAV_CHILD_CART)); });
            for (u32 tick = 0; tick < GLOW_TICKS; ++tick)
                Tick();
            const GoldenImage::Rgb glowing = Shot("StoreCartGlow");
            EXPECT_GE(Changed(product, glowing, cart), GLOW_PIXELS) << "the cart button does not glow";
            // Leaving with a line asks; yes empties the cart and closes the store.
            InTick([] { FrameNotifyParent(StoreChild(STORE_CHILD_NAV_BAR), STORE_NOTIFY_LEAVE, 0, 0); });
            EXPECT_TRUE(TickUntil([] { return StoreChild(STORE_CHILD_LEAVE_QUESTION) != 0; }));
            EXPECT_TRUE(Store());
            InTick([] { FrameNotifyParent(StoreChild(STORE_CHILD_LEAVE_QUESTION), STORE_NOTIFY_ACCEPTED, 0, 0); });
        } else {
            InTick([] { FrameNotifyParent(StoreChild(STORE_CHILD_NAV_BAR), STORE_NOTIFY_LEAVE, 0, 0); });
        }
        EXPECT_TRUE(TickUntil([] { return !Store() && UiGetState() == UI_STATE_PREGAME_CHAR_SELECT; }));
        EXPECT_TRUE(FrameIsEnabled(Pregame()));
    }
    End();
}


// The same road on an X server of the test's own, against the road's servers as a child
// (thv-sandbox --road, on the deployment's ports as the road tests of the program start it): the
// window is the interface's on a real X screen, and xdotool types the login into it and clicks
// the start page's tile, Add to cart and Leave as a mouse would. The account is scripted beside
// the road's own (--accounts) as owning the first campaign, and its store answers from the road
// account's script (--store).
class StoreRoadTest : public StoreRoadFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_xvfb.Start(m_screen.Path())) << "Xvfb did not start";
        setenv("DISPLAY", m_xvfb.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        StoreRoadFixture::SetUp();
        fs::create_directories(m_sandboxFolder.File("prefix/etc/thornvale"));
        const std::string accounts = m_sandboxFolder.File("accounts.txt"), store = m_sandboxFolder.File("store.txt");
        TestSupport::WriteFile(accounts, std::string(EMAIL) + " " + PASSWORD + " unlocks=1\n");
        TestSupport::WriteFile(store, SbStoreRoadScriptLine(EMAIL) + "\n");
        TestSupport::RoadSandboxPorts ports;
        ASSERT_TRUE(TestSupport::StartRoadSandbox(&m_sandbox,
                                                  {THV_SANDBOX_PROGRAM, THV_PROGRAM, THV_PORTAL_DOUBLE,
                                                   THV_ROAD_CONTENT_FOLDER, m_sandboxFolder.File("prefix"),
                                                   {"--accounts", accounts, "--store", store}},
                                                  &ports))
            << "thv-sandbox --road did not come up";
        UseServers(ports.portal, ports.client);
    }
    void TearDown() override {
        StoreRoadFixture::TearDown();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        unsetenv("DISPLAY");
    }
    // The sandbox ends when its input closes, and without a sanitizer report.
    void StopServers() override { EXPECT_EQ(m_sandbox.Finish(), 0) << "thv-sandbox did not end cleanly"; }
    u32 Heard(u32 id) override { return TestSupport::RoadSandboxHeard(&m_sandbox, id, AUTH_CHANNEL); }
    // Runs xdotool with the arguments on the test's screen; whether it succeeded. The window
    // takes what it sends at the next ticks.
    bool Xdotool(const std::string& args) {
        const std::string command = "DISPLAY=" + m_xvfb.Display() + " xdotool " + args + " >" + m_screen.Path() + "/out 2>&1";
        const bool ok = std::system(command.c_str()) == 0;
        for (u32 tick = 0; tick < 5; ++tick) {
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ok;
    }
    // The program's window on the screen, found by its title; empty when none is.
    std::string Window() {
        Xdotool("search --onlyvisible --name '^Thornvale$'");
        std::string found = TestSupport::ReadFile(m_screen.File("out"));
        found = found.substr(0, found.find('\n'));
        return found.find_first_not_of("0123456789") == std::string::npos ? found : std::string();
    }
    // A left click in the middle of a frame (the interface's units are the window's pixels, y up
    // from the bottom of the root).
    bool ClickFrame(const std::string& window, FrameId frame) {
        FrameRect r{}, root{};
        InTick([&] {
            r = FrameGetRect(frame);
            root = FrameGetRect(FrameGetChild(0, 0));
        });
        const int x = (int)((r.x0 + r.x1) / 2), y = (int)(root.y1 - (r.y0 + r.y1) / 2);
        return frame && Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                                " click 1");
    }

    TestSupport::TempDir m_screen;
    TestSupport::TempDir m_sandboxFolder;
    TestSupport::CXvfb m_xvfb;
    CSbProcess m_sandbox;
};

TEST_F(StoreRoadTest, OnAnXScreenTheClicksOfAPlayerBuyTheFeaturedProductAndLeave) {
    LocaleC locale;
    std::map<u32, std::string> files = CbStartFiles();
    for (auto& [id, bytes] : CbStoreArtFiles())
        files[id] = std::move(bytes);
    std::string portal;
    ASSERT_TRUE(CbPortalImage(THV_PORTAL_DOUBLE, &portal));
    files[PORTAL_FILE_ID] = portal;
    UiTest::LocalContent content(files);
    ASSERT_TRUE(content.Ok());
    // The login typed into the window as a keyboard types it: the account, Tab, the password,
    // Return.
    std::string window;
    const bool selecting = ToSelectScreen([&] {
        window = Window();
        return !window.empty() && Xdotool("windowfocus --sync " + window) &&
               Xdotool("type --delay 20 " + std::string(EMAIL)) && Xdotool("key Tab") &&
               Xdotool("type --delay 20 " + std::string(PASSWORD)) && Xdotool("key Return");
    });
    if (!selecting)
        return;
    InTick([] {
        const u32 words[3] = {STORE_OPTIONS, STORE_SESSION, 0};
        FrameNotifyParent(Pregame(), NOTIFY_OPEN_STORE, (uintptr_t)words, 0);
    });
    const bool opened = TickUntil([] { return Shown(STORE_CHILD_START_PAGE); });
    EXPECT_TRUE(opened) << "the start page did not come";
    EXPECT_GE(Heard(REQUEST_OPEN), 1u);
    EXPECT_GE(Heard(REQUEST_LIST), 1u);
    if (opened) {
        Settle();
        EXPECT_TRUE(ClickFrame(window, FrameGetChild(StoreChild(STORE_CHILD_START_PAGE), 0)));
        const bool shown = TickUntil([] { return Shown(STORE_CHILD_STORE) && AddButton(); });
        EXPECT_TRUE(shown) << "the click on the tile did not open the product's page";
        if (shown) {
            Settle();
            const GoldenImage::Rgb before = Shot("StoreXProduct61", true);
            EXPECT_TRUE(ClickFrame(window, AddButton()));
            EXPECT_TRUE(TickUntil([] { return Cart() && Cart()->FindProduct(FEATURED_PRODUCT) >= 0; }))
                << "the click on Add to cart did not fill the cart";
            FrameRect cart{};
            InTick([&] { cart = FrameGetRect(FrameGetChild(StoreChild(STORE_CHILD_NAV_BAR), NAV_CHILD_CART)); });
            for (u32 tick = 0; tick < GLOW_TICKS; ++tick)
                Tick();
            EXPECT_GE(Changed(before, Shot("StoreXCartGlow", true), cart), GLOW_PIXELS) << "the cart button does not glow";
            EXPECT_TRUE(ClickFrame(window, FrameGetChild(StoreChild(STORE_CHILD_NAV_BAR), NAV_CHILD_LEAVE)));
            const bool asked = TickUntil([] { return StoreChild(STORE_CHILD_LEAVE_QUESTION) != 0; });
            EXPECT_TRUE(asked) << "the click on Leave did not ask";
            // Return answers the question with its first button, Yes.
            EXPECT_TRUE(asked && Xdotool("key --window " + window + " Return"));
        }
        EXPECT_TRUE(TickUntil([] { return !Store() && UiGetState() == UI_STATE_PREGAME_CHAR_SELECT; }))
            << "the store did not close back to the select screen";
        EXPECT_TRUE(FrameIsEnabled(Pregame()));
    }
    End();
}

}  // namespace
}  // namespace StoreRoadTests
