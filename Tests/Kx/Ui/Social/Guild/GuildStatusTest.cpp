// The guild's status page over the guild client fed by the sandbox's scripts: the message of the
// day read-only below the officers, edited by clicks and typing, kept from a message arriving
// while the officer types, given up on demotion, submitted as a guild transaction whose refusal
// shows its box while the panel keeps the guild client's message until the server reports the
// new one; and the history, latest event first.
#include "Engine/Controls/CtlEdit.h"
#include "Tests/Kx/Ui/Social/Guild/GuildFixture.h"

namespace GuildStatusTests {

namespace {

using namespace GuildUiTest;

class GuildStatusTest : public Fixture {
public:
    void Start(u32 rank, const std::string& more = "") {
        Play(std::string(GUILD_RECORDS) + "0x117 3 [1] " + std::to_string(rank) + "\n" + more + "0x11b\n");
        Open();
    }
    FrameId Motd() const { return FrameGetChild(Tab(GUILD_PAGE_STATUS), GUILD_STATUS_CHILD_MOTD); }
    FrameId MotdChild(u32 id) const { return FrameGetChild(Motd(), id); }
    std::u16string Message() const {
        std::u16string text(GUILD_ANNOUNCEMENT_UNITS, u'\0');
        CtlEditGetText(MotdChild(GUILD_MOTD_CHILD_EDIT), GUILD_ANNOUNCEMENT_UNITS, text.data());
        return text.c_str();
    }
    Coded Author() const { return CodedOf(MotdChild(GUILD_MOTD_CHILD_AUTHOR)); }
    void Click(u32 id) { FrameSendMessage(MotdChild(id), CTL_BTN_MSG_CLICK, 0, 0); }
    bool ReadOnly() const { return CtlEditIsReadOnly(MotdChild(GUILD_MOTD_CHILD_EDIT)); }
    // Shown and enabled states of Edit, Cancel and Submit.
    std::vector<int> Buttons() const {
        std::vector<int> out;
        for (u32 id : {GUILD_MOTD_CHILD_EDIT_BUTTON, GUILD_MOTD_CHILD_CANCEL, GUILD_MOTD_CHILD_SUBMIT})
            out.push_back(FrameIsShown(MotdChild(id)) * 2 + FrameIsEnabled(MotdChild(id)));
        return out;
    }
};

Coded By(const char16_t* author) {
    return C(TextEncode(579, TEXT_PARAM_LITERAL1, author, 0u));
}

}  // namespace

TEST_F(GuildStatusTest, BelowTheOfficersTheMessageIsReadOnly) {
    Start(3, "0x12e \"Hello all\" \"Lea\"\n");
    EXPECT_EQ(Message(), u"Hello all");
    EXPECT_EQ(Author(), By(u"Lea"));
    EXPECT_TRUE(ReadOnly());
    EXPECT_EQ(Buttons(), (std::vector<int>{0, 0, 0}));
    // An empty message shows an empty author line.
    Play("0x12e \"\" \"Lea\"\n");
    EXPECT_EQ(Author(), C(TextEncodeId(0)));
}

TEST_F(GuildStatusTest, OfficersEditAndSubmitThroughATransaction) {
    Start(4, "0x12e \"Hello all\" \"Lea\"\n");
    EXPECT_EQ(Buttons(), (std::vector<int>{3, 2, 2}));  // Edit enabled, Cancel and Submit not
    Click(GUILD_MOTD_CHILD_EDIT_BUTTON);
    EXPECT_FALSE(ReadOnly());
    EXPECT_EQ(Buttons(), (std::vector<int>{2, 3, 3}));
    EXPECT_EQ(Author(), C(TextEncodeId(578)));
    CtlEditSetText(MotdChild(GUILD_MOTD_CHILD_EDIT), u"Raid at eight");
    // A message arriving while the officer types stays out of the box.
    Play("0x12e \"Other news\" \"Bo\"\n");
    EXPECT_EQ(Message(), u"Raid at eight");
    EXPECT_EQ(Author(), C(TextEncodeId(578)));

    // Enter in the box submits; the server refuses the first submission.
    Play("on 0xbd send 0x131 1 26\n");
    FrameNotifyParent(MotdChild(GUILD_MOTD_CHILD_EDIT), CTL_EDIT_NOTIFY_ENTER, 0, 0);
    ASSERT_TRUE(WaitRequests(0xbd, 1, 0));
    const std::vector<SbGcRequest> sent = Sent(0xbd);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Word(4), 1u);  // the transaction
    EXPECT_EQ(std::u16string((const char16_t*)(sent[0].msg.data() + 8)), u"Raid at eight");
    // Until the server reports a message, the panel shows the guild client's.
    EXPECT_TRUE(ReadOnly());
    EXPECT_EQ(Message(), u"Other news");
    EXPECT_EQ(Author(), By(u"Bo"));
    ASSERT_TRUE(ChatTest::Fixture::Pump([] { return !s_seen.boxes.empty(); }));
    EXPECT_EQ(s_seen.boxes, std::vector<Coded>{C(TextEncode(617, TEXT_PARAM_SEGMENT1, TextEncodeId(100298),
                                                            TEXT_PARAM_LITERAL1 + 1, u"", TEXT_PARAM_NUM1, 26u, 0u))});
    // The server's report shows the new message and its author.
    Play("0x12e \"Raid at eight\" \"Rowan Ash\"\n");
    EXPECT_EQ(Message(), u"Raid at eight");
    EXPECT_EQ(Author(), By(u"Rowan Ash"));

    // Cancel brings the guild client's message back.
    Click(GUILD_MOTD_CHILD_EDIT_BUTTON);
    CtlEditSetText(MotdChild(GUILD_MOTD_CHILD_EDIT), u"Half typed");
    Click(GUILD_MOTD_CHILD_CANCEL);
    EXPECT_EQ(Message(), u"Raid at eight");
    EXPECT_TRUE(ReadOnly());
}

TEST_F(GuildStatusTest, DemotionGivesUpTheEdit) {
    Start(5, "0x12e \"Hello all\" \"Lea\"\n");
    Click(GUILD_MOTD_CHILD_EDIT_BUTTON);
    CtlEditSetText(MotdChild(GUILD_MOTD_CHILD_EDIT), u"Half typed");
    Play("0x11c 3\n");
    EXPECT_TRUE(ReadOnly());
    EXPECT_EQ(Message(), u"Hello all");
    EXPECT_EQ(Author(), By(u"Lea"));
    EXPECT_EQ(Buttons(), (std::vector<int>{0, 0, 0}));
    // Promoted again: Edit comes back.
    Play("0x11c 4\n");
    EXPECT_EQ(Buttons(), (std::vector<int>{3, 2, 2}));
}

TEST_F(GuildStatusTest, HistoryShowsTheLatestEventFirst) {
    std::string events;
    for (int i = 0; i < 5; ++i)
        events += "0x11e " + std::to_string(0x03000000 + 40000 + i) + " \"\"\n";
    Start(3, events);
    auto order = [this] {
        std::vector<u32> codes;
        const FrameId list = CtlViewGetPage(FrameGetChild(FrameGetChild(Tab(GUILD_PAGE_STATUS), GUILD_STATUS_CHILD_HISTORY),
                                                          GUILD_HISTORY_CHILD_EVENTS));
        FrameId item = 0;
        u32 code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            codes.push_back(code);
            const u32 at = code;
            item = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, at, &item, &code);
        }
        return codes;
    };
    EXPECT_EQ(order(), (std::vector<u32>{4, 3, 2, 1, 0}));
    Play("0x11e 50000 \"\"\n");
    EXPECT_EQ(order(), (std::vector<u32>{5, 4, 3, 2, 1, 0}));
}

}  // namespace GuildStatusTests
