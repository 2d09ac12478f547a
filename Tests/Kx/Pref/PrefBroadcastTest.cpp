// What the user interface hears: the broadcasts of the setters, read by a frame registered for
// them.
#include <vector>

#include "Tests/Engine/Frame/FrameTestEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"

namespace {

// Records what the preference setters broadcast and compares it with what each call should
// announce. SetUp loads the preferences, registers the root frame for the four change messages and
// gives it a handler that appends each one to m_heard. The tests then call setters and compare the
// list, order and repeats included.
struct Heard {
    u32 msg;
    uintptr_t pref;
    uintptr_t value;
    bool operator==(const Heard&) const = default;
};

class PrefBroadcastTest : public FrameTest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // Reloading before the frame is registered keeps anything sent while loading out of
        // m_heard.
        PrefTest::Reload();
        for (u32 msg : {UI_MSG_PREF_ENUM_CHANGED, UI_MSG_PREF_FLAG_CHANGED, UI_MSG_PREF_VALUE_CHANGED,
                        UI_MSG_PREF_WINDOW_CHANGED})
            FrameRegisterBroadcast(root, msg);
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
            // The range test relies on the four messages being numbered together, with the enum
            // message first and the window message last.
            if (hdr.msgId >= UI_MSG_PREF_ENUM_CHANGED && hdr.msgId <= UI_MSG_PREF_WINDOW_CHANGED) {
                // wparam points to two words, the preference and its new value; both are copied at
                // once, so m_heard does not depend on the payload lasting.
                const uintptr_t* payload = reinterpret_cast<const uintptr_t*>(wparam);
                m_heard.push_back({hdr.msgId, payload[0], payload[1]});
                return 0;
            }
            return FrameDefProc(hdr, wparam, lparam);
        };
    }
    void TearDown() override {
        PrefUnload();
        FrameFixture::TearDown();
    }
    std::vector<Heard> m_heard;
};

}  // namespace

TEST_F(PrefBroadcastTest, SettersBroadcastWhatChanged) {
    PrefSetFlag(18, 2);  // holds 1: nothing
    PrefSetFlag(18, 0);
    PrefSetEnum(PREF_ENUM_FPS_LIMIT, 3);
    PrefSetEnum(PREF_ENUM_FPS_LIMIT, 3);  // unchanged: nothing
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 3);
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 3);  // value broadcasts go out every time
    PrefSetString(PREF_STRING_EMAIL, u"x@example.com");  // strings are not broadcast
    // Value broadcasts carry the stored form: client value 3 of the sort method goes out as 7.
    const std::vector<Heard> expected = {{UI_MSG_PREF_FLAG_CHANGED, 18, 0},
                                         {UI_MSG_PREF_ENUM_CHANGED, PREF_ENUM_FPS_LIMIT, 3},
                                         {UI_MSG_PREF_VALUE_CHANGED, PREF_VALUE_SKILL_LIST_SORT_METHOD, 7},
                                         {UI_MSG_PREF_VALUE_CHANGED, PREF_VALUE_SKILL_LIST_SORT_METHOD, 7}};
    EXPECT_EQ(m_heard, expected);
}

TEST_F(PrefBroadcastTest, WindowsAndTheCharacterWindow) {
    PrefSetWindowVisible(PREF_WINDOW_CHAR_ONLY, true);
    ASSERT_EQ(m_heard.size(), 1u);
    EXPECT_EQ(m_heard[0].msg, UI_MSG_PREF_WINDOW_CHANGED);
    EXPECT_EQ(m_heard[0].pref, PREF_WINDOW_CHAR_ONLY);
    // For windows the second word is a pointer to the record. It is read after the setter has
    // returned, so the record must outlive the broadcast.
    const PrefWindow* sent = reinterpret_cast<const PrefWindow*>(m_heard[0].value);
    EXPECT_EQ(sent->flags & PREF_WINDOW_VISIBLE, PREF_WINDOW_VISIBLE);
    m_heard.clear();
    // Each character's data arrives with its window hidden first.
    PrefApplyCharData(0, nullptr);
    // Even empty data hides the window, which was visible, and that makes one broadcast.
    ASSERT_EQ(m_heard.size(), 1u);
    EXPECT_FALSE(PrefIsWindowVisible(PREF_WINDOW_CHAR_ONLY));
    PrefApplyCharData(0, nullptr);
    // The window is already hidden the second time, so nothing more is sent and the count stays at
    // 1.
    EXPECT_EQ(m_heard.size(), 1u);
}
