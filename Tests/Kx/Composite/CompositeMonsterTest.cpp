// Monster composites: creatures described by the game server (a class's model, skin, flags and
// composite parts; an agent's appearance word of scale and colour shifts), and monsters of model
// files with or without parts.
#include "Base/Rtl/File.h"
#include "Engine/Gr/GrImage.h"
#include "Kx/Composite/CompositeInt.h"
#include "Tests/Engine/Model/MdlTestUtil.h"
#include "Tests/Kx/Char/CharAgentEnv.h"
#include "Tests/Kx/Composite/CompositeFixture.h"
#include "Tests/Kx/Composite/CompositeReference.h"
#include "Tests/Support/LogLines.h"

namespace CompositeMonsterTests {

using namespace CharTest;
using namespace CompositeTest;

namespace {

constexpr u32 WOLF = 200, WOLF2 = 201, GUARD = 202;
constexpr u32 WOLF_CLASS = 3, GUARD_CLASS = 4;

class CompositeMonster : public CharAgentFixture {
public:
    template <class H>
    H Keep(H handle) {
        return m_content.Keep(handle);
    }
    // The wolves: a class of composite parts (eight of them) on a skin; the guard: a plain model.
    void Describe(u32 wolfLook) {
        const CbComposite& c = CbCompositeContent();
        ASSERT_GE(c.parts.size(), 8u);
        Arrive();
        AddChar(WOLF, CHAR_CLASS_MONSTER_BASE + WOLF_CLASS, 1100, 1000);
        AddChar(WOLF2, CHAR_CLASS_MONSTER_BASE + WOLF_CLASS, 1150, 1000);
        AddChar(GUARD, CHAR_CLASS_MONSTER_BASE + GUARD_CLASS, 1200, 1000);
        std::string parts;
        for (u32 i = 0; i < 8; ++i)
            parts += (i ? " " : "") + std::to_string(c.parts[i]);
        const u32 skeleton = c.skeletons[0][0];
        More("0x55 3 " + std::to_string(skeleton) + " " + std::to_string(c.skin) + " 0 0 4 0 0 \"Wolf\"\n"
             "0x56 3 [" + parts + "]\n"
             "0x55 4 " + std::to_string(skeleton) + " 0 0 0 0 0 0 \"Guard\"\n"
             "0x9e 0 " + std::to_string(WOLF) + " " + std::to_string(wolfLook) + "\n");
    }
    HComposite FromAgent(u32 agent, u32 charClass, HModel* model, float* scale) {
        const float at[3] = {0, 0, 0};
        HComposite h = Keep(CompositeCreateMonsterFromAgent(agent, CHAR_CLASS_MONSTER_BASE + charClass, at, model, scale));
        Keep(*model);
        return h;
    }
    HGrTexture Skin(HModel model) {
        HGrTexture skin = nullptr;
        ModelGetBlitTexture(model, 0, &skin, nullptr);
        return Keep(skin);
    }

    MdlTest::BuildEnv m_env;
    ContentScope m_content{m_archive};
};

}  // namespace

// Scale 80 percent and a hue shift of -50 (-50 x 0.0628 = -3.14 radians): the skin is turned by
// that hue, the model scaled, and only seven of the class's eight parts combined (the eighth
// cut, logged). The next wolf takes the turned skin from the cache, unturned again.
TEST_F(CompositeMonster, ACreatureOfPartsOnAShiftedSkin) {
    ASSERT_NO_FATAL_FAILURE(Describe(0x50u << 24 | 0xCE));
    TextureReader reader;
    TestSupport::LogLines log;
    HModel model = nullptr;
    float scale = 0;
    FromAgent(WOLF, WOLF_CLASS, &model, &scale);
    EXPECT_FLOAT_EQ(scale, 0.8f);
    EXPECT_FLOAT_EQ(ModelGetScale(model), 0.8f);
    EXPECT_TRUE(ModelIsLoaded(model)) << "combined from its parts";
    EXPECT_EQ(log.Count("returned more than 7 composite ids and the model geometry was truncated."), 1u);

    const Transform turn(ColorAdjust{{0.0f, 1.0f, -50 * 0.0628f, 1.0f, 1.0f}});
    const GrTexDriver::Copy* skin = reader.Read(Skin(model));
    ASSERT_TRUE(skin);
    EXPECT_GE(ShareWithin8(*skin, Decode(CbCompositeContent().skin), &turn), 0.99);

    HModel second = nullptr;
    FromAgent(WOLF2, WOLF_CLASS, &second, &scale);
    EXPECT_FLOAT_EQ(scale, 1.0f) << "no scale in its word: its model's size";
    const GrTexDriver::Copy* again = reader.Read(Skin(second));
    ASSERT_TRUE(again);
    EXPECT_GE(ShareWithin8(*again, Decode(CbCompositeContent().skin), &turn), 0.99) << "turned once";
}

// A class without composite parts is its plain model; parts added to a monster later come from
// the agent's class.
TEST_F(CompositeMonster, PlainModelsAndPartsAddedLater) {
    ASSERT_NO_FATAL_FAILURE(Describe(0));
    HModel model = nullptr;
    float scale = 0;
    FromAgent(GUARD, GUARD_CLASS, &model, &scale);
    EXPECT_FALSE(ModelIsLoaded(model)) << "a skeleton alone draws nothing";

    const CbComposite& c = CbCompositeContent();
    const float at[3] = {0, 0, 0};
    HModel plain = nullptr;
    HComposite monster = Keep(CompositeCreateMonster(c.skeletons[1][0], c.parts[0], at, &plain, &scale));
    Keep(plain);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    EXPECT_TRUE(ModelIsLoaded(plain)) << "the skeleton with its part";
    CompositeAddAgentParts(monster, WOLF);
    EXPECT_TRUE(ModelIsLoaded(plain));

    HModel fallback = nullptr;
    Keep(CompositeCreateMonster(c.skeletons[1][0], 0x7FFF0, at, &fallback, &scale));
    Keep(fallback);
    EXPECT_FALSE(ModelIsLoaded(fallback)) << "a part that is missing leaves the plain skeleton";
}

}  // namespace CompositeMonsterTests
