// The chat log on the real frame system (the recording back end, fixed-width fonts, texts held in
// the text cache so that lines decode at once): lines replayed from the chat client and added
// from the four chat messages, the 513th line taking the oldest item's frame with an open log
// kept where the reader left it, fading on the test clock, channel filters and lines the chat
// filter empties, time stamps re-made from the chat client's times, and presses on names and
// templates.
#include <string>
#include <vector>

#include "Base/Os/Linux/OsTimeConv.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Kx/Account/TemplateCode.h"
#include "Kx/Chat/Chat.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/SocialInt.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/WideText.h"

namespace GmChatLogTests {

namespace {

using CtlTest::CachedText;

// The wording behind these ids is put in the text cache by SetUp, so the expected strings below
// depend on the templates given there and not on real content.
constexpr u32 TEXT_SAID = 1643, TEXT_PLAIN = 9001, TEXT_EMPTY_LINE = 9002;
constexpr u32 COMM_ALL = 3, COMM_GUILD = 0, COMM_TEAM = 11;
constexpr u32 PREF_HIDE_ALL = 8;  // the filter flag of comm type 3
constexpr u64 START_TIME = 133000000000000000ull;

struct LogNotice {
    u32 id;
    std::u16string name;
};
// The recorders stand outside the fixture because the callbacks that fill them are lambdas without
// captures. SetUp clears them, so nothing carries over from one test to the next.
std::vector<LogNotice> s_notices;
std::vector<u32> s_targeted;
std::vector<std::string> s_logLines;
struct OpenedTemplate {
    u32 type;
    std::u16string code;
};
std::vector<OpenedTemplate> s_opened;

void LogLineSink(u32, const char16_t* text) {
    s_logLines.emplace_back(text, text + std::char_traits<char16_t>::length(text));
}

class GmChatLogTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        // The property context is made and set before the base fixture starts, and TearDown
        // destroys it last, after everything that was started under it.
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetReal(START_TIME, 1000);
        DrawFixture::SetUp();
        // The parameter is parsed between unloading and loading, so that the load can see it.
        // Flags set by an earlier test, such as a channel filter, should not reach the next one.
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        ChatStart();
        GmUiProcs p{};
        // One known player: "Ann Lee" is player 7, whose agent is 70, the only agent that counts
        // as valid. Any other name gives player 0 and agent 0, which fails the validation.
        p.charPlayerFindByName = [](const char16_t* name) { return std::u16string(name) == u"Ann Lee" ? 7u : 0u; };
        p.charPlayerGetAgent = [](u32 player) { return player == 7 ? 70u : 0u; };
        p.avValidate = [](u32 agent) { return agent == 70; };
        p.avSelectSetManual = [](u32 agent) { s_targeted.push_back(agent); };
        GmSetUiProcs(&p);
        // The name stands inside link 1, which is the id the press tests send. The bare quote tag
        // marks where the player's message begins; the log's rewriting turns it into quotes with
        // lengths.
        CachedText(u"<a=1>%str1%</a>: <quote>%str2%", TEXT_SAID);
        CachedText(u"%str1%", TEXT_PLAIN);
        CachedText(u"", TEXT_EMPTY_LINE);
        s_notices.clear();
        s_targeted.clear();
        s_logLines.clear();
        s_opened.clear();
        // The root is the log's parent, so it receives the notice of a pressed name directly.
        // Opened templates come as a broadcast instead. Both handlers copy the text during the
        // call, so the records don't depend on the sender's memory.
        FrameTest::E().handlers[root] = [](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const auto* n = reinterpret_cast<const NotifyParams*>(w);
                if (n->notifyId == GM_CHAT_LOG_NOTIFY_NAME)
                    s_notices.push_back({n->notifyId, reinterpret_cast<const char16_t*>(n->data)});
            } else if (hdr.msgId == UI_MSG_OPEN_TEMPLATE) {
                // The first word is the template type, the second a pointer to the array holding
                // the code.
                const auto* words = reinterpret_cast<const uintptr_t*>(w);
                const auto* code = reinterpret_cast<const TArray<char16_t>*>(words[1]);
                s_opened.push_back({(u32)words[0], code->Ptr()});
            }
            return FrameDefProc(hdr, w, l);
        };
        // Without this registration the broadcast of an opened template would not reach the
        // handler above.
        FrameRegisterBroadcast(root, UI_MSG_OPEN_TEMPLATE);
        LogSinkAdd(LogLineSink);
    }
    void TearDown() override {
        LogSinkRemove(LogLineSink);
        // The frames go first, while the chat client, the callbacks and the preferences that the
        // log uses are still up.
        if (FrameIsValid(root))
            FrameDestroy(root);
        ChatStop();
        GmSetUiProcs(nullptr);
        PrefUnload();
        DrawFixture::TearDown();
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
    }

    // Lines added to the chat client before this call can reach the log only through its replay;
    // later ones come by broadcast.
    FrameId OpenLog() {
        log = FrameCreate(root, 0, 4, GmChatLogProc, 0, nullptr);
        FrameSetRect(log, {0, 0}, {400, 200});
        Pass();
        return log;
    }
    FrameId Page() const { return CtlViewGetPage(FrameGetChild(log, 0)); }
    // Walks the frame list from its first item, asking each time for the one after the last code.
    // Hidden items are returned too, so the counts include filtered and empty lines.
    std::vector<FrameId> Items() const {
        std::vector<FrameId> items;
        FrameId item = 0;
        u32 code = 0;
        CtlFrameListGetItem(Page(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            items.push_back(item);
            const u32 at = code;
            // Zeroed before the call, so that a call which finds no further item ends the loop.
            item = 0;
            CtlFrameListGetItem(Page(), CTL_FRAMELIST_AFTER, at, &item, &code);
        }
        return items;
    }
    // This is the text after decoding and rewriting, with its markup tags still in it.
    static std::u16string Shown(FrameId item) {
        TArray<char16_t> text;
        CtlTextMlGetDecodedText(FrameGetChild(item, 0), &text);
        return text.Count() ? text.Ptr() : u"";
    }
    static std::u16string Coded(FrameId item) {
        TArray<char16_t> text;
        CtlTextMlGetCodedText(FrameGetChild(item, 0), &text);
        return text.Count() ? text.Ptr() : u"";
    }
    // Takes both paths of a real line: the chat client stores the whole line, then the broadcast
    // hands the log its channel, message and name. Storing comes first, so the history already
    // holds the line when the log hears of it. The message is itself a coded text, hence a segment
    // and not a literal as the second parameter.
    static void Say(u32 commType, const char16_t* name, const char16_t* message) {
        const char16_t* coded = TextEncode(TEXT_PLAIN, TEXT_PARAM_LITERAL1, message, 0);
        const uintptr_t words[4] = {commType, (uintptr_t)coded, (uintptr_t)name, (uintptr_t)u""};
        ChatLogAdd(TextEncode(TEXT_SAID, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_SEGMENT1 + 1, coded, 0), commType);
        FrameBroadcast(UI_MSG_CHAT_NAMED_TEXT, (uintptr_t)words, 4);
    }
    // The item answers by writing through the pointer, and 0 stands if it writes nothing.
    static u32 Faded(FrameId item) {
        u32 faded = 0;
        FrameSendMessage(item, 71, 0, (uintptr_t)&faded);
        return faded;
    }

    PropContext* m_prop = nullptr;
    FrameId log = 0;
};

TEST_F(GmChatLogTest, TheLogReplaysTheChatClientAndShowsNewLines) {
    ChatLogAdd(TextEncode(TEXT_SAID, TEXT_PARAM_LITERAL1, u"Old", TEXT_PARAM_SEGMENT1 + 1,
                          TextEncode(TEXT_PLAIN, TEXT_PARAM_LITERAL1, u"before", 0), 0),
               COMM_GUILD);
    OpenLog();
    Say(COMM_ALL, u"Ann Lee", u"hello");
    const std::vector<FrameId> items = Items();
    ASSERT_EQ(items.size(), 2u);
    // A replayed line is old: faded and invisible; a new one shows at once.
    EXPECT_EQ(Faded(items[0]), 1u);
    EXPECT_EQ(FrameGetOpacity(items[0]), 0.0f);
    EXPECT_EQ(Faded(items[1]), 0u);
    EXPECT_EQ(FrameGetOpacity(items[1]), 1.0f);
    // The quote lengths count characters: "Ann Lee" is 7, and ": hello" is 2 + 5 = 7.
    EXPECT_EQ(Shown(items[1]), u"<a=1><quote=7>Ann Lee</a><quote=7>: hello");
}

TEST_F(GmChatLogTest, TheFiveHundredThirteenthLineReusesTheOldestItemAndAnOpenLogKeepsItsPlace) {
    OpenLog();
    FrameSendMessage(log, GM_CHAT_LOG_MSG_INTERACTIVE, 1, 0);
    // Fills the log exactly to its limit, so the next line is the first that has to take over an
    // old item.
    for (u32 i = 0; i < GM_CHAT_LOG_LINES; ++i)
        Say(COMM_ALL, u"Ann Lee", (u"line " + TestSupport::Wide(std::to_string(i))).c_str());
    Pass();
    std::vector<FrameId> items = Items();
    ASSERT_EQ(items.size(), GM_CHAT_LOG_LINES);
    const FrameId oldest = items.front();
    // Measured before the reuse, since this frame holds another text afterwards. The height is
    // rounded to a whole number to compare with the scroll position.
    const FrameRect rect = FrameGetRect(oldest);
    const i32 height = (i32)(rect.y1 - rect.y0 + 0.5f);
    ASSERT_GT(height, 0);

    CtlViewScroll scroll{};
    CtlViewGetScrollY(FrameGetChild(log, 0), &scroll);
    // Makes sure that position 1000 lies well away from the bottom, so the reader really is back
    // in the history and not following the newest line.
    ASSERT_GT(scroll.max - scroll.page, 2000);
    CtlViewSetScrollY(FrameGetChild(log, 0), 1000);  // read back in the history
    Say(COMM_ALL, u"Ann Lee", u"the newest");
    Pass();
    items = Items();
    ASSERT_EQ(items.size(), GM_CHAT_LOG_LINES);
    EXPECT_EQ(items.back(), oldest);
    EXPECT_EQ(Shown(oldest), u"<a=1><quote=7>Ann Lee</a><quote=12>: the newest");
    CtlViewGetScrollY(FrameGetChild(log, 0), &scroll);
    // The top line's removal moves all later lines up by its height, so the position must drop by
    // as much to keep the same lines in view. With a height of 14, for example, 1000 becomes 986.
    EXPECT_EQ(scroll.pos, 1000 - height);
}

TEST_F(GmChatLogTest, LinesFadeAfterEighteenAndAHalfSecondsUnlessTheLogIsOpen) {
    OpenLog();
    Say(COMM_ALL, u"Ann Lee", u"first");
    FrameTimersAdvance(18.4f);
    const FrameId item = Items()[0];
    EXPECT_EQ(Faded(item), 0u);
    // 18.4 + 0.2 = 18.6 seconds, just past the limit of 18.5.
    FrameTimersAdvance(0.2f);
    EXPECT_EQ(Faded(item), 1u);
    Pass(1.25f);
    // Half the opacity is left after 1.25 seconds, so the whole fade takes 2.5; the second 1.25
    // brings it to zero.
    EXPECT_NEAR(FrameGetOpacity(item), 0.5f, 0.05f);
    Pass(1.25f);
    Pass();
    EXPECT_EQ(FrameGetOpacity(item), 0.0f);

    // Open, every line shows at full opacity and a due line does not fade.
    FrameSendMessage(log, GM_CHAT_LOG_MSG_INTERACTIVE, 1, 0);
    EXPECT_TRUE(FrameIsShown(item));
    EXPECT_EQ(FrameGetOpacity(item), 1.0f);
    Say(COMM_ALL, u"Ann Lee", u"second");
    const FrameId second = Items()[1];
    // Both waits outlast their limits, 19 against 18.5 seconds and 3 against 2.5. The line is
    // therefore marked as faded, yet keeps full opacity because the log is open. The mark takes
    // effect once the log closes.
    FrameTimersAdvance(19.0f);
    Pass(3.0f);
    EXPECT_EQ(Faded(second), 1u);
    EXPECT_EQ(FrameGetOpacity(second), 1.0f);
    // Closed again, the faded lines go.
    FrameSendMessage(log, GM_CHAT_LOG_MSG_INTERACTIVE, 0, 0);
    EXPECT_FALSE(FrameIsShown(item));
    EXPECT_FALSE(FrameIsShown(second));
}

TEST_F(GmChatLogTest, FilteredChannelsHideAndAnEmptyLineStaysHidden) {
    OpenLog();
    // With the log open, fading can't hide a line, so the filter or an empty text must be the
    // cause.
    FrameSendMessage(log, GM_CHAT_LOG_MSG_INTERACTIVE, 1, 0);
    Say(COMM_ALL, u"Ann Lee", u"to all");
    Say(COMM_TEAM, u"Ann Lee", u"to the team");
    // This message carries just a channel and a coded text, with no name. The empty line still
    // gets an item, which is why three are counted below.
    const uintptr_t empty[2] = {COMM_TEAM, (uintptr_t)TextEncodeId(TEXT_EMPTY_LINE)};
    FrameBroadcast(UI_MSG_CHAT_TEXT, (uintptr_t)empty, 2);
    const std::vector<FrameId> items = Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(FrameIsShown(items[0]));
    EXPECT_TRUE(FrameIsShown(items[1]));
    EXPECT_FALSE(FrameIsShown(items[2]));

    // The change applies to lines already in the log, with no pass in between.
    PrefSetFlag(PREF_HIDE_ALL, 1);
    EXPECT_FALSE(FrameIsShown(items[0]));
    EXPECT_TRUE(FrameIsShown(items[1]));
    EXPECT_FALSE(FrameIsShown(items[2]));
    Say(COMM_ALL, u"Ann Lee", u"hidden at once");
    EXPECT_FALSE(FrameIsShown(Items()[3]));
    PrefSetFlag(PREF_HIDE_ALL, 0);
    EXPECT_TRUE(FrameIsShown(items[0]));
    // Lifting the filter must not bring back a line that is hidden for being empty, and neither
    // must opening the log again below.
    EXPECT_FALSE(FrameIsShown(items[2]));
    FrameSendMessage(log, GM_CHAT_LOG_MSG_INTERACTIVE, 1, 0);
    EXPECT_FALSE(FrameIsShown(items[2]));
}

TEST_F(GmChatLogTest, ALineOfACommTypeWithoutColoursIsLoggedAndDropped) {
    OpenLog();
    for (u32 commType : {15u, 16u, 0xFFFFFFFFu}) {
        const uintptr_t words[2] = {commType, (uintptr_t)TextEncode(TEXT_PLAIN, TEXT_PARAM_LITERAL1, u"x", 0)};
        FrameBroadcast(UI_MSG_CHAT_TEXT, (uintptr_t)words, 2);
    }
    // Type 7 is dropped as well but without a log entry, so four broadcasts leave no items and
    // only three entries.
    const uintptr_t unlogged[2] = {7, (uintptr_t)TextEncode(TEXT_PLAIN, TEXT_PARAM_LITERAL1, u"x", 0)};
    FrameBroadcast(UI_MSG_CHAT_TEXT, (uintptr_t)unlogged, 2);
    EXPECT_TRUE(Items().empty());
    u32 logged = 0;
    for (const std::string& line : s_logLines)
        logged += line.find("no colours") != std::string::npos;
    EXPECT_EQ(logged, 3u);
}

TEST_F(GmChatLogTest, TimeStampsAreRemadeWithEachLinesOwnTime) {
    OpenLog();
    Say(COMM_ALL, u"Ann Lee", u"early");
    const u64 early = TimeGetFileTime();
    TimeAdvance(3 * 3600 * 1000);
    Say(COMM_ALL, u"Ann Lee", u"late");
    const u64 late = TimeGetFileTime();
    ASSERT_NE(early, late);
    // Switched on only after both lines have arrived, so the log has to build the stamps from the
    // stored times; the current clock would give both lines the later one.
    PrefSetFlag(86, 1);
    const std::vector<FrameId> items = Items();
    ASSERT_EQ(items.size(), 2u);
    // The enumeration moves the index on by itself. Items and history run in the same order, so
    // each item is compared with its own line and time.
    u32 index = 0, channel;
    u64 time;
    for (const FrameId item : items) {
        const char16_t* line = ChatLogEnum(&index, &channel, &time);
        ASSERT_NE(line, nullptr);
        TextBuffer expected;
        TextEncodeToBuffer(&expected, 100270, TEXT_PARAM_LITERAL1, u"3372220415", TEXT_PARAM_SEGMENT1 + 1,
                           ConstTimeFormatClock(time, OsGetClockStyle()), 0);
        TextAppendCodedToBuffer(&expected, line);
        EXPECT_EQ(Coded(item), std::u16string(expected.Ptr()));
    }
    // Only the beginnings are compared, where the stamps stand, because the messages differ in any
    // case.
    EXPECT_NE(Coded(items[0]).substr(0, 20), Coded(items[1]).substr(0, 20));
}

TEST_F(GmChatLogTest, ASinglePressOnANameStartsAWhisperAndASecondTargets) {
    OpenLog();
    Say(COMM_ALL, u"Ann Lee", u"hi");
    Pass();
    const FrameId text = FrameGetChild(Items()[0], 0);
    // The first value is the link id, here the name's; the second is 0 for a single press and 1
    // for the second press of a double one.
    FrameNotifyParent(text, CTLTEXTML_NOTIFY_LINK_CLICK, 1, 0);
    ASSERT_EQ(s_notices.size(), 1u);
    EXPECT_EQ(s_notices[0].name, u"Ann Lee");
    EXPECT_TRUE(s_targeted.empty());
    FrameNotifyParent(text, CTLTEXTML_NOTIFY_LINK_CLICK, 1, 1);
    // The second press adds no further whisper notice; it only targets agent 70, found by way of
    // player 7.
    EXPECT_EQ(s_notices.size(), 1u);
    EXPECT_EQ(s_targeted, std::vector<u32>{70});

    // A name the character client does not know targets nobody.
    Say(COMM_ALL, u"Nobody", u"hi");
    Pass();
    FrameNotifyParent(FrameGetChild(Items()[1], 0), CTLTEXTML_NOTIFY_LINK_CLICK, 1, 1);
    EXPECT_EQ(s_targeted, std::vector<u32>{70});
}

TEST_F(GmChatLogTest, APressOnATemplateOpensItsCode) {
    AccountTemplateDataSkill skills{};
    skills.profPrimary = 2;
    std::u16string code;
    // A real code is needed, because the log makes a link only of a code whose type it recognises.
    // The assertion after it checks this precondition on its own.
    TemplateSkillEncode(skills, &code);
    ASSERT_EQ(AccountCliTemplateCodeType(code.c_str()), (u32)TEMPLATE_CODE_SKILL);
    OpenLog();
    // Sent on the guild channel, since the all-chat channel shows templates as typed and would
    // offer no link to press.
    Say(COMM_GUILD, u"Ann Lee", (u"try [Fire;" + code + u"]").c_str());
    Pass();
    const FrameId text = FrameGetChild(Items()[0], 0);
    // Link 1 is the sender's name, so the first template of a line has id 2.
    FrameNotifyParent(text, CTLTEXTML_NOTIFY_LINK_CLICK, 2, 0);
    ASSERT_EQ(s_opened.size(), 1u);
    EXPECT_EQ(s_opened[0].type, 0u);
    EXPECT_EQ(s_opened[0].code, code);
    FrameNotifyParent(text, CTLTEXTML_NOTIFY_LINK_CLICK, 3, 0);  // no such link
    EXPECT_EQ(s_opened.size(), 1u);
}

}  // namespace

}  // namespace GmChatLogTests
