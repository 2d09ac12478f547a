// The account family end to end: messages the sandbox's game server plays from a session script
// reach the account client through the game channel, their counted lists as the script wrote
// them.
#include "Kx/Account/Account.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"
#include "Tools/Sandbox/SbGameScript.h"

namespace AccountScriptTests {

namespace {

u32 s_taken;
// Indexed directly by message id, so the ids in the account table have to stay below 0x20.
MsgHandler s_real[0x20];
// The id is the first four bytes of the message; it picks the real handler, whose result is passed
// on unchanged, so the wrapping adds nothing but the count.
u32 Counted(const void* msg, void* arg) {
    u32 id;
    memcpy(&id, msg, 4);
    ++s_taken;
    return s_real[id](msg, arg);
}

class AccountScript : public GcTest::Fixture {
public:
    std::vector<ProtoHandler> m_wrapped;
    AccountScript() {
        s_taken = 0;
        u32 count = 0;
        const ProtoHandler* handlers = AccountCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i) {
            s_real[handlers[i].id] = handlers[i].handler;
            m_wrapped.push_back({handlers[i].id, Counted});
        }
        // Registered only once m_wrapped is full, because push_back can move the array that data()
        // points to.
        GcRowsSetHandlers(GC_ROWS_ACCOUNT, m_wrapped.data(), count);
    }
    ~AccountScript() override {
        // Stop comes first, and the rows are cleared while m_wrapped still exists, since members
        // are destroyed after this body.
        Stop();
        GcRowsSetHandlers(GC_ROWS_ACCOUNT, nullptr, 0);
        if (m_context) {
            Run();
            AccountCliReset();
        }
    }
};

}  // namespace

TEST_F(AccountScript, MessagesOfTheFamilyArrive) {
    SbGameScript script;
    std::string fault;
    ASSERT_TRUE(SbGameScriptParse("0x0f 5 10 3\n"
                                  "0x1a 9 1 2 3\n"
                                  "0x1a 4\n"
                                  "0x1b\n"
                                  "0x1d [0 0 0 0x10]\n",
                                  &script, &fault))
        << fault;
    m_sandbox.SetGameScript(script, true);
    StartGameReady();
    // Five script lines make five messages; waiting for fewer would let the checks run before the
    // last ones arrive.
    ASSERT_TRUE(Pump([] { return s_taken >= 5; }));
    // The script's 10 and 3 for feature 5 leave 7.
    EXPECT_EQ(AccountCliFeatureGetRemaining(5), 7u);
    u32 words = 0;
    const u32* items = AccountCliGetItemUnlockBits(&words);
    ASSERT_EQ(words, 1u);
    EXPECT_EQ(items[0], (1u << 9) | (1u << 4));
    const u32* skills = AccountCliGetSkillUnlockBits(&words);
    ASSERT_EQ(words, 4u);
    EXPECT_EQ(skills[3], 0x10u);
    EXPECT_TRUE(AccountCliUnlocksReceived());
}

}  // namespace AccountScriptTests
