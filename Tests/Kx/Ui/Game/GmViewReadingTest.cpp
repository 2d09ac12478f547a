// The game view opens the book window as its child 10 when the server opens a book item: the
// floating dialogs close, the window is made once and hears each item; an opening without its
// item opens nothing.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmViewFixture.h"

namespace GmViewReadingTest {

std::vector<std::vector<uintptr_t>> s_opened;
u32 s_created = 0;

i32 BookProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        ++s_created;
    if (hdr.msgId == FRAME_MSG_EX) {
        const auto* w = reinterpret_cast<const uintptr_t*>(wparam);
        s_opened.push_back(std::vector<uintptr_t>(w, w + lparam));
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmViewReadingTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        procs.bookProc = BookProc;
        InstallProcs();
        s_opened.clear();
        s_created = 0;
        Open();
    }
};

TEST_F(GmViewReadingTest, TheServerOpensABookAsTheViewsChildTen) {
    Broadcast(UI_MSG_ITEM_NOTICE_136, {77, 4242});
    const FrameId book = FrameGetChild(view, 10);
    ASSERT_TRUE(book);
    EXPECT_EQ(s_created, 1u);
    Broadcast(UI_MSG_ITEM_NOTICE_136, {78, 0});
    EXPECT_EQ(FrameGetChild(view, 10), book);
    EXPECT_EQ(s_created, 1u);
    EXPECT_EQ(s_opened, (std::vector<std::vector<uintptr_t>>{{77, 4242}, {78, 0}}));
    // Without its item nothing is opened.
    FrameBroadcast(UI_MSG_ITEM_NOTICE_136, 0, 0);
    EXPECT_EQ(s_opened.size(), 2u);
}

}  // namespace GmViewReadingTest
