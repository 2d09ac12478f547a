// The vendor quantity box: what typing and the spinner give within its step and maximum, what
// the edit shows, and what it tells its parent.
#include <string>

#include "Engine/Controls/CtlEdit.h"
#include "Tests/Kx/Ui/Items/Vendor/VnTestEnv.h"

namespace VnQuantityTests {

using namespace VnTest;

class VnQuantityBox : public VendorFixture {
protected:
    FrameId m_box = 0;
    void SetUp() override { m_parent = FrameCreate(m_root, 0, 1, ParentProc, 0, nullptr); }
    void Open(u32 step, u32 max, u32 value) {
        if (m_box)
            FrameDestroy(m_box);
        const VnQuantityDesc desc{step, max, value};
        m_box = FrameCreate(m_parent, 0, 9, VnQuantityProc, (uintptr_t)&desc, nullptr);
        s_notified.clear();
    }
    FrameId Edit() { return FrameGetChild(m_box, VN_QUANTITY_CHILD_EDIT); }
    u32 Value() {
        u32 v = 0;
        FrameSendMessage(m_box, VN_QUANTITY_MSG_GET, 0, (uintptr_t)&v);
        return v;
    }
    std::u16string Shown() {
        char16_t text[16] = {};
        FrameSendMessage(Edit(), CTL_EDIT_MSG_GET_TEXT, 16, (uintptr_t)text);
        return text;
    }
    void Type(const char16_t* text) {
        FrameSendMessage(Edit(), CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, 0);
        FrameNotifyParent(Edit(), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    void Spin(bool up) { FrameNotifyParent(FrameGetChild(m_box, VN_QUANTITY_CHILD_SPINNER), up ? 7 : 6, 0, 0); }
    // The values the box told its parent.
    std::vector<u32> Told() {
        std::vector<u32> out;
        for (const Notified& n : s_notified)
            if (n.childId == 9 && n.notifyId == VN_QUANTITY_NOTIFY_CHANGED)
                out.push_back((u32)n.raw);
        return out;
    }
};

TEST_F(VnQuantityBox, StepOneMaxTen) {
    const struct {
        const char16_t* typed;  // null: a spin
        bool up;
        u32 from, value;
    } rows[] = {
        {u"250", false, 1, 10},   {u"abc", false, 5, 1}, {u"", false, 5, 1},    {u"7", false, 1, 7},
        {u"99999999999", false, 1, 10},                   {nullptr, false, 1, 1}, {nullptr, true, 10, 10},
        {nullptr, true, 4, 5},    {nullptr, false, 4, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.typed ? "typed" : row.up ? "up" : "down") << " from " << row.from);
        Open(1, 10, row.from);
        if (row.typed)
            Type(row.typed);
        else
            Spin(row.up);
        EXPECT_EQ(Value(), row.value);
        const std::vector<u32> told = row.value != row.from ? std::vector<u32>{row.value} : std::vector<u32>{};
        EXPECT_EQ(Told(), told);
        // A spin rewrites the box; typing leaves the player's text.
        if (!row.typed) {
            const std::string n = std::to_string(row.value);
            EXPECT_EQ(Shown(), std::u16string(n.begin(), n.end()));
        }
    }
}

TEST_F(VnQuantityBox, StepFiveMaxTwelve) {
    Open(5, 12, 10);
    Spin(true);  // 15 is past the maximum: the maximum itself
    EXPECT_EQ(Value(), 12u);
    EXPECT_EQ(Shown(), u"12");
    Spin(false);  // 7, rounded down to the step
    EXPECT_EQ(Value(), 5u);
    EXPECT_EQ(Shown(), u"5");
    Spin(false);  // below the step: the step
    EXPECT_EQ(Value(), 5u);
    Type(u"11");
    EXPECT_EQ(Value(), 10u);
    EXPECT_EQ(Shown(), u"11");  // typing is not rewritten until the box lets go
    FrameNotifyParent(Edit(), CTL_EDIT_NOTIFY_FOCUS_LOST, 0, 0);
    EXPECT_EQ(Shown(), u"10");
    EXPECT_EQ(Told(), (std::vector<u32>{12, 5, 10}));
    EXPECT_EQ(VnQuantityClamp(12, 5, 12), 12u);
    EXPECT_EQ(VnQuantityClamp(11, 5, 12), 10u);
}

TEST_F(VnQuantityBox, APageLoweringTheMaximumIsNotTold) {
    Open(1, 10, 8);
    EXPECT_EQ(Shown(), u"8");
    FrameSendMessage(m_box, VN_QUANTITY_MSG_SET_MAX, 4, 0);
    EXPECT_EQ(Value(), 4u);
    EXPECT_EQ(Shown(), u"4");
    FrameSendMessage(m_box, VN_QUANTITY_MSG_SET_VALUE, 3, 0);
    EXPECT_EQ(Value(), 3u);
    EXPECT_TRUE(Told().empty());
    // Without a descriptor the box shows 1.
    FrameDestroy(m_box);
    m_box = FrameCreate(m_parent, 0, 9, VnQuantityProc, 0, nullptr);
    EXPECT_EQ(Value(), 1u);
    EXPECT_EQ(Shown(), u"1");
}

}  // namespace VnQuantityTests
