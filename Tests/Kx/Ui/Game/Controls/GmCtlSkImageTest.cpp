// The skill image on the recording device: the icon quad and frame cell by type, elite and
// profession (texture coordinates worked by hand from the 56-texel cells), the type colours,
// the requirement marks against a fake world (target combo state, status bits, the wielded
// item), which overlays show together, key labels, server skill ids past the table, the
// capture effect's 3 seconds and the waiting mark of an icon file not yet in the archive.
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Game/Controls/GmCtlSkCapture.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/LogLines.h"
#include "Tests/Support/TestArchive.h"

namespace GmCtlSkImageTests {

constexpr u32 PLAYER = 10, TARGET = 20, HERO = 30;
u32 s_combo = 0;

// The world of the requirement marks: the player's character, a target and the item type each
// agent wields.
class World : public TestSupport::GmFakeWorld {
public:
    World() {
        Place(PLAYER, 0, 0, 0);
        Place(TARGET, 100, 0, 0);
        Place(HERO, 0, 100, 0);
        controlled = PLAYER;
    }
    u32 AgentInventory(u32 agent) override { return agent == PLAYER ? 1 : agent == HERO ? 2 : 0; }
    u32 WieldedItemType(u32 agent) override { return agent == HERO ? heroWeapon : weapon; }
    u32 weapon = 0, heroWeapon = 0;
};

ConstSkill Skill(u32 type, u32 flags = 0, u32 profession = 1) {
    ConstSkill s{};
    s.id = 1;
    s.type = type;
    s.flags = flags;
    s.profession = (u8)profession;
    return s;
}

// A skill of the built-in table with an icon whose record answers the test.
template <class Pred>
u32 FindSkill(Pred pred) {
    for (u32 id = 1; id < SKILLS; ++id)
        if (const ConstSkill* s = ConstSkillGet(id); s && UiSkillGetIconFileId(id) && pred(*s))
            return id;
    return 0;
}

class GmCtlSkImageTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        GmUiProcs procs{};
        procs.avCharGetComboState = [](u32 agent) { return agent == TARGET ? s_combo : 0u; };
        GmSetUiProcs(&procs);
        s_combo = 0;
    }
    void TearDown() override {
        GmSetUiProcs(nullptr);
        DrawFixture::TearDown();
    }
    FrameId Image(u32 style = GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME, u32 skill = 0) {
        const FrameId f = FrameCreate(root, style, 1, GmCtlSkImageProc, 0, nullptr);
        FrameSetRect(f, {100, 100}, {56, 56});
        if (skill)
            FrameSendMessage(f, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
        Pass();
        return f;
    }
    static bool Has(FrameId f, u32 child) { return FrameGetChild(f, child) != 0; }
    static bool Shown(FrameId f, u32 child) {
        const FrameId c = FrameGetChild(f, child);
        return c && FrameIsShown(c);
    }
    void Send(FrameId f, u32 msg, uintptr_t w = 0) {
        FrameSendMessage(f, msg, w, 0);
        Pass();
    }
    World world;
};

// ---- Icon quads and colours ----------------------------------------------------------------------

struct IconVertex {
    float x, y, z, iu, iv, cu, cv;
};

std::vector<IconVertex> IconVertices(HGrModel model) {
    const GrGeosetData& d = static_cast<CGrGeoset*>(GrModelGetSubmodelGeometry(GrModelFromHandle(model), 0))->Data();
    EXPECT_EQ(d.vertexCount, 4u);
    std::vector<IconVertex> v(d.vertexCount);
    std::memcpy(v.data(), &d.vertices[0], v.size() * sizeof(IconVertex));
    return v;
}

TEST_F(GmCtlSkImageTest, TheFrameCellAndColourFollowTypeEliteAndProfession) {
    const u32 TYPED = GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME;
    struct Case {
        ConstSkill skill;
        bool none;
        u32 style, quad, cell, color;
    } cases[] = {
        {{}, true, TYPED, 8, 0, 0xFFFFFFFF},
        {Skill(4), false, 0, 8, 0, 0xFFC3C1BB},
        {Skill(4, 0x4), false, 0, 9, 1, 0xFFC3C1BB},
        {Skill(4), false, TYPED, 4, 8, 0xFFE93DB5},
        {Skill(4, 0x4), false, TYPED, 5, 9, 0xFFE93DB5},
        {Skill(6, 0, 10), false, TYPED, 10, 10, 0xFFBE9F49},
        {Skill(6, 0x4, 10), false, TYPED, 11, 11, 0xFFBE9F49},
        {Skill(6, 0, 3), false, TYPED, 2, 6, 0xFFA8D438},
        {Skill(6, 0x4, 3), false, TYPED, 3, 7, 0xFFA8D438},
        {Skill(8), false, TYPED, 0, 4, 0xFFDFB13E},
        {Skill(8, 0x4), false, TYPED, 1, 5, 0xFFDFB13E},
        {Skill(14), false, TYPED, 6, 2, 0xFF4E9C49},
        {Skill(14, 0x4), false, TYPED, 7, 3, 0xFF4E9C49},
    };
    for (const Case& c : cases) {
        const ConstSkill* s = c.none ? nullptr : &c.skill;
        EXPECT_EQ(GmCtlSkImageQuad(s, c.style), c.quad) << c.skill.type << " " << c.skill.flags;
        EXPECT_EQ(GmCtlSkImageQuadCell(c.quad), c.cell);
        EXPECT_EQ(GmCtlSkImageTypeColor(s, c.style), c.color) << c.skill.type;
    }
}

// The drawn quad: the icon without its outer sixteenth, the cell half a texel inside its edges
// (cell 0 for the empty skill: u and v from 1/512 to 56/256 - 1/512), y up.
TEST_F(GmCtlSkImageTest, TheIconQuadShowsTheIconInsideItsCell) {
    const u32 spell = FindSkill([](const ConstSkill& s) { return s.type == 8 && !(s.flags & 0x4); });
    ASSERT_NE(spell, 0u);
    struct Case {
        u32 skill;
        float u0, v0;  // the cell's corner: column x 56 / 256, row x 56 / 256
    } cases[] = {{0, 0, 0}, {spell, 0, 56.0f / 256}};  // cells 0 and 4
    for (const Case& c : cases) {
        const FrameId f = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME, c.skill);
        const std::vector<HGrModel> models = CtlTest::LayerModels(f, 5);
        ASSERT_EQ(models.size(), 1u) << c.skill;
        const std::vector<IconVertex> v = IconVertices(models[0]);
        const float a = 1.0f / 512, u1 = c.u0 + 56.0f / 256 - a, v1 = c.v0 + 56.0f / 256 - a;
        const IconVertex expected[4] = {
            {0, 0, 0, 0.0625f, 0.9375f, c.u0 + a, v1},
            {1, 0, 0, 0.9375f, 0.9375f, u1, v1},
            {0, 1, 0, 0.0625f, 0.0625f, c.u0 + a, c.v0 + a},
            {1, 1, 0, 0.9375f, 0.0625f, u1, c.v0 + a},
        };
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(v[i].x, expected[i].x);
            EXPECT_EQ(v[i].y, expected[i].y);
            EXPECT_FLOAT_EQ(v[i].iu, expected[i].iu);
            EXPECT_FLOAT_EQ(v[i].iv, expected[i].iv);
            EXPECT_FLOAT_EQ(v[i].cu, expected[i].cu) << c.skill << " vertex " << i;
            EXPECT_FLOAT_EQ(v[i].cv, expected[i].cv) << c.skill << " vertex " << i;
        }
        GmCtlSkIconModel out{};
        FrameSendMessage(f, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL, (uintptr_t)&out, 0);
        ASSERT_NE(out.model, nullptr);
        EXPECT_EQ(GrModelGetSubmodelGeometry(GrModelFromHandle(out.model), 0),
                  GrModelGetSubmodelGeometry(GrModelFromHandle(models[0]), 0));
        EXPECT_EQ(out.x0, 0.0f);
        EXPECT_EQ(out.y1, 1.0f);
        HandleClose(out.model);
        FrameDestroy(f);
    }
}

// World matrices a scene can leave current when the interface paints: none, a move, and a
// scale with a move.
struct Scene {
    GrVec3 scale, move;
};
constexpr Scene SCENES[] = {
    {{1, 1, 1}, {0, 0, 0}}, {{1, 1, 1}, {-512.0f, 384.0f, 1200.0f}}, {{0.5f, 3, 40}, {7, 0, -90}}};

// The icon quad is placed in the frame's own units whatever world matrix is current when the
// interface paints: in the game the scene drawn before it leaves the last object's there, and a
// quad moved by it falls outside the interface's view and is never drawn.
TEST_F(GmCtlSkImageTest, TheIconQuadIsPlacedFromIdentityWhateverTheWorldMatrix) {
    const u32 spell = FindSkill([](const ConstSkill& s) { return s.type == 8; });
    ASSERT_NE(spell, 0u);
    for (const Scene& scene : SCENES) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformScaleTranslate(GR_TRANSFORM_WORLD, scene.scale, scene.move);
        const FrameId f = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME, spell);
        GrTransformPop(GR_TRANSFORM_WORLD);
        const std::vector<HGrModel> models = CtlTest::LayerModels(f, 5);
        ASSERT_EQ(models.size(), 1u);
        CGrMatrix placed{};
        ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(models[0]), 0, &placed));
        // The frame's 56 x 56 on x and y, depth kept, no move.
        const float expected[3][4] = {{56, 0, 0, 0}, {0, 56, 0, 0}, {0, 0, 1, 0}};
        for (u32 r = 0; r < 3; ++r)
            for (u32 c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(placed.m[r][c], expected[r][c]) << "row " << r << " column " << c << " with the world moved by "
                                                               << scene.move.x;
        FrameDestroy(f);
    }
}

// The recharge sweep's clock is placed the same way: the scene's matrix left current when the
// interface paints must not move it (in the game it carried the clock out of view, so a used
// skill showed no recharge). Every scene gives the placing of the identity scene, with no move.
TEST_F(GmCtlSkImageTest, TheRechargeSweepIsPlacedFromIdentityWhateverTheWorldMatrix) {
    const u32 spell = FindSkill([](const ConstSkill& s) { return s.type == 8; });
    ASSERT_NE(spell, 0u);
    const float recharge[2] = {2.5f, 20.0f};
    CGrMatrix first{};
    for (size_t at = 0; at < std::size(SCENES); ++at) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformScaleTranslate(GR_TRANSFORM_WORLD, SCENES[at].scale, SCENES[at].move);
        const FrameId f = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME, spell);
        Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)recharge);
        GrTransformPop(GR_TRANSFORM_WORLD);
        const FrameId sweep = FrameGetChild(f, GM_CTL_SK_CHILD_SWEEP);
        ASSERT_NE(sweep, 0u);
        const std::vector<HGrModel> models = CtlTest::LayerModels(sweep, 0);
        ASSERT_FALSE(models.empty());
        CGrMatrix placed{};
        ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(models[0]), 0, &placed));
        if (at == 0)
            first = placed;
        for (u32 r = 0; r < 3; ++r) {
            EXPECT_FLOAT_EQ(placed.m[r][3], 0.0f) << "row " << r << " moved in scene " << at;
            for (u32 c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(placed.m[r][c], first.m[r][c]) << r << ", " << c << " in scene " << at;
        }
        EXPECT_GT(placed.m[0][0], 0.0f);
        EXPECT_GT(placed.m[1][1], 0.0f);
        FrameDestroy(f);
    }
}

// The monitors' quad of a texture rectangle: the rectangle's top edge takes the rectangle's far
// v, drawn as two triangles 0-2-1 and 1-2-3 in the icons' sort group.
TEST_F(GmCtlSkImageTest, AQuadModelOfATextureRectangle) {
    HGrMaterial material = GrMaterialCreateSolidColor(0xFF00FF00);
    ASSERT_NE(material, nullptr);
    const float uv[2] = {0.25f, 0.5f}, size[2] = {0.125f, 0.25f};
    HGrModel model = SkillImageCreateQuadModel({10, 20, 42, 52}, material, uv, size);
    ASSERT_NE(model, nullptr);
    CGrModel* m = GrModelFromHandle(model);
    EXPECT_EQ(m->m_sortGroup, 6u);
    const GrGeosetData& d = static_cast<CGrGeoset*>(GrModelGetSubmodelGeometry(m, 0))->Data();
    ASSERT_EQ(d.vertexCount, 4u);
    ASSERT_EQ(d.vertexSize, 20u);
    struct Vertex {
        float x, y, z, u, v;
    } v[4];
    std::memcpy(v, &d.vertices[0], sizeof v);
    const Vertex expected[4] = {{10, 20, 0, 0.25f, 0.75f},
                                {42, 20, 0, 0.375f, 0.75f},
                                {10, 52, 0, 0.25f, 0.5f},
                                {42, 52, 0, 0.375f, 0.5f}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, expected[i].x) << i;
        EXPECT_EQ(v[i].y, expected[i].y) << i;
        EXPECT_EQ(v[i].z, 0.0f) << i;
        EXPECT_EQ(v[i].u, expected[i].u) << i;
        EXPECT_EQ(v[i].v, expected[i].v) << i;
    }
    ASSERT_EQ(d.indices.Count(), 6u);
    const u16 indices[6] = {0, 2, 1, 1, 2, 3};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(d.indices[i], indices[i]) << i;
    HandleClose(model);
    HandleClose(material);
}

// Server skill ids past the table log and show the empty skill, never asserting.
TEST_F(GmCtlSkImageTest, ServerSkillIdsPastTheTableShowTheEmptySkill) {
    const u32 spell = FindSkill([](const ConstSkill& s) { return s.type == 8 && !(s.flags & 0x4); });
    const FrameId f = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME, spell);
    for (u32 id : {SKILLS, SKILLS + 1, 65536u, 0xFFFFFFFFu}) {
        TestSupport::LogLines log;
        Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, id);
        EXPECT_TRUE(log.Contains("not in the skill table")) << id;
        const std::vector<HGrModel> models = CtlTest::LayerModels(f, 5);
        ASSERT_EQ(models.size(), 1u);
        EXPECT_FLOAT_EQ(IconVertices(models[0])[2].cv, 1.0f / 512) << id;  // cell 0
        Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, spell);
    }
    FrameDestroy(f);
}

// ---- Requirements ------------------------------------------------------------------------------

// A skill needing combo bit r (and weapon word w) against the target and the agent's weapon.
TEST_F(GmCtlSkImageTest, RequirementsAgainstTargetStatusAndWeapon) {
    const u32 WARN = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS, NONE = GM_CTL_SK_LINK_NONE,
              NOWEAPON = GM_CTL_SK_WEAPON_NONE;
    struct Case {
        const char* name;
        u32 requirement, attack, agent, style;
        bool target;
        u32 category, combo, status, weapon;
        GmCtlSkRequirements expected;
    } cases[] = {
        {"combo 3 meets bit 1", 0x1, 0, PLAYER, WARN, true, 2, 3, 0, 0, {NONE, NONE, NOWEAPON, 0}},
        {"combo 3 shown plain", 0x1, 0, PLAYER, 0, true, 2, 3, 0, 0, {NONE, 0, NOWEAPON, 0}},
        {"no target fails bit 1", 0x1, 0, PLAYER, WARN, false, 2, 0, 0, 0, {NONE, 0, NOWEAPON, 1}},
        {"no target shown plain", 0x1, 0, PLAYER, 0, false, 2, 0, 0, 0, {NONE, 0, NOWEAPON, 0}},
        {"combo 1 meets bit 2", 0x2, 0, PLAYER, WARN, true, 3, 1, 0, 0, {NONE, NONE, NOWEAPON, 0}},
        {"combo 2 meets bit 4", 0x4, 0, PLAYER, WARN, true, 2, 2, 0, 0, {NONE, NONE, NOWEAPON, 0}},
        {"combo 2 fails bit 2", 0x2, 0, PLAYER, WARN, true, 2, 2, 0, 0, {NONE, 1, NOWEAPON, 1}},
        {"category 4 meets nothing", 0x1, 0, PLAYER, WARN, true, 4, 3, 0, 0, {NONE, 0, NOWEAPON, 1}},
        {"status 0x80 meets bit 8", 0x8, 0, PLAYER, WARN, true, 2, 0, 0x80, 0, {NONE, NONE, NOWEAPON, 0}},
        {"status 0x800 meets bit 16", 0x10, 0, PLAYER, WARN, true, 2, 0, 0x800, 0, {NONE, NONE, NOWEAPON, 0}},
        {"bit 16 fails without", 0x10, 0, PLAYER, WARN, true, 2, 0, 0x80, 0, {NONE, 4, NOWEAPON, 1}},
        {"first link by order 2,4,1,8,16", 0x1D, 0, PLAYER, WARN, false, 2, 0, 0, 0, {NONE, 2, NOWEAPON, 1}},
        {"another agent never needs a link", 0x1, 0, HERO, WARN, false, 2, 0, 0, 0, {NONE, NONE, NOWEAPON, 0}},
        {"0xB9 with type 2 met", 0, 0xB9, PLAYER, WARN, false, 2, 0, 0, 2, {NONE, NONE, NOWEAPON, 0}},
        {"0xB9 with type 5 fails", 0, 0xB9, PLAYER, WARN, false, 2, 0, 0, 5, {NONE, NONE, 4, 1}},
        {"0x46 with type 36 met", 0, 0x46, PLAYER, WARN, false, 2, 0, 0, 36, {NONE, NONE, NOWEAPON, 0}},
        {"0x46 unarmed fails", 0, 0x46, PLAYER, WARN, false, 2, 0, 0, 0, {NONE, NONE, 5, 1}},
        {"0x20 fails as type 6", 0, 0x20, PLAYER, WARN, false, 2, 0, 0, 27, {NONE, NONE, 6, 1}},
        {"weapon dropped without the style", 0, 0x20, PLAYER, 0, false, 2, 0, 0, 27, {NONE, NONE, NOWEAPON, 0}},
        {"no agent needs no weapon", 0, 0x20, 0, WARN, false, 2, 0, 0, 27, {NONE, NONE, NOWEAPON, 0}},
    };
    for (const Case& c : cases) {
        world.manual = c.target ? TARGET : 0;
        world.agents[TARGET].category = c.category;
        world.agents[TARGET].status = c.status;
        world.weapon = world.heroWeapon = c.weapon;
        s_combo = c.combo;
        ConstSkill s = Skill(14);
        s.flags2 = c.requirement;
        s.small = c.attack;
        const GmCtlSkRequirements q = GmCtlSkImageRequirements(&s, c.agent, c.style);
        EXPECT_EQ(q.providedLink, c.expected.providedLink) << c.name;
        EXPECT_EQ(q.requiredLink, c.expected.requiredLink) << c.name;
        EXPECT_EQ(q.requiredWeaponType, c.expected.requiredWeaponType) << c.name;
        EXPECT_EQ(q.failed, c.expected.failed) << c.name;
    }
    // An observer's weapon is never checked.
    world.observing = true;
    ConstSkill s = Skill(14);
    s.small = 0xB9;
    world.weapon = 5;
    EXPECT_EQ(GmCtlSkImageRequirements(&s, PLAYER, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS).failed, 0u);
}

TEST_F(GmCtlSkImageTest, TheProvidedLinkByComboStateElseByType) {
    struct Case {
        u32 type, combo, link;
    } cases[] = {{14, 1, 1}, {14, 2, 2}, {14, 3, 0}, {4, 0, 4}, {6, 0, 3}, {25, 0, 5}, {14, 0, 6}, {8, 7, 6}, {4, 3, 0}};
    for (const Case& c : cases) {
        ConstSkill s = Skill(c.type);
        s.data2[0] = (u8)c.combo;
        EXPECT_EQ(GmCtlSkImageRequirements(&s, 0, 0).providedLink, c.link) << c.type << " " << c.combo;
    }
    EXPECT_EQ(GmCtlSkImageRequirements(nullptr, PLAYER, 0).providedLink, GM_CTL_SK_LINK_NONE);
}

// The failure mark follows the target: a target change and a combo state re-evaluate it.
TEST_F(GmCtlSkImageTest, TheFailureMarkFollowsTheTarget) {
    const u32 skill = FindSkill([](const ConstSkill& s) { return (s.flags2 & 0x1F) == 0x1; });
    ASSERT_NE(skill, 0u);
    world.observing = true;  // no weapon check
    const FrameId f = Image(GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS, skill);
    Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, PLAYER);
    auto failed = [&] {
        const FrameId marks = FrameGetChild(f, GM_CTL_SK_CHILD_REQUIREMENTS);
        u32 out = 0;
        if (marks)
            FrameSendMessage(marks, GM_CTL_SK_REQUIREMENTS_MSG_GET_FAILED, (uintptr_t)&out, 0);
        return out;
    };
    EXPECT_EQ(failed(), 1u);  // no target
    world.manual = TARGET;
    s_combo = 3;
    FrameBroadcastWords(UI_MSG_TARGET_CHANGED, {TARGET, 1, 0, 0});
    Pass();
    EXPECT_EQ(failed(), 0u);
    s_combo = 0;
    FrameBroadcastWords(UI_MSG_CHAR_TAG_CHANGED, {TARGET, 0});
    Pass();
    EXPECT_EQ(failed(), 1u);
    FrameDestroy(f);
}

// ---- Overlays ----------------------------------------------------------------------------------

// Children 4 (veil), 12 (sweep), 9 (pending), 1 (adrenaline), 13 (failure) and 11 (ready):
// the veil hides the sweep, pending and the fill; the sweep hides pending but not the fill;
// the ready mark exists only with nothing else shown and no failure.
TEST_F(GmCtlSkImageTest, WhichOverlaysShowTogether) {
    const u32 failing = FindSkill([](const ConstSkill& s) { return (s.flags2 & 0x1F) != 0; });
    ASSERT_NE(failing, 0u);
    const u32 plain = FindSkill([](const ConstSkill& s) { return (s.flags2 & 0x1F) == 0 && s.small == 0; });
    enum : u32 { VEIL = 1, SWEEP = 2, PENDING = 4, FILL = 8, FAIL = 16 };
    struct Case {
        u32 set;
        u32 shown;  // of VEIL, SWEEP, PENDING, FILL
        bool ready;
    } cases[] = {
        {0, 0, true},
        {VEIL, VEIL, false},
        {SWEEP, SWEEP, false},
        {PENDING, PENDING, false},
        {FILL, FILL, false},
        {SWEEP | FILL, SWEEP | FILL, false},
        {SWEEP | PENDING, SWEEP, false},
        {PENDING | FILL, PENDING, false},
        {VEIL | SWEEP | PENDING | FILL, VEIL, false},
        {FAIL, 0, false},
    };
    const float recharge[2] = {5, 10};
    const u32 adrenaline[2] = {10, 30};
    for (const Case& c : cases) {
        const FrameId f = Image(GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS, (c.set & FAIL) ? failing : plain);
        Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, PLAYER);
        Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_READY, 1);
        if (c.set & VEIL)
            Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, 1);
        if (c.set & SWEEP)
            Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)recharge);
        if (c.set & PENDING)
            Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_PENDING, 1);
        if (c.set & FILL)
            Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, (uintptr_t)adrenaline);
        EXPECT_EQ(Shown(f, GM_CTL_SK_CHILD_UNAVAILABLE), (c.shown & VEIL) != 0) << c.set;
        EXPECT_EQ(Shown(f, GM_CTL_SK_CHILD_SWEEP), (c.shown & SWEEP) != 0) << c.set;
        EXPECT_EQ(Shown(f, GM_CTL_SK_CHILD_PENDING), (c.shown & PENDING) != 0) << c.set;
        EXPECT_EQ(Shown(f, GM_CTL_SK_CHILD_ADRENALINE), (c.shown & FILL) != 0) << c.set;
        EXPECT_EQ(Has(f, GM_CTL_SK_CHILD_READY), c.ready) << c.set;
        FrameDestroy(f);
    }
}

TEST_F(GmCtlSkImageTest, ValuesMakeAndRemoveTheirChildren) {
    const FrameId f = Image();
    struct Step {
        u32 msg;
        uintptr_t value;
        u32 child;
        bool present;
    };
    const u32 full[2] = {30, 30}, third[2] = {10, 30};
    const float running[2] = {5, 10}, done[2] = {0, 10}, nan[2] = {NAN, 10};
    const Step steps[] = {
        {GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, (uintptr_t)third, GM_CTL_SK_CHILD_ADRENALINE, true},
        {GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, (uintptr_t)full, GM_CTL_SK_CHILD_ADRENALINE, false},
        {GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, 0, GM_CTL_SK_CHILD_ADRENALINE, false},
        {GM_CTL_SKILL_IMAGE_MSG_SET_PROGRESS, (uintptr_t)running, GM_CTL_SK_CHILD_COUNTDOWN, true},
        {GM_CTL_SKILL_IMAGE_MSG_SET_PROGRESS, (uintptr_t)nan, GM_CTL_SK_CHILD_COUNTDOWN, false},
        {GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)running, GM_CTL_SK_CHILD_SWEEP, true},
        {GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)done, GM_CTL_SK_CHILD_SWEEP, false},
        {GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED, 1, GM_CTL_SK_CHILD_DISABLED, true},
        {GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED, 0, GM_CTL_SK_CHILD_DISABLED, false},
        {GM_CTL_SKILL_IMAGE_MSG_SET_EXTRA_MARK, 1, GM_CTL_SK_CHILD_EXTRA, true},
        {GM_CTL_SKILL_IMAGE_MSG_SET_HIGHLIGHT, 1, GM_CTL_SK_CHILD_HIGHLIGHT, true},
        {GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE, 1, GM_CTL_SK_CHILD_ACTIVE, true},
        {GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, 1, GM_CTL_SK_CHILD_DROP_TARGET, true},
        {GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, 0, GM_CTL_SK_CHILD_DROP_TARGET, false},
    };
    for (const Step& s : steps) {
        Send(f, s.msg, s.value);
        EXPECT_EQ(Has(f, s.child), s.present) << s.msg << " " << s.value;
    }
    FrameDestroy(f);
}

// Key labels: 49 shows 0, 95 shows 9, 32 shows 10, 60 nothing, 117 removes the label; a code
// past 117 (a key binding we do not know) removes it too, logged.
TEST_F(GmCtlSkImageTest, KeyLabels) {
    const FrameId f = Image();
    struct Case {
        u32 key;
        bool child;
        size_t models;
    } cases[] = {{49, true, 1}, {95, true, 1}, {32, true, 1}, {60, true, 0}, {117, false, 0}, {49, true, 1},
                 {118, false, 0}};
    for (const Case& c : cases) {
        Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, c.key);
        const FrameId label = FrameGetChild(f, GM_CTL_SK_CHILD_KEY);
        EXPECT_EQ(label != 0, c.child) << c.key;
        if (label) {
            EXPECT_EQ(CtlTest::LayerModels(label, 0).size(), c.models) << c.key;
        }
    }
    FrameDestroy(f);
}

// A sweep that has run out goes; the capture effect goes by itself after 3 s.
TEST_F(GmCtlSkImageTest, TheSweepAndTheCaptureEffectGoByThemselves) {
    const FrameId f = Image();
    const float recharge[2] = {1, 2};
    Send(f, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)recharge);
    ASSERT_TRUE(Has(f, GM_CTL_SK_CHILD_SWEEP));
    for (int i = 0; i < 12; ++i) {
        float step[2] = {0.1f, 0.1f};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)step, 0);
        Pass();
    }
    EXPECT_FALSE(Has(f, GM_CTL_SK_CHILD_SWEEP));

    Send(f, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE);
    ASSERT_TRUE(Has(f, GM_CTL_SK_CHILD_CAPTURE));
    for (float t = 0; t < 2.95f; t += 0.5f) {
        float seconds = 0.5f;
        FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0);
        Pass();
    }
    EXPECT_TRUE(Has(f, GM_CTL_SK_CHILD_CAPTURE));  // 3.0 s: still there
    float seconds = 0.1f;
    FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0);
    Pass();
    EXPECT_FALSE(Has(f, GM_CTL_SK_CHILD_CAPTURE));
    // Opacity in over the first 0.3 s, out over the last.
    struct Case {
        float t;
        u32 alpha;
    } cases[] = {{0, 0}, {0.15f, 127}, {0.3f, 255}, {1.5f, 255}, {2.7f, 255}, {2.85f, 127}, {3.0f, 0}, {9, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR((double)GmCtlSkCaptureAlpha(c.t), c.alpha, 1.0) << c.t;
    FrameDestroy(f);
}

// The waiting mark comes with the first paint while the archive lacks the icon file, looks
// again each second, and fades once the file has arrived.
TEST_F(GmCtlSkImageTest, TheWaitingMarkFadesOnceTheArchiveHoldsTheIcon) {
    TestSupport::TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    const u32 skill = FindSkill([](const ConstSkill&) { return true; });
    const FrameId f = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME, skill);
    const FrameId waiting = FrameGetChild(f, GM_CTL_SK_CHILD_WAITING);
    ASSERT_NE(waiting, 0u);
    FrameTimersAdvance(1.1f);
    Pass(1.0f);
    EXPECT_EQ(FrameGetOpacity(waiting), 1.0f);
    archive.Put(UiSkillGetIconFileId(skill), "icon");
    archive.WaitIdle();
    FrameTimersAdvance(1.1f);
    Pass(0.5f);
    Pass(0.5f);
    EXPECT_LT(FrameGetOpacity(waiting), 1.0f);
    FrameDestroy(f);
}

}  // namespace GmCtlSkImageTests
