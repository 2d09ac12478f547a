// The party window in a game instance and the minion dialog as the player sees them: drawn by the
// real back end in an offscreen window of 1,024 x 768 on Mesa, with the content builder's art,
// forms and English texts. The party client holds the own party (the player with two heroes,
// another player, a henchman) and three team agents of two minion groups; the rows' status bars
// show the fake character views' health, and the first hero's commander button its checked face.
// One frame, once the art has arrived, is compared with the reference kept beside this file
// (Golden/PtWindows.png): every channel within 8 on at least 99.5% of the pixels.
// THV_UPDATE_GOLDEN=1 writes the reference again (look at it before it is kept).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Party/Party.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Game/GmHudArt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/Pt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Party/PartyFixture.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Kx/Ui/DrawnWindowFixture.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GmFakeCharViews.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbPartyArt.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbStartFiles.h"
#include "Tools/ContentBuilder/CbStringFile.h"

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 CLEAR = 0xFF28303C;
constexpr u32 OWN_PARTY = 5, ME = 3, OTHER_PLAYER = 7, MAP_GAME = 1;
constexpr u32 MINIONS_DIALOG_STYLE = 0x59, MINIONS_TITLE = 88052;
// The texts the windows show, in ranges of ids: each id our content has a text for is cached.
constexpr u32 TEXT_RANGES[][2] = {{1, 1300},      {2655, 2655},   {50497, 50540}, {51862, 51862},
                                  {52068, 52068}, {56559, 56559}, {88052, 88052}, {94075, 94075}};
// The formation panel's besides: the start button's captions.
constexpr u32 FORMATION_TEXT_RANGES[][2] = {{31436, 31437}, {36701, 36701}, {61767, 61768}};

// The names of the players and agents (coded literal texts).
std::map<u32, std::u16string> s_names;

class PtScreenshotGlTest : public DrawnWindowFixture {
protected:
    PtScreenshotGlTest() : DrawnWindowFixture(WIDTH, HEIGHT) {}
    void PutFiles(TestSupport::TestArchive& archive) override {
        for (const auto& [id, bytes] : CbPartyArtFiles())
            archive.Put(id, bytes);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawnWindowFixture::SetUp());
        CacheTexts(TEXT_RANGES);
        PartyTest::InstallFakes();
        u32 count = 0;
        const ProtoHandler* handlers = PartyCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i)
            m_handlers[handlers[i].id] = handlers[i].handler;
        procs.missionGetMapKind = [] { return MAP_GAME; };
        procs.missionGetPlayerId = [] { return ME; };
        procs.charPlayerGetAgent = [](u32 player) { return player == ME ? 100u : player == OTHER_PLAYER ? 110u : 0u; };
        procs.charPlayerGetName = [](u32 player) -> const char16_t* {
            const u32 agent = player == ME ? 100u : player == OTHER_PLAYER ? 110u : 0u;
            return agent ? s_names[agent].c_str() : nullptr;
        };
        procs.charAgentGetClassFlags = [](u32 agent) { return agent == 501 ? 0x100u : agent >= 502 ? 0x4000u : 0u; };
        GmSetUiProcs(&procs);
        // The characters: full, half and a quarter of their health; names and professions.
        const struct {
            u32 agent;
            float health;
            u32 primary, secondary, level;
            const char16_t* name;
        } chars[] = {{100, 1.0f, 1, 2, 20, u"Rowan Ash"}, {101, 0.5f, 3, 0, 20, u"Koss"},
                     {102, 0.8f, 5, 0, 20, u"Dunkoro"},   {110, 0.25f, 2, 1, 15, u"Ann Lee"},
                     {300, 1.0f, 4, 0, 18, u"Mhenlo"},    {501, 0.7f, 0, 0, 10, u"Wolf"},
                     {502, 0.4f, 0, 0, 10, u"Spirit"},    {503, 0.9f, 0, 0, 10, u"Bone Minion"}};
        for (const auto& c : chars) {
            s_names[c.agent] = TextEncode(8, TEXT_PARAM_LITERAL1, c.name, 0u);
            TestSupport::GmFakeChar& view = m_views.chars[c.agent];
            view.health = {c.health, 100, 0, 1, 0};
            view.energy = {0.6f, 50, 0, 1, 0};
            view.primary = c.primary;
            view.secondary = c.secondary;
            view.level = c.level;
            view.name = s_names[c.agent].c_str();
            m_world.agents[c.agent] = {};
        }
        m_world.controlled = 100;
        m_world.playerAgents = {{ME, 100}, {OTHER_PLAYER, 110}};
    }
    void StopModules() override {
        PartyCliReset();
        PartySetModuleProcs(nullptr);
        GmSetUiProcs(nullptr);
    }
    void Msg(u32 id, const std::vector<PartyTest::Arg>& args) {
        const std::vector<u8> record = PartyTest::Record(id, args);
        ASSERT_TRUE(m_handlers.count(id)) << std::hex << id;
        EXPECT_EQ(m_handlers[id](record.data(), nullptr), 1u);
    }
    // The own party as the server names it: the player and another player, led by the player,
    // with the player's hero 101.
    void OwnParty() {
        Msg(0x1d1, {OWN_PARTY});
        for (u32 p : {ME, OTHER_PLAYER})
            Msg(0x1ca, {OWN_PARTY, p, 1u});
        Msg(0x1d2, {OWN_PARTY});
        Msg(0x1b1, {OWN_PARTY, 1u});
        Msg(0x1c1, {OWN_PARTY, ME, 101u, 1u, 0u});
    }
    GoldenImage::Rgb SettledFrame() { return TestSupport::SettledInterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR); }

    GmUiProcs procs{};
    TestSupport::GmFakeCharViews m_views{&procs};
    TestSupport::GmFakeWorld m_world;
    std::map<u32, MsgHandler> m_handlers;
};

}  // namespace

TEST_F(PtScreenshotGlTest, ThePartyWindowAndTheMinionDialogMatchTheirReference) {
    // The own party: the player with heroes 101 and 102, another player, a henchman.
    OwnParty();
    Msg(0x1c1, {OWN_PARTY, ME, 102u, 2u, 0u});
    Msg(0x1be, {OWN_PARTY, 300u, std::u16string(u"Mhenlo"), 0u, 0u});
    for (u32 agent : {501u, 502u, 503u})
        PartyCliAttachAgent(0, agent);

    const FrameId party = FrameCreate(root, 32, 89, PtFrameProc, 0, u"Party");
    FrameSetRect(party, {700, 300}, {300, 400});
    const FrameId minions = FrameCreate(root, 0x20, 28, PtMinionsDialogProc, 0, u"PartyMinions");
    FrameAddClass(minions, UiCtlDlgProc, MINIONS_DIALOG_STYLE);
    FrameSetTitle(minions, TextEncodeId(MINIONS_TITLE));
    FrameSetRect(minions, {60, 300}, {300, 300});
    // The first hero's commander is open: its button shows the checked face.
    FrameBroadcastWords(UI_MSG_AGENT_COMMANDER_OPENED, {101});

    const GoldenImage::Rgb shot = SettledFrame();
    ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
    const std::string failure =
        GoldenImage::CheckReference(shot, "Tests/Kx/Ui/Party/Gl/Golden/PtWindows.png", TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
    FrameDestroy(minions);
    FrameDestroy(party);
}

// The party window in an outpost: its formation panel lists the own party of three (the player
// with a hero, and another player) with the start button beneath. The outpost takes parties of
// up to four but two players, and two are in: no name box (Golden/PtFormation.png).
TEST_F(PtScreenshotGlTest, TheFormationPanelOfAnOutpostMatchesItsReference) {
    constexpr u32 MAP_OUTPOST = 0;
    // The road's outpost: region 1, parties of up to four, two of them players.
    static const u32 s_outpost = [] {
        for (u32 m = 0; m < MISSION_MAPS; ++m) {
            const u32* r = ConstMissionGet(m);
            if (r[MISSION_WORD_REGION] == 1 && r[7] == 4 && r[9] == 2)
                return m;
        }
        return 0u;
    }();
    ASSERT_NE(s_outpost, 0u) << "no outpost of four in the map table";
    static const u32 s_map = s_outpost;
    procs.missionGetMapKind = [] { return MAP_OUTPOST; };
    procs.missionGetMapId = [] { return s_map; };
    procs.partyFormationProc = PtFormationProc;
    GmSetUiProcs(&procs);
    CacheTexts(FORMATION_TEXT_RANGES);
    OwnParty();

    const FrameId party = FrameCreate(root, 32, 89, PtFrameProc, 0, u"Party");
    FrameSetRect(party, {60, 60}, {300, 400});

    const GoldenImage::Rgb shot = SettledFrame();
    ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
    const std::string failure =
        GoldenImage::CheckReference(shot, "Tests/Kx/Ui/Party/Gl/Golden/PtFormation.png", TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
    FrameDestroy(party);
}
