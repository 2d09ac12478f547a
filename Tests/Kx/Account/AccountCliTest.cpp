// The account client's messages, laid out as the transport decodes them (a 32-bit cell per
// number, texts of their field's units, counted lists), into its handlers on the test clock:
// features, timers and their warnings, the unlock sets and batches, and what a reset keeps.
#include <map>
#include <string>
#include <vector>

#include "Kx/Account/Account.h"
#include "Kx/Account/AccountMsgTables.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"

namespace AccountCliTests {

using namespace ChatTest;

namespace {

using Words = std::vector<u32>;
using W = std::vector<std::vector<uintptr_t>>;

// The name the fake item client gives an unlock: its index and code words.
std::vector<std::u16string> s_names;
void FakeUnlockName(u32 unlock, u32 flags, u32 count, const u32* codes, const char16_t** text, const char16_t** extra) {
    std::u16string name = u"unlock " + Wide(std::to_string(unlock)) + u"/" + Wide(std::to_string(flags)) + u":";
    for (u32 i = 0; i < count; ++i)
        name += u" " + Wide(std::to_string(codes[i]));
    s_names.push_back(name);
    *text = s_names.back().c_str();
    if (extra)
        *extra = u"extra";
}

class AccountCli : public ::testing::Test {
public:
    ClockScope m_clock{1000};
    Recorder m_recorder{UI_MSG_ACCOUNT_FEATURE, UI_MSG_ACCOUNT_FLAG_CLEARED, UI_MSG_UNLOCK_ITEM_REMOVED,
                        UI_MSG_UNLOCK_SKILL_REMOVED, UI_MSG_ACCOUNT_FLAG_SET, UI_MSG_ACCOUNT_FLAGS,
                        UI_MSG_UNLOCK_ITEM_SET, UI_MSG_UNLOCK_SKILL_ADDED, UI_MSG_UNLOCK_SKILLS, UI_MSG_ACCOUNT_TEXT,
                        UI_MSG_UNLOCKS_COMMITTED, UI_MSG_ACCOUNT_TIMER_REMOVED, UI_MSG_ACCOUNT_TIMER_HEAD,
                        UI_MSG_ACCOUNT_TIMER_WARNING};
    std::map<u32, MsgHandler> m_handlers;
    AccountCli() {
        s_names.clear();
        s_names.reserve(64);
        AccountModuleProcs procs{};
        procs.itemGetPvpUnlockName = FakeUnlockName;
        AccountSetModuleProcs(&procs);
        u32 count = 0;
        const ProtoHandler* handlers = AccountCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i)
            m_handlers[handlers[i].id] = handlers[i].handler;
    }
    ~AccountCli() override { AccountSetModuleProcs(nullptr); }
    // A message of number fields.
    void Send(u32 id, const Words& fields) {
        Words record = {id};
        record.insert(record.end(), fields.begin(), fields.end());
        ASSERT_TRUE(m_handlers.count(id));
        EXPECT_EQ(m_handlers[id](record.data(), nullptr), 1u);
        std::string fault;
        EXPECT_TRUE(AccountCliCheckInvariants(&fault)) << std::hex << id << ": " << fault;
    }
    // A message whose last field is a counted list (a struct array, or an array of max words).
    void SendList(u32 id, const Words& fields, const Words& list, u32 arrayMax = 0) {
        Words record = fields;
        record.push_back((u32)list.size());
        record.insert(record.end(), list.begin(), list.end());
        if (arrayMax)
            record.resize(fields.size() + 1 + arrayMax, 0);
        Send(id, record);
    }
    W Heard(u32 msg) {
        W out;
        for (const auto& h : m_recorder.Of(msg))
            out.push_back(h.words);
        return out;
    }
    std::u16string Name(u32 unlock) {
        const char16_t* text = nullptr;
        AccountCliGetPvpUnlockName(unlock, 0, &text, nullptr);
        return text;
    }
    bool ItemBit(u32 id) {
        u32 words = 0;
        const u32* bits = AccountCliGetItemUnlockBits(&words);
        return id / 32 < words && (bits[id / 32] >> (id % 32) & 1);
    }
    bool SkillBit(u32 id) {
        u32 words = 0;
        const u32* bits = AccountCliGetSkillUnlockBits(&words);
        return id / 32 < words && (bits[id / 32] >> (id % 32) & 1);
    }
};

}  // namespace

TEST_F(AccountCli, FeaturesSortedAndReplaced) {
    Send(0x0f, {5, 10, 3});
    Send(0x0f, {2, 1, 0});
    EXPECT_EQ(AccountCliFeatureGetRemaining(5), 7u);
    Send(0x0f, {5, 10, 12});  // used past the total
    EXPECT_EQ(AccountCliFeatureGetRemaining(5), 0u);
    EXPECT_EQ(AccountCliFeatureGetTotal(5), 10u);
    EXPECT_EQ(AccountCliFeatureGetTotal(2), 1u);
    EXPECT_EQ(AccountCliFeatureGetRemaining(9), 0u);
    EXPECT_EQ(Heard(UI_MSG_ACCOUNT_FEATURE), (W{{5, 10, 3}, {2, 1, 0}, {5, 10, 12}}));
    AccountCliReset();
    EXPECT_EQ(AccountCliFeatureGetTotal(5), 0u);
}

TEST_F(AccountCli, TimersWarnAndRestart) {
    const u32 start = TimeGetSeconds();
    EXPECT_EQ(AccountCliTimerGetHeadId(), ACCOUNT_NO_TIMER);
    // 40 minutes left: 2700 s is passed at once, without a warning.
    Send(0x14, {1, 2400, 2400});
    EXPECT_EQ(Heard(UI_MSG_ACCOUNT_TIMER_HEAD), (W{{1, 2400, 2400, start + 2400}}));
    // Another timer is no head: nothing heard.
    Send(0x14, {2, 500, 100});
    EXPECT_EQ(Heard(UI_MSG_ACCOUNT_TIMER_HEAD).size(), 1u);
    // Shortened to 1650 s after 700 s: the 1800 s warning, once.
    m_clock.Advance(700 * 1000);
    Send(0x15, {1, 1650});
    Send(0x15, {1, 1650});
    EXPECT_EQ(Heard(UI_MSG_ACCOUNT_TIMER_WARNING), (W{{1, 1650, 0}}));
    // A longer duration does not lengthen it.
    Send(0x15, {1, 5000});
    m_clock.Advance(1100 * 1000);
    Send(0x15, {1, 5000});
    EXPECT_EQ(Heard(UI_MSG_ACCOUNT_TIMER_WARNING), (W{{1, 1650, 0}, {1, 550, 0}}));
    // Removing the head restarts the next from its whole duration.
    Send(0x13, {7});
    Send(0x13, {1});
    const u32 now = TimeGetSeconds();
    EXPECT_EQ(Heard(UI_MSG_ACCOUNT_TIMER_REMOVED), (W{{1}}));
    EXPECT_EQ(Heard(UI_MSG_ACCOUNT_TIMER_HEAD).back(), (std::vector<uintptr_t>{2, 500, 0, start + 100}));
    EXPECT_EQ(AccountCliTimerGetHeadId(), 2u);
    // Its thresholds above 100 s were marked when it was set: 60 s is the first it announces.
    Send(0x15, {2, 50});
    EXPECT_EQ(Heard(UI_MSG_ACCOUNT_TIMER_WARNING).back(), (std::vector<uintptr_t>{2, 0, 0}));
    (void)now;
    AccountCliReset();
    EXPECT_EQ(AccountCliTimerGetHeadId(), ACCOUNT_NO_TIMER);
}

TEST_F(AccountCli, ItemUnlocksAndBatches) {
    SendList(0x19, {5, 0}, {1, 2});
    SendList(0x19, {5, 1}, {7, 8, 9});  // another count of values: the lookup gives the new ones
    EXPECT_EQ(Name(5), u"unlock 5/0: 7 8 9");
    SendList(0x19, {5, 1}, {4, 5, 6});  // the same count: overwritten in place
    EXPECT_EQ(Name(5), u"unlock 5/0: 4 5 6");
    const W set = Heard(UI_MSG_UNLOCK_ITEM_SET);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0][0], 5u);
    EXPECT_EQ(std::u16string((const char16_t*)set[0][1]), u"unlock 5/1: 1 2");
    // Not held: the constant record's values.
    EXPECT_NE(Name(6), u"unlock 6/0:");
    Send(0x11, {6});
    Send(0x11, {5});
    EXPECT_EQ(Heard(UI_MSG_UNLOCK_ITEM_REMOVED), (W{{5}}));
    EXPECT_FALSE(ItemBit(5));

    // A batch arriving out of order is found after its commit; the pending set waits till then.
    SendList(0x1a, {9}, {1});
    SendList(0x1a, {3}, {0});
    SendList(0x1a, {3}, {2, 2});  // the later of an id sent twice stays
    SendList(0x1a, {7}, {});
    EXPECT_FALSE(ItemBit(9));
    EXPECT_FALSE(AccountCliUnlocksReceived());
    Send(0x1b, {});
    EXPECT_TRUE(AccountCliUnlocksReceived());
    EXPECT_EQ(Heard(UI_MSG_UNLOCKS_COMMITTED).size(), 1u);
    EXPECT_EQ(Name(3), u"unlock 3/0: 2 2");
    EXPECT_EQ(Name(9), u"unlock 9/0: 1");
    EXPECT_EQ(Name(7), u"unlock 7/0:");
    Send(0x11, {3});
    EXPECT_EQ(Heard(UI_MSG_UNLOCK_ITEM_REMOVED).back(), (std::vector<uintptr_t>{3}));

    // Ids past the table are logged and left; a reset drops only the pending batch.
    SendList(0x19, {390, 0}, {1});
    SendList(0x1a, {400}, {1});
    EXPECT_FALSE(ItemBit(390));
    SendList(0x1a, {11}, {1});
    AccountCliReset();
    Send(0x1b, {});
    EXPECT_FALSE(ItemBit(11));
    EXPECT_FALSE(ItemBit(9));  // the empty batch emptied the live set
    SendList(0x19, {12, 1}, {});
    AccountCliReset();
    EXPECT_TRUE(ItemBit(12));
}

TEST_F(AccountCli, SkillUnlocksAndAccountFlags) {
    Send(0x1c, {100, 1});  // quiet
    Send(0x1c, {101, 0});
    EXPECT_TRUE(SkillBit(100));
    EXPECT_EQ(Heard(UI_MSG_UNLOCK_SKILL_ADDED), (W{{101}}));
    Send(0x12, {100});
    EXPECT_FALSE(SkillBit(100));
    EXPECT_EQ(Heard(UI_MSG_UNLOCK_SKILL_REMOVED), (W{{100}}));
    // Fewer words than before shorten the set: bits past it read clear.
    SendList(0x1d, {}, {0xFFFFFFFF, 1}, ACCOUNT_SKILL_WORDS);
    EXPECT_TRUE(SkillBit(31));
    EXPECT_TRUE(SkillBit(32));
    EXPECT_FALSE(SkillBit(101));
    EXPECT_EQ(Heard(UI_MSG_UNLOCK_SKILLS).size(), 1u);

    Send(0x17, {40, 2, 3, 4, 0});
    Send(0x17, {41, 0, 0, 0, 1});
    Send(0x10, {40});
    EXPECT_EQ(Heard(UI_MSG_ACCOUNT_FLAG_SET), (W{{40, 2, 3, 4}}));
    EXPECT_EQ(Heard(UI_MSG_ACCOUNT_FLAG_CLEARED), (W{{40}}));
    SendList(0x18, {}, {1, 2, 3}, ACCOUNT_FLAG_WORDS);
    EXPECT_EQ(Heard(UI_MSG_ACCOUNT_FLAGS).size(), 1u);
    // The live sets outlive a reset.
    AccountCliReset();
    EXPECT_TRUE(SkillBit(32));
}

// The text word points into the message only while the broadcast runs: the UI copies it then.
std::vector<std::u16string> s_texts;
i32 TextCopyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_ACCOUNT_TEXT) {
        const uintptr_t* words = (const uintptr_t*)wparam;
        s_texts.emplace_back(lparam ? (const char16_t*)words[0] : u"(no word)");
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(AccountCli, TextReachesTheUi) {
    s_texts.clear();
    const FrameId listener = FrameCreate(0, 0, 0, TextCopyProc, 0, nullptr);
    FrameRegisterBroadcast(listener, UI_MSG_ACCOUNT_TEXT);
    Words record(1 + ACCOUNT_TEXT_UNITS / 2 + 1, 0);
    record[0] = 0x16;
    const std::u16string text = u"Your trial ends soon";
    memcpy(&record[1], text.data(), text.size() * 2);
    m_handlers[0x16](record.data(), nullptr);
    FrameDestroy(listener);
    EXPECT_EQ(Heard(UI_MSG_ACCOUNT_TEXT).size(), 1u);
    EXPECT_EQ(s_texts, std::vector<std::u16string>{text});
}

}  // namespace AccountCliTests
