// The friends window on the real frame system over the friend client, whose server categories
// go through the sandbox's authentication server on loopback: the re-authentication panel while
// logged out and the list rebuilt by the session state (application message 43); records placed
// in their groups and sorted by name; the add boxes' limits and a typed name that moves an
// ignored player to the friends; groups hidden while empty, collapsed groups remembered; the
// entry menu's whisper; a friend's map beyond the table; and the rename dialog's checks and the
// server's refusal giving it back.
#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Game/GmCharAction.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Common/UiReauth.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/GmFriends.h"
#include "Tests/Kx/Chat/ChatFixture.h"
#include "Tests/Support/WideText.h"

namespace GmFriendsTests {

namespace {

using namespace ChatTest;

constexpr u32 GC_APP_FRIEND_VALUE = 40;
constexpr u32 RESULT_NAME_TAKEN = 36;

class GmFriendsTest : public Fixture {
public:
    GmFriendsTest() {
        FriendStart();
        GmUiProcs p{};
        p.missionGetPlayerId = [] { return 1u; };
        p.charPlayerGetName = [](u32) -> const char16_t* { return u"Rowan Ash"; };
        GmSetUiProcs(&p);
        GmFriendsSetOpenGroups(0x1F);
        FrameRegisterBroadcast(m_frame, UI_MSG_WHISPER_TO);
        FrameSetRect(m_frame, {0, 0}, {1024, 768});
    }
    ~GmFriendsTest() override {
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        GmSetUiProcs(nullptr);
        FriendStop();
    }

    FrameId Open() {
        m_window = FrameCreate(m_frame, 0, 31, GmFriendsProc, 0, u"Friends");
        FrameSetRect(m_window, {0, 0}, {400, 600});
        FrameLayoutPass();
        return m_window;
    }
    // The session state (application message 43) as the frame pass hands it to the frames.
    void SessionState(const void* data, u32 bytes) {
        const ActAppMessage msg{0, GC_APP_SESSION_STATE, bytes, data};
        FrameMsgSend(FrameFromId(m_window), FRAME_MSG_APP_MESSAGE, (uintptr_t)&msg, 0);
        FrameLayoutPass();
    }
    void SessionState(u32 connected) { SessionState(&connected, sizeof connected); }
    FrameId Items() const {
        const FrameId list = FrameGetChild(m_window, GM_FRIENDS_CHILD_LIST);
        return list ? CtlViewGetPage(FrameGetChild(list, GM_FRIENDS_LIST_CHILD_VIEW)) : 0;
    }
    FrameId Group(u32 g) const { return CtlFrameListGetItemFrameId(Items(), GM_FRIENDS_ITEM_GROUP + g); }
    bool GroupShown(u32 g) const { return CtlFrameListIsItemShown(Items(), GM_FRIENDS_ITEM_GROUP + g); }
    // A group's own items: its header, add boxes and entry list.
    FrameId Inner(u32 g) const { return FrameGetChild(Group(g), GM_FRIEND_GROUP_CHILD_ITEMS); }
    FrameId Entries(u32 g) const { return CtlFrameListGetItemFrameId(Inner(g), GM_FRIEND_GROUP_ITEM_ENTRIES); }
    FrameId AddBox(u32 g, u32 item) const { return CtlFrameListGetItemFrameId(Inner(g), item); }
    bool AddBoxShown(u32 g, u32 item) const { return CtlFrameListIsItemShown(Inner(g), item); }
    // The friend names of a group's entries, in the list's order.
    std::vector<std::u16string> Names(u32 g) const {
        std::vector<std::u16string> names;
        FrameId item = 0;
        u32 code = 0;
        CtlFrameListGetItem(Entries(g), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            const FriendRecord* r = FriendGet(code);
            names.emplace_back(r ? r->friendName : u"?");
            const u32 at = code;
            item = 0;
            CtlFrameListGetItem(Entries(g), CTL_FRAMELIST_AFTER, at, &item, &code);
        }
        return names;
    }
    FrameId Entry(u32 g, const char16_t* name) const {
        const FriendRecord* r = FriendFindByFriendName(name);
        return r ? CtlFrameListGetItemFrameId(Entries(g), r->id) : 0;
    }
    // A server category's record, through the sandbox; its answer waited for.
    void AddThroughServer(const char16_t* name, u32 category) {
        const u32 before = CountOf(GC_APP_FRIEND_REQUEST);
        FriendAdd(name, name, category);
        ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_REQUEST, before + 1));
        Run();
        FrameLayoutPass();
    }
    // A name typed into an add box and Enter, as the box tells its group.
    void TypeName(u32 g, u32 item, const char16_t* name) {
        const FrameId box = AddBox(g, item);
        CtlEditSetText(box, name);
        FrameNotifyParent(box, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    }
    void Choose(u32 g, const char16_t* name, u32 action) {
        const FrameId button = FrameGetChild(Entry(g, name), GM_FRIEND_ENTRY_CHILD_ACTION);
        ASSERT_NE(button, 0u);
        FrameNotifyParent(button, GM_CHAR_ACTION_NOTIFY_CHOSEN, action, 0);
    }

    FrameId m_window = 0;
};

}  // namespace

TEST(GmFriendGroupOf, CategoriesAndStatusesPickTheGroup) {
    struct Case {
        u32 category, status, group;
    };
    const Case cases[] = {
        {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 0, 1}, {1, FRIEND_STATUS_UNKNOWN, 1}, {2, 1, 2},
        {3, 0, 3}, {4, 3, 4},  {0, 1, GM_FRIEND_GROUP_NONE}, {5, 1, GM_FRIEND_GROUP_NONE},
        {0xFFFFFFFF, 1, GM_FRIEND_GROUP_NONE},
    };
    for (const Case& c : cases) {
        FriendRecord r;
        r.category = c.category;
        r.status = c.status;
        EXPECT_EQ(GmFriendGroupOf(r), c.group) << c.category << " " << c.status;
    }
}

TEST_F(GmFriendsTest, LoggedOutTheWindowShowsTheReauthPanelUntilTheSessionComesBack) {
    StartGreeted();
    Open();
    EXPECT_NE(FrameGetChild(m_window, GM_FRIENDS_CHILD_REAUTH), 0u);
    EXPECT_EQ(FrameGetChild(m_window, GM_FRIENDS_CHILD_LIST), 0u);
    FriendAdd(u"Moss", u"Moss", 3);
    SessionState(1);
    EXPECT_EQ(FrameGetChild(m_window, GM_FRIENDS_CHILD_REAUTH), 0u);
    ASSERT_NE(Items(), 0u);
    EXPECT_EQ(Names(3), std::vector<std::u16string>{u"Moss"});
    SessionState(0);
    EXPECT_NE(FrameGetChild(m_window, GM_FRIENDS_CHILD_REAUTH), 0u);
    EXPECT_EQ(FrameGetChild(m_window, GM_FRIENDS_CHILD_LIST), 0u);
    // A record too short for its word changes nothing.
    SessionState(nullptr, 0);
    EXPECT_NE(FrameGetChild(m_window, GM_FRIENDS_CHILD_REAUTH), 0u);
}

TEST_F(GmFriendsTest, RecordsFollowTheClientIntoTheirGroupsSortedByName) {
    StartGreeted();
    Open();
    SessionState(1);
    for (const char16_t* name : {u"bryn", u"Ada", u"cole"})
        FriendAdd(name, name, 3);
    FriendAdd(u"Wren", u"Wren", 4);
    AddThroughServer(u"Dara", 1);  // no status yet: offline
    AddThroughServer(u"Eli", 2);
    EXPECT_EQ(Names(3), (std::vector<std::u16string>{u"Ada", u"bryn", u"cole"}));
    EXPECT_EQ(Names(4), std::vector<std::u16string>{u"Wren"});
    EXPECT_EQ(Names(1), std::vector<std::u16string>{u"Dara"});
    EXPECT_EQ(Names(2), std::vector<std::u16string>{u"Eli"});
    EXPECT_TRUE(Names(0).empty());

    // A removed entry leaves its group.
    FriendRemove(FriendFindByFriendName(u"Ada")->id);
    FriendRemove(FriendFindByFriendName(u"bryn")->id);
    EXPECT_EQ(Names(3), std::vector<std::u16string>{u"cole"});

    // A group without entries and without an add box is hidden; one with an add box is not.
    FriendRemove(FriendFindByFriendName(u"cole")->id);
    FrameLayoutPass();
    EXPECT_FALSE(GroupShown(3));
    EXPECT_TRUE(GroupShown(0));
    EXPECT_TRUE(AddBoxShown(0, GM_FRIEND_GROUP_ITEM_ADD));
    EXPECT_TRUE(GroupShown(4));
}

TEST_F(GmFriendsTest, AddBoxesCloseAtTheirLimitsAndATypedNameMovesAnIgnoredPlayer) {
    StartGreeted();
    Open();
    SessionState(1);
    // Typing the name of an ignored player into the friends' box moves the record.
    AddThroughServer(u"Fenn", 2);
    EXPECT_EQ(Names(2), std::vector<std::u16string>{u"Fenn"});
    const u32 requests = CountOf(GC_APP_FRIEND_REQUEST);
    TypeName(0, GM_FRIEND_GROUP_ITEM_ADD, u"fenn");  // the name rules capitalise it
    EXPECT_FALSE(FrameIsEnabled(AddBox(0, GM_FRIEND_GROUP_ITEM_ADD)));
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_REQUEST, requests + 1));
    Run();
    EXPECT_EQ(FriendFindByFriendName(u"Fenn")->category, 1u);
    EXPECT_TRUE(Names(2).empty());
    EXPECT_EQ(Names(1), std::vector<std::u16string>{u"Fenn"});
    EXPECT_TRUE(FrameIsEnabled(AddBox(0, GM_FRIEND_GROUP_ITEM_ADD)));
    EXPECT_EQ(CtlEditGetTextLength(AddBox(0, GM_FRIEND_GROUP_ITEM_ADD)), 0u);

    // A refused add gives the box back with its text.
    m_script.result = RESULT_NAME_TAKEN;
    SetScript();
    TypeName(0, GM_FRIEND_GROUP_ITEM_ADD, u"Gale");
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_REQUEST, requests + 2));
    Run();
    EXPECT_TRUE(FrameIsEnabled(AddBox(0, GM_FRIEND_GROUP_ITEM_ADD)));
    EXPECT_EQ(CtlEditGetTextLength(AddBox(0, GM_FRIEND_GROUP_ITEM_ADD)), 4u);
    m_script.result = 0;
    SetScript();

    // With 100 friends the first box is hidden; removing one shows it again.
    for (u32 n = 1; n < 100; ++n)
        AddThroughServer((u"Friend" + std::u16string(1, (char16_t)(u'A' + n / 26)) +
                          std::u16string(1, (char16_t)(u'a' + n % 26))).c_str(),
                         1);
    ASSERT_EQ(FriendGetCategoryCount(1), 100u);
    EXPECT_FALSE(AddBoxShown(0, GM_FRIEND_GROUP_ITEM_ADD));
    const u32 before = CountOf(GC_APP_FRIEND_REQUEST);
    FriendRemove(FriendFindByFriendName(u"Fenn")->id);
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_REQUEST, before + 1));
    Run();
    EXPECT_TRUE(AddBoxShown(0, GM_FRIEND_GROUP_ITEM_ADD));
}

TEST_F(GmFriendsTest, ACollapsedGroupStaysCollapsedInTheNextWindow) {
    StartGreeted();
    Open();
    SessionState(1);
    FriendAdd(u"Moss", u"Moss", 3);
    const FrameId header = CtlFrameListGetItemFrameId(Inner(3), GM_FRIEND_GROUP_ITEM_HEADER);
    FrameNotifyParent(header, UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED, 0, 0);
    EXPECT_FALSE(CtlFrameListIsItemShown(Inner(3), GM_FRIEND_GROUP_ITEM_ENTRIES));
    FrameDestroy(m_window);
    Open();
    SessionState(1);
    u32 open = 1;
    FrameSendMessage(CtlFrameListGetItemFrameId(Inner(3), GM_FRIEND_GROUP_ITEM_HEADER), UI_CTL_GROUP_HEADER_MSG_IS_OPEN,
                     0, (uintptr_t)&open);
    EXPECT_EQ(open, 0u);
    EXPECT_FALSE(CtlFrameListIsItemShown(Inner(3), GM_FRIEND_GROUP_ITEM_ENTRIES));
    EXPECT_TRUE(GroupShown(3));  // the header stays
    EXPECT_EQ(GmFriendsOpenGroups(), 0x17u);
}

TEST_F(GmFriendsTest, TheEntryMenuWhispersMovesAndRemoves) {
    StartGreeted();
    Open();
    SessionState(1);
    FriendAdd(u"Moss", u"Moss", 3);
    s_heard.clear();
    Choose(3, u"Moss", GM_FRIEND_ACTION_WHISPER);
    ASSERT_EQ(s_heard.size(), 1u);
    EXPECT_EQ(s_heard[0].msg, (u32)UI_MSG_WHISPER_TO);
    EXPECT_EQ(std::u16string((const char16_t*)s_heard[0].words[0]), u"Moss");
    // Category 3's menu moves to the friends through the server.
    const u32 before = CountOf(GC_APP_FRIEND_REQUEST);
    Choose(3, u"Moss", GM_FRIEND_ACTION_BEFRIEND);
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_REQUEST, before + 1));
    Run();
    EXPECT_EQ(Names(1), std::vector<std::u16string>{u"Moss"});
    Choose(1, u"Moss", GM_FRIEND_ACTION_REMOVE);
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_REQUEST, before + 2));
    Run();
    EXPECT_TRUE(Names(1).empty());
}

// The server's value 40 is the friend's map; one past the constant table shows no map name and
// never reaches the table.
TEST_F(GmFriendsTest, AFriendsMapPastTheTableShowsNoMapName) {
    StartGreeted();
    Open();
    SessionState(1);
    FriendAdd(u"Moss", u"Moss", 3);
    struct {
        char16_t name[FRIEND_NAME_UNITS];
        u32 map;
    } value{u"Moss", 900};
    Post(GC_APP_FRIEND_VALUE, &value, sizeof value);
    EXPECT_EQ(FriendFindByFriendName(u"Moss")->value, 900u);
    EXPECT_NE(Entry(3, u"Moss"), 0u);
    EXPECT_TRUE(Logged("past the table"));
}

TEST_F(GmFriendsTest, TheRenameDialogChecksTheNameAndTheServersRefusalGivesItBack) {
    StartGreeted();
    Open();
    SessionState(1);
    AddThroughServer(u"Fenn", 2);
    Choose(2, u"Fenn", GM_FRIEND_ACTION_RENAME);
    const FrameId dialog = FrameGetChild(Group(2), GM_FRIEND_GROUP_CHILD_RENAME);
    ASSERT_NE(dialog, 0u);
    const FrameId box = FrameGetChild(dialog, GM_FRIEND_RENAME_CHILD_NEW);
    const FrameId ok = FrameGetChild(dialog, GM_FRIEND_RENAME_CHILD_OK);
    const FrameId error = FrameGetChild(dialog, GM_FRIEND_RENAME_CHILD_ERROR);
    const auto type = [&](const char16_t* text) {
        CtlEditSetText(box, text);
        FrameNotifyParent(box, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    };
    struct Case {
        const char16_t* name;
        bool okEnabled, errorShown;
        u32 errorText;  // 0: none
    };
    const Case cases[] = {
        {u"", false, false, 0},
        {u"Fennick", true, false, 0},
        {u"Fen\xE000", false, true, 715},  // a character of no known block
        {u"Fuck Off", false, true, 1275},  // the built-in filter's word
        {u"Fenwick", true, false, 0},
    };
    for (const Case& c : cases) {
        type(c.name);
        EXPECT_EQ(FrameIsEnabled(ok), c.okEnabled) << TestSupport::Narrow(c.name);
        EXPECT_EQ(FrameIsShown(error), c.errorShown) << TestSupport::Narrow(c.name);
        if (c.errorText) {
            TArray<char16_t> coded;
            FrameSendMessage(error, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
            EXPECT_EQ(std::u16string(coded.Ptr()).rfind(TextEncodeId(c.errorText), 0), 0u) << TestSupport::Narrow(c.name);
        }
    }

    // The server refuses: the box and Cancel come back, and why is shown.
    m_script.result = RESULT_NAME_TAKEN;
    SetScript();
    FrameNotifyParent(ok, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(box));
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_RENAME));
    Run();
    ASSERT_TRUE(FrameIsValid(dialog));
    EXPECT_TRUE(FrameIsEnabled(box));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, GM_FRIEND_RENAME_CHILD_CANCEL)));
    EXPECT_TRUE(FrameIsShown(error));
    EXPECT_EQ(FriendFindByFriendName(u"Fenwick"), nullptr);

    // Accepted: the dialog goes and the entry has its new name.
    m_script.result = 0;
    SetScript();
    FrameNotifyParent(ok, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_RENAME, 2));
    Run();
    EXPECT_FALSE(FrameIsValid(dialog));
}

}  // namespace GmFriendsTests
