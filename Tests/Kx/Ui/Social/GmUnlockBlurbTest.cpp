// The unlock blurbs in the game view's unlock queue, on the test's clock, from the account and
// character clients' messages as they broadcast them: an item without a description shows six
// seconds and the fade's second without waiting for its text, a short description still six, a
// long one its reading time; a blurb whose time is known while another shows waits for its turn;
// each shown blurb puts its line in the chat log; an item shows the icon of its model file, a
// hero a doll of its composite;
// unlocks the tables lack make nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Social/GmUnlockBlurb.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmViewFixture.h"
#include "Tests/Support/GrFake.h"

namespace GmUnlockBlurbTest {

std::vector<std::u16string> s_chat;
std::u16string s_description;
std::vector<std::string> s_logs;
void Sink(u32, const char16_t* text) {
    std::string s;
    for (const char16_t* p = text; *p; ++p)
        s.push_back((char)*p);
    if (s.find("unlock") != std::string::npos)
        s_logs.push_back(s);
}

class UnlockBlurbTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        procs.unlockBlurbProc = GmUnlockBlurbProc;
        procs.commPostText = [](u32 channel, const char16_t* text) {
            EXPECT_EQ(channel, 10u);
            s_chat.push_back(text);
        };
        procs.skGetDescription = [](u32) -> const char16_t* { return s_description.c_str(); };
        InstallProcs();
        s_chat.clear();
        s_logs.clear();
        LogSinkAdd(Sink);
        Open();
    }
    void TearDown() override {
        LogSinkRemove(Sink);
        GmViewFixture::TearDown();
        FrameFlushArtCache();
    }
    FrameId Queue() const { return FrameGetChild(view, GM_VIEW_CONTROL_UNLOCK_BLURB); }
    std::vector<FrameId> Items() const {
        std::vector<FrameId> items;
        if (const FrameId q = Queue())
            for (FrameId f = FrameEnumChildren(q, FRAME_REL_FIRST_CHILD, 0); f; f = FrameEnumChildren(q, FRAME_REL_NEXT_CHILD, f))
                if (!FrameIsDestroying(f))
                    items.push_back(f);
        return items;
    }
    // The description's text as the text system decodes it.
    static void Decode(FrameId blurb, const char16_t* text) {
        FrameTextDecoded record{0, text};
        FrameMsgSend(FrameFromId(FrameGetChild(blurb, GM_UNLOCK_CHILD_DESCRIPTION)), FRAME_MSG_TEXT_DECODED, (uintptr_t)&record, 0);
    }
    static void Pass(f32 seconds) {
        for (f32 t = 0; t < seconds - 1e-4f; t += 0.05f) {
            FrameTimersAdvance(0.05f);
            FrameContentUpdate(0.05f);
            FrameLayoutPass();
        }
    }
    // How long the blurb stands from its fade-in to the start of its fade-out.
    static f32 Shown(FrameId item) {
        f32 t = 0;
        while (FrameIsValid(item) && t < 30) {
            const f32 before = FrameGetOpacity(item);
            Pass(0.05f);
            if (FrameIsValid(item) && FrameGetOpacity(item) < before && t > 1.5f)
                return t;
            t += 0.05f;
        }
        return t;
    }
    void Item(const std::u16string& name, const std::u16string& description) {
        const uintptr_t words[3] = {7, (uintptr_t)name.c_str(), (uintptr_t)description.c_str()};
        FrameBroadcast(UI_MSG_UNLOCK_ITEM_SET, (uintptr_t)words, 3);
    }

    GrFake::ScopedDevice device;
};

TEST_F(UnlockBlurbTest, AnItemWithoutADescriptionShowsSixSecondsWithoutWaitingForItsText) {
    const std::u16string name = TextEncode(8, TEXT_PARAM_LITERAL1, u"Lantern", 0u), none;
    Item(name, none);
    const std::vector<FrameId> items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NEAR(Shown(items[0]), 7, 0.06);
    EXPECT_EQ(s_chat, (std::vector<std::u16string>{TextEncode(1157, TEXT_PARAM_SEGMENT1, name.c_str(), 0u)}));
    // The queue goes with its last blurb.
    Pass(2);
    EXPECT_FALSE(Queue() && !FrameIsDestroying(Queue()));
}

TEST_F(UnlockBlurbTest, ADescriptionsReadingTimeCountsFromSixSeconds) {
    struct Case {
        std::u16string text;
        f32 seconds;  // from the fade-in to the fade-out: the reading time, at least 6, and 1
    };
    const Case cases[] = {{u"Strikes.", 7}, {std::u16string(100, u'w'), 1 + 7.5f + 1}};
    for (const Case& c : cases) {
        s_chat.clear();
        s_description = TextEncode(8, TEXT_PARAM_LITERAL1, c.text.c_str(), 0u);
        const uintptr_t skill[1] = {42};
        FrameBroadcast(UI_MSG_UNLOCK_SKILL_ADDED, (uintptr_t)skill, 1);
        const std::vector<FrameId> items = Items();
        ASSERT_EQ(items.size(), 1u);
        Decode(items[0], c.text.c_str());
        EXPECT_NEAR(Shown(items[0]), c.seconds, 0.06) << c.seconds;
        const std::u16string name = TextEncodeId(ConstSkillGet(42)->name);
        EXPECT_EQ(s_chat, (std::vector<std::u16string>{TextEncode(1159, TEXT_PARAM_SEGMENT1, name.c_str(), 0u)}));
        Pass(2);
    }
}

TEST_F(UnlockBlurbTest, ABlurbReadyWhileAnotherShowsWaitsForItsTurn) {
    const std::u16string name = TextEncode(8, TEXT_PARAM_LITERAL1, u"Lantern", 0u), none;
    Item(name, none);
    const u32 map = TestSupport::GmViewFixture::MapWithConstWord(1, 2);
    const uintptr_t words[2] = {map, 1};
    FrameBroadcast(UI_MSG_MISSION_BIT_SET, (uintptr_t)words, 2);
    std::vector<FrameId> items = Items();
    ASSERT_EQ(items.size(), 2u);
    Decode(items[1], u"A short text.");
    Pass(3);
    EXPECT_EQ(FrameGetOpacity(items[1]), 0.f);
    EXPECT_EQ(s_chat.size(), 1u);
    // The first fades out at 7 s; the map's then fades in and posts its line.
    Pass(6);
    EXPECT_GT(FrameGetOpacity(items[1]), 0.f);
    const std::u16string mapName = TextEncodeId(ConstMissionGet(map)[29]);
    ASSERT_EQ(s_chat.size(), 2u);
    EXPECT_EQ(s_chat[1], TextEncode(1158, TEXT_PARAM_SEGMENT1, mapName.c_str(), 0u));
}

TEST_F(UnlockBlurbTest, UnlocksTheTablesLackMakeNothing) {
    struct Case {
        u32 msg;
        std::vector<uintptr_t> words;
    };
    const Case cases[] = {
        {UI_MSG_ACCOUNT_FLAG_SET, {0xFFFFFF, 0, 0, 0}},
        {UI_MSG_MISSION_BIT_SET, {MISSION_MAPS, 1}},
        {UI_MSG_UNLOCK_SKILL_ADDED, {SKILLS}},
        {UI_MSG_UNLOCK_ITEM_SET, {7}},
    };
    for (const Case& c : cases) {
        s_logs.clear();
        FrameBroadcast(c.msg, (uintptr_t)c.words.data(), c.words.size());
        EXPECT_FALSE(Queue()) << std::hex << c.msg;
        EXPECT_EQ(s_logs.size(), 1u) << std::hex << c.msg;
    }
    // A map message whose first word is 0 is no unlock.
    const uintptr_t none[2] = {0, 1};
    FrameBroadcast(UI_MSG_MISSION_BIT_SET, (uintptr_t)none, 2);
    EXPECT_FALSE(Queue());
    EXPECT_TRUE(s_chat.empty());
}

// An item's picture is the interface icon of the model file its unlock names, 52 x 64 at the
// blurb's top left; a file without an icon leaves the blurb without a picture, logged.
TEST_F(UnlockBlurbTest, AnItemShowsTheIconOfItsModelFile) {
    static std::vector<u32> s_files;
    static bool s_hasIcon;
    procs.cpsLoadUiTexture = [](u32 file) -> HGrTexture {
        s_files.push_back(file);
        return s_hasIcon ? GrTextureCreateSolidColor(0xFF806040) : nullptr;
    };
    InstallProcs();
    const std::u16string name = TextEncode(8, TEXT_PARAM_LITERAL1, u"Lantern", 0u), none;
    for (bool hasIcon : {true, false}) {
        s_files.clear();
        s_logs.clear();
        s_hasIcon = hasIcon;
        const uintptr_t words[4] = {7, (uintptr_t)name.c_str(), (uintptr_t)none.c_str(), 0x5A5A};
        FrameBroadcast(UI_MSG_UNLOCK_ITEM_SET, (uintptr_t)words, 4);
        const std::vector<FrameId> items = Items();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(s_files, std::vector<u32>{0x5A5A});
        const FrameId image = FrameGetChild(items[0], GM_UNLOCK_CHILD_IMAGE);
        if (hasIcon) {
            ASSERT_NE(image, 0u);
            FrameLayoutPass();
            const FrameRect r = FrameGetRect(image);
            EXPECT_FLOAT_EQ(r.x1 - r.x0, 52);
            EXPECT_FLOAT_EQ(r.y1 - r.y0, 64);
        } else {
            EXPECT_EQ(image, 0u);
            EXPECT_EQ(s_logs.size(), 1u);
        }
        FrameDestroy(Queue());
        Pass(0.1f);
    }
}


// The hero's doll: a creature of the unlock's composite words (model file, geometry file),
// handed to the doll with its ground, camera and pose and the blurb's opacity, which it follows
// as the blurb fades in. The blurb lets go of the composite once the doll holds it. Without a
// creature, or with a message too short to name one, the blurb goes without a doll, logged.
namespace doll {
struct DollMsg {
    u32 msg;
    std::vector<u32> words;
    bool operator==(const DollMsg&) const = default;
};
std::vector<DollMsg> s_dollMsgs;
std::vector<float> s_dollOpacity;
std::vector<std::pair<u32, u32>> s_creatures;
bool s_noCreature = false;
class CCreature final : public CHandleObject {};
CHandleObject* s_creatureObject = nullptr;
bool s_heldByDoll = false;

i32 FakeDoll(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case 74:
            // The doll's own hold, as the doll takes it.
            s_heldByDoll = HandleLookup((const void*)wparam, HandleKey("comp")) == s_creatureObject;
            s_creatureObject->IncRef();
            s_dollMsgs.push_back({74, {}});
            return 0;
        case 78: s_dollOpacity.push_back(*(const float*)wparam); return 0;
        case 72: s_dollMsgs.push_back({72, {((const u32*)wparam)[0], ((const u32*)wparam)[1]}}); return 0;
        case 77:
            s_dollMsgs.push_back({77, {((const u32*)wparam)[0], ((const u32*)wparam)[1], ((const u32*)wparam)[2]}});
            return 0;
        case 82: s_dollMsgs.push_back({82, {((const u32*)wparam)[0], ((const u32*)wparam)[1]}}); return 0;
        default: return FrameDefProc(hdr, wparam, lparam);
    }
}
HComposite FakeCreature(u32 model, u32 geometry, const float*, HModel* outModel, float* outScale) {
    s_creatures.push_back({model, geometry});
    *outModel = nullptr;
    *outScale = 1;
    if (s_noCreature)
        return nullptr;
    s_creatureObject = new CCreature;
    return HandleCreateAs<HComposite>(s_creatureObject, "HComposite", HandleKey("comp"));
}
}  // namespace doll
using namespace doll;

TEST_F(UnlockBlurbTest, AHeroShowsADollOfItsComposite) {
    procs.charDollProc = FakeDoll;
    procs.compositeCreateMonster = FakeCreature;
    InstallProcs();
    s_dollMsgs.clear();
    s_dollOpacity.clear();
    s_creatures.clear();
    s_noCreature = false;
    u32 hero = 0;
    while (hero < HEROES && ConstHeroGet(hero)->index != hero)
        ++hero;
    ASSERT_LT(hero, HEROES);
    const uintptr_t words[4] = {hero, 0, 0x30001, 0x30002};
    FrameBroadcast(UI_MSG_ACCOUNT_FLAG_SET, (uintptr_t)words, 4);
    std::vector<FrameId> items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(s_creatures, (std::vector<std::pair<u32, u32>>{{0x30001, 0x30002}}));
    const FrameId doll = FrameGetChild(items[0], GM_UNLOCK_CHILD_DOLL);
    ASSERT_TRUE(doll);
    EXPECT_TRUE(s_heldByDoll);
    EXPECT_EQ(s_dollMsgs, (std::vector<DollMsg>{{74, {}}, {72, {0xFFFFFFFF, 1}}, {77, {0, 0, 14}}, {82, {3, 1}}}));
    // Only the doll's hold is left.
    EXPECT_EQ(s_creatureObject->RefCount(), 1);
    ASSERT_FALSE(s_dollOpacity.empty());
    EXPECT_EQ(s_dollOpacity.front(), 0.0f);
    // As the blurb fades in, the doll follows it.
    Decode(items[0], u"A wanderer of the hills.");
    Pass(1.5f);
    FrameUpdatePass(16);
    EXPECT_EQ(s_dollOpacity.back(), FrameGetOpacity(items[0]));
    EXPECT_GT(s_dollOpacity.back(), 0.5f);
    FrameDestroy(items[0]);
    s_creatureObject->DecRef();

    // No creature of the file, or no composite words: no doll, logged.
    s_noCreature = true;
    for (u32 count : {4u, 2u}) {
        s_logs.clear();
        FrameBroadcast(UI_MSG_ACCOUNT_FLAG_SET, (uintptr_t)words, count);
        items = Items();
        ASSERT_FALSE(items.empty()) << count;
        EXPECT_FALSE(FrameGetChild(items.back(), GM_UNLOCK_CHILD_DOLL)) << count;
        EXPECT_EQ(s_logs.size(), 1u) << count;
        FrameDestroy(items.back());
    }
    EXPECT_EQ(s_creatures.size(), 2u);
}

}  // namespace GmUnlockBlurbTest
