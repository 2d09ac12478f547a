// Whispers and chat results as the sandbox's authentication server pushes them: held until the
// game UI is ready, filtered, limited to known senders, announced with a sound per new
// whisperer on the test clock; the results and notices 46 to 50; and application messages
// that are too short, refused whole.
#include <fcntl.h>
#include <sys/stat.h>

#include "Tests/Kx/Chat/ChatFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbChatFilter.h"

using namespace ChatTest;

namespace {

class ChatWhisper : public Fixture {
public:
    void Whisper(const char16_t* name, const char16_t* text) {
        const u32 before = GcTest::Fixture::CountOf(GC_APP_TEXT_NOTICE);
        PushAuth({12, 0, (uintptr_t)name, (uintptr_t)text});
        ASSERT_TRUE(WaitMessage(GC_APP_TEXT_NOTICE, before + 1));
        Run();
    }
    std::u16string Shown(const char16_t* name, const char16_t* text) { return Coded(1645, name, text); }
    void WriteUserFilter(const std::string& text) {
        TestSupport::WriteFile(UserDataFolder() + "/ChatFilter.ini", ProfileBytes(text));
    }
};

}  // namespace

TEST_F(ChatWhisper, HeldUntilDeliveryThenShownInOrder) {
    StartGreeted();
    ChatEditEnable();
    Whisper(u"Ann", u"one");
    Whisper(u"Bo", u"two");
    EXPECT_TRUE(LinesOf(14).empty());
    EXPECT_EQ(ChatLogHeldCount(), 2u);
    ChatLogDeliverWhispers();
    EXPECT_EQ(LinesOf(14), (std::vector<std::u16string>{Shown(u"Ann", u"one"), Shown(u"Bo", u"two")}));
    EXPECT_EQ(ChatLogHeldCount(), 0u);
    EXPECT_EQ(Utf8(ChatEditGetLastWhisperName()), "Bo");
    // Shown at once while delivery is on; held again after the hold.
    Whisper(u"Cy", u"three");
    EXPECT_EQ(LinesOf(14).size(), 3u);
    ChatLogHoldWhispers();
    Whisper(u"Cy", u"four");
    EXPECT_EQ(LinesOf(14).size(), 3u);
    // The log is the root frame's: whispers are among its lines.
    u32 index = 0, channel;
    u64 time;
    EXPECT_EQ(ChatLogEnum(&index, &channel, &time), Shown(u"Ann", u"one"));
    EXPECT_EQ(channel, 14u);
}

TEST_F(ChatWhisper, FilterDropsSuppressedWhispersAndNeverCensorsTheName) {
    WriteUserFilter("[ChatFilter]\nrude = Censor\nhush = Suppress, Word\n");
    StartGreeted();
    ChatLogDeliverWhispers();
    Whisper(u"Ann", u"you rude thing");
    Whisper(u"Rudeboy", u"hello");
    Whisper(u"Ann", u"hush now");
    Whisper(u"Hush", u"hello");
    EXPECT_EQ(LinesOf(14), (std::vector<std::u16string>{Shown(u"Ann", u"you ---- thing"), Shown(u"Rudeboy", u"hello")}));
}

TEST_F(ChatWhisper, KnownSendersOnlyWithPreference85) {
    StartGreeted();
    ChatLogDeliverWhispers();
    s_fakes.players = {{u"Pal", 7}, {u"Stranger", 9}};
    s_fakes.party = {{7, 1}};
    s_fakes.tradePartner = u"Trader";
    FriendStart();
    FriendAdd(u"Close", u"Close", 3);
    FriendAdd(u"Trader", u"Trader", 4);
    FriendAdd(u"Other", u"Other", 4);
    // Server friends of categories 1 and 2 arrive with message 38.
    GcFriendRecord rec{};
    rec.value = 1;
    StrCopy(rec.friendName, u"Buddy", 20);
    PostRecord(GC_APP_FRIEND_REQUEST, rec);
    rec.value = 2;
    StrCopy(rec.friendName, u"Foe", 20);
    PostRecord(GC_APP_FRIEND_REQUEST, rec);

    PrefSetFlag(CHAT_PREF_KNOWN_SENDERS, 1);
    for (const char16_t* name : {u"Stranger", u"Pal", u"Close", u"Trader", u"Other", u"Buddy", u"Foe"})
        Whisper(name, u"hi");
    std::vector<std::u16string> expected;
    for (const char16_t* name : {u"Pal", u"Close", u"Trader", u"Buddy"})
        expected.push_back(Shown(name, u"hi"));
    EXPECT_EQ(LinesOf(14), expected);
    PrefSetFlag(CHAT_PREF_KNOWN_SENDERS, 0);
    Whisper(u"Stranger", u"hi");
    EXPECT_EQ(LinesOf(14).size(), 5u);
    FriendStop();
}

TEST_F(ChatWhisper, SoundOncePerWhispererWithinThreeMinutes) {
    StartGreeted();
    ChatLogDeliverWhispers();
    char16_t path[4];
    FilePathFromId(CHAT_WHISPER_SOUND_FILE, path);
    const std::u16string sound = path + std::u16string(u"|4");
    Whisper(u"Ann", u"1");
    Advance(60000);
    Whisper(u"Ann", u"2");
    Advance(1000);
    Whisper(u"Bo", u"3");
    EXPECT_EQ(s_fakes.sounds, (std::vector<std::u16string>{sound, sound}));
    // Ann's last whisper was 3 minutes ago: forgotten, so her next one sounds again; Bo's
    // was 1 s later and is still remembered.
    Advance(179000);
    Whisper(u"Ann", u"4");
    EXPECT_EQ(s_fakes.sounds.size(), 3u);
    EXPECT_EQ(ChatLogWhispererCount(), 2u);
    Advance(999);
    Whisper(u"Bo", u"5");
    EXPECT_EQ(s_fakes.sounds.size(), 3u);
    Advance(180000);
    Whisper(u"Bo", u"6");
    EXPECT_EQ(s_fakes.sounds.size(), 4u);
}

TEST_F(ChatWhisper, ChatResultsAndNotices) {
    StartGreeted();
    ChatEditEnable();
    // 46: 118 names the receiver first, then the result; 2 records the reply target.
    PushAuth({13, 118, 5, (uintptr_t)u"Dee", (uintptr_t)u"later"});
    ASSERT_TRUE(WaitMessage(GC_APP_TEXT_PAIR, 1));
    Run();
    const std::u16string result118 = TextEncode(1646, TEXT_PARAM_NUM1, 5u, TEXT_PARAM_LITERAL1, u"Dee",
                                                TEXT_PARAM_LITERAL1 + 1, u"later", 0u);
    EXPECT_EQ(LinesOf(10), (std::vector<std::u16string>{Coded(1917, u"Dee"), result118}));
    EXPECT_EQ(Utf8(ChatEditGetLastWhisperName()), "Dee");
    // 123 logs in again and shows nothing; 231 warns the account's timer; 3 has no text.
    PushAuth({13, 123, 0, (uintptr_t)u"", (uintptr_t)u""});
    PushAuth({13, 231, 7, (uintptr_t)u"a", (uintptr_t)u"b"});
    PushAuth({13, 3, 0, (uintptr_t)u"x", (uintptr_t)u"y"});
    ASSERT_TRUE(WaitMessage(GC_APP_TEXT_PAIR, 4));
    Run();
    EXPECT_EQ(s_fakes.logins, 1u);
    const std::vector<std::u16string> lines = LinesOf(10);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], TextEncode(83574, TEXT_PARAM_NUM1, 7u, TEXT_PARAM_LITERAL1, u"a", TEXT_PARAM_LITERAL1 + 1, u"b", 0u));
    bool warned = false;
    for (const Heard& h : s_heard)
        warned |= h.msg == UI_MSG_ACCOUNT_TIMER_WARNING && h.words == std::vector<uintptr_t>{0, 0, 1};
    EXPECT_TRUE(warned);

    // 47 (no poster): a notice on channel 13 when its value is not 0.
    const u32 zero = 0, one = 1;
    Post(47, &zero, 4);
    Post(47, &one, 4);
    EXPECT_EQ(LinesOf(13), (std::vector<std::u16string>{Coded(1925)}));
    // 48: the stored message's sender; 50: the count, and a warning from 30 on.
    const u8 key[16] = {4, 2};
    PushAuth({18, 2, 0x00010002, (uintptr_t)key, (uintptr_t)u"Eve", (uintptr_t)u"Fay", (uintptr_t)u"text"});
    ASSERT_TRUE(WaitMessage(GC_APP_STORED_MESSAGE));
    Run();
    const u32 thirty = 30;
    Post(GC_APP_STORED_BATCH, &thirty, 4);
    // 49 (no poster): code 0 is text 1890, another code its result text.
    u8 denied[4 + 40 + 8] = {};
    memcpy(denied + 44, u"Gil", 8);
    Post(49, denied, sizeof(denied));
    denied[0] = 36;
    Post(49, denied, sizeof(denied));
    const std::vector<std::u16string> after = LinesOf(10);
    ASSERT_EQ(after.size(), 8u);
    EXPECT_EQ(after[3], Coded(1891, u"Eve"));
    EXPECT_EQ(after[4], TextEncode(1892, TEXT_PARAM_NUM1, 30u, 0u));
    EXPECT_EQ(after[5], Coded(1926));
    EXPECT_EQ(after[6], Coded(1890, u"Gil"));
    EXPECT_EQ(after[7], Coded(499, u"Gil"));
    GcClearStoredMessages();
}

TEST_F(ChatWhisper, RecordsTooShortAreRefusedAndTextsCutAtTheRecordsEnd) {
    StartGreeted();
    ChatLogDeliverWhispers();
    FriendStart();
    u8 bytes[64] = {};
    struct Row {
        u32 kind, size;
    };
    const Row rows[] = {{45, 43}, {46, 7}, {47, 3}, {48, 15}, {49, 43}, {50, 0},
                        {38, 23}, {39, 19}, {40, 41}, {44, 19}};
    for (const Row& r : rows)
        Post(r.kind, bytes, r.size);
    EXPECT_TRUE(s_lines.empty());
    EXPECT_GE(LogCount("too short"), 10u);
    // Category 5 for a name without a record is logged and left out.
    GcFriendRecord rec{};
    rec.value = 5;
    StrCopy(rec.friendName, u"Nobody", 20);
    PostRecord(GC_APP_FRIEND_REQUEST, rec);
    EXPECT_EQ(FriendFindByFriendName(u"Nobody"), nullptr);
    EXPECT_TRUE(Logged("category 5"));
    // A whisper whose text has no terminator inside the record ends with the record.
    u8 whisper[44 + 6] = {};
    memcpy(whisper + 4, u"Ann", 6);
    memcpy(whisper + 44, u"abc", 6);
    Post(45, whisper, sizeof(whisper));
    EXPECT_EQ(LinesOf(14), (std::vector<std::u16string>{Coded(1645, u"Ann", u"abc")}));
    // Units below the line feed in a sender's text cannot break the coded line.
    u8 odd[44 + 8] = {};
    memcpy(odd + 4, u"Bo", 4);
    const char16_t text[] = {u'a', 1, 3, 0};
    memcpy(odd + 44, text, 8);
    Post(45, odd, sizeof(odd));
    EXPECT_EQ(LinesOf(14).back(), Coded(1645, u"Bo", u"a  "));
    FriendStop();
}

TEST_F(ChatWhisper, GameListCensorsOnlyAfterItsDownload) {
    // The list's chunks but the last: the download ends when the test pushes it.
    std::vector<std::string> chunks =
        CbChatFilterChunks(CbChatFilterProfile({{"gloom", "Censor"}, {"doom", "Suppress, Word"}}));
    ASSERT_EQ(chunks.back(), "");
    chunks.pop_back();
    m_script.filterChunks = chunks;
    StartGreeted();
    PrefSetFilterMode(1);
    ChatLogDeliverWhispers();
    ASSERT_TRUE(WaitRequests(35, 1));
    Settle(50);
    Whisper(u"Ann", u"gloomy doom");
    PushAuth({23, 0, (uintptr_t)""});
    ASSERT_TRUE(WaitMessage(GC_APP_CHAT_FILTER));
    EXPECT_EQ(GcGetChatFilterStatus(), 0);
    Whisper(u"Ann", u"gloomy doom");
    Whisper(u"Ann", u"gloomy day");
    EXPECT_EQ(LinesOf(14), (std::vector<std::u16string>{Shown(u"Ann", u"gloomy doom"), Shown(u"Ann", u"-----y day")}));
    PrefSetFilterMode(0);
}
