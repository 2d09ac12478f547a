// The guild's invite editor over the carried gold the sandbox gives (0x13f) and the guild client:
// a name typed enables the button; too little gold shows the kind's short-gold text with the
// missing amount and sends nothing; enough asks for confirmation with the cost, and only the
// acceptance sends the invitation; a second press replaces the box of the first; Enter presses.
#include "Engine/Controls/CtlEdit.h"
#include "Kx/Item/ItemCli.h"
#include "Tests/Kx/Ui/Social/Guild/GuildFixture.h"

namespace GuildInviteEditTests {

namespace {

using namespace GuildUiTest;

class GuildInviteEditTest : public Fixture {
public:
    GuildInviteEditTest() {
        u32 count = 0;
        const ProtoHandler* handlers = ItemCliGetHandlers(&count);
        GcRowsSetHandlers(GC_ROWS_ITEM, handlers, count);
    }
    ~GuildInviteEditTest() override { GcRowsSetHandlers(GC_ROWS_ITEM, nullptr, 0); }
    void AddGold(u32 amount) {
        const u32 want = ItemCliGetGold() + amount;
        SbGameScript script;
        std::string fault;
        // The player's own inventory (1) comes first.
        const std::string inventory = m_inventory ? "" : "0x143 1 0\n";
        m_inventory = true;
        ASSERT_TRUE(SbGameScriptParse(inventory + "0x13f 1 " + std::to_string(amount) + "\n", &script, &fault)) << fault;
        m_sandbox.SetGameScript(script, false);
        m_sandbox.PlayGameScript();
        ASSERT_TRUE(ChatTest::Fixture::Pump([&] { return ItemCliGetGold() == want; }));
    }
    FrameId Editor(u32 kind) {
        if (m_editor)
            FrameDestroy(m_editor);
        m_editor = FrameCreate(m_frame, 0, 9, GuildInviteEditProc, kind, nullptr);
        FrameSetRect(m_editor, {0, 0}, {400, 22});
        return m_editor;
    }
    void Type(const char16_t* name) {
        const FrameId edit = FrameGetChild(m_editor, GUILD_INVITE_EDIT_CHILD_NAME);
        CtlEditSetText(edit, name);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    FrameId Button() const { return FrameGetChild(m_editor, GUILD_INVITE_EDIT_CHILD_BUTTON); }
    void Push() { FrameSendMessage(Button(), CTL_BTN_MSG_CLICK, 0, 0); }
    FrameId m_editor = 0;
    bool m_inventory = false;
};

Coded Asked(u32 text, u32 amount, const char16_t* name) {
    const Coded formatted = C(ItemCliFormatAmount(amount, 0));
    return C(TextEncode(text, TEXT_PARAM_SEGMENT1, formatted.c_str(), TEXT_PARAM_LITERAL1 + 1, name, 0u));
}

}  // namespace

TEST_F(GuildInviteEditTest, ShortGoldRefusesAndEnoughAsksBeforeSending) {
    Play(std::string(GUILD_RECORDS) + "0x117 3 [1] 4\n0x11b\n");
    AddGold(99);
    Editor(2);
    EXPECT_FALSE(FrameIsEnabled(Button()));
    Type(u"Newbie");
    EXPECT_TRUE(FrameIsEnabled(Button()));
    Push();
    EXPECT_EQ(s_seen.boxes, std::vector<Coded>{Asked(28233, 1, u"Newbie")});
    const FrameId first = FrameGetChild(m_editor, GUILD_INVITE_EDIT_CHILD_ERROR);
    EXPECT_NE(first, 0u);
    // A second press (Enter in the box) takes the first box away before its own.
    FrameNotifyParent(FrameGetChild(m_editor, GUILD_INVITE_EDIT_CHILD_NAME), CTL_EDIT_NOTIFY_ENTER, 0, 0);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_EQ(s_seen.boxes.size(), 2u);
    Settle(30);
    EXPECT_TRUE(Sent(0xb4).empty());

    // With the gold: the confirmation names the cost; declined, nothing goes; accepted, the
    // invitation goes out once and the box empties.
    AddGold(1);
    s_seen.boxes.clear();
    Push();
    EXPECT_EQ(s_seen.boxes, std::vector<Coded>{Asked(525, 100, u"Newbie")});
    FrameDestroy(FrameGetChild(m_editor, GUILD_INVITE_EDIT_CHILD_CONFIRM));
    Settle(30);
    EXPECT_TRUE(Sent(0xb4).empty());
    Push();
    FrameNotifyParent(FrameGetChild(m_editor, GUILD_INVITE_EDIT_CHILD_CONFIRM), 11, 0, 0);
    ASSERT_TRUE(WaitRequests(0xb4, 1, 0));
    const std::vector<SbGcRequest> sent = Sent(0xb4);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::u16string((const char16_t*)(sent[0].msg.data() + 8)), u"Newbie");
    EXPECT_EQ((u8)sent[0].msg[72], 2);  // kind 2, a member
    EXPECT_FALSE(FrameIsEnabled(Button()));
}

TEST_F(GuildInviteEditTest, AGuildIntoTheAllianceAsksWithItsCost) {
    Play(std::string(GUILD_RECORDS) + "0x117 3 [1] 5\n0x11b\n");
    AddGold(1000);
    Editor(0);
    Type(u"Beta");
    Push();
    EXPECT_EQ(s_seen.boxes, std::vector<Coded>{Asked(523, 1000, u"Beta")});
    // A guest (kind 1) costs 100 too and asks with its own text.
    Editor(1);
    s_seen.boxes.clear();
    Type(u"Gus");
    Push();
    EXPECT_EQ(s_seen.boxes, std::vector<Coded>{Asked(524, 100, u"Gus")});
}

// The roster gives the editor to the categories of invited players and guests by rank and level.
TEST_F(GuildInviteEditTest, RosterCategoriesHoldTheEditorForThoseWhoMayInvite) {
    Play("0x120 3 [1] \"Alpha\" \"ALP\" 39 2 1 2 3 4 5 600 7 1 50 44 33 22 0\n0x117 3 [1] 4\n0x11b\n");
    Open();
    EXPECT_NE(CategoryItem(1, GUILD_CATEGORY_ITEM_EDITOR), 0u);
    EXPECT_EQ(CategoryItem(2, GUILD_CATEGORY_ITEM_EDITOR), 0u);  // level 39: no guests yet
    Play("0x125 3 40\n");
    EXPECT_NE(CategoryItem(2, GUILD_CATEGORY_ITEM_EDITOR), 0u);
}

}  // namespace GuildInviteEditTests
