// The placement frame of interface customisation, driven through the frame system's mouse and
// keys over a HUD-like element whose measured size snaps to steps of 50 x 40 (as a bar of slots
// does): an element without a size is followed once it has one; each handle sizes it, the left
// handles keeping its right edge and the top ones its bottom edge, and the body moves it (a
// table of rectangles worked out by hand); the arrow keys move it a screen pixel and store the
// preference; a double click on the body puts back the record the element had when the frame
// was made, with the visibility it has now.
#include <cmath>
#include <vector>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlPlace.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace {

constexpr u32 PLACE_ELEMENT = 5, PLACE_FRAME = 100, PLACE_PREF = 69;

// A HUD-like element: it measures to whole steps of 50 x 40 within the size offered.
i32 PlaceElementProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        auto& m = *reinterpret_cast<FrameMsgMeasure*>(wparam);
        m.answer[0] = std::floor(m.maxWidth / 50) * 50;
        m.answer[1] = std::floor(m.maxHeight / 40) * 40;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiCtlPlaceTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        owner = Place("owner", 0, 0, 1024, 768);
        element = FrameCreate(owner, 0, PLACE_ELEMENT, PlaceElementProc, 0, nullptr);
    }
    void TearDown() override {
        FrameDestroy(owner);
        DrawFixture::TearDown();
        PrefUnload();
    }
    FrameId MakePlace() {
        const UiCtlPlaceCreate create{PLACE_ELEMENT, PLACE_PREF};
        const FrameId f = FrameCreate(owner, 0, PLACE_FRAME, UiCtlPlaceProc, (uintptr_t)&create, nullptr);
        Pass();
        return f;
    }
    void Update() {
        const float step[2] = {0.016f, 0.016f};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)step, 0);
        Pass();
    }
    // A press at (x, y), moves to (x + dx, y + dy) in two steps with a pass after each, and the
    // release there; y grows upward.
    void Drag(float x, float y, float dx, float dy) {
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, x, y, 0);
        FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, x, y, 1);
        Pass();
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, x + dx / 2, y + dy / 2, 1);
        Pass();
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, x + dx, y + dy, 1);
        Pass();
        FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, x + dx, y + dy, 0);
        Pass();
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 1000, 20, 0);
        Pass();
    }
    static std::vector<float> RectOf(FrameId f) { return CtlTest::Sides(FrameGetRect(f)); }

    FrameId owner = 0, element = 0;
};

TEST_F(UiCtlPlaceTest, AnElementWithoutASizeIsFollowedOnceItHasOne) {
    // The element is not laid out yet when its placement frame comes.
    const UiCtlPlaceCreate create{PLACE_ELEMENT, PLACE_PREF};
    const FrameId place = FrameCreate(owner, 0, PLACE_FRAME, UiCtlPlaceProc, (uintptr_t)&create, nullptr);
    FrameSetRect(element, {300, 300}, {200, 120});
    Pass();
    const std::vector<float> waiting = RectOf(place);
    EXPECT_NE(waiting, (std::vector<float>{300, 300, 500, 420}));
    Update();
    EXPECT_EQ(RectOf(place), (std::vector<float>{300, 300, 500, 420})) << "followed on the next update";
    // Followed, it no longer listens to the updates: the element may move without it until the
    // player moves the frame or the preference changes.
    FrameSetRect(element, {100, 100}, {200, 120});
    Pass();
    Update();
    EXPECT_EQ(RectOf(place), (std::vector<float>{300, 300, 500, 420}));
}

TEST_F(UiCtlPlaceTest, HandlesSizeAndTheBodyMovesTheElement) {
    struct Case {
        u32 part;
        float x, y;  // the handle's point on the frame (300, 300)-(500, 420)
        float dx, dy;
        std::vector<float> element;  // x0, y0, x1, y1 after the release
    } cases[] = {
        // Left handles keep the right edge at 500, the top ones the bottom at 300; a width of 260
        // measures 250, a height of 170 measures 160.
        {4, 300, 420, -60, 50, {250, 300, 500, 460}},
        {5, 500, 420, 60, 50, {300, 300, 550, 460}},
        {6, 500, 300, 60, -50, {300, 260, 550, 420}},
        {7, 300, 300, -60, -50, {250, 260, 500, 420}},
        {8, 400, 420, 0, 50, {300, 300, 500, 460}},
        {9, 500, 360, 60, 0, {300, 300, 550, 420}},
        {10, 400, 300, 0, -50, {300, 260, 500, 420}},
        {11, 300, 360, -60, 0, {250, 300, 500, 420}},
        {12, 380, 340, 60, -50, {360, 250, 560, 370}},
    };
    for (const Case& c : cases) {
        FrameSetRect(element, {300, 300}, {200, 120});
        Pass();
        const FrameId place = MakePlace();
        ASSERT_EQ(RectOf(place), (std::vector<float>{300, 300, 500, 420}));
        EXPECT_EQ(UiCtlPlaceHitPart(c.x - 300, c.y - 300, 200, 120), c.part);
        Drag(c.x, c.y, c.dx, c.dy);
        Update();
        EXPECT_EQ(RectOf(element), c.element) << "part " << c.part;
        EXPECT_EQ(RectOf(place), c.element) << "part " << c.part << ": the frame takes the element's rectangle";
        FrameDestroy(place);
        Pass();
    }
}

TEST_F(UiCtlPlaceTest, ArrowKeysMoveByAScreenPixelAndAreStored) {
    FrameSetRect(element, {300, 300}, {200, 120});
    Pass();
    const FrameId place = MakePlace();
    // A press on the body gives the frame the keys.
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 400, 360, 0);
    FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, 400, 360, 1);
    FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, 400, 360, 0);
    Pass();
    ASSERT_TRUE(FrameHasFocus(place));
    const float p = FrameGetPixelSize();
    struct Step {
        u32 key;
        float dx, dy;
    } steps[] = {{KEY_RIGHT, p, 0}, {KEY_UP, 0, p}, {KEY_UP, 0, p}, {KEY_LEFT, -p, 0}, {KEY_DOWN, 0, -p}, {KEY_RIGHT, p, 0}};
    float x = 300, y = 300;
    for (const Step& s : steps) {
        FrameInputTest::Key(EVENT_KEY_DOWN, s.key);
        FrameInputTest::Key(EVENT_KEY_UP, s.key);
        Pass();
        Update();
        x += s.dx;
        y += s.dy;
        EXPECT_EQ(RectOf(element), (std::vector<float>{x, y, x + 200, y + 120})) << s.key;
        EXPECT_EQ(RectOf(place), RectOf(element)) << s.key;
    }
    // The preference holds where the element stands: placed from it, the element stands there.
    PrefWindow stored;
    PrefGetWindow(PLACE_PREF, &stored);
    PrefPlacement placement;
    PrefWindowToPlacement(&stored, &placement);
    const FrameId copy = FrameCreate(owner, 0, 7, PlaceElementProc, 0, nullptr);
    FrameSetPosition(copy, {placement.flags, placement.p1, placement.p2, placement.p3, placement.p4});
    Pass();
    EXPECT_EQ(RectOf(copy), RectOf(element));
}

TEST_F(UiCtlPlaceTest, ADoubleClickRestoresTheSavedRecordWithTheCurrentVisibility) {
    FrameSetRect(element, {300, 300}, {200, 120});
    Pass();
    PrefSetWindowVisible(PLACE_PREF, true);
    PrefWindow saved;
    PrefGetWindow(PLACE_PREF, &saved);
    const FrameId place = MakePlace();
    Drag(380, 340, 60, -50);
    Update();
    PrefWindow moved;
    PrefGetWindow(PLACE_PREF, &moved);
    ASSERT_NE(moved.a, saved.a);
    PrefSetWindowVisible(PLACE_PREF, false);

    const EvtMouse second{0, 1, 400.0f / 1024, 330.0f / 768, 1, 0};
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 400, 330, 0);
    FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, 400, 330, 1);
    FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, 400, 330, 0);
    FrameInputTest::Raw(EVENT_MOUSE_DOWN, &second, sizeof(second));
    FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, 400, 330, 0);
    Pass();
    PrefWindow restored;
    PrefGetWindow(PLACE_PREF, &restored);
    EXPECT_EQ(restored.flags, saved.flags & ~PREF_WINDOW_VISIBLE);
    EXPECT_EQ(std::vector<float>({restored.a, restored.b, restored.c, restored.d}),
              std::vector<float>({saved.a, saved.b, saved.c, saved.d}));
    EXPECT_TRUE(FrameIsValid(place));
}

TEST_F(UiCtlPlaceTest, TheCustomisePageShowsHidesAndEndsIt) {
    FrameSetRect(element, {300, 300}, {200, 120});
    Pass();
    const FrameId place = MakePlace();
    FrameBroadcast(UI_MSG_CUSTOMIZE_MODE, 0, 0);
    EXPECT_FALSE(FrameIsVisible(place));
    FrameBroadcast(UI_MSG_CUSTOMIZE_MODE, 1, 0);
    EXPECT_TRUE(FrameIsVisible(place));
    FrameBroadcast(UI_MSG_CUSTOMIZE_END, 0, 0);
    EXPECT_FALSE(FrameIsValid(place));
    EXPECT_TRUE(FrameIsValid(element));
}

}  // namespace
