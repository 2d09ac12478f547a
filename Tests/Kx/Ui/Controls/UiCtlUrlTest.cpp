// The URL button: each of the 26 rows opens its page when clicked, by the row given at creation
// or later.
#include <string>
#include <vector>

#include "Base/Services/Url.h"
#include "Engine/Controls/CtlText.h"
#include "Kx/Ui/Controls/UiCtlUrl.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace {

// Checks that a URL button opens the right page by catching the broadcast a click causes. A
// listener frame under the root copies each announced address into this list, and the tests
// compare the list with the address built for the expected URL id. The list is shared by the
// tests, so it is emptied in SetUp and again before each row's click.
std::vector<std::string> s_urlOpened;

i32 UrlListenerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_OPEN_URL)
        s_urlOpened.emplace_back(reinterpret_cast<const char*>(wparam));
    return FrameDefProc(hdr, wparam, lparam);
}

// Built in the current language, so it matches a click only while that language stays the same.
std::string UrlOf(u32 urlId) {
    char url[256] = {};
    UrlBuildDefault(urlId, sizeof url, url);
    return url;
}

class UiCtlUrlTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        language = UrlGetLanguage();
        UrlSetLanguage(0);
        s_urlOpened.clear();
        // Child code 99 stays clear of the row numbers 0 to 25, which serve as child codes under
        // the same root.
        listener = FrameCreate(root, 0, 99, UrlListenerProc, 0, nullptr);
        FrameRegisterBroadcast(listener, UI_MSG_OPEN_URL);
    }
    void TearDown() override {
        DrawFixture::TearDown();
        UrlSetLanguage(language);
    }
    FrameId listener = 0;
    i32 language = 0;
};

TEST_F(UiCtlUrlTest, EachRowOpensItsPage) {
    // {URL id, label text id} by row.
    const u32 rows[UI_CTL_URL_ROWS][2] = {
        {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
        {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
        {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
        {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
    };
    for (u32 row = 0; row < UI_CTL_URL_ROWS; ++row) {
        s_urlOpened.clear();
        const FrameId button = FrameCreate(root, 0, row, UiCtlUrlProc, row, nullptr);
        FrameSendMessage(button, CTLTEXTBTN_MSG_CLICK, 0, 0);
        // Comparing the whole list also fails on a second broadcast from one click.
        EXPECT_EQ(s_urlOpened, std::vector<std::string>{UrlOf(rows[row][0])}) << row;
        EXPECT_EQ(UiCtlUrlGetRow(row).labelTextId, rows[row][1]) << row;
        FrameDestroy(button);
    }
}

TEST_F(UiCtlUrlTest, AnotherRowTakesOver) {
    const FrameId button = FrameCreate(root, 0, 1, UiCtlUrlProc, 0, nullptr);
    FrameSendMessage(button, UI_CTL_URL_MSG_SET, 11, 0);
    FrameSendMessage(button, CTLTEXTBTN_MSG_CLICK, 0, 0);
    // Row 11 replaces row 0 from creation: its URL id is 4, not 26.
    EXPECT_EQ(s_urlOpened, std::vector<std::string>{UrlOf(4)});
    // Row 26 is one past the last. The failed assertion ends the process with code 1, so it runs
    // in a child.
    const auto r = TestSupport::RunChild([&] { FrameSendMessage(button, UI_CTL_URL_MSG_SET, UI_CTL_URL_ROWS, 0); });
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("url < arrsize(s_urlInfo)"), std::string::npos) << r.output;
    FrameDestroy(button);
}

}  // namespace
