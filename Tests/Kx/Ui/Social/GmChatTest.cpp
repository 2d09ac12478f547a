// The chat window on the real frame system with the engine's edit boxes: what each typed line
// sends (designators, whispers, lines typed with their own mark, blanks, commands the client
// keeps and those it passes on), the whisper tab's room, characters the map refuses, the tabs
// in and out of a guild, the first-use hint in an outpost, fragments and history across a
// re-creation, inserted text, and the modifier key.
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Event/Evt.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Chat/Chat.h"
#include "Kx/Chat/ChatEdit.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/GmSocial.h"
#include "Kx/Ui/Social/SocialInt.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/WideText.h"

namespace GmChatTests {

namespace {

constexpr u32 CHILD_MESSAGE = 1, CHILD_NAME = 2, CHILD_FILTERS = 3, CHILD_TABS = 5;
constexpr u32 KEY_ENTER = 20, KEY_ESCAPE = 9, KEY_OLDER = 28;
constexpr u32 MAP_KIND_OUTPOST = 0, MAP_KIND_EXPLORABLE = 2;

struct ChatEnv {
    std::vector<std::u16string> sent;
    std::vector<u32> targets;
    std::vector<std::pair<u32, std::u16string>> posted;
    u32 dumps = 0;
    bool gameMaster = false, observer = false, unrestricted = false;
    u32 mapKind = MAP_KIND_EXPLORABLE;
    u32 manual = 0;
    std::vector<u32> broadcasts;
    std::vector<std::string> urls;
    std::u16string voted;
    // What the message box was told: its limits and hints, in order.
    std::vector<u32> limits;
    std::vector<const char16_t*> hints;
};
ChatEnv& CE() {
    static ChatEnv env;
    return env;
}

i32 RecordingEditProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.frameId && FrameGetChildId(hdr.frameId) == CHILD_MESSAGE) {
        if (hdr.msgId == CTL_EDIT_MSG_SET_MAX_CHARS)
            CE().limits.push_back((u32)wparam);
        else if (hdr.msgId == CTL_EDIT_MSG_SET_HINT)
            CE().hints.push_back(reinterpret_cast<const char16_t*>(wparam));
    }
    return CtlEditProc(hdr, wparam, lparam);
}

class GmChatTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetReal(133000000000000000ull, 1000);
        DrawFixture::SetUp();
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        ChatStart();
        CE() = ChatEnv{};
        GmUiProcs p{};
        p.editProc = RecordingEditProc;
        p.commSendText = [](const char16_t* text, u32 target) {
            CE().sent.emplace_back(text);
            CE().targets.push_back(target);
        };
        p.commPostText = [](u32 channel, const char16_t* coded) { CE().posted.emplace_back(channel, coded); };
        p.chatLogDump = [] { ++CE().dumps; };
        p.missionIsGameMaster = [] { return CE().gameMaster; };
        p.missionIsObserver = [] { return CE().observer; };
        p.missionChatCharsUnrestricted = [] { return CE().unrestricted; };
        p.missionGetMapKind = [] { return CE().mapKind; };
        p.avSelectGetManual = [] { return CE().manual; };
        p.avSelectGetTarget = [] { return CE().manual; };
        GmSetUiProcs(&p);
        FrameTest::E().handlers[root] = [](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            switch (hdr.msgId) {
                case UI_MSG_OPEN_URL: CE().urls.emplace_back(reinterpret_cast<const char*>(w)); break;
                case UI_MSG_NAMED_VALUE:
                    CE().voted = reinterpret_cast<const char16_t*>(reinterpret_cast<const uintptr_t*>(w)[1]);
                    [[fallthrough]];
                case UI_MSG_OPEN_HELP:
                case UI_MSG_EXAMINE_TARGET:
                case UI_MSG_TOGGLE_EXAMINE: CE().broadcasts.push_back(hdr.msgId); break;
                default: break;
            }
            return FrameDefProc(hdr, w, l);
        };
        for (u32 msg : {(u32)UI_MSG_OPEN_URL, (u32)UI_MSG_NAMED_VALUE, (u32)UI_MSG_OPEN_HELP,
                        (u32)UI_MSG_EXAMINE_TARGET, (u32)UI_MSG_TOGGLE_EXAMINE})
            FrameRegisterBroadcast(root, msg);
    }
    void TearDown() override {
        if (FrameIsValid(root))
            FrameDestroy(root);
        ChatStop();
        GmSetUiProcs(nullptr);
        PrefUnload();
        DrawFixture::TearDown();
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
    }

    FrameId Open() {
        chat = FrameCreate(root, 0, 12, GmChatProc, 0, u"Chat");
        FrameSetRect(chat, {0, 0}, {500, 300});
        Pass();
        return chat;
    }
    FrameId Box(u32 child = CHILD_MESSAGE) const { return FrameGetChild(chat, child); }
    std::u16string Text(u32 child = CHILD_MESSAGE) const {
        char16_t text[256] = {};
        CtlEditGetText(Box(child), 256, text);
        return text;
    }
    void Press(u32 key, u32 child = CHILD_MESSAGE, u32 modifiers = 0) {
        const FrameKeyMsg k{key, 0, modifiers};
        FrameMsgSend(FrameFromId(Box(child)), FRAME_MSG_KEY_DOWN, (uintptr_t)&k, 0);
    }
    // Picks a tab as the player's click on it does.
    void PickTab(u32 tab) {
        FrameNotifyParent(FrameGetChild(chat, CHILD_TABS), CTLPAGE_NOTIFY_SELECT, tab, 0);
    }
    void Type(const std::u16string& text, u32 child = CHILD_MESSAGE) {
        CtlEditSetText(Box(child), text.c_str());
        FrameNotifyParent(Box(child), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    void Enter(const std::u16string& text) {
        Type(text);
        Press(KEY_ENTER);
    }
    // The coded text of the message box's tip; empty without one.
    std::u16string Tip() const {
        const FrameId tip = FrameGetChild(Box(), 0x1000000);
        if (!tip)
            return {};
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(tip, &coded);
        return std::u16string(coded.Ptr(), coded.Ptr() + coded.Count()).c_str();
    }
    u32 Closed() const {
        u32 closed = 0;
        FrameSendMessage(chat, GM_CHAT_MSG_IS_CLOSED, 0, (uintptr_t)&closed);
        return closed;
    }

    PropContext* m_prop = nullptr;
    FrameId chat = 0;
};

TEST_F(GmChatTest, EachLineIsSentAsTypedWithItsTabsDesignator) {
    Open();
    FrameSendMessage(chat, GM_CHAT_MSG_OPEN, 0, 0);
    struct Case {
        u32 tab;
        std::u16string name, typed, sent;  // sent empty: nothing goes
    };
    const Case cases[] = {
        {0, u"", u"hi", u"!hi"},
        {1, u"", u"hi", u"%hi"},
        {2, u"", u"hi", u"@hi"},
        {3, u"", u"hi", u"#hi"},
        {4, u"", u"hi", u"$hi"},
        {5, u"Ann", u"hi", u"\"Ann,hi"},
        {3, u"", u"!to all", u"!to all"},  // a line with its own mark goes as typed
        {0, u"", u"   ", u""},             // blanks neither go nor are kept
        {0, u"", u"", u""},
        {3, u"", u"#  ", u""},
        {0, u"", u"/report", u"/report"},  // reports need a whisper's recipient
        {0, u"", u".chatDump", u"!.chatDump"},  // no game-master rights: the server's
        {0, u"", u"/unknown words", u"/unknown words"},
    };
    for (const Case& c : cases) {
        CE().sent.clear();
        PickTab(c.tab);
        if (c.tab == 5)
            Type(c.name, CHILD_NAME);
        Enter(c.typed);
        if (c.sent.empty())
            EXPECT_TRUE(CE().sent.empty()) << TestSupport::Narrow(c.typed);
        else
            EXPECT_EQ(CE().sent, std::vector<std::u16string>{c.sent}) << TestSupport::Narrow(c.typed);
        EXPECT_EQ(Text(), u"");
    }
    // What went is in the history, newest first; blanks are not.
    Press(KEY_OLDER);
    EXPECT_EQ(Text(), u"/unknown words");
    Press(KEY_OLDER);
    EXPECT_EQ(Text(), u".chatDump");
}

TEST_F(GmChatTest, TheClientKeepsItsOwnCommands) {
    Open();
    FrameSendMessage(chat, GM_CHAT_MSG_OPEN, 0, 0);
    Enter(u"/wiki");
    Enter(u"/WIKI  fire storm");
    Enter(u"/help");
    Enter(u"/aiuto");
    EXPECT_TRUE(CE().sent.empty());
    ASSERT_EQ(CE().urls.size(), 2u);
    EXPECT_NE(CE().urls[0], CE().urls[1]);
    EXPECT_NE(CE().urls[1].find("fire+storm"), std::string::npos);
    EXPECT_EQ(CE().broadcasts, (std::vector<u32>{UI_MSG_OPEN_HELP, UI_MSG_OPEN_HELP}));

    // A report on the whisper tab names its recipient.
    CE().broadcasts.clear();
    PickTab(5);
    Type(u"Ann", CHILD_NAME);
    Enter(u"/report");
    EXPECT_EQ(CE().broadcasts, std::vector<u32>{UI_MSG_NAMED_VALUE});
    EXPECT_EQ(CE().voted, u"Ann");
    EXPECT_TRUE(CE().sent.empty());

    // Game masters keep theirs; examining needs a chosen target.
    CE().broadcasts.clear();
    CE().gameMaster = true;
    PickTab(0);
    Enter(u".chatDump");
    Enter(u".toggleexamine");
    Enter(u".examine");
    EXPECT_EQ(CE().sent, std::vector<std::u16string>{u"!.examine"});
    CE().manual = 44;
    Enter(u".examine");
    EXPECT_EQ(CE().dumps, 1u);
    EXPECT_EQ(CE().broadcasts, (std::vector<u32>{UI_MSG_TOGGLE_EXAMINE, UI_MSG_EXAMINE_TARGET}));
    // A slash line to the server carries the chosen target.
    Enter(u"/dance");
    EXPECT_EQ(CE().sent.back(), u"/dance");
    EXPECT_EQ(CE().targets.back(), 44u);
}

TEST_F(GmChatTest, TheWhisperTabLeavesRoomForTheRecipient) {
    Open();
    FrameSendMessage(chat, GM_CHAT_MSG_OPEN, 0, 0);
    EXPECT_EQ(CE().limits.back(), 121u);
    PickTab(5);
    Type(u"Ann", CHILD_NAME);
    EXPECT_EQ(CE().limits.back(), 117u);  // 116 characters and the terminator
    EXPECT_EQ(CE().hints.back() != nullptr, true);
    Type(u"Annabelle", CHILD_NAME);
    EXPECT_EQ(CE().limits.back(), 111u);
    PickTab(0);
    EXPECT_EQ(CE().limits.back(), 121u);
}

TEST_F(GmChatTest, CharactersTheMapRefusesAreMarkedAndBlockSending) {
    Open();
    FrameSendMessage(chat, GM_CHAT_MSG_OPEN, 0, 0);
    Type(u"bad\xE000");
    EXPECT_NE(FrameGetChild(Box(), 0x1000000), 0u);  // the tip
    Press(KEY_ENTER);
    EXPECT_TRUE(CE().sent.empty());
    EXPECT_EQ(Text(), u"bad\xE000");
    Type(u"good");
    EXPECT_EQ(FrameGetChild(Box(), 0x1000000), 0u);
    Press(KEY_ENTER);
    EXPECT_EQ(CE().sent, std::vector<std::u16string>{u"!good"});
}

// On the all channel, which the map restricts, the player's territory decides which characters
// are refused with text 714 (a Hangul syllable in territory 0, a Cyrillic letter in territory 1)
// and Enter sends nothing while the tip stands; where the map lifts the restriction both go.
TEST_F(GmChatTest, TheTerritoryDecidesWhichCharactersAreRefusedWithText714) {
    struct Case {
        u32 territory;
        bool unrestricted;
        const char16_t* text;
        bool refused;
    };
    const Case cases[] = {
        {0, false, u"\xAC00", true},  {1, false, u"\xAC00", false}, {0, false, u"\x0414", false},
        {1, false, u"\x0414", true},  {0, true, u"\xAC00", false},  {1, true, u"\x0414", false},
    };
    const u32 saved = GcGetTerritory();
    const std::u16string refusal = TextEncodeId(714);
    Open();
    FrameSendMessage(chat, GM_CHAT_MSG_OPEN, 0, 0);
    for (const Case& c : cases) {
        GcSetTerritory(c.territory);
        CE().unrestricted = c.unrestricted;
        CE().sent.clear();
        Type(c.text);
        EXPECT_EQ(Tip(), c.refused ? refusal : u"") << c.territory << " " << (u32)c.text[0];
        Press(KEY_ENTER);
        EXPECT_EQ(CE().sent.size(), c.refused ? 0u : 1u) << c.territory << " " << (u32)c.text[0];
        Type(u"");
    }
    GcSetTerritory(saved);
}

TEST_F(GmChatTest, GuildTabsFollowTheGuildAndObserversLoseTheirs) {
    Open();
    FrameSendMessage(chat, GM_CHAT_MSG_OPEN, 0, 0);
    PickTab(1);
    FrameBroadcast(UI_MSG_GUILD_CLEARED, 0, 0);
    Enter(u"hi");
    EXPECT_EQ(CE().sent, std::vector<std::u16string>{u"!hi"});
    EXPECT_FALSE(CtlPageIsPageEnabled(FrameGetChild(chat, CHILD_TABS), 1));
    EXPECT_FALSE(CtlPageIsPageEnabled(FrameGetChild(chat, CHILD_TABS), 2));
    FrameBroadcast(UI_MSG_GUILD_JOINED, 0, 0);
    EXPECT_TRUE(CtlPageIsPageEnabled(FrameGetChild(chat, CHILD_TABS), 1));
    FrameDestroy(chat);

    CE().observer = true;
    Open();
    const FrameId tabs = FrameGetChild(chat, CHILD_TABS);
    EXPECT_FALSE(CtlPageIsPageEnabled(tabs, 0));
    EXPECT_FALSE(CtlPageIsPageEnabled(tabs, 4));
    EXPECT_TRUE(CtlPageIsPageEnabled(tabs, 3));
    FrameSendMessage(chat, GM_CHAT_MSG_OPEN, 0, 0);
    Enter(u"hi");
    ASSERT_EQ(CE().sent.size(), 2u);
    EXPECT_EQ(CE().sent.back(), u"%hi");  // the first tab left, in page order
}

TEST_F(GmChatTest, AnOutpostStartsTypingWithTheFirstUseHintUntilTheFirstLine) {
    CE().mapKind = MAP_KIND_OUTPOST;
    PrefSetValue(1, 0);
    PrefSetFlag(47, 1);
    Open();
    EXPECT_EQ(Closed(), 0u);
    EXPECT_EQ(PrefGetValue(1), 2u);
    ASSERT_FALSE(CE().hints.empty());
    EXPECT_EQ(std::u16string(CE().hints.back()), std::u16string(TextEncodeId(728)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(chat, CHILD_FILTERS)));
    Enter(u"hello");
    EXPECT_EQ(PrefGetFlag(47), 0u);
    EXPECT_EQ(CE().hints.back(), nullptr);
    EXPECT_EQ(Closed(), 1u);  // typing ends with the line
}

TEST_F(GmChatTest, FragmentsAndHistoryOutliveTheWindow) {
    Open();
    FrameSendMessage(chat, GM_CHAT_MSG_OPEN, 0, 0);
    Enter(u"first");
    PickTab(5);
    Type(u"Bo", CHILD_NAME);
    Type(u"half a tho");
    FrameDestroy(chat);
    Open();
    EXPECT_EQ(Text(), u"half a tho");
    EXPECT_EQ(Text(CHILD_NAME), u"Bo");
    Type(u"");
    Press(KEY_OLDER);
    EXPECT_EQ(Text(), u"first");
}

TEST_F(GmChatTest, InsertedTextOpensTheWindowAndNeverOverflows) {
    Open();
    ASSERT_EQ(Closed(), 1u);
    FrameBroadcast(UI_MSG_CHAT_INSERT, (uintptr_t)u"[Fire;OQ]", 0);
    EXPECT_EQ(Closed(), 0u);
    EXPECT_EQ(Text(), u"[Fire;OQ]");
    const std::u16string tooLong(112, u'x');
    FrameBroadcast(UI_MSG_CHAT_INSERT, (uintptr_t)tooLong.c_str(), 0);
    EXPECT_EQ(Text(), u"[Fire;OQ]");
    ASSERT_EQ(CE().posted.size(), 1u);
    EXPECT_EQ(CE().posted[0].first, 7u);
    EXPECT_EQ(CE().posted[0].second, std::u16string(TextEncodeId(63457)));
    // A payload is read no further than 120 characters.
    Type(u"");
    std::vector<char16_t> unterminated(120, u'y');
    FrameBroadcast(UI_MSG_CHAT_INSERT, (uintptr_t)unterminated.data(), 0);
    EXPECT_EQ(Text(), std::u16string(120, u'y'));
}

TEST_F(GmChatTest, ANamePressedInTheLogStartsAWhisper) {
    Open();
    const std::u16string name = u"Ann Lee [Guild]";
    FrameNotifyParent(FrameGetChild(chat, 4), GM_CHAT_LOG_NOTIFY_NAME, (uintptr_t)name.c_str(), 0);
    EXPECT_EQ(Closed(), 0u);
    EXPECT_EQ(Text(CHILD_NAME), u"Ann Lee");
    Enter(u"hey");
    EXPECT_EQ(CE().sent, std::vector<std::u16string>{u"\"Ann Lee,hey"});
}

// The state button opens and closes the window; only an open window shows the filters and lets
// the log take the pointer; a filter box unchecked hides its channel and checked shows it; a
// state and a tab outlive the window in the preferences.
TEST_F(GmChatTest, TheStateButtonAndFiltersFollowTheStates) {
    Open();
    ASSERT_EQ(Closed(), 1u);
    EXPECT_FALSE(FrameIsShown(Box()));
    const FrameId button = FrameGetChild(chat, 0);
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(Closed(), 0u);
    EXPECT_TRUE(FrameIsShown(Box()));
    EXPECT_FALSE(FrameIsShown(Box(CHILD_NAME)));
    const FrameId filters = FrameGetChild(chat, CHILD_FILTERS);
    EXPECT_TRUE(FrameIsShown(filters));
    EXPECT_EQ(PrefGetValue(1), 1u);

    // The first box is the all channel's (preference flag 8).
    const FrameId all = FrameGetChild(filters, 0);
    FrameNotifyParent(all, CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_EQ(PrefGetFlag(8), 1u);
    FrameNotifyParent(all, CTL_BTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_EQ(PrefGetFlag(8), 0u);

    PickTab(3);
    EXPECT_EQ(PrefGetValue(2), 3u);
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(Closed(), 1u);
    EXPECT_FALSE(FrameIsShown(filters));
    FrameDestroy(chat);
    Open();
    EXPECT_EQ(Closed(), 1u);
    FrameSendMessage(chat, GM_CHAT_MSG_OPEN_TYPING, 0, 0);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(chat, CHILD_FILTERS)));
    Enter(u"hi");
    EXPECT_EQ(CE().sent, std::vector<std::u16string>{u"#hi"});
    EXPECT_EQ(Closed(), 1u);  // a typing window closes with its line; Escape too
    FrameSendMessage(chat, GM_CHAT_MSG_OPEN_TYPING, 0, 0);
    Press(KEY_ESCAPE);
    EXPECT_EQ(Closed(), 1u);
}

TEST_F(GmChatTest, TheModifierKeyIsHeldOnlyWhenBoundDownAndNotObserving) {
    u32 remap[KEY_REMAP_COUNT] = {};
    FrameGetKeyRemap(KEY_REMAP_COUNT, remap);
    const u32 bound = 77;
    remap[bound] = GM_ACTION_MODIFIER_KEY;
    FrameSetKeyRemap(KEY_REMAP_COUNT, remap);
    EXPECT_FALSE(GmActionKeyIsHeld());
    EvtKey down{bound, 0, 0};
    EvtOsTrack(EVENT_KEY_DOWN, &down);
    EXPECT_TRUE(GmActionKeyIsHeld());
    CE().observer = true;
    EXPECT_FALSE(GmActionKeyIsHeld());
    EvtOsTrack(EVENT_KEY_UP, &down);
}

}  // namespace

}  // namespace GmChatTests
