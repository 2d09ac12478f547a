// The compass's command flags as drawn and as the character client reports them: the flag
// buttons' images by each flag's state along the lower rim, their hover and tooltips; the flag
// icons that stand where the flags were moved (and in the world), taken away when withdrawn;
// and a flag dropped on the 3-D view sent to the ground the view's ray picks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrModel.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/Compass.h"
#include "Kx/Ui/WorldMap/CompassAIControl.h"
#include "Kx/Ui/WorldMap/CompassFlagIcons.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Ui/WorldMap/CompassFixture.h"
#include "Tests/Support/LogLines.h"

namespace CompassFlagTests {
using CompassTests::CompassFixture;
namespace {

struct Command {
    u32 agent;  // 0: the party flag
    float x, y;
    u32 plane;
};
struct WorldFlag {
    u32 flag;
    bool set;
    float x, y;
};
std::vector<Command> s_commands;
std::vector<WorldFlag> s_worldFlags;
std::vector<u32> s_sounds;
u32 s_heroes = 2, s_mapKind = 1;
float s_heroFlag[8][2];
float s_partyFlag[2];
bool s_partyFlag7 = false;
bool s_groundHit = true;
float s_rayDirLength = 0;
CharCliMarkerInfo s_marker{5, {3000, 0, 0, 0}, 0, 2, 0, nullptr};

// The first s_heroes heroes are agents 41, 42, ...
u32 HeroAgent(u32 n) {
    return n >= 1 && n <= s_heroes ? 40 + n : 0;
}

class CompassFlagTest : public CompassFixture {
protected:
    void SetUp() override {
        CompassFixture::SetUp();
        s_commands.clear();
        s_worldFlags.clear();
        s_sounds.clear();
        s_heroes = 2, s_mapKind = 1;
        for (auto& f : s_heroFlag)
            f[0] = f[1] = INFINITY;
        s_partyFlag[0] = s_partyFlag[1] = INFINITY;
        s_partyFlag7 = false;
        s_groundHit = true;
        GmUiProcs procs{};
        procs.missionGetMapKind = [] { return s_mapKind; };
        procs.charHeroGetCount = [] { return s_heroes; };
        procs.charHeroActiveAgent = [](u32 n, f32 flag[2]) {
            const u32 agent = HeroAgent(n);
            flag[0] = agent ? s_heroFlag[n][0] : INFINITY;
            flag[1] = agent ? s_heroFlag[n][1] : INFINITY;
            return agent;
        };
        procs.charGetPartyFlag = [](f32 at[2]) { at[0] = s_partyFlag[0], at[1] = s_partyFlag[1]; };
        procs.partyIsFlag7 = [] { return s_partyFlag7; };
        procs.charCompassFlagAgent = [](u32 agent, const CharCliLocation& at) {
            s_commands.push_back({agent, at.x, at.y, at.plane});
        };
        procs.charCompassFlagAll = [](const CharCliLocation& at) { s_commands.push_back({0, at.x, at.y, at.plane}); };
        procs.avFlagSet = [](u32 flag, const CharCliLocation& at) { s_worldFlags.push_back({flag, true, at.x, at.y}); };
        procs.avFlagClear = [](u32 flag) { s_worldFlags.push_back({flag, false, 0, 0}); };
        procs.uiSoundPlay = [](u32 file) { s_sounds.push_back(file); };
        procs.charMarkerEnum = [](u32* cursor, CharCliMarkerInfo* out) {
            if (*cursor)
                return false;
            *out = s_marker;
            *cursor = 6;
            return true;
        };
        procs.charGetMarker = [](u32 id, CharCliMarkerInfo* out) {
            *out = id == s_marker.id ? s_marker : CharCliMarkerInfo{};
            return id == s_marker.id;
        };
        procs.charAgentGetName = [](u32 agent) -> const char16_t* { return agent == 42 ? u"Brannoc" : nullptr; };
        // Flat ground: whatever the ray, it hits (1234, -567) on plane 2, or nothing.
        procs.mapPickRay = [](const f32*, const f32* dir, f32 point[3], u32* plane) {
            s_rayDirLength = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
            if (!s_groundHit)
                return false;
            point[0] = 1234, point[1] = -567, point[2] = 0;
            *plane = 2;
            return true;
        };
        GmSetUiProcs(&procs);
    }
    void TearDown() override {
        if (compass && FrameIsValid(compass))
            FrameDestroy(compass);
        CompassFixture::TearDown();
    }
    void Draw() {
        Pass();
        if (GrDeviceInFrame(device))
            GrDeviceEndFrame(device);
    }
    void MakeCompass() {
        compass = FrameCreate(root, 0, 13, CompassProc, 0, u"Compass");
        FrameSetRect(compass, {0, 0}, {256, 282});
        Draw();
    }
    u32 Placing() {
        u32 out = 99;
        FrameSendMessage(compass, COMPASS_MSG_GET_PLACING, (uintptr_t)&out, 0);
        return out;
    }
    FrameId compass = 0;
};

// The image of a sheet's quad: images side by side, a row after another, from the top.
u32 ImageOf(HGrModel model, u32 columns, u32 rows) {
    const CtlTest::Quad q = CtlTest::QuadOf(model);
    return (u32)std::lround(q.tex.x0 * (float)columns) + columns * (u32)std::lround(q.tex.y0 * (float)rows);
}

// Where button i's band lies: on the mid line (27/64 of the side out) at the middle of its
// stretch (its cosine), in the lower half.
void ButtonPoint(u32 button, float side, float* x, float* y) {
    static constexpr float MIDS[5] = {-0.38589f, -0.099145f, 0.195401f, 0.47877f, 0.753521f};
    const float c = MIDS[button], r = 27.0f / 64;
    *x = (0.5f + c * r) * side;
    *y = (0.5f - std::sqrt(1 - c * c) * r) * side;
}

}  // namespace

// The buttons of a game map with two heroes on a compass 256 wide (one unit a texel of the
// collar): the party flag and heroes 1 and 2 can be given, hero 3 cannot; each shows its state,
// and withdraw-all is idle until a flag stands. The collar under the face is on layer 4, the
// buttons on layer 5 in their places along the rim, withdraw-all on layer 2.
TEST_F(CompassFlagTest, TheButtonsShowEachFlagsStateAlongTheLowerRim) {
    MakeCompass();
    auto move = [&](float x, float y) {
        FrameMouseMsg m{0, 0, x, y, 1, 0, 0};
        FrameMsgSend(FrameFromId(compass), FRAME_MSG_MOUSE_MOVE, (uintptr_t)&m, 0);
    };
    auto shown = [&] {
        FrameInvalidateContent(compass);
        Draw();
        const std::vector<HGrModel> buttons = CtlTest::LayerModels(compass, 5),
                                    withdraw = CtlTest::LayerModels(compass, 2);
        std::vector<u32> images;
        EXPECT_EQ(buttons.size(), 5u);  // the buttons, then the face
        EXPECT_EQ(withdraw.size(), 1u);
        for (u32 i = 0; i < 4 && i < buttons.size(); ++i)
            images.push_back(ImageOf(buttons[i], 4, 8));
        if (!withdraw.empty())
            images.push_back(ImageOf(withdraw[0], 4, 8));
        return images;
    };
    struct Case {
        const char* what;
        float hero1[2];
        bool placeParty;
        int hover;  // -1 none, 4 withdraw-all
        std::vector<u32> images;
    } cases[] = {
        {"none placed", {INFINITY, INFINITY}, false, -1, {0, 1, 2, 23, 26}},
        {"hero 1 placed", {100, 200}, false, -1, {0, 9, 2, 23, 24}},
        {"hero 2 hovered", {100, 200}, false, 2, {0, 9, 6, 23, 24}},
        {"hero 1 placed and hovered", {100, 200}, false, 1, {0, 13, 2, 23, 24}},
        {"withdraw-all hovered", {100, 200}, false, 4, {0, 9, 2, 23, 25}},
        {"party flag being placed", {INFINITY, INFINITY}, true, -1, {16, 1, 2, 23, 26}},
        {"party flag being placed, hovered", {INFINITY, INFINITY}, true, 0, {12, 1, 2, 23, 26}},
    };
    for (const Case& c : cases) {
        s_heroFlag[1][0] = c.hero1[0], s_heroFlag[1][1] = c.hero1[1];
        float x, y;
        if (c.placeParty && Placing() != 0) {
            ButtonPoint(0, 256, &x, &y);
            FrameMouseMsg up{0, 0, x, y, 1, 0, 0};
            FrameMsgSend(FrameFromId(compass), FRAME_MSG_MOUSE_UP, (uintptr_t)&up, 0);
            ASSERT_EQ(Placing(), 0u);
        }
        move(128, 250);  // over the face: no button
        if (c.hover >= 0) {
            ButtonPoint((u32)c.hover, 256, &x, &y);
            move(x, y);
        }
        EXPECT_EQ(shown(), c.images) << c.what;
    }
    // Hero 3's button takes no hover: its flag cannot be given.
    FrameSendMessage(compass, COMPASS_MSG_FLAG_KEY, COMPASS_FLAG_NONE, 0);
    move(128, 250);
    float x, y;
    ButtonPoint(3, 256, &x, &y);
    move(x, y);
    EXPECT_EQ(shown(), (std::vector<u32>{0, 1, 2, 23, 26}));

    // The collar first on layer 4, scaled to the side; the buttons at x = 53 + 32 i from -1 to
    // 63; withdraw-all from (165, 14) to (229, 78).
    const std::vector<HGrModel> layer4 = CtlTest::LayerModels(compass, 4), layer5 = CtlTest::LayerModels(compass, 5),
                                layer2 = CtlTest::LayerModels(compass, 2);
    ASSERT_FALSE(layer4.empty());
    CGrMatrix ring;
    ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(layer4[0]), 0, &ring));
    EXPECT_FLOAT_EQ(ring.m[0][0], 256);
    ASSERT_EQ(layer5.size(), 5u);
    for (u32 i = 0; i < 4; ++i) {
        const CtlTest::Quad q = CtlTest::QuadOf(layer5[i]);
        EXPECT_EQ(CtlTest::Sides(q.rect), (std::vector<float>{53 + 32 * (float)i, -1, 117 + 32 * (float)i, 63})) << i;
    }
    ASSERT_EQ(layer2.size(), 1u);
    EXPECT_EQ(CtlTest::Sides(CtlTest::QuadOf(layer2[0]).rect), (std::vector<float>{165, 14, 229, 78}));
}

// The hovered button's tooltip: the party flag's, a hero's, withdraw-all's; none once the
// pointer leaves the compass.
TEST_F(CompassFlagTest, TheHoveredButtonHasItsTooltip) {
    MakeCompass();
    s_heroFlag[1][0] = 10, s_heroFlag[1][1] = 20;
    auto hover = [&](u32 button) {
        float x, y;
        ButtonPoint(button, 256, &x, &y);
        FrameMouseMsg m{0, 0, x, y, 1, 0, 0};
        FrameMsgSend(FrameFromId(compass), FRAME_MSG_MOUSE_MOVE, (uintptr_t)&m, 0);
        Draw();
        return FrameHasTooltip(compass);
    };
    EXPECT_TRUE(hover(0));
    EXPECT_TRUE(hover(2));
    EXPECT_TRUE(hover(4));
    FrameMsgSend(FrameFromId(compass), FRAME_MSG_MOUSE_FOCUS, 0, 0);
    Draw();
    EXPECT_FALSE(FrameHasTooltip(compass));
}

// The flags the character client reports: a hero's moved flag stands as its icon (with the
// flag sound and the world flag), the party flag too; a flag on a marker shows highlighted;
// heroes 4 to 7 have hero 1's picture; a withdrawn flag (+infinity on plane 0) goes from the
// compass and the world. A flag reported for an agent that is not among the first seven heroes
// is ignored and logged.
TEST_F(CompassFlagTest, FlagIconsStandWhereTheCharacterClientReportsThem) {
    s_heroes = 7;
    MakeCompass();
    auto heroMoved = [](u32 agent, float x, float y, u32 plane) {
        u32 xb, yb;
        std::memcpy(&xb, &x, 4);
        std::memcpy(&yb, &y, 4);
        const uintptr_t words[5] = {agent, xb, yb, plane, 0};
        FrameBroadcast(UI_MSG_HERO_COMMAND_POINT, (uintptr_t)words, 5);
    };
    auto layer8 = [&] {
        Draw();
        return CtlTest::LayerModels(compass, 8);
    };
    // The agents layer's quest marker and arrow follow the icons on layer 8.
    const size_t others = layer8().size();
    auto iconCount = [&] { return layer8().size() - others; };
    heroMoved(42, 100, 200, 0);
    ASSERT_EQ(s_worldFlags.size(), 1u);
    EXPECT_EQ(s_worldFlags[0].flag, 2u);
    EXPECT_TRUE(s_worldFlags[0].set);
    EXPECT_EQ(s_worldFlags[0].x, 100);
    EXPECT_EQ(s_sounds, (std::vector<u32>{COMPASS_FLAG_SOUND}));
    EXPECT_EQ(iconCount(), 1u);
    // Hero 5 and hero 1 draw the same picture; the party flag on the marker is highlighted.
    heroMoved(45, 0, 0, 0);
    heroMoved(41, 500, 0, 0);
    const CharCliLocation onMarker{3100, 0, 0, 0};
    const uintptr_t party[1] = {(uintptr_t)&onMarker};
    FrameBroadcast(UI_MSG_TRACKED_LOCATION_CHANGED, (uintptr_t)party, 1);
    const std::vector<HGrModel> icons = layer8();
    ASSERT_EQ(icons.size(), 4u + others);  // flags 0, 1, 2, 5 in flag order
    EXPECT_EQ(ImageOf(icons[0], 4, 2), COMPASS_FLAG_ICON_ON_MARKER + 0);
    EXPECT_EQ(ImageOf(icons[1], 4, 2), 1u);
    EXPECT_EQ(ImageOf(icons[2], 4, 2), 2u);
    EXPECT_EQ(ImageOf(icons[3], 4, 2), 1u);
    // Not a hero, and a hero past the first seven: ignored, logged.
    {
        TestSupport::LogLines log;
        const size_t before = s_worldFlags.size();
        heroMoved(99, 1, 1, 0);
        heroMoved(0, 1, 1, 0);
        EXPECT_EQ(s_worldFlags.size(), before);
        EXPECT_EQ(log.Count("not one of the first seven heroes"), 2u);
    }
    // Withdrawn: the icon and the world flag go. Infinity on another plane counts as a place
    // the flag cannot stand: nothing changes.
    heroMoved(42, INFINITY, INFINITY, 1);
    EXPECT_EQ(iconCount(), 4u);
    heroMoved(42, INFINITY, INFINITY, 0);
    EXPECT_EQ(iconCount(), 3u);
    EXPECT_EQ(s_worldFlags.back().flag, 2u);
    EXPECT_FALSE(s_worldFlags.back().set);
}

// The icons of flags that stood before the compass was made show without a sound, and an icon
// out of range is held on the rim, 0.40625 of the side from the middle.
TEST_F(CompassFlagTest, StandingFlagsShowAtOnceAndFarOnesSitOnTheRim) {
    s_heroFlag[1][0] = 0, s_heroFlag[1][1] = 20000;
    s_heroFlag[2][0] = 1000, s_heroFlag[2][1] = 0;
    HFrameImageList sheet = FrameImageListCreate(17, 7, 18, {32, 32}, {128, 64}, u"Flags", 8);
    {
        const CompassRect rect{0, 10, 100, 110};
        CompassFlagIcons icons(rect, 0, sheet);
        EXPECT_FALSE(icons.Shown(0));
        EXPECT_TRUE(icons.Shown(1));
        EXPECT_TRUE(icons.Shown(2));
        EXPECT_TRUE(s_sounds.empty());
        const float centre[2] = {0, 0}, north[2] = {0, 1};
        icons.Update(centre, north);
        CGrMatrix far, nearby;
        ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(icons.Model(1)), 0, &far));
        ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(icons.Model(2)), 0, &nearby));
        EXPECT_NEAR(far.m[0][3], 50, 1e-3);
        EXPECT_NEAR(far.m[1][3], 60 + 0.40625f * 100, 1e-3);
        EXPECT_NEAR(nearby.m[0][3], 50 + 1000 * COMPASS_WORLD_SCALE * 100, 1e-3);
        EXPECT_NEAR(nearby.m[1][3], 60, 1e-3);
        EXPECT_NEAR(far.m[0][0], 100 * 32.0f / 256, 1e-4);  // an eighth of the side
    }
    HandleClose(sheet);
}

// A flag dropped on the 3-D view: the view's ray through the screen point (of unit length)
// picks the ground, and the flag being placed goes there on the plane hit; a ray that hits
// nothing sends nothing, and the placing ends either way.
TEST_F(CompassFlagTest, AFlagDroppedOnTheViewGoesToTheGroundThePickHits) {
    MakeCompass();
    const float screen[2] = {0.25f, -0.5f};
    for (bool hit : {true, false}) {
        s_groundHit = hit;
        s_commands.clear();
        float x, y;
        ButtonPoint(1, 256, &x, &y);
        FrameMouseMsg up{0, 0, x, y, 1, 0, 0};
        FrameMsgSend(FrameFromId(compass), FRAME_MSG_MOUSE_UP, (uintptr_t)&up, 0);
        ASSERT_EQ(Placing(), 1u) << hit;
        u32 handled = 0;
        FrameSendMessage(compass, COMPASS_MSG_DROP_ON_VIEW, (uintptr_t)screen, (uintptr_t)&handled);
        EXPECT_EQ(handled, 1u);
        EXPECT_EQ(Placing(), COMPASS_FLAG_NONE) << hit;
        if (hit) {
            ASSERT_EQ(s_commands.size(), 1u);
            EXPECT_EQ(s_commands[0].agent, 41u);
            EXPECT_EQ(s_commands[0].x, 1234);
            EXPECT_EQ(s_commands[0].y, -567);
            EXPECT_EQ(s_commands[0].plane, 2u);
            EXPECT_NEAR(s_rayDirLength, 1, 1e-5);
        } else {
            EXPECT_TRUE(s_commands.empty());
        }
    }
    // Nothing being placed: not handled, nothing sent.
    u32 handled = 1;
    FrameSendMessage(compass, COMPASS_MSG_DROP_ON_VIEW, (uintptr_t)screen, (uintptr_t)&handled);
    EXPECT_EQ(handled, 0u);
    EXPECT_TRUE(s_commands.empty());
}

}  // namespace CompassFlagTests
