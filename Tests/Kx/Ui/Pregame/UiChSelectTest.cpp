// The character select screen against the sandbox's account on loopback, logged in through the
// portal, both against the sandbox's servers in this process and against a thv-sandbox child
// given the account in its accounts file: the slots in each sort order (the player's own order repaired and written back at
// once), the slot count, an account without characters going on to creation in slot 0, Play of
// the current character without a transaction and of another after the server's answer, the
// rename a status asks for, the delete typed in other capitals with doubled spaces, the paid
// rename with none left, and the info panel's lines for readable, PvP and unreadable summaries.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiNameCreator.h"
#include "Kx/Ui/Common/UiRuleMarks.h"
#include "Kx/Ui/Pregame/UiChInt.h"
#include "Kx/Ui/Pregame/UiChSelect.h"
#include "Kx/Ui/Pregame/UiPregame.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Kx/Net/Cli/GcPortalFixture.h"
#include "Tests/Kx/Ui/Account/ActLoopbackFixture.h"
#include "Tools/Sandbox/SbProcess.h"

namespace UiChSelectTests {

using namespace GcTest;

namespace {

using Blob = std::vector<u8>;

Blob Join(std::initializer_list<Blob> parts) {
    Blob out;
    for (const Blob& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Summaries written from the blob's layout: version, map 5 with its value, the appearance
// (profession 7 and the sex bit), no guild, the bits word, no items.
const Blob SUMMARY_HEAD = {0x05, 0x00, 0x44, 0x33, 0x22, 0x11, 0x01, 0x00, 0x70, 0x00};
const Blob NO_GUILD(16, 0);
// Chapter 3, level 20, PvP, secondary profession 5, visibility flag.
const Blob BITS_PVP = {0x43, 0x57, 0x00, 0x00};
// Chapter 3, level 20, secondary profession 5.
const Blob BITS_PLAIN = {0x43, 0x15, 0x00, 0x00};
const Blob NO_ITEMS = {0x00, 0x00, 0x00, 0x00, 0x00};
const Blob SUMMARY_PVP_V6 = Join({{0x06, 0x00}, SUMMARY_HEAD, NO_GUILD, BITS_PVP, NO_ITEMS});
const Blob SUMMARY_PLAIN_V5 = Join({{0x05, 0x00}, SUMMARY_HEAD, NO_GUILD, BITS_PLAIN, NO_ITEMS});
// Version 3: four unused bytes before the guild id, no items; read, but upgraded.
const Blob SUMMARY_V3 = Join({{0x03, 0x00}, SUMMARY_HEAD, {0xFF, 0xFF, 0xFF, 0xFF}, NO_GUILD, {0x00, 0, 0, 0, 0}});

constexpr u32 TEXT_SLOT_COUNT = 41843, TEXT_UNREADABLE = 460, TEXT_NONE_LEFT = 87733, TEXT_TYPED_MATCHES = 87736;
constexpr u32 REQUEST_DELETE = 7, REQUEST_PLAY = 10;
constexpr u32 ITEM_SLOTS = 1, ITEM_RENAMES = 89;

// What reaches the screen's parent.
struct Heard {
    std::vector<u32> notes;
    std::vector<std::u16string> slots;  // the names of the slots added since the last clearing
    std::vector<u32> createSlots;
    std::vector<std::u16string> played;
};
Heard& H() {
    static Heard heard;
    return heard;
}

i32 ScreenParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        H().notes.push_back(n.notifyId);
        if (n.notifyId == UI_CH_SELECT_NOTIFY_CLEAR_SLOTS)
            H().slots.clear();
        if (n.notifyId == UI_CH_SELECT_NOTIFY_ADD_SLOT) {
            const auto* slot = reinterpret_cast<const UiChSlot*>(n.data);
            H().slots.push_back(slot->record ? UiChNameOf(slot->record->name).text : u"");
        }
        if (n.notifyId == UI_CH_SELECT_NOTIFY_CREATE)
            H().createSlots.push_back((u32)n.data);
        if (n.notifyId == UI_CH_SELECT_NOTIFY_PLAY)
            H().played.push_back(UiChNameOf(reinterpret_cast<const UiChPlayRecord*>(n.data)->name).text);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

SbLoginCharacter Character(const char16_t* name, u8 id, const Blob& summary, u32 value = 0) {
    SbLoginCharacter c;
    c.name = name;
    c.id[0] = id;
    c.summary.assign(summary.begin(), summary.end());
    c.value = value;
    return c;
}

// Where the account is served: by the sandbox's servers in this process, or by a thv-sandbox
// child that reads it from its accounts file.
enum class Server { IN_PROCESS, CHILD };

std::string Hex(const std::string& bytes) {
    std::string out;
    char b[3];
    for (unsigned char c : bytes) {
        snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// The account as a line of the sandbox's accounts file.
std::string AccountsLine(const SbLoginAccount& a) {
    std::string names, summaries, statuses;
    for (const SbLoginCharacter& c : a.characters) {
        const char* sep = names.empty() ? "" : ",";
        std::string name;
        for (char16_t u : c.name)
            name += u == u' ' ? '_' : (char)u;
        names += sep + name;
        summaries += sep + (c.summary.empty() ? std::string("-") : Hex(c.summary));
        statuses += sep + std::to_string(c.value);
    }
    std::string line = std::string(PORTAL_EMAIL) + " " + PORTAL_PASSWORD +
                       " characters=" + (names.empty() ? "-" : names) + " slots=" + std::to_string(a.slots) +
                       " renames-used=" + std::to_string(a.second);
    if (!a.characters.empty())
        line += " summaries=" + summaries + " statuses=" + statuses;
    std::string items;
    for (u32 item : a.items)
        items += (items.empty() ? "" : ",") + std::to_string(item & 0xFFFF) + ":" + std::to_string(item >> 16);
    if (!items.empty())
        line += " items=" + items;
    return line + "\n";
}

class UiChSelectScreen : public PortalFixture, public ::testing::WithParamInterface<Server> {
public:
    SbLoginAccount m_account;
    FrameId m_parent = 0;
    TestSupport::TempDir m_files;
    CSbProcess m_child;

    UiChSelectScreen() {
        H() = Heard{};
        ParamParseText(u"-prefresetlocal");
        const std::string server = "127.0.0.1:" + std::to_string(m_portal.Port());
        ParamSetString(PARAM_STRING_PORTAL, std::u16string(server.begin(), server.end()).c_str());
        PrefUnload();
        PrefLoad();
        UiSetModuleProcs(nullptr);
        // Server order: Ada Reed (the current character, listed first), Cato Vell, Bryn Tor.
        m_account.characters = {Character(u"Ada Reed", 0xA1, SUMMARY_PLAIN_V5),
                                Character(u"Cato Vell", 0xA3, SUMMARY_PVP_V6), Character(u"Bryn Tor", 0xA2, SUMMARY_V3)};
        m_account.items = {ITEM_SLOTS | 2u << 16, ITEM_RENAMES | 1u << 16};
        EvtRegisterHandler(EVENT_APP_MESSAGE, ActLoopback::ToFrames, 0);
    }
    ~UiChSelectScreen() override {
        if (m_parent)
            FrameDestroy(m_parent);
        FrameResetGlobals();
        TextBufferRecycle();
        EvtUnregisterHandler(EVENT_APP_MESSAGE, ActLoopback::ToFrames);
        Stop();
        PrefUnload();
        ParamParseText(u"");
    }

    void Open() {
        if (GetParam() == Server::CHILD)
            ASSERT_NO_FATAL_FAILURE(StartChild());
        else
            m_login.SetAccount(PORTAL_EMAIL, m_account);
        LogIn();
        ASSERT_EQ(Find(GC_APP_LOGIN)->Word(0), 0u);
        m_parent = FrameCreate(0, 0, 0, ScreenParentProc, 0, nullptr);
        FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, UI_PREGAME_CHILD_SELECT, UiChSelectProc, 0, u"CharSelect");
        ASSERT_TRUE(Screen());
    }
    // thv-sandbox with the account in its accounts file, on ports of its own; the client's
    // portal and authentication server are then the child's.
    void StartChild() {
        const std::string accounts = m_files.Path() + "/accounts";
        TestSupport::WriteFile(accounts, AccountsLine(m_account));
        ASSERT_TRUE(m_child.Start(THV_SANDBOX_PROGRAM,
                                  {"--port", "0", "--mail-port", "0", "--portal-port", "0", "--accounts", accounts}));
        std::string transport, portal;
        while (portal.empty()) {
            const std::string line = m_child.ReadLine(30000);
            ASSERT_FALSE(line.empty()) << "the sandbox did not start";
            if (line.rfind("transport 127.0.0.1:", 0) == 0)
                transport = line.substr(20);
            if (line.rfind("portal ", 0) == 0)
                portal = line.substr(7);
        }
        ASSERT_FALSE(transport.empty());
        m_serverPort = (u32)std::stoul(transport);
        ParamSetString(PARAM_STRING_PORTAL, std::u16string(portal.begin(), portal.end()).c_str());
    }
    // The requests of an id the authentication server heard.
    u32 HeardRequests(u32 id) {
        if (GetParam() == Server::IN_PROCESS)
            return Requests(id);
        const std::string prefix = "heard 3 " + std::to_string(id) + " ";
        const std::string line = m_child.Ask("heard 3 " + std::to_string(id), prefix);
        return line.empty() ? ~0u : (u32)std::stoul(line.substr(prefix.size()));
    }
    FrameId Screen() const { return FrameGetChild(m_parent, UI_PREGAME_CHILD_SELECT); }
    FrameId Child(u32 child) const { return FrameGetChild(Screen(), child); }
    static std::u16string Coded(FrameId text) {
        TArray<char16_t> coded;
        FrameSendMessage(text, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : u"";
    }
    void Click(FrameId button) {
        ASSERT_TRUE(button);
        ASSERT_TRUE(FrameIsEnabled(button));
        FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0);
    }
    void Select(const char16_t* name) { FrameSendMessage(Screen(), UI_CH_SELECT_MSG_SELECT, (uintptr_t)name, 0); }
    static void Type(FrameId edit, const char16_t* text) {
        for (const char16_t* c = text; *c; ++c) {
            const FrameKeyMsg key{*c, 0, 0};
            FrameMsgSend(FrameFromId(edit), FRAME_MSG_CHAR, (uintptr_t)&key, 0);
        }
    }
};

// Each sort order from the preferences, with the player's own order as given and as repaired.
TEST_P(UiChSelectScreen, TheSlotsInEachOrder) {
    const char16_t ORDER_VALID[] = {0x0302, 0x0001, 0};  // Ada 2nd, Bryn 3rd, Cato 1st
    const char16_t ORDER_TWICE[] = {0x0202, 0};          // Bryn given Ada's place again
    const char16_t ORDER_REPAIRED[] = {0x0102, 0x0003, 0};
    struct Row {
        const char* what;
        u32 order;
        const char16_t* preference;
        std::vector<std::u16string> slots;
        const char16_t* written;
    } rows[] = {
        {"by name", 1, nullptr, {u"Ada Reed", u"Bryn Tor", u"Cato Vell", u""}, nullptr},
        {"PvP first, the upgraded summary after the readable", 2, nullptr,
         {u"Cato Vell", u"Ada Reed", u"Bryn Tor", u""}, nullptr},
        {"the player's own", 0, ORDER_VALID, {u"Cato Vell", u"Ada Reed", u"Bryn Tor", u""}, ORDER_VALID},
        {"the player's own, repaired", 0, ORDER_TWICE, {u"Bryn Tor", u"Ada Reed", u"Cato Vell", u""}, ORDER_REPAIRED},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FrameDestroy(Screen());
        PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, row.order);
        PrefSetString(PREF_STRING_SLOT_ORDER, row.preference ? row.preference : u"");
        H() = Heard{};
        FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, UI_PREGAME_CHILD_SELECT, UiChSelectProc, 0, nullptr);
        EXPECT_EQ(H().slots, row.slots);
        if (row.written) {
            EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), row.written);
        }
    }
    // Three characters and one bought slot: four slots, three taken.
    EXPECT_EQ(Coded(Child(UI_CH_SELECT_CHILD_SLOT_COUNT)),
              TextEncode(TEXT_SLOT_COUNT, TEXT_PARAM_NUM1, 4u, TEXT_PARAM_NUM1 + 1, 3u, 0u));
    EXPECT_TRUE(Logged("Character list: 3: Bryn Tor, Ada Reed, Cato Vell"));
    EXPECT_TRUE(H().createSlots.empty());
    // The account's current character is selected: Play and its companions stand.
    EXPECT_TRUE(FrameIsShown(Child(UI_CH_SELECT_CHILD_PLAY)));
    EXPECT_FALSE(FrameIsShown(Child(UI_CH_SELECT_CHILD_PLAY_NO_CHAR)));
    EXPECT_TRUE(FrameIsEnabled(Child(UI_CH_SELECT_CHILD_DELETE)));
    EXPECT_TRUE(FrameIsEnabled(Child(UI_CH_SELECT_CHILD_CREATE))) << "a free slot";
}

// An account without characters goes on to creation in slot 0, from the screen and through
// the pregame frame, whose page is then the choice before creation.
TEST_P(UiChSelectScreen, NoCharacterGoesOnToCreationInSlotZero) {
    m_account.characters.clear();
    m_account.items.clear();
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(H().createSlots, std::vector<u32>{0});
    EXPECT_EQ(H().slots, (std::vector<std::u16string>{u"", u""})) << "two slots of the base";
    EXPECT_TRUE(Logged("Character list: 0:"));

    const FrameId pregame = FrameCreate(m_parent, 0, 2, UiPregameProc, 0, nullptr);
    EXPECT_EQ((u32)FrameSendMessage(pregame, UI_PREGAME_MSG_QUERY_STATE, 0, 0), (u32)UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    // No creation model yet: its height and its screen span answer zeros.
    constexpr u32 MSG_CREATE_HEIGHT = 72, MSG_CREATE_SCREEN_SPAN = 73;
    float height = -1, span[2] = {-1, -1};
    FrameSendMessage(pregame, MSG_CREATE_HEIGHT, 0, (uintptr_t)&height);
    FrameSendMessage(pregame, MSG_CREATE_SCREEN_SPAN, 0, (uintptr_t)span);
    EXPECT_EQ(height, 0.0f);
    EXPECT_EQ(span[0], 0.0f);
    EXPECT_EQ(span[1], 0.0f);
    const FrameId select = FrameGetChild(pregame, UI_PREGAME_CHILD_SELECT);
    ASSERT_TRUE(select);
    EXPECT_FALSE(FrameIsShown(select));
    // Back from the choice: the select page again.
    FrameNotifyParent(FrameGetChild(pregame, UI_PREGAME_CHILD_PREPARE), 6, 0, 0);
    EXPECT_EQ((u32)FrameSendMessage(pregame, UI_PREGAME_MSG_QUERY_STATE, 0, 0), (u32)UI_STATE_PREGAME_CHAR_SELECT);
    EXPECT_TRUE(FrameIsShown(select));
}

// The current character plays at once; another one after the server's answer to message 10.
TEST_P(UiChSelectScreen, PlayTheCurrentAtOnceAnotherAfterTheServersAnswer) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Click(Child(UI_CH_SELECT_CHILD_PLAY));
    EXPECT_EQ(H().played, std::vector<std::u16string>{u"Ada Reed"});
    Settle(50);
    EXPECT_EQ(HeardRequests(REQUEST_PLAY), 0u);

    Select(u"Cato Vell");
    Click(Child(UI_CH_SELECT_CHILD_PLAY));
    EXPECT_TRUE(Child(UI_CH_SELECT_CHILD_PLAY_WAIT));
    EXPECT_FALSE(FrameIsEnabled(Screen()));
    EXPECT_EQ(H().played.size(), 1u) << "not before the answer";
    ASSERT_TRUE(WaitMessage(GC_APP_PLAY_CHARACTER));
    Settle(20);
    EXPECT_EQ(HeardRequests(REQUEST_PLAY), 1u);
    EXPECT_EQ(H().played, (std::vector<std::u16string>{u"Ada Reed", u"Cato Vell"}));
    EXPECT_FALSE(Child(UI_CH_SELECT_CHILD_PLAY_WAIT));
    EXPECT_TRUE(FrameIsEnabled(Screen()));
}

// A character the server asks to rename opens the free rename instead of playing.
TEST_P(UiChSelectScreen, AStatusOf107OpensTheRename) {
    m_account.characters[1].value = UI_CH_STATUS_MUST_RENAME;
    ASSERT_NO_FATAL_FAILURE(Open());
    Select(u"Cato Vell");
    Click(Child(UI_CH_SELECT_CHILD_PLAY));
    EXPECT_TRUE(Child(UI_CH_SELECT_CHILD_RENAME));
    EXPECT_TRUE(H().played.empty());
    EXPECT_FALSE(FrameIsEnabled(Screen())) << "the dialog holds the screen";
    Settle(50);
    EXPECT_EQ(HeardRequests(REQUEST_PLAY), 0u);
}

// The delete dialog takes the name in other capitals with doubled spaces, not another name;
// the server's answer removes the slot and the character from the player's own order.
TEST_P(UiChSelectScreen, ADeleteTypedInOtherCapitalsWithDoubledSpaces) {
    PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, 0);
    const char16_t order[] = {0x0302, 0x0001, 0};  // Cato, Ada, Bryn
    PrefSetString(PREF_STRING_SLOT_ORDER, order);
    ASSERT_NO_FATAL_FAILURE(Open());
    Select(u"Bryn Tor");
    Click(Child(UI_CH_SELECT_CHILD_DELETE));
    const FrameId dialog = Child(UI_CH_SELECT_CHILD_DELETE_DIALOG);
    ASSERT_TRUE(dialog);
    const FrameId edit = FrameGetChild(dialog, UI_CH_DELETE_CHILD_EDIT);
    const FrameId confirm = FrameGetChild(dialog, UI_CH_DELETE_CHILD_DELETE);
    Type(edit, u"bryn  tO");
    EXPECT_FALSE(FrameIsEnabled(confirm)) << "another name";
    Type(edit, u"R");
    EXPECT_TRUE(FrameIsEnabled(confirm));
    H() = Heard{};
    Click(confirm);
    EXPECT_TRUE(Child(UI_CH_SELECT_CHILD_DELETE_WAIT));
    ASSERT_TRUE(WaitMessage(GC_APP_DELETE_CHARACTER));
    Settle(20);
    EXPECT_EQ(HeardRequests(REQUEST_DELETE), 1u);
    EXPECT_FALSE(Child(UI_CH_SELECT_CHILD_DELETE_WAIT));
    EXPECT_NE(std::find(H().notes.begin(), H().notes.end(), (u32)UI_CH_SELECT_NOTIFY_REMOVE_SLOT), H().notes.end());
    EXPECT_EQ(H().slots, (std::vector<std::u16string>{u"Cato Vell", u"Ada Reed", u"", u""}));
    // Ada 2nd, Cato 1st, in name order.
    const char16_t written[] = {0x0102, 0};
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), written);
    EXPECT_TRUE(Logged("Character list: 2: Cato Vell, Ada Reed"));
}

// With no renames left the button is gone, and the paid rename says so and never enables.
TEST_P(UiChSelectScreen, ThePaidRenameWithNoneLeft) {
    m_account.items = {ITEM_SLOTS | 2u << 16, ITEM_RENAMES | 1u << 16};
    m_account.second = 1;  // the one bought rename used
    ASSERT_NO_FATAL_FAILURE(Open());
    const FrameId button = Child(UI_CH_SELECT_CHILD_RENAME_BUTTON);
    EXPECT_FALSE(FrameIsEnabled(button));
    EXPECT_EQ(FrameGetOpacity(button), 0.0f);
    EXPECT_EQ(UiChRenamesLeft(), 0u);

    const FrameId dialog =
        FrameCreate(Screen(), FRAME_STYLE_POPUP, UI_CH_SELECT_CHILD_PAID_RENAME, UiChPaidRenameProc, (uintptr_t)u"Ada Reed", nullptr);
    HFrameImageList list = nullptr;
    u32 image = 0;
    CtlImageListGetImage(FrameGetChild(dialog, UI_CH_RENAME_CHILD_LEFT_MARK), &list, &image);
    HandleCloseSafe(list);
    EXPECT_EQ(image, (u32)UI_RULE_MARK_FAILS);
    EXPECT_EQ(Coded(FrameGetChild(dialog, UI_CH_RENAME_CHILD_LEFT_TEXT)), TextEncodeId(TEXT_NONE_LEFT));
    // The old name typed (its line turns to the pass mark) and a good new name: still no rename.
    Type(FrameGetChild(dialog, UI_CH_RENAME_CHILD_ENTRY), u"ada  reed");
    Type(FrameGetChild(FrameGetChild(dialog, UI_CH_RENAME_CHILD_OLD_NAME), UI_NAME_CREATOR_CHILD_EDIT), u"Ada Brook");
    CtlImageListGetImage(FrameGetChild(dialog, UI_CH_RENAME_CHILD_MATCH_MARK), &list, &image);
    HandleCloseSafe(list);
    EXPECT_EQ(image, (u32)UI_RULE_MARK_HOLDS);
    EXPECT_EQ(Coded(FrameGetChild(dialog, UI_CH_RENAME_CHILD_MATCH_TEXT)), TextEncodeId(TEXT_TYPED_MATCHES));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, UI_CH_RENAME_CHILD_RENAME)));
}

// The panel: a readable PvP summary hides the chapter line; an upgraded one shows only the
// name and the line saying it cannot be read, as does a name the client does not list.
TEST_P(UiChSelectScreen, TheInfoPanelByItsSummary) {
    ASSERT_NO_FATAL_FAILURE(Open());
    struct Row {
        const char16_t* name;
        i32 chapter;
        u32 pvp, readable;
        bool chapterShown, unreadableShown;
    } rows[] = {
        {u"Cato Vell", 3, 1, 1, false, false},
        {u"Ada Reed", 3, 0, 1, true, false},
        {u"Bryn Tor", -1, 0, 0, false, true},
        {u"Nobody Here", -1, 0, 0, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name)));
        Select(row.name);
        const FrameId panel = Child(UI_CH_SELECT_CHILD_INFO);
        ASSERT_TRUE(panel);
        i32 chapter = 0;
        u32 pvp = 9, readable = 9;
        FrameSendMessage(panel, UI_CH_INFO_MSG_GET_CHAPTER, 0, (uintptr_t)&chapter);
        FrameSendMessage(panel, UI_CH_INFO_MSG_IS_PVP, 0, (uintptr_t)&pvp);
        FrameSendMessage(panel, UI_CH_INFO_MSG_IS_READABLE, 0, (uintptr_t)&readable);
        EXPECT_EQ(chapter, row.chapter);
        EXPECT_EQ(pvp, row.pvp);
        EXPECT_EQ(readable, row.readable);
        EXPECT_EQ(FrameIsShown(FrameGetChild(panel, UI_CH_INFO_CHILD_CHAPTER)), row.chapterShown);
        EXPECT_EQ(FrameIsShown(FrameGetChild(panel, UI_CH_INFO_CHILD_UNREADABLE)), row.unreadableShown);
        EXPECT_EQ(FrameIsShown(FrameGetChild(panel, UI_CH_INFO_CHILD_LEVEL)), !row.unreadableShown);
        if (row.unreadableShown) {
            EXPECT_EQ(Coded(FrameGetChild(panel, UI_CH_INFO_CHILD_UNREADABLE)), TextEncodeId(TEXT_UNREADABLE));
        }
    }
    EXPECT_TRUE(Logged("Character info: no listed character of the name asked for"));
}

INSTANTIATE_TEST_SUITE_P(Sandbox, UiChSelectScreen, ::testing::Values(Server::IN_PROCESS, Server::CHILD),
                         [](const ::testing::TestParamInfo<Server>& info) {
                             return info.param == Server::CHILD ? "Child" : "InProcess";
                         });

// Rename answers are whole records naming the names asked for; others are logged and ignored.
TEST(UiChRenameAnswer, ShortRecordsAndOtherNamesAreIgnored) {
    GcRenameRecord asked{};
    std::memcpy(asked.oldName, u"Ada Reed", 16);
    std::memcpy(asked.newName, u"Ada Brook", 18);
    GcRenameRecord other = asked;
    other.newName[0] = u'E';
    GcRenameRecord out;
    EXPECT_TRUE(UiChRenameAnswerMatches(&asked, sizeof asked, u"Ada Reed", u"Ada Brook", &out));
    EXPECT_FALSE(UiChRenameAnswerMatches(&asked, sizeof asked - 1, u"Ada Reed", u"Ada Brook", &out));
    EXPECT_FALSE(UiChRenameAnswerMatches(nullptr, sizeof asked, u"Ada Reed", u"Ada Brook", &out));
    EXPECT_FALSE(UiChRenameAnswerMatches(&other, sizeof other, u"Ada Reed", u"Ada Brook", &out));
}

}  // namespace

namespace {

// The store's offer: the first row of the offer table that the account's bit sets and items
// meet, each case adding to the one before it.
std::map<u32, u32>& OfferItems() {
    static std::map<u32, u32> items;
    return items;
}
u32 OfferItemCount(u32 item) {
    const auto at = OfferItems().find(item);
    return at == OfferItems().end() ? 0 : at->second;
}

TEST(UiChStoreOffer, TheFirstRowTheAccountMeets) {
    constexpr u64 A_ALL = 0x7, B_7_TO_13 = 0x3F80, B_17 = 1ull << 17, B_33 = 1ull << 33;
    OfferItems().clear();
    // Lacking bit 0 of A and one of B's bits 7 to 13 wins whatever else the account has.
    OfferItems()[91] = 2;
    EXPECT_EQ(UiChStoreChooseOffer(0x6, B_17, OfferItemCount), 31u);
    OfferItems().clear();
    struct Row {
        const char* what;
        u64 a, b;
        u32 item, count;  // added to the account before the row (item 0: none)
        u32 offer;
    } rows[] = {
        {"A lacks bit 2", 0x3, B_7_TO_13, 0, 0, 14},
        {"A lacks bit 1", 0x5, B_7_TO_13, 0, 0, 7},
        {"B lacks bit 17", A_ALL, B_7_TO_13, 0, 0, 17},
        {"every bit", A_ALL, B_7_TO_13 | B_17, 0, 0, 87},
        {"two of item 91", A_ALL, B_7_TO_13 | B_17, 91, 2, 61},
        {"two of item 90", A_ALL, B_7_TO_13 | B_17, 90, 2, 62},
        {"one of item 93", A_ALL, B_7_TO_13 | B_17, 93, 1, 19},
        {"five of item 1", A_ALL, B_7_TO_13 | B_17, 1, 5, 56},
        {"B bit 33", A_ALL, B_7_TO_13 | B_17 | B_33, 0, 0, 49},
        {"item 28", A_ALL, B_7_TO_13 | B_17 | B_33, 28, 1, 50},
        {"item 29", A_ALL, B_7_TO_13 | B_17 | B_33, 29, 1, 51},
        {"item 30", A_ALL, B_7_TO_13 | B_17 | B_33, 30, 1, 52},
        {"item 31", A_ALL, B_7_TO_13 | B_17 | B_33, 31, 1, 53},
        {"item 32", A_ALL, B_7_TO_13 | B_17 | B_33, 32, 1, UI_CH_NO_OFFER},
    };
    for (const Row& r : rows) {
        if (r.item)
            OfferItems()[r.item] = r.count;
        EXPECT_EQ(UiChStoreChooseOffer(r.a, r.b, OfferItemCount), r.offer) << r.what;
    }
}

}  // namespace

}  // namespace UiChSelectTests
