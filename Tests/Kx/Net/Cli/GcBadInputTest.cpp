// Malformed server messages: logged, refused or ignored, the connection closed where a
// descriptor or handler refuses, never a crash, archive file 10 intact.
#include "Tests/Kx/Net/Cli/GcFixture.h"

namespace GcBadInputTests {

using namespace GcTest;

namespace {

// Plain wire bytes of a message.
class Wire {
public:
    explicit Wire(u16 id) { U16(id); }
    Wire& U8(u8 v) {
        bytes += (char)v;
        return *this;
    }
    Wire& U16(u16 v) {
        bytes += (char)v;
        bytes += (char)(v >> 8);
        return *this;
    }
    Wire& U32(u32 v) {
        for (int i = 0; i < 4; ++i)
            bytes += (char)(v >> (8 * i));
        return *this;
    }
    Wire& Text(u32 units, char16_t c = u'x') {
        U16((u16)units);
        for (u32 i = 0; i < units; ++i)
            U16(c);
        return *this;
    }
    std::string bytes;
};

const std::string OLD_FILTER = "old filter words\n";

}  // namespace

using GcBadInput = Fixture;

// Messages whose descriptor or handler refuses them: the session closes, the waiting
// request ends with 7, nothing else happens.
TEST_F(GcBadInput, RefusedMessagesCloseTheSession) {
    struct Case {
        const char* name;
        std::string plain;
    };
    Wire over(26);
    over.U32(1).U8(12);
    for (u32 i = 0; i < 12; ++i)
        over.U8(1).U8(1);
    Wire unequal(31);
    unequal.U32(1).U16(2).U32(1).U32(2).U16(1).U32(1);
    Wire longText(4);
    longText.U32(1).Text(2048);
    const Case cases[] = {
        {"count above maximum", over.bytes},
        {"unknown id", Wire(99).U32(0).bytes},
        {"31 with unequal counts", unequal.bytes},
        {"text of 2,048 units", longText.bytes},
        {"garbage", std::string("\x13\x37\xFF\x00\x42garbage", 12)},
    };
    m_script.silent = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_messages.clear();
        StartGreeted();
        const u32 sent = Requests(7);
        GcDeleteCharacter(u"Aria");
        ASSERT_TRUE(WaitRequests(7, sent + 1));
        ASSERT_GE(m_sandbox.PushPlain(3, c.plain.data(), (u32)c.plain.size()), 1u);
        ASSERT_TRUE(WaitMessage(GC_APP_DELETE_CHARACTER));
        EXPECT_EQ(Find(GC_APP_DELETE_CHARACTER)->Word(0), 7u);
        EXPECT_NE(GcCheckSession(), 0);
        Stop();
    }
}

// Replies naming unknown transactions, or transactions that do not wait for them, are
// logged and ignored; a long text is cut at the field; a family-0 address is never used.
TEST_F(GcBadInput, IgnoredReplies) {
    m_script.silent = true;
    StartGreeted();
    PushAuth({3, 12345, 0});
    PushAuth({8, 12345, 1, (uintptr_t) "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 0});
    PushAuth({26, 12345, 0});
    Settle(100);
    EXPECT_TRUE(Logged("Result for transaction 12345 has no waiting request"));
    EXPECT_EQ(GcCheckSession(), 0);
    // A text of 2,047 units for kinds 22 and 24 is cut to the 20-unit field.
    const u8 id[16] = {1};
    const std::u16string text(2047, u'y');
    GcFriendRequestByName(u"Cato", u"Dara", 1);
    ASSERT_TRUE(WaitRequests(26, 1));
    PushAuth({4, RequestsOf(26)[0].Word(4), (uintptr_t)text.c_str()});
    PushAuth({3, RequestsOf(26)[0].Word(4), 0});
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_REQUEST));
    GcFriendRename(id, u"Eli");
    ASSERT_TRUE(WaitRequests(27, 1));
    PushAuth({4, RequestsOf(27)[0].Word(4), (uintptr_t)text.c_str()});
    PushAuth({3, RequestsOf(27)[0].Word(4), 0});
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_RENAME));
    const auto f = Find(GC_APP_FRIEND_REQUEST)->As<GcFriendRecord>();
    EXPECT_EQ(std::u16string(f.friendName), std::u16string(19, u'y'));
    const auto r = Find(GC_APP_FRIEND_RENAME)->As<GcFriendRenameRecord>();
    EXPECT_EQ(std::u16string(r.name), std::u16string(19, u'y'));
    // A travel reply with a family-0 address: the game connect ends with 5, unconnected.
    const u8 zero[16] = {};
    GcRequestTravel(3, 0, 0, 0, u"Cato", zero, zero, 0);
    ASSERT_TRUE(WaitRequests(41, 1));
    const NetAddress bad{};
    PushAuth({9, RequestsOf(41)[0].Word(4), 1, 2, (uintptr_t)&bad, 3});
    ASSERT_TRUE(WaitMessage(GC_APP_TRAVEL));
    const auto travel = Find(GC_APP_TRAVEL)->As<GcTravelRecord>();
    GcConnectGameServer(1, 2, &travel.address, 3, 4, 5);
    ASSERT_TRUE(WaitMessage(GC_APP_GAME_CONNECT));
    EXPECT_EQ(Find(GC_APP_GAME_CONNECT)->Word(0), 5u);
    EXPECT_EQ(m_sandbox.Preambles(0).size(), 0u);
}

// Chat-filter downloads that must leave file 10 as it is, yet end with status 0 and 51.
TEST_F(GcBadInput, FilterDownloadsLeaveTheFile) {
    const std::string data = FilterText(2000);
    const std::string big = FilterText(32769);
    const u32 crc = CrcCompute(0, data.data(), (u32)data.size());
    std::string corrupt = Compressed(data);
    for (size_t i = 4; i < corrupt.size(); i += 7)
        corrupt[i] ^= 0x5A;
    std::vector<std::string> endless;
    for (u32 i = 0; i < 20; ++i)
        endless.push_back(std::string(4096, (char)i));
    endless.push_back("");
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
    };
    const Case cases[] = {
        {"S = 32,769", Chunks(FilterHead(32769, CrcCompute(0, big.data(), (u32)big.size())) + Compressed(big))},
        {"wrong CRC", Chunks(FilterHead((u32)data.size(), crc ^ 1) + Compressed(data))},
        {"corrupt data", Chunks(FilterHead((u32)data.size(), crc) + corrupt)},
        {"endless chunks", endless},
        {"shorter than 8 bytes", {"abc", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_messages.clear();
        m_archive.Put(GC_CHAT_FILTER_FILE, OLD_FILTER);
        m_script.filterChunks = c.chunks;
        StartGreeted();
        ASSERT_TRUE(WaitMessage(GC_APP_CHAT_FILTER));
        EXPECT_EQ(GcGetChatFilterStatus(), 0);
        EXPECT_EQ(m_archive.Get(GC_CHAT_FILTER_FILE), OLD_FILTER);
        Stop();
    }
}

}  // namespace GcBadInputTests
