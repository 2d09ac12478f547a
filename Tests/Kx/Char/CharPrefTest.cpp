// The character's preferences over loopback: the preference module's character record goes to
// the game server as request 0x44 with the controlled character, and the server hands the last
// one back as message 0xb4 when the character next arrives. A change made while no character is
// current is kept and goes once one is.
#include <gtest/gtest.h>

#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Tests/Kx/Char/CharAgentEnv.h"

namespace CharPrefTests {

using namespace CharTest;

namespace {

constexpr u32 CHAR_FLAG = 49;  // a flag kept with the character

class PrefFixture : public CharAgentFixture {
public:
    PrefFixture() {
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        PrefSetCharStoreProc(CharCliSendPrefData);
        m_procs.prefApplyCharData = PrefApplyCharData;
        CharCliSetProcs(&m_procs);
    }
    ~PrefFixture() override {
        PrefSetCharStoreProc(nullptr);
        PrefUnload();
    }
    // The event context's clock moves on in steps of 100 ms (the preferences' timers run on it).
    void Wait(u32 ms) {
        for (u32 t = 0; t < ms; t += 100)
            Advance(100);
        Flush();
    }
    // The controlled character of an open session.
    void Control() {
        ASSERT_TRUE(AgentSetWorldDims(0, 0, 32768, 32768));
        AddChar(ME, CHAR_CLASS_PLAYER_BASE + PLAYER, 1000, 1000);
        ASSERT_EQ(AgTest::Deliver(AgTest::Msg(0x22).U(ME).U(1)), 1u);
        ASSERT_EQ(CharCliGetControlledAgent(), ME);
    }
    static bool CharWindowShown() {
        PrefWindow w;
        PrefGetWindow(PREF_WINDOW_CHAR_ONLY, &w);
        return (w.flags & PREF_WINDOW_VISIBLE) != 0;
    }
    // The record of a request 0x44 as the server decoded it: its count, then its bytes.
    static std::string Record(const SbGcRequest& r) {
        const u32 count = r.Word(4);
        EXPECT_LE(count, 256u);
        return r.msg.substr(8, count);
    }
    // A new login on a fresh game session: the server's locations return to their defaults
    // until the server's data arrives.
    void ComeBack() {
        AgentClearAll(1);
        Stop();
        GcTest::s_messages.clear();
        PrefResetServerPrefs();
        EXPECT_FALSE(CharWindowShown());
        EXPECT_EQ(PrefGetFlag(CHAR_FLAG), 0u);
        Play("");
    }
};

// A change of the character's window leaves after the windows' 30 s as 0x44, and returns as
// 0xb4 on the next arrival, showing the window again after the new login hid it.
TEST_F(PrefFixture, StoredWithTheCharacterAndBroughtBack) {
    Play("");
    Control();
    ASSERT_FALSE(CharWindowShown());
    const PrefWindow placed = {PREF_WINDOW_VISIBLE, 10, 20, 300, 400};
    PrefSetWindow(PREF_WINDOW_CHAR_ONLY, &placed);
    Wait(29500);
    Settle(50);
    EXPECT_EQ(Requests(0x44, 0), 0u);
    Wait(700);
    ASSERT_TRUE(WaitRequests(0x44, 1, 0));
    const std::string stored = Record(RequestsOf(0x44, 0)[0]);
    EXPECT_FALSE(stored.empty());

    ComeBack();
    ASSERT_TRUE(Pump([] { return CharWindowShown(); }));
    PrefWindow back;
    PrefGetWindow(PREF_WINDOW_CHAR_ONLY, &back);
    EXPECT_EQ(back.c, 300.0f);
    // Nothing changed since: nothing goes back.
    Wait(31000);
    Settle(50);
    EXPECT_EQ(Requests(0x44, 0), 1u);
}

// With no character the store is refused and the record stays dirty: it is tried every 3 s and
// goes as soon as a character is controlled, carrying the change.
TEST_F(PrefFixture, ChangeWithoutCharacterIsNotLost) {
    Play("");
    PrefSetFlag(CHAR_FLAG, 1);
    Wait(3100);
    Wait(3000);
    Settle(50);
    EXPECT_EQ(Requests(0x44, 0), 0u);
    Control();
    Wait(3100);
    ASSERT_TRUE(WaitRequests(0x44, 1, 0));
    Wait(6000);
    Settle(50);
    EXPECT_EQ(Requests(0x44, 0), 1u);

    ComeBack();
    ASSERT_TRUE(Pump([] { return PrefGetFlag(CHAR_FLAG) == 1; }));
}

}  // namespace

}  // namespace CharPrefTests
