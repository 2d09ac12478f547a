// The re-authentication panel (the button gives way to the box, a cancelled box gives it back, a
// login keeps it disabled) and the map image control (no picture for no map until a map is
// given, the missing-picture colour for a record without a picture, map 0's own picture, the
// square it measures).
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Common/UiMapImage.h"
#include "Kx/Ui/Common/UiReauth.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace UiReauthTests {

namespace {

class UiReauthTest : public CtlTest::DrawFixture {};

TEST_F(UiReauthTest, ACancelGivesTheButtonBackAndALoginKeepsItDisabled) {
    const struct Case {
        u32 innerAnswer;  // what the password dialog raises: 7 cancelled, 6 logged in
        bool enabledAfter;
    } cases[] = {{7, true}, {6, false}};
    for (const Case& c : cases) {
        const FrameId panel = FrameCreate(root, UI_REAUTH_PANEL_STYLE, 5, UiReauthProc, 0, nullptr);
        const FrameId button = FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON);
        ASSERT_NE(button, 0u);
        ASSERT_NE(FrameGetChild(panel, UI_REAUTH_CHILD_TEXT), 0u);
        EXPECT_EQ(FrameGetChild(panel, UI_REAUTH_CHILD_BOX), 0u);
        FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
        EXPECT_FALSE(FrameIsEnabled(button));
        const FrameId box = FrameGetChild(panel, UI_REAUTH_CHILD_BOX);
        ASSERT_NE(box, 0u);
        FrameNotifyParent(FrameGetChild(box, 0), c.innerAnswer, 0, 0);
        EXPECT_EQ(FrameIsEnabled(button), c.enabledAfter) << c.innerAnswer;
        EXPECT_TRUE(!FrameIsValid(box) || FrameIsDestroying(box));
        FrameDestroy(panel);
    }
}

bool HasModels(FrameId frame) {
    for (u32 layer = 0; layer < 10; ++layer)
        if (!CtlTest::LayerModels(frame, layer).empty())
            return true;
    return false;
}

TEST_F(UiReauthTest, MapPicturesByIndex) {
    u32 file = 1;
    EXPECT_EQ(UiMapImagePicture(UI_MAP_IMAGE_NONE, &file), UiMapPicture::NONE);
    EXPECT_EQ(file, 0u);
    // An index past the tables (a server's word) is no map.
    EXPECT_EQ(UiMapImagePicture(5000, &file), UiMapPicture::NONE);
    EXPECT_EQ(UiMapImagePicture(0, &file), UiMapPicture::FILE);
    EXPECT_EQ(file, 164483u);
    u32 withPicture = 0, withoutPicture = 0;
    for (u32 map = 1; map < MISSION_MAPS; ++map)
        (ConstMissionGet(map)[5] ? withPicture : withoutPicture) = map;
    ASSERT_TRUE(withPicture && withoutPicture);
    EXPECT_EQ(UiMapImagePicture(withPicture, &file), UiMapPicture::FILE);
    EXPECT_EQ(file, ConstMissionGet(withPicture)[5]);
    EXPECT_EQ(UiMapImagePicture(withoutPicture, &file), UiMapPicture::MISSING);
}

TEST_F(UiReauthTest, NoMapStaysEmptyUntilAMapIsGiven) {
    u32 withoutPicture = 0;
    for (u32 map = 1; map < MISSION_MAPS && !withoutPicture; ++map)
        if (!ConstMissionGet(map)[5])
            withoutPicture = map;
    const u32 none = UI_MAP_IMAGE_NONE;
    const FrameId control = FrameCreate(root, UI_MAP_IMAGE_NO_CAPTION, 6, UiMapImageProc, (uintptr_t)&none, nullptr);
    FrameSetRect(control, {0, 0}, {300, 200});
    EXPECT_EQ(FrameGetChild(control, UI_MAP_IMAGE_CHILD_CAPTION), 0u);
    const FrameId image = FrameGetChild(control, UI_MAP_IMAGE_CHILD_IMAGE);
    Pass();
    EXPECT_FALSE(HasModels(image));
    // A record without a picture shows a colour, not an empty frame.
    FrameSendMessage(control, UI_MAP_IMAGE_MSG_SET_MAP, withoutPicture, 0);
    Pass();
    EXPECT_TRUE(HasModels(image));
    // The control is the largest square the area offers.
    const FrameVec2 size = FrameMeasure(control, {300, 200});
    EXPECT_EQ(size.x, 200);
    EXPECT_EQ(size.y, 200);
    FrameDestroy(control);
    const u32 first = 0;
    const FrameId captioned = FrameCreate(root, 0, 7, UiMapImageProc, (uintptr_t)&first, nullptr);
    EXPECT_NE(FrameGetChild(captioned, UI_MAP_IMAGE_CHILD_CAPTION), 0u);
    FrameDestroy(captioned);
}

}  // namespace

}  // namespace UiReauthTests
