// The focus-releasing edit box: Enter, the keypad's Enter, Escape and Tab in it leave the
// keyboard focus with nothing, unless the class was added with the flag that keeps it on that
// key; other keys keep it.
#include "Base/Os/Linux/OsKeyCodes.h"
#include "Engine/Controls/CtlEdit.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Game/Controls/GmCtlEditReleaseFocus.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace {

class GmCtlEditReleaseFocusTest : public CtlTest::DrawFixture {
protected:
    // Whether the box still has the focus after the key.
    bool KeepsFocusAfter(FrameId box, u32 key) {
        FrameSetFocus(box);
        EXPECT_EQ(FrameGetFocus(), box);
        const FrameKeyMsg msg{key, 0, 0};
        FrameMsgSend(FrameFromId(box), FRAME_MSG_KEY_DOWN, (uintptr_t)&msg, 0);
        return FrameGetFocus() == box;
    }
};

TEST_F(GmCtlEditReleaseFocusTest, EnterEscapeAndTabLetTheFocusGoUnlessTheirFlagKeepsIt) {
    const FrameId box = FrameCreate(root, 0, 1, GmCtlEditReleaseFocusProc, 0, nullptr);
    FrameSetRect(box, {100, 300}, {200, 24});
    Pass();
    EXPECT_TRUE(FrameHasClass(box, UiCtlEditBoxProc));  // the game's edit box under it
    struct Case {
        u32 key;
        bool keeps;
    } released[] = {{KEY_ENTER, false},
                    {KEY_NUMPAD_ENTER, false},
                    {KEY_ESCAPE, false},
                    {KEY_TAB, false},
                    {KEY_LEFT, true}};
    for (const Case& c : released)
        EXPECT_EQ(KeepsFocusAfter(box, c.key), c.keeps) << c.key;

    // A class added over a plain edit with flags keeps the focus on the flagged keys only.
    const FrameId kept = FrameCreate(root, 0, 2, UiCtlEditProc, 0, nullptr);
    FrameSetRect(kept, {100, 340}, {200, 24});
    FrameAddClass(kept, GmCtlEditReleaseFocusProc,
                  GM_CTL_EDIT_KEEP_FOCUS_ON_ENTER | GM_CTL_EDIT_KEEP_FOCUS_ON_TAB);
    Pass();
    const Case flagged[] = {
        {KEY_ENTER, true}, {KEY_NUMPAD_ENTER, true}, {KEY_ESCAPE, false}, {KEY_TAB, true}};
    for (const Case& c : flagged)
        EXPECT_EQ(KeepsFocusAfter(kept, c.key), c.keeps) << c.key;
    FrameDestroy(kept);
    FrameDestroy(box);
}

}  // namespace
