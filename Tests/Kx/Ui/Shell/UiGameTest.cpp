// The UiGame frame, the interface's state machine: a session walked by scripted UI messages and
// screen notifications through the states and their children, with fakes recording what the
// mission client, the friend list and the chat were told.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Kx/Net/Cli/GcStore.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiGameInt.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Store/Store.h"
#include "Kx/Ui/Store/StoreCart.h"
#include "Kx/Ui/Store/StoreInt.h"
#include "Kx/Ui/Store/StoreMsg.h"
#include "Tests/Support/UiWindowFixture.h"

namespace UiGameTests {

namespace {

struct Env {
    u32 page = UI_STATE_PREGAME;     // the pregame frame's answer to its state query
    bool mapBuilds = true;
    u32 language = 2;                // the instance's district language
    u32 charCreateWaiting = 0;       // answers of the character-creation queries
    u32 charCreateCancelled = 0;
    std::vector<std::string> calls;  // mission, friends, chat, boxes, in order
    std::vector<std::string> logged;
    std::vector<u32> loadCreate;     // the load screen's create record
    std::vector<uintptr_t> charCreate;
    u32 loadFades = 0;
    std::vector<std::vector<u32>> playStates;
};
Env& E() {
    static Env env;
    return env;
}

void Call(const std::string& s) {
    E().calls.push_back(s);
}

void Sink(u32, const char16_t* text) {
    E().logged.emplace_back(text, text + std::char_traits<char16_t>::length(text));
}

bool Logged(const char* needle) {
    for (const std::string& s : E().logged)
        if (s.find(needle) != std::string::npos)
            return true;
    return false;
}

bool Called(const std::string& s) {
    for (const std::string& c : E().calls)
        if (c == s)
            return true;
    return false;
}

i32 PregameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_PREGAME_MSG_QUERY_STATE)
        return (i32)E().page;
    if (hdr.msgId >= UI_PREGAME_MSG_BACK && hdr.msgId <= UI_PREGAME_MSG_SHOW_SCENE)
        Call("pregame " + std::to_string(hdr.msgId));
    return FrameDefProc(hdr, wparam, lparam);
}

i32 LoadProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const auto* p = *reinterpret_cast<const UiStartLoadingMsg* const*>(wparam);
        E().loadCreate = {p->mapId, p->sameMap, p->trackDownloads};
    }
    if (hdr.msgId == UI_LOAD_MSG_FADE)
        ++E().loadFades;
    return FrameDefProc(hdr, wparam, lparam);
}

i32 CharCreateProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const auto* p = *reinterpret_cast<const uintptr_t* const*>(wparam);
        E().charCreate = {p[0], p[1]};
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The root hears the broadcasts and answers the character-creation queries.
i32 RootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const u32 heard[] = {UI_MSG_PLAY_STATE, UI_MSG_QUERY_CHAR_CREATE_WAITING, UI_MSG_QUERY_CHAR_CREATE_CANCELLED,
                             UI_MSG_JOIN_GIVEN_UP};
        for (u32 m : heard)
            FrameRegisterBroadcast(hdr.frameId, m);
    }
    switch (hdr.msgId) {
        case UI_MSG_PLAY_STATE: {
            const u32* w = reinterpret_cast<const u32*>(wparam);
            E().playStates.push_back({w[0], w[1]});
            return 1;
        }
        case UI_MSG_QUERY_CHAR_CREATE_WAITING: *reinterpret_cast<u32*>(wparam) = E().charCreateWaiting; return 1;
        case UI_MSG_QUERY_CHAR_CREATE_CANCELLED: *reinterpret_cast<u32*>(wparam) = E().charCreateCancelled; return 1;
        case UI_MSG_JOIN_GIVEN_UP: Call("join given up"); return 1;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiGameTest : public UiWindowFixture {
protected:
    void SetUp() override {
        E() = Env{};
        UiModuleProcs& p = Procs();
        p.pregameProc = PregameProc;
        p.loadProc = LoadProc;
        p.charCreateProc = CharCreateProc;
        p.missionSetAccountName = [](const char16_t*) { Call("account name"); };
        p.missionSetCharacter = [](const u32* key, const char16_t*) { Call("character " + std::to_string(key[0])); };
        p.missionRequestJoinByMap = [](u32 type, u32 map, i32 territory, u32 district, i32 language) {
            Call("join map " + std::to_string(map) + " type " + std::to_string(type) + " territory " +
                 std::to_string(territory) + " district " + std::to_string(district) + " language " +
                 std::to_string(language));
        };
        p.missionRequestJoinByKey = [](u32 mode, const UiJoinRequest* r) {
            Call("join key " + std::to_string(r->key[0]) + " mode " + std::to_string(mode));
        };
        p.missionRequestEnter = [](u32 pvp) { Call("enter creation " + std::to_string(pvp)); };
        p.missionCancelJoin = [] { Call("cancel join"); };
        p.missionGetLanguage = [] { return E().language; };
        p.friendStart = [] { Call("friends start"); };
        p.friendStop = [] { Call("friends stop"); };
        p.friendSetStatus = [](u32 s) { Call("friend status " + std::to_string(s)); };
        p.chatStop = [] { Call("chat stop"); };
        p.mapBuild = [](const UiMapLoadMsg* m) {
            Call("map build " + std::to_string(m->mapId));
            return E().mapBuilds;
        };
        p.mapRelease = [] { Call("map release"); };
        p.errorCreateText = [](FrameId parent, u32 child, u32 text) {
            Call("error box " + std::to_string(child) + " text " + std::to_string(text));
            FrameCreate(parent, 0, child, FrameDefProc, 0, nullptr);
        };
        p.errorCreateFromRecord = [](FrameId parent, u32 child, u32 kind, const void* record, u32) {
            Call("error box " + std::to_string(child) + " kind " + std::to_string(kind) + " code " +
                 std::to_string(*static_cast<const u32*>(record)));
            FrameCreate(parent, 0, child, FrameDefProc, 0, nullptr);
        };
        SetRootProc(RootProc);
        UiWindowFixture::SetUp();
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        LogSinkAdd(Sink);
    }
    void TearDown() override {
        DestroyRoot();
        // The game's state outlives its frame (the last map build's connect flags among it):
        // the next test starts from the program's start.
        UiGameG() = UiGameState{};
        LogSinkRemove(Sink);
        PrefUnload();
        UiWindowFixture::TearDown();
    }
    void CreateGame() {
        m_game = FrameCreate(Root(), 0, 2, UiGameProc, 0, u"Game");
    }
    // The children of the UiGame frame that stand (not being destroyed).
    std::vector<u32> Children() const {
        std::vector<u32> out;
        for (u32 c = 0; c < UI_GAME_CHILDREN; ++c) {
            const FrameId id = FrameGetChild(m_game, c);
            if (id && !FrameIsDestroying(id))
                out.push_back(c);
        }
        return out;
    }
    FrameId Child(u32 c) const {
        return FrameGetChild(m_game, c);
    }
    void Notify(u32 child, u32 id, uintptr_t data = 0) {
        FrameNotifyParent(Child(child), id, data, 0);
    }
    void Update() {
        FrameMsgSend(FrameFromId(m_game), FRAME_MSG_UPDATE, 0, 0);
    }
    void StartLoading(u32 map) {
        const UiStartLoadingMsg m{map, 0, 1};
        FrameBroadcast(UI_MSG_START_LOADING, (uintptr_t)&m, 0);
    }
    void Play(u32 status = 1) {
        UiCharacterRecord record{{5, 0, 0, 0}, u"Ayla", UI_MAP_NONE, status, 0, nullptr};
        Notify(UI_GAME_CHILD_PREGAME, 12, (uintptr_t)&record);
    }
    u32 MapLoad(u32 map, u32 connectFlags) {
        u32 result = 7;
        UiMapLoadMsg m{u"\x1234\x0101", map, 0, 1.0f, 2.0f, 0.5f, connectFlags, &result};
        FrameBroadcast(UI_MSG_MAP_LOAD, (uintptr_t)&m, 0);
        return result;
    }
    void Leave(u32 requested, u32 toCharSelect) {
        const u32 w[2] = {requested, toCharSelect};
        FrameBroadcast(UI_MSG_LEAVE_GAME, (uintptr_t)w, 0);
    }
    void Disconnected(u32 reason) {
        const u32 w[1] = {reason};
        FrameBroadcast(UI_MSG_GAME_DISCONNECTED, (uintptr_t)w, 0);
    }
    FrameId m_game = 0;
};

using V = std::vector<u32>;

}  // namespace

// Pregame, join, load screen, map, game view, leaving to the login and to character select.
TEST_F(UiGameTest, ASessionWalksTheStatesWithTheirChildren) {
    EXPECT_EQ(UiGetState(), UI_STATE_NONE);  // no UiGame frame
    CreateGame();
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME);
    EXPECT_EQ(Children(), V{UI_GAME_CHILD_PREGAME});
    E().page = UI_STATE_PREGAME_CHAR_SELECT;
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_SELECT);

    // Play: the join goes out behind the cancellable network box; the pregame waits disabled.
    Play(4);
    EXPECT_EQ(E().playStates, (std::vector<V>{{1, 0}}));
    EXPECT_TRUE(Called("character 5"));
    EXPECT_TRUE(Called("friend status 1"));  // status 4 is sent as 1
    EXPECT_TRUE(Called("join map 0 type 0 territory -3 district 0 language -1"));  // no summary: map 0
    EXPECT_EQ(Children(), (V{UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_JOIN_WAIT}));
    EXPECT_FALSE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));

    StartLoading(44);
    EXPECT_EQ(UiGetState(), UI_STATE_LOADING);
    EXPECT_EQ(Children(), V{UI_GAME_CHILD_LOAD});
    EXPECT_EQ(E().loadCreate, (V{44, 0, 1}));

    EXPECT_EQ(MapLoad(44, 0), 1u);
    EXPECT_TRUE(Called("map build 44"));
    FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, 0, 0);
    EXPECT_EQ(UiGetState(), UI_STATE_GAME);  // the game view counts before the fading load screen
    EXPECT_EQ(Children(), (V{UI_GAME_CHILD_LOAD, UI_GAME_CHILD_GAME_VIEW}));
    EXPECT_EQ(E().loadFades, 1u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE), 2u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE_NON_INTERNATIONAL), 2u);
    FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, 0, 0);  // a second report changes nothing
    EXPECT_EQ(E().loadFades, 1u);

    // Leaving for the login: state 9, then the server's goodbye ends the session.
    Leave(1, 0);
    EXPECT_EQ(UiGetState(), UI_STATE_GAME_ALT);
    E().calls.clear();
    E().playStates.clear();
    Disconnected(0);
    EXPECT_EQ(Children(), V{UI_GAME_CHILD_PREGAME});
    EXPECT_EQ(UiGameGetFlags(), 0u);
    EXPECT_TRUE(Called("chat stop"));      // a logout
    EXPECT_TRUE(Called("friend status 0"));
    EXPECT_EQ(E().playStates, (std::vector<V>{{0, 0}}));

    // Again, leaving for character select: no logout.
    Play();
    StartLoading(44);
    MapLoad(44, 0);
    FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, 0, 0);
    Leave(1, 1);
    EXPECT_EQ(UiGetState(), UI_STATE_GAME_ALT);
    E().calls.clear();
    Disconnected(1);
    EXPECT_EQ(Children(), V{UI_GAME_CHILD_PREGAME});
    EXPECT_FALSE(Called("chat stop"));
    EXPECT_TRUE(Called("friend status 0"));
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_SELECT);

    FrameDestroy(m_game);
    m_game = 0;
    EXPECT_TRUE(Called("friends stop"));
    EXPECT_EQ(UiGetState(), UI_STATE_NONE);
}

// The character client's reset (0x10000013: its dialog reset 0xaa, or control of a character
// gained) says nothing of the game view: in the pregame and on the load screen the screens stay
// as they are; the game view comes with the agents' report.
// The pregame's notification 10 {kind, session, promo} opens the store over the disabled
// pregame with the kind as its options; the store's session opens, and leaving with an empty
// cart gives the pregame back.
TEST_F(UiGameTest, TheStoreOpensOverThePregameAndClosesBackToIt) {
    Procs().storeProc = StoreFrameProc;
    UiSetModuleProcs(&Procs());
    CreateGame();
    const u32 open[3] = {0x8, 7, 0};
    Notify(UI_GAME_CHILD_PREGAME, 10, (uintptr_t)open);
    const FrameId store = Child(UI_GAME_CHILD_STORE);
    ASSERT_TRUE(store);
    EXPECT_EQ(UiGetState(), UI_STATE_STORE);
    EXPECT_FALSE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
    CStoreCart* cart = nullptr;
    FrameBroadcast(STORE_MSG_GET_CART, (uintptr_t)&cart, 0);
    ASSERT_TRUE(cart);
    EXPECT_EQ(cart->TestOptions(0xFFFFFFFFu), 0x8u);

    struct App {
        u64 source;
        u32 kind, bytes;
        const void* data;
    };
    const u32 opened = 0;
    const App session{0, GC_APP_STORE_VALUE, 4, &opened};
    FrameMsgBroadcast(FRAME_MSG_APP_MESSAGE, (uintptr_t)&session, 0);
    auto list = std::make_unique<GcStoreListRecord>();
    std::memset(list.get(), 0, sizeof *list);
    list->x = 1;
    const App listed{0, GC_APP_STORE_LIST, sizeof *list, list.get()};
    FrameMsgBroadcast(FRAME_MSG_APP_MESSAGE, (uintptr_t)&listed, 0);
    ASSERT_TRUE(FrameGetChild(store, STORE_CHILD_NAV_BAR));

    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR), STORE_NOTIFY_LEAVE, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
    EXPECT_TRUE(Called("pregame " + std::to_string(UI_PREGAME_MSG_STORE_CLOSED)));
    EXPECT_FALSE(FrameIsEnabled(store)) << "the store fades out, then goes";
    DestroyRoot();
    GcTransDestroyAll();
}

// A text language the store does not offer is left for the first it does, and the player is
// told under the root.
TEST_F(UiGameTest, TheStoreLeavesALanguageItDoesNotOffer) {
    Procs().storeProc = StoreFrameProc;
    UiSetModuleProcs(&Procs());
    CreateGame();
    const i32 before = UiLanguageGet(UI_LANGUAGE_TEXT);
    UiLanguageApply(6, UI_LANGUAGE_TEXT);  // a language of the game that the store does not offer
    ASSERT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 6);
    const u32 open[3] = {0, 7, 0};
    Notify(UI_GAME_CHILD_PREGAME, 10, (uintptr_t)open);
    ASSERT_TRUE(Child(UI_GAME_CHILD_STORE));
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 0);
    EXPECT_TRUE(FrameGetChild(Root(), 0)) << "the error dialog";
    DestroyRoot();
    GcTransDestroyAll();
    if (before != UI_LANGUAGE_NONE)
        UiLanguageApply(before, UI_LANGUAGE_TEXT);
}

TEST_F(UiGameTest, TheCharacterResetMakesNoGameView) {
    CreateGame();
    E().page = UI_STATE_PREGAME_CHAR_SELECT;
    FrameBroadcast(0x10000013, 0, 0);
    EXPECT_EQ(Children(), V{UI_GAME_CHILD_PREGAME});

    Play(4);
    StartLoading(44);
    MapLoad(44, 0);
    FrameBroadcast(0x10000013, 0, 0);
    EXPECT_EQ(Children(), V{UI_GAME_CHILD_LOAD});
    EXPECT_EQ(E().loadFades, 0u);
    FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, 0, 0);
    EXPECT_EQ(Children(), (V{UI_GAME_CHILD_LOAD, UI_GAME_CHILD_GAME_VIEW}));
}

// Character creation: its instance is joined behind the network box; a load screen asked for
// meanwhile is not shown; the ready instance opens creation with its PvP flag.
TEST_F(UiGameTest, CharacterCreationJoinIgnoresTheLoadScreen) {
    CreateGame();
    E().page = UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
    Notify(UI_GAME_CHILD_PREGAME, 14, 1);
    EXPECT_TRUE(Called("enter creation 1"));
    EXPECT_EQ(UiGameGetFlags(), UI_GAME_FLAG_CREATE_JOIN | UI_GAME_FLAG_CREATE_PVP);
    EXPECT_EQ(Children(), (V{UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_CREATE_WAIT}));
    StartLoading(12);
    EXPECT_EQ(Children(), (V{UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_CREATE_WAIT}));
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    FrameBroadcast(0x10000093, 0, 0);
    EXPECT_EQ(UiGetState(), UI_STATE_CHAR_CREATE);
    EXPECT_EQ(Children(), (V{UI_GAME_CHILD_CHAR_CREATE, UI_GAME_CHILD_PREGAME}));
    EXPECT_EQ(E().charCreate, (std::vector<uintptr_t>{1, Child(UI_GAME_CHILD_PREGAME)}));
    EXPECT_TRUE(Called("pregame 71"));

    // Cancelled: the server's goodbye takes the player back to the page before creation.
    E().charCreateCancelled = 1;
    Disconnected(0);
    EXPECT_EQ(Children(), V{UI_GAME_CHILD_PREGAME});
    EXPECT_TRUE(Called("pregame 70"));
}

// The download mode reaches the download module at the second update after it was set, once;
// the map build's mode 4 at once.
TEST_F(UiGameTest, TheDownloadModeWaitsForTheSecondUpdate) {
    CreateGame();
    StartLoading(3);
    EXPECT_EQ(UiGameGetDownloadMode(), 3u);
    const u32 before = DnGetMode();
    Update();
    EXPECT_EQ(DnGetMode(), before);
    Update();
    EXPECT_EQ(DnGetMode(), 3u);
    // The map build hands mode 4 over at once.
    EXPECT_EQ(MapLoad(3, 0), 1u);
    EXPECT_EQ(UiGameGetDownloadMode(), 4u);
    EXPECT_EQ(DnGetMode(), 4u);
}

// Joins by message: map 900 is past the tables and goes out as map 0; the last map when there
// is none sends nothing; a key join; a cancel gives the join up.
TEST_F(UiGameTest, JoinsByMessage) {
    CreateGame();
    const UiJoinByValuesMsg values{900, 2, 3, 4};
    FrameBroadcast(UI_MSG_JOIN_BY_VALUES, (uintptr_t)&values, 0);
    EXPECT_TRUE(Called("join map 0 type 0 territory 2 district 4 language 3"));
    EXPECT_EQ(UiGameGetJoinRequest().mapId, 0u);
    const UiJoinByValuesMsg near{876, -3, -1, 0};
    FrameBroadcast(UI_MSG_JOIN_BY_VALUES, (uintptr_t)&near, 0);
    EXPECT_TRUE(Called("join map 876 type 0 territory -3 district 0 language -1"));
    E().calls.clear();
    FrameBroadcast(UI_MSG_JOIN_LAST_MAP, 0, 0);
    EXPECT_TRUE(E().calls.empty());
    const u32 key[4] = {77, 1, 2, 3};
    FrameBroadcast(UI_MSG_JOIN_BY_KEY, (uintptr_t)key, 0);
    EXPECT_TRUE(Called("join key 77 mode 2"));
    EXPECT_EQ(Children(), (V{UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_JOIN_WAIT}));
    Notify(UI_GAME_CHILD_JOIN_WAIT, 7);
    EXPECT_TRUE(Called("cancel join"));
    EXPECT_TRUE(Called("join given up"));
    EXPECT_EQ(Children(), V{UI_GAME_CHILD_PREGAME});
    EXPECT_TRUE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
}

// The end of the authentication connection: reason 106 opens account settings in their forced
// style with text 1260; another reason shows its result box; 0 only closes the network box.
TEST_F(UiGameTest, RefusedAccountsOpenTheirSettings) {
    CreateGame();
    UiJoinResultMsg result{106, {}, nullptr};
    FrameBroadcast(UI_MSG_GAME_JOIN_RESULT, (uintptr_t)&result, 0);
    EXPECT_EQ(UiGetState(), UI_STATE_ACCOUNT_EDIT);
    EXPECT_EQ(FrameTestStyles(Child(UI_GAME_CHILD_ACCOUNT_EDIT), 0x4000), 0x4000u);
    EXPECT_TRUE(Called("error box 14 text 1260"));
    result.reason = 33;
    FrameBroadcast(UI_MSG_GAME_JOIN_RESULT, (uintptr_t)&result, 0);
    EXPECT_TRUE(Called("error box 16 kind 29 code 33"));
}

// Server order and values that do not fit: a game view without a load screen is logged and goes
// on; a district language of 18 or more leaves the last district as it was; a lost connection
// with a reason other than 0 and 1 shows its box.
TEST_F(UiGameTest, OutOfOrderAndOutOfRangeServerValuesAreLogged) {
    CreateGame();
    PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE, 4);
    E().language = 18;
    FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, 0, 0);
    EXPECT_EQ(UiGetState(), UI_STATE_GAME);
    EXPECT_TRUE(Logged("was received while there was no load screen"));
    EXPECT_TRUE(Logged("out of range"));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE), 4u);
    Disconnected(12);
    EXPECT_TRUE(Called("error box 17 kind 31 code 12"));
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME);
}

// A failed map build writes 0 and keeps the connect flags of the last good one; a load screen
// that waits for 0x10000075 fades only then.
TEST_F(UiGameTest, TheLoadScreenFadesByTheConnectFlags) {
    CreateGame();
    StartLoading(5);
    E().mapBuilds = false;
    EXPECT_EQ(MapLoad(5, 1), 0u);
    E().mapBuilds = true;
    EXPECT_EQ(MapLoad(5, 1), 1u);
    FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, 0, 0);
    EXPECT_EQ(E().loadFades, 0u);
    FrameBroadcast(UI_MSG_LOAD_SCREEN_FADE, 0, 0);
    EXPECT_EQ(E().loadFades, 1u);
}

// The notices of the game's clients open the message box (the mission notice 0x100000A8: a
// payload of one word, the coded text) and the yes/no box (the party's battle notice
// 0x1000013C: the notice, then the coded text); without a text nothing opens.
TEST_F(UiGameTest, NoticesOpenTheirBoxes) {
    CreateGame();
    const uintptr_t none[2] = {7, 0};
    FrameBroadcast(0x100000A8, (uintptr_t)none + sizeof(uintptr_t), 1);
    FrameBroadcast(0x1000013C, (uintptr_t)none, 2);
    EXPECT_EQ(Children(), V{UI_GAME_CHILD_PREGAME});
    const std::u16string text = TextEncodeId(5);
    const uintptr_t notice[1] = {(uintptr_t)text.c_str()};
    FrameBroadcast(0x100000A8, (uintptr_t)notice, 1);
    const uintptr_t question[2] = {3, (uintptr_t)text.c_str()};
    FrameBroadcast(0x1000013C, (uintptr_t)question, 2);
    EXPECT_EQ(Children(), (V{UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_MESSAGE, UI_GAME_CHILD_YES_NO}));
}

// The last visited district is stored only from values in range: a district language below 18
// and an account territory of 0 to 6, or -2 (international), which keeps the last
// non-international district as it was. Any other value is logged and stores nothing.
TEST_F(UiGameTest, TheLastDistrictIsStoredOnlyFromValuesInRange) {
    struct Case {
        u32 language;
        i32 territory;
        bool stored, nonInternational;
    } cases[] = {
        {2, 3, true, true},   {17, 6, true, true},   {2, 0, true, true},    {2, -2, true, false},
        {18, 3, false, false}, {2, 7, false, false}, {2, -1, false, false}, {2, -3, false, false},
    };
    constexpr u32 OLD = 9;  // what the preferences held before
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "language " << k.language << ", territory " << k.territory);
        for (u32 pref : {PREF_VALUE_DISTRICT_LANGUAGE, PREF_VALUE_DISTRICT_TERRITORY,
                         PREF_VALUE_DISTRICT_LANGUAGE_NON_INTERNATIONAL,
                         PREF_VALUE_DISTRICT_TERRITORY_NON_INTERNATIONAL})
            PrefSetValue(pref, OLD);
        E().language = k.language;
        GcSetTerritory((u32)k.territory);
        E().logged.clear();
        CreateGame();
        StartLoading(5);
        MapLoad(5, 0);
        FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, 0, 0);
        EXPECT_EQ(UiGetState(), UI_STATE_GAME);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE), k.stored ? k.language : OLD);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_DISTRICT_TERRITORY), k.stored ? (u32)k.territory : OLD);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE_NON_INTERNATIONAL), k.nonInternational ? k.language : OLD);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_DISTRICT_TERRITORY_NON_INTERNATIONAL),
                  k.nonInternational ? (u32)k.territory : OLD);
        EXPECT_EQ(Logged("out of range"), !k.stored);
        FrameDestroy(m_game);
        m_game = 0;
    }
    GcSetTerritory(0);
}

// A join by map asks the game type of the map as special when its region kind (word 3 of its
// record) is 2, 14 or 18; the loading-art kind beside it (word 2) plays no part.
TEST_F(UiGameTest, AJoinByMapIsSpecialByTheMapsRegionKind) {
    static u32 s_regionMap = 0;
    Procs().summaryRead = [](u32, const void*, u32* mapId, u32 guildId[4]) {
        *mapId = s_regionMap;
        guildId[0] = guildId[1] = guildId[2] = guildId[3] = 0;
        return true;
    };
    Procs().missionGetGameTypeOfMap = [](u32 map, u32 special) {
        Call("game type of map " + std::to_string(map) + " special " + std::to_string(special));
        return 5u;
    };
    UiSetModuleProcs(&Procs());
    // The first map of the tables whose region kind is special and whose art kind is not, and
    // the first the other way round.
    u32 specialRegion = 0, specialArt = 0;
    for (u32 m = 1; m < MISSION_MAPS; ++m) {
        const u32* r = ConstMissionGet(m);
        const bool region = r[MISSION_WORD_REGION] == 2, art = r[MISSION_WORD_TYPE] == 2 || r[MISSION_WORD_TYPE] == 14 ||
                                                            r[MISSION_WORD_TYPE] == 18;
        if (!specialRegion && region && !art)
            specialRegion = m;
        if (!specialArt && art && r[MISSION_WORD_REGION] != 2 && r[MISSION_WORD_REGION] != 21)
            specialArt = m;
    }
    ASSERT_TRUE(specialRegion && specialArt);
    for (const auto& [map, special] : {std::pair<u32, u32>{specialRegion, 1}, {specialArt, 0}}) {
        SCOPED_TRACE(map);
        s_regionMap = map;
        E().calls.clear();
        CreateGame();
        Play();
        const std::string asked = "game type of map " + std::to_string(map) + " special " + std::to_string(special);
        bool found = false;
        for (const std::string& c : E().calls)
            found |= c == asked;
        EXPECT_TRUE(found) << testing::PrintToString(E().calls);
        FrameDestroy(m_game);
        m_game = 0;
    }
}

// The map of a character's summary is the server's word: past the tables (here 900) it joins
// map 0, logged, before any district is chosen for it; a joinable map of the tables is joined
// as it is.
TEST_F(UiGameTest, ASummarysMapPastTheTablesJoinsMapZero) {
    static u32 s_summaryMap = 0;
    Procs().summaryRead = [](u32, const void*, u32* mapId, u32 guildId[4]) {
        *mapId = s_summaryMap;
        guildId[0] = guildId[1] = guildId[2] = guildId[3] = 0;
        return true;
    };
    UiSetModuleProcs(&Procs());
    // A map of the tables that may be joined (region kind 21 may not).
    u32 joinable = 1;
    while (UiMapGetRegionKind(joinable) == 21)
        ++joinable;
    for (const u32 map : {900u, 877u, joinable}) {
        SCOPED_TRACE(map);
        s_summaryMap = map;
        E().calls.clear();
        E().logged.clear();
        CreateGame();
        Play();
        const u32 want = map >= 877 ? 0 : map;
        bool joined = false;
        for (const std::string& c : E().calls)
            joined |= c.rfind("join map " + std::to_string(want) + " ", 0) == 0;
        EXPECT_TRUE(joined) << testing::PrintToString(E().calls);
        EXPECT_EQ(Logged("past the tables"), map >= 877);
        FrameDestroy(m_game);
        m_game = 0;
    }
}

}  // namespace UiGameTests
