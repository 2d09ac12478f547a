// The chat window and the friends list as the player sees them: drawn by the real back end in an
// offscreen window of 1,024 x 768 on Mesa, with the content builder's art, forms and English
// texts. The chat window is open on its whisper tab (the recipient "Ann" typed) over eight lines
// of three channels; the friends list, a floating dialog with its title, holds two groups (the
// client's own lists 3 and 4) below the player's name and status. One frame, once the art has
// arrived, is compared with the reference kept beside this file (Golden/GmSocialWindows.png):
// every channel within 8 on at least 99.5% of the pixels. THV_UPDATE_GOLDEN=1 writes the
// reference again (look at it before it is kept).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Chat/Chat.h"
#include "Kx/Friend/Friend.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/GmFriends.h"
#include "Kx/Ui/Social/GmSocial.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Kx/Ui/DrawnWindowFixture.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbStartFiles.h"
#include "Tools/ContentBuilder/CbStringFile.h"

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 CLEAR = 0xFF28303C;
constexpr u32 TEXT_SAID = 1643, TEXT_LITERAL = 8;
constexpr u32 COMM_ALL = 3, COMM_GUILD = 0, COMM_TEAM = 11;
constexpr u32 CHAT_CHILD_NAME = 2, CHAT_CHILD_TABS = 5, TAB_WHISPER = 5;
// The texts the two windows show, in ranges of ids: each id our content has a text for is put in
// the text cache.
constexpr u32 TEXT_RANGES[][2] = {{8, 8},         {439, 445},       {484, 498},     {714, 730},
                                  {1275, 1275},   {1643, 1644},     {2067, 2067},   {16194, 16194},
                                  {27504, 27504}, {36304, 36304},   {59771, 59772}, {87531, 87532},
                                  {100270, 100270}};

class GmSocialScreenshotGlTest : public DrawnWindowFixture {
protected:
    GmSocialScreenshotGlTest() : DrawnWindowFixture(WIDTH, HEIGHT) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawnWindowFixture::SetUp());
        ChatStart();
        FriendStart();
        CacheTexts(TEXT_RANGES);
        GmUiProcs p{};
        p.missionGetPlayerId = [] { return 1u; };
        p.charPlayerGetName = [](u32) -> const char16_t* { return u"Rowan Ash"; };
        GmSetUiProcs(&p);
    }
    void StopModules() override {
        GmSetUiProcs(nullptr);
        FriendStop();
        ChatStop();
    }
    GoldenImage::Rgb Frame() { return TestSupport::InterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR); }
    GoldenImage::Rgb SettledFrame() { return TestSupport::SettledInterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR); }
    // A line of a player on a channel, as the chat client logs it and the root hears it.
    static void Say(u32 commType, const char16_t* name, const char16_t* message) {
        const std::u16string coded = TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL1, message, 0u);
        const uintptr_t words[4] = {commType, (uintptr_t)coded.c_str(), (uintptr_t)name, (uintptr_t)u""};
        ChatLogAdd(TextEncode(TEXT_SAID, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_SEGMENT1 + 1, coded.c_str(), 0u),
                   commType);
        FrameBroadcast(UI_MSG_CHAT_NAMED_TEXT, (uintptr_t)words, 4);
    }

};

}  // namespace

TEST_F(GmSocialScreenshotGlTest, TheOpenChatWindowAndTheFriendsListMatchTheirReference) {
    const FrameId chat = FrameCreate(root, 0, 12, GmChatProc, 0, u"Chat");
    FrameSetRect(chat, {16, 16}, {500, 300});
    FrameSendMessage(chat, GM_CHAT_MSG_OPEN, 0, 0);
    FrameNotifyParent(FrameGetChild(chat, CHAT_CHILD_TABS), CTLPAGE_NOTIFY_SELECT, TAB_WHISPER, 0);
    const FrameId recipient = FrameGetChild(chat, CHAT_CHILD_NAME);
    CtlEditSetText(recipient, u"Ann");
    FrameNotifyParent(recipient, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    const struct {
        u32 comm;
        const char16_t *name, *message;
    } lines[] = {
        {COMM_ALL, u"Ann Lee", u"Anyone for the river crossing?"},
        {COMM_TEAM, u"Bram", u"Wait at the gate."},
        {COMM_GUILD, u"Cato", u"Guild hall at eight."},
        {COMM_ALL, u"Dara", u"Selling [Fire Arrows;OQ] cheap"},
        {COMM_TEAM, u"Bram", u"Pull the archers first."},
        {COMM_ALL, u"Eli", u"<b>bold</b> words stay words"},
        {COMM_GUILD, u"Fenn", u"Welcome back, Cato!"},
        {COMM_TEAM, u"Ann Lee", u"Ready."},
    };
    for (const auto& l : lines)
        Say(l.comm, l.name, l.message);

    FriendAdd(u"Moss", u"Moss", 3);
    FriendAdd(u"Ada", u"Ada", 3);
    FriendAdd(u"Wren", u"Wren", 4);
    const FrameId friends = FrameCreate(root, 0, 31, GmFriendsProc, 0, u"Friends");
    FrameAddClass(friends, UiCtlDlgProc, UI_CTL_DLG_CLOSE | UI_CTL_DLG_TITLE);
    FrameSetTitle(friends, TextEncodeId(486));
    FrameSetRect(friends, {600, 200}, {360, 460});
    // The login connection is up, as the session state tells the frames.
    const u32 connected = 1;
    const ActAppMessage msg{0, GC_APP_SESSION_STATE, sizeof connected, &connected};
    FrameMsgSend(FrameFromId(friends), FRAME_MSG_APP_MESSAGE, (uintptr_t)&msg, 0);

    const GoldenImage::Rgb shot = SettledFrame();
    ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
    const std::string failure =
        GoldenImage::CheckReference(shot, "Tests/Kx/Ui/Social/Gl/Golden/GmSocialWindows.png", TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
    FrameDestroy(friends);
    FrameDestroy(chat);
}
