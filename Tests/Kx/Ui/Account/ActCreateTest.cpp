// Account creation: the start page's create option opens the way to the e-mail page, whose four
// rules decide whether the create button may be pressed; the request runs behind the network
// box and its result (application message 13) closes the window, gives it back or shows the
// server's refusal. The rules against cases written out from their documented behaviour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcAccount.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Kx/Ui/Account/ActCreate.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Common/UiRuleMarks.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Support/UiWindowFixture.h"

namespace ActCreateTests {

namespace {

const char16_t* const PASSWORD = u"Zq7-Creation-Secret";
const char* const PASSWORD_NARROW = "Zq7-Creation-Secret";

std::vector<std::string> s_log;
std::vector<u32> s_notes;  // notifications the window raised

void Sink(u32, const char16_t* text) {
    std::string narrow;
    for (const char16_t* c = text; *c; ++c)
        narrow += (char)(*c < 0x80 ? *c : '?');
    s_log.push_back(narrow);
}

i32 RootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
        if (n->notifyId >= FRAME_NOTIFY_EX)
            s_notes.push_back(n->notifyId);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class ActCreateTest : public UiWindowFixture {
protected:
    void SetUp() override {
        s_log.clear();
        s_notes.clear();
        LogSinkAdd(Sink);
        SetRootProc(RootProc);
        UiWindowFixture::SetUp();
        m_root = Root();
        const i32 territory = -1;
        m_window = FrameCreate(m_root, 0, 1, ActCreateProc, (uintptr_t)&territory, nullptr);
    }
    void TearDown() override {
        FrameDestroy(m_root);
        GcTransDestroyAll();
        UiWindowFixture::TearDown();
        LogSinkRemove(Sink);
        for (const std::string& line : s_log)
            EXPECT_EQ(line.find(PASSWORD_NARROW), std::string::npos) << line;
    }

    FrameId Child(u32 id) const { return FrameGetChild(m_window, id); }
    FrameId Page(u32 id) const { return FrameGetChild(Child(ACT_CREATE_CHILD_EMAIL), id); }
    static void Type(FrameId edit, const char16_t* text) {
        ASSERT_TRUE(edit);
        for (const char16_t* c = text; *c; ++c) {
            const FrameKeyMsg key{*c, 0, 0};
            FrameMsgSend(FrameFromId(edit), FRAME_MSG_CHAR, (uintptr_t)&key, 0);
        }
    }
    static void Click(FrameId button) {
        ASSERT_TRUE(button);
        FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0);
    }
    static void Result(u32 code, u32 bytes = sizeof(GcCreateAccountRecord)) {
        GcCreateAccountRecord record{};
        record.result = code;
        const ActAppMessage msg{0, GC_APP_CREATE_ACCOUNT, bytes, &record};
        FrameMsgBroadcast(FRAME_MSG_APP_MESSAGE, (uintptr_t)&msg, 0);
    }
    bool Shown(u32 id) const { return Child(id) && FrameIsShown(Child(id)); }
    bool Enabled(u32 id) const { return Child(id) && FrameIsEnabled(Child(id)); }
    u32 Mark(u32 rule) const {
        HFrameImageList list = nullptr;
        u32 index = 0;
        CtlImageListGetImage(Page(ACT_CR_EMAIL_CHILD_MARK_FIRST + rule), &list, &index);
        if (list)
            HandleClose(list);
        return index;
    }
    // To the e-mail page with every field filled as the rules want, the repeats typed first.
    void FillEmailPage() {
        Click(FrameGetChild(Child(ACT_CREATE_CHILD_START), ACT_CREATE_START_CHILD_CREATE));
        Click(Child(ACT_CREATE_CHILD_NEXT));
        Type(Page(ACT_CR_EMAIL_CHILD_EMAIL_VERIFY), u"new@thornvale.example");
        Type(Page(ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY), PASSWORD);
        EXPECT_EQ(Mark(1), (u32)UI_RULE_MARK_FAILS) << "the address is still empty";
        Type(Page(ACT_CR_EMAIL_CHILD_EMAIL), u"new@thornvale.example");
        Type(Page(ACT_CR_EMAIL_CHILD_PASSWORD), PASSWORD);
    }

    FrameId m_root = 0, m_window = 0;
};

// The pages: the next button waits for the create option, the create button for the four rules;
// going back keeps the way to the e-mail page and its fields.
TEST_F(ActCreateTest, TheCreateOptionAndTheRulesOpenTheWay) {
    ASSERT_TRUE(Shown(ACT_CREATE_CHILD_START));
    EXPECT_FALSE(Child(ACT_CREATE_CHILD_EMAIL)) << "the e-mail page is made when first shown";
    EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_NEXT));
    EXPECT_TRUE(Shown(ACT_CREATE_CHILD_CANCEL));

    FillEmailPage();
    EXPECT_FALSE(Shown(ACT_CREATE_CHILD_START));
    EXPECT_TRUE(Shown(ACT_CREATE_CHILD_PREV));
    EXPECT_FALSE(Shown(ACT_CREATE_CHILD_CANCEL));
    for (u32 rule = 0; rule < ACT_CR_EMAIL_RULES; ++rule)
        EXPECT_EQ(Mark(rule), (u32)UI_RULE_MARK_HOLDS) << "rule " << rule;
    EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_CREATE));

    Click(Child(ACT_CREATE_CHILD_PREV));
    EXPECT_TRUE(Shown(ACT_CREATE_CHILD_START));
    EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_NEXT)) << "going back keeps the create option";
    Click(Child(ACT_CREATE_CHILD_NEXT));
    EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_CREATE)) << "the fields were kept";

    // Breaking a rule takes the create button away again.
    Type(Page(ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY), u"x");
    EXPECT_EQ(Mark(3), (u32)UI_RULE_MARK_FAILS);
    EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_CREATE));
}

// The request: behind the box, every child disabled; a refusal shows its box and gives the
// window back when it closes, a cancel gives it back at once, a short record is a refusal;
// success shows the notice, whose closing closes the window and logs out.
TEST_F(ActCreateTest, TheRequestEndsAsItsResultSays) {
    FillEmailPage();
    const u32 pending = GcPendingTransactionCount();
    Click(Child(ACT_CREATE_CHILD_CREATE));
    EXPECT_EQ(GcPendingTransactionCount(), pending + 1);
    EXPECT_TRUE(Child(ACT_CREATE_CHILD_NET_BOX));
    EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_PREV));

    Result(1);  // cancelled
    EXPECT_FALSE(Child(ACT_CREATE_CHILD_NET_BOX));
    EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_PREV));
    EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_CREATE));

    for (u32 bytes : {(u32)sizeof(GcCreateAccountRecord), 2u}) {
        SCOPED_TRACE(bytes);
        Click(Child(ACT_CREATE_CHILD_CREATE));
        Result(12, bytes);
        ASSERT_TRUE(Child(ACT_CREATE_CHILD_ERROR));
        EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_PREV)) << "disabled until the box closes";
        FrameNotifyParent(Child(ACT_CREATE_CHILD_ERROR), FRAME_NOTIFY_EX, 0, 0);
        FrameDestroy(Child(ACT_CREATE_CHILD_ERROR));
        EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_PREV));
        EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_CREATE)) << "the fields are intact";
    }

    Click(Child(ACT_CREATE_CHILD_CREATE));
    Result(0);
    ASSERT_TRUE(Child(ACT_CREATE_CHILD_DONE));
    EXPECT_TRUE(s_notes.empty());
    FrameNotifyParent(Child(ACT_CREATE_CHILD_DONE), FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ(s_notes, std::vector<u32>{ACT_CREATE_NOTIFY_CLOSED});
}

TEST_F(ActCreateTest, CancelClosesTheWindow) {
    Click(Child(ACT_CREATE_CHILD_CANCEL));
    EXPECT_EQ(s_notes, std::vector<u32>{ACT_CREATE_NOTIFY_CLOSED});
}

// The rules: the address needs a dot after the at sign here (the login accepts it without), a
// password needs 7 characters, each repeat counts only when its first field holds.
TEST(ActCrEmailRules, FourRules) {
    struct Case {
        const char16_t *email, *again, *password, *passwordAgain;
        u32 holds;
    };
    const Case cases[] = {
        {u"a@b.c", u"a@b.c", u"1234567", u"1234567", 0xF},
        {u"a@b", u"a@b", u"1234567", u"1234567", 0xC},
        {u"a@b.c", u"A@b.c", u"123456", u"123456", 0x1},
        {u"", u"", u"", u"", 0x0},
        {u"a@b.c", u"a@b.c", u"1234567", u"1234568", 0x7},
        {u"a b@c.d", u"a b@c.d", u"12345678", u"12345678", 0xC},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActCrEmailRules(c.email, c.again, c.password, c.passwordAgain), c.holds)
            << "case " << (&c - cases);
}

}  // namespace

}  // namespace ActCreateTests
