// The comm client: chat lines with player numbers turned into names, the typed lines sent to the
// sandbox's game server (the packed record of request 0x63) and kept in the ring, and the
// game server's message 0x105 that forwards one of them to the authentication server.
#include "Tests/Kx/Chat/ChatFixture.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Tools/Sandbox/SbGameScript.h"

using namespace ChatTest;

namespace {

class Comm : public Fixture {
public:
    Comm() {
        u32 count = 0;
        const ProtoHandler* handlers = CommCliGetHandlers(&count);
        GcRowsSetHandlers(GC_ROWS_COMM, handlers, count);
    }
    ~Comm() override {
        Stop();
        GcRowsSetHandlers(GC_ROWS_COMM, nullptr, 0);
    }
    // Plays script lines on the open game session.
    void Play(const std::string& text) {
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbGameScriptParse(text, &script, &fault)) << fault;
        m_sandbox.SetGameScript(script, false);
        ASSERT_EQ(m_sandbox.PlayGameScript(), 1u);
    }
};

std::u16string Repeat(char16_t c, size_t n) {
    return std::u16string(n, c);
}

}  // namespace

TEST(CommResultText, CodesOfChatRequests) {
    const u32 rows[][2] = {{2, 1646},   {118, 1646}, {23, 501},  {28, 715},  {31, 1275}, {36, 499},
                           {37, 500},   {44, 1268},  {52, 1922}, {53, 1920}, {54, 1921}, {55, 1918},
                           {65, 1924},  {91, 502},   {117, 1919}, {123, 1294}, {231, 83574}, {3, 0},
                           {0, 0},      {0xFFFFFFFF, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(CommCliGetResultTextId(r[0]), r[1]) << r[0];
}

TEST_F(Comm, PostedLinesNameTheirPlayersAndRefuseBadText) {
    ChatModuleProcs p = {};
    InstallFakes();
    p = ChatModules();
    p.playerGetName = [](u32 id) -> const char16_t* { return id == 7 ? TextEncode(9, TEXT_PARAM_LITERAL1, u"Zed", 0u) : nullptr; };
    ChatSetModuleProcs(&p);
    const std::u16string withPlayer = TextEncode(100, TEXT_PARAM_PLAYER1, 7u, 0u);
    CommCliPostText(3, withPlayer.c_str());
    const std::u16string name = TextEncode(9, TEXT_PARAM_LITERAL1, u"Zed", 0u);
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_EQ(s_lines[0], (Line{3, TextEncode(100, TEXT_PARAM_SEGMENT1, name.c_str(), 0u)}));
    // A channel past the last and a text that is no coded string are logged and dropped.
    CommCliPostText(15, withPlayer.c_str());
    const char16_t bad[] = {0x100 + 7, u'x', 0};
    CommCliPostText(2, bad);
    EXPECT_EQ(s_lines.size(), 1u);
    EXPECT_EQ(LogCount("refused"), 2u);
}

TEST_F(Comm, TypedLinesReachTheGameServerAndComeBackForForwarding) {
    StartGameReady();
    // A 200-unit line goes as its first 137 units in the 284-byte record.
    const std::u16string longLine = Repeat(u'a', 100) + Repeat(u'b', 100);
    CommCliSendText(longLine.c_str(), 5);
    ASSERT_TRUE(WaitRequests(0x63, 1, 0));
    const SbGcRequest sent = RequestsOf(0x63, 0)[0];
    ASSERT_EQ(sent.msg.size(), 284u);
    EXPECT_EQ(sent.Word(0), 0x63u);
    EXPECT_EQ(sent.Word(4), 5u);
    std::u16string text(138, 0);
    memcpy(text.data(), sent.msg.data() + 8, 276);
    EXPECT_EQ(text, Repeat(u'a', 100) + Repeat(u'b', 37) + u'\0');
    EXPECT_EQ(CommCliGetRingText(0), longLine);  // the ring keeps the whole line

    for (u32 n = 2; n <= 17; ++n)
        CommCliSendText(Wide("line" + std::to_string(n)).c_str(), 0);
    EXPECT_EQ(Utf8(CommCliGetRingText(0)), "line17");
    EXPECT_EQ(Utf8(CommCliGetRingText(15)), "line16");
    EXPECT_EQ(CommCliGetRingNext(), 1u);
    ASSERT_TRUE(WaitRequests(0x63, 17, 0));

    // 0x105 forwards a slot's text as authentication request 17; a bad index does nothing.
    Play("0x105 3\n0x105 16\n0x105 0xFFFFFFFF\n");
    ASSERT_TRUE(WaitRequests(17, 1));
    Settle(50);
    ASSERT_EQ(Requests(17), 1u);
    std::u16string forwarded(5, 0);
    memcpy(forwarded.data(), RequestsOf(17)[0].msg.data() + 4, 10);
    EXPECT_EQ(Utf8(forwarded), "line4");
    // Freed slots: nothing to forward; the index stays until the reset.
    CommCliFreeTexts();
    EXPECT_EQ(CommCliGetRingNext(), 1u);
    Play("0x105 3\n");
    Settle(50);
    EXPECT_EQ(Requests(17), 1u);
    CommCliSendText(u"again", 0);
    CommCliReset();
    EXPECT_EQ(CommCliGetRingNext(), 0u);
    EXPECT_EQ(CommCliGetRingText(1), nullptr);
}
