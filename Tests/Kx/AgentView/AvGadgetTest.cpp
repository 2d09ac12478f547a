// Gadget and item views over the gadget and item clients, and the command flags on the ground:
// the type's scale, the activation and launch sequences and the triggers at their execute
// times, the projectiles a launch flies from the launch point and the hits they release,
// refused projectiles; items that come out of a gadget with their carrier, reserved items and
// their labels; flags set, cleared and refused; team and party colours on the model's blit
// textures, each from the texture's source image.
#include <chrono>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <thread>
#include <vector>

#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvWorld.h"
#include "Engine/Gr/GrImage.h"
#include "Kx/Const/ConstEffect.h"
#include "Kx/Gadget/Gadget.h"
#include "Kx/Item/ItemCli.h"
#include "Base/Rtl/File.h"
#include "Tests/Kx/AgentView/AvFixture.h"
#include "Tests/Engine/Model/Gl/MdlGlModels.h"
#include "Tests/Kx/Composite/CompositeFixture.h"
#include "Tests/Kx/Composite/CompositeReference.h"
#include "Tests/Support/LogLines.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace AvGadgetTests {

namespace {

using namespace AvTest;

constexpr u32 FILE_GADGET = 0xC21;
constexpr u32 SEQ_ACTIVATE = 904310313, SEQ_IDLE = 921722417, SEQ_LAUNCH = 1858019780;

struct Flight {
    u32 fileId;
    f32 start[3], end[3];
    f32 seconds;
};
std::vector<Flight> s_flights;
std::vector<std::u16string> s_sounds;

constexpr u32 FILE_ITEM = 0xC22, FILE_CARRIER = 84584;

// Message 0x15d (an item's general part) in its decoded form: id, file, type, dye tint, dye
// colour, formula, formula value, flags, unit value.
void DefineItem(u32 id, u32 type, u32 flags) {
    const u32 words[10] = {0x15d, id, FILE_ITEM, type, 0, 0, 0, 0, flags, 0};
    u32 count = 0;
    const ProtoHandler* handlers = ItemCliGetHandlers(&count);
    for (u32 i = 0; i < count; ++i)
        if (handlers[i].id == 0x15d)
            handlers[i].handler(words, nullptr);
}

std::u16string Path(u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    return path;
}

// Message 0x106 in its decoded form: the id, then a 32-bit cell a field, the name's 32 units.
void DefineType(u32 index, u32 model, u32 value, u32 percentage) {
    std::vector<u8> msg(4 + 4 * 4 + 32 * 2, 0);
    const u32 words[5] = {0x106, index, model, value, percentage};
    memcpy(msg.data(), words, sizeof(words));
    u32 count = 0;
    const ProtoHandler* handlers = GadgetCliGetHandlers(&count);
    for (u32 i = 0; i < count; ++i)
        if (handlers[i].id == 0x106)
            handlers[i].handler(msg.data(), nullptr);
}

class AvGadget : public AvFixture {
protected:
    void SetUp() override {
        AvFixture::SetUp();
        m_files.Put(FILE_GADGET, MpSampleGadget());
        m_procs.soundPlayAt = [](const char16_t* name, const f32*, bool) { s_sounds.push_back(name); };
        m_procs.projLaunch = [](u32 file, const f32 start[3], const f32 end[3], f32 seconds) {
            s_flights.push_back({file, {start[0], start[1], start[2]}, {end[0], end[1], end[2]}, seconds});
        };
        // The character views' module too: the held hits wait on its null view.
        AvShutdown();
        m_procs.charInit = AvCharInit;
        m_procs.charShutdown = AvCharShutdown;
        AvSetModuleProcs(&m_procs);
        AvInitialize();
        const f32 eye[3] = {3000, 2000, -600}, target[3] = {3000, 3000, 0};
        AvSetCamera(eye, target);
        s_flights.clear();
        s_sounds.clear();
        DefineType(1, FILE_GADGET, 6, 100);
        DefineType(2, FILE_GADGET, 6, 150);
        DefineType(3, FILE_GADGET, 0, 100);
    }
    IAgentView::CAgentView* Gadget(u32 agent, u32 type, f32 x = 3000, f32 y = 3000) {
        Agent(agent, x, y);
        AvGadgetCreate(agent, type);
        return AvManagerFindGadget(agent);
    }
    static u32 Playing(IAgentView::CAgentView* view) {
        const CModel* m = ModelFromHandle(view->m_model);
        return m->m_seq.seq ? m->m_seq.seq->id : 0;
    }
    // Frames of the views until the trigger clock has passed the seconds.
    void Run(f32 seconds) {
        for (f32 t = 0; t < seconds; t += 0.05f) {
            Frame(0.05f);
            Gather(0.05f);
        }
    }

    ModelFiles m_files;
};

TEST_F(AvGadget, TheTypeGivesModelScaleAndUse) {
    struct Case {
        u32 type;
        f32 scale;
        bool usable;
    } cases[] = {{1, 1.0f, true}, {2, 1.5f, true}, {3, 1.0f, false}};
    u32 agent = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        IAgentView::CAgentView* view = Gadget(++agent, c.type);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->m_scale, c.scale);
        EXPECT_EQ(ModelGetScale(view->m_model), c.scale);
        EXPECT_EQ(Playing(view), SEQ_IDLE);
        u32 penalty = 1;
        EXPECT_EQ(view->QueryMask(AV_TYPE_GADGET, &penalty) != 0, c.usable);
        EXPECT_EQ(penalty, 0u);
        EXPECT_EQ(AvGadgetGetValue(agent), c.type == 3 ? 0u : 6u);
    }
    // Disabled, a usable gadget answers no query; a second view of an agent and a type the
    // client does not know are refused.
    AvGadgetSetDisabled(11, true);
    u32 penalty = 0;
    EXPECT_EQ(AvManagerFindGadget(11)->QueryMask(AV_TYPE_GADGET, &penalty), 0u);
    TestSupport::LogLines log;
    AvGadgetCreate(11, 1);
    Agent(20, 3000, 3000);
    AvGadgetCreate(20, 99);
    EXPECT_EQ(AvManagerFindGadget(20), nullptr);
    EXPECT_EQ(log.Count("the agent has a view"), 1u);
    EXPECT_EQ(log.Count("no gadget type 99"), 1u);
}

TEST_F(AvGadget, ActivationTriggersAtItsExecuteTime) {
    IAgentView::CAgentView* view = Gadget(30, 1);
    ASSERT_TRUE(view);
    Gather();
    const f64 start = AvTriggerClock();
    AvGadgetActivate(30, 0);
    EXPECT_EQ(Playing(view), SEQ_ACTIVATE);
    EXPECT_TRUE(view->m_flags & AV_GADGET_ACTIVATING);
    IAgentView::CTrigger* t = AvTriggerPeek();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->m_type, 0u);
    EXPECT_EQ(t->m_context, SEQ_ACTIVATE);
    EXPECT_NEAR(t->Time() - start, 0.5, 1e-3);
    AvGadgetSetIdle(30, 0);
    EXPECT_EQ(Playing(view), SEQ_IDLE);
    EXPECT_FALSE(view->m_flags & AV_GADGET_ACTIVATING);
}

TEST_F(AvGadget, LaunchFliesQueuedProjectilesAndReleasesTheirHits) {
    IAgentView::CAgentView* view = Gadget(40, 1, 3000, 3000);
    ASSERT_TRUE(view);
    Run(0.1f);
    // The launch first: its trigger takes the projectile and the hit the server sends after it.
    AvGadgetLaunch(40);
    EXPECT_EQ(Playing(view), SEQ_LAUNCH);
    const f32 target[2] = {3300, 3400};
    AvGadgetQueueProjectile(40, target, 0, 0.75f, 7, 1);
    AvGadgetQueueHold(40, 7, 99);
    // Drawn: the launch point is the model's (the fake map shows no cells to draw in).
    view->m_flags |= AV_FLAG_DRAWN;
    Run(0.2f);
    EXPECT_TRUE(s_flights.empty());  // the execute trigger is at 0.25 s
    Run(0.1f);
    ASSERT_EQ(s_flights.size(), 1u);
    const Flight& f = s_flights[0];
    EXPECT_EQ(f.fileId, ConstEffectGet(1)->file);
    EXPECT_FLOAT_EQ(f.seconds, 0.75f);
    // From the gadget's launch point (the model's place while unposed) to the target's ground.
    EXPECT_NEAR(f.start[0], view->m_position[0], 0.01f);
    EXPECT_NEAR(f.start[1], view->m_position[1], 0.01f);
    EXPECT_EQ(f.end[0], 3300.0f);
    EXPECT_EQ(f.end[1], 3400.0f);
    // The held hit waits on the null view until the projectile lands.
    const u32 waiting = IAgentView::AvCharPoolsInUse();
    EXPECT_GE(waiting, 1u);
    Run(0.6f);
    EXPECT_EQ(IAgentView::AvCharPoolsInUse(), waiting);
    Run(0.3f);
    EXPECT_EQ(IAgentView::AvCharPoolsInUse(), 0u);
}

TEST_F(AvGadget, ProjectilesThatAreNoNumbersAreRefused) {
    ASSERT_TRUE(Gadget(50, 1));
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    struct Case {
        f32 x, y, seconds;
    } cases[] = {{nan, 0, 1}, {0, nan, 1}, {inf, 0, 1}, {0, -inf, 1}, {0, 0, 0}, {0, 0, -1}, {0, 0, nan}, {0, 0, inf}};
    TestSupport::LogLines log;
    for (const Case& c : cases) {
        const f32 target[2] = {c.x, c.y};
        AvGadgetQueueProjectile(50, target, 0, c.seconds, 1, 1);
    }
    EXPECT_EQ(log.Count("projectile of agent 50 refused"), std::size(cases));
    AvGadgetLaunch(50);
    Run(0.5f);
    EXPECT_TRUE(s_flights.empty());
}

// An item that comes out of a gadget stays hidden until the gadget's activation, comes with its
// carrier and is let go at the carrier's end with its type's drop sound.
TEST_F(AvGadget, ItemsComeOutOfTheGadgetAtItsActivation) {
    m_files.Put(FILE_ITEM, MpSampleGadget());
    m_files.Put(FILE_CARRIER, MpSampleGadget());  // a default sequence of a second
    DefineItem(500, 7, 0);
    ASSERT_TRUE(Gadget(60, 1));
    Agent(61, 3050, 3000);
    AvItemDropFrom(61, 60);
    AvItemCreate(61, 500);
    IAgentView::CAgentView* item = AvManagerFindItem(61);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->m_flags & AV_ITEM_SHOWN);
    EXPECT_EQ(AvItemGetItemId(61), 500u);
    Run(0.1f);
    AvGadgetActivate(60, 0);
    Run(0.3f);
    EXPECT_FALSE(item->m_flags & AV_ITEM_SHOWN);  // the execute trigger is at 0.5 s
    Run(0.3f);
    EXPECT_TRUE(item->m_flags & AV_ITEM_SHOWN);
    EXPECT_TRUE(s_sounds.empty());  // carried
    Run(1.1f);
    // Type 7's drop sound once the carrier lets go.
    EXPECT_EQ(s_sounds, (std::vector<std::u16string>{Path(91604)}));
    // Without a source the item shows at once with the default drop sound.
    s_sounds.clear();
    Agent(62, 3100, 3000);
    DefineItem(501, 30, 0);
    AvItemCreate(62, 501);
    EXPECT_TRUE(AvManagerFindItem(62)->m_flags & AV_ITEM_SHOWN);
    EXPECT_EQ(s_sounds, (std::vector<std::u16string>{Path(91607)}));
}

// Reserved for another agent an item's name is grey and dim and a query of the reservation bit
// skips it; an item the client does not know has no labels; a creation replaces another view.
TEST_F(AvGadget, ReservedItemsAndTheirLabels) {
    m_files.Put(FILE_ITEM, MpSampleGadget());
    DefineItem(600, 0, 0);
    Agent(70, 3000, 3000);
    Agent(71, 3100, 3000);
    AvItemCreate(70, 600);
    IAgentView::CAgentView* item = AvManagerFindItem(70);
    ASSERT_TRUE(item);
    u32 penalty = 0;
    EXPECT_EQ(item->QueryMask(AV_TYPE_ITEM | 0x1000000, &penalty), 1u);
    AvLabel first{}, second{};
    item->GetLabels(&first, &second);
    EXPECT_EQ(first.colour, 0u);
    EXPECT_FALSE(item->m_flags & AV_FLAG_NAME_DIM);
    AvItemSetOwner(70, 71);
    item->GetLabels(&first, &second);
    EXPECT_EQ(first.colour, 0xFF808080u);
    EXPECT_EQ(first.dimColour, 0xFF808080u);
    EXPECT_EQ(first.alwaysFull, 1u);
    EXPECT_TRUE(item->m_flags & AV_FLAG_NAME_DIM);
    EXPECT_EQ(item->QueryMask(AV_TYPE_ITEM | 0x1000000, &penalty), 0u);
    EXPECT_EQ(item->QueryMask(AV_TYPE_ITEM, &penalty), 1u);
    EXPECT_EQ(item->QueryMask(AV_TYPE_GADGET, &penalty), 0u);
    // Unknown to the item client: both records empty.
    Agent(72, 3000, 3100);
    AvItemCreate(72, 999);
    first.text = u"x";
    AvManagerFindItem(72)->GetLabels(&first, &second);
    EXPECT_EQ(first.text, nullptr);
    EXPECT_EQ(second.text, nullptr);
    // Refreshed, it has still no model to let go or build.
    AvItemRefresh(72);
    EXPECT_EQ(AvManagerFindItem(72)->m_model, nullptr);
    // An item over a gadget's view replaces it, logged.
    ASSERT_TRUE(Gadget(73, 1));
    TestSupport::LogLines log;
    AvItemCreate(73, 600);
    EXPECT_EQ(log.Count("Agentview type 512 replaced by item"), 1u);
    EXPECT_EQ(AvGetType(73), (u32)AV_TYPE_ITEM);
    // A record that asked for no marker gets one once the server clears the flag.
    DefineItem(601, 0, 0x2000);
    Agent(74, 3100, 3100);
    AvItemCreate(74, 601);
    TArray<HGrModel> before, after;
    AvManagerFindItem(74)->Animate(false, 0, &before);
    DefineItem(601, 0, 0);
    AvItemSetValue(74, 0);
    AvManagerFindItem(74)->Animate(false, 0, &after);
    EXPECT_EQ(after.Count(), before.Count() + 1);  // the models' own items
    // Picked up by an agent without a character view: simply removed.
    AvItemPickedUpBy(70, 71);
    EXPECT_EQ(AvManagerFindItem(70), nullptr);
}

// An item a character picks up waits for that character's pick-up trigger: meanwhile it cannot
// be picked and a removal leaves it; at the trigger the focus agent's pick-up plays the type's
// pickup sound, tells the interface the item id, and the item goes.
TEST_F(AvGadget, APickedUpItemWaitsForThePickersTrigger) {
    m_files.Put(FILE_ITEM, MpSampleGadget());
    m_procs.itemPickUpDone = AvItemPickUpDone;
    AvSetModuleProcs(&m_procs);
    DefineItem(502, 10, 0);
    Agent(70, 3000, 3000);
    AvItemCreate(70, 502);
    Agent(80, 3040, 3000);
    AvCharCreate(80, 1);
    AvManagerSetFocusAgent(80);
    s_sounds.clear();
    IAgentView::CAgentView* item = AvManagerFindItem(70);
    ASSERT_TRUE(item);
    AvItemPickedUpBy(70, 80);
    u32 penalty = 1;
    EXPECT_EQ(item->QueryMask(AV_TYPE_ITEM, &penalty), 0u);
    AvItemRemove(70);
    ASSERT_EQ(AvManagerFindItem(70), item);
    Run(0.2f);
    EXPECT_TRUE(s_sounds.empty());
    EXPECT_TRUE(Take(UI_MSG_ITEM_PICKUP_DONE).empty());
    AvCharQueuePickUp(80, 0);
    Run(0.2f);
    EXPECT_EQ(s_sounds, (std::vector<std::u16string>{Path(91620)}));
    const std::vector<Heard> done = Take(UI_MSG_ITEM_PICKUP_DONE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].words, (std::vector<uintptr_t>{502}));
    EXPECT_EQ(AvManagerFindItem(70), nullptr);
    // The character client takes the view away with its agent.
    AvCharDestroy(80);
}

// A mannequin stands at its place at scale 2.5, its files asked with flags 16, and is drawn only
// within 5,000 units of the eye.
TEST_F(AvGadget, MannequinsStandAndDrawNear) {
    static std::vector<u32> s_asked;
    s_asked.clear();
    m_procs.requestFiles = [](u32 count, const u32* ids, u32 flags) {
        s_asked.insert(s_asked.end(), ids, ids + count);
        s_asked.push_back(flags);
    };
    AvSetModuleProcs(&m_procs);
    CompositeTest::ContentScope content(m_files.Archive());
    const f32 direction[2] = {0, 1}, point[3] = {100, 200, 0};
    AvMannequinPlace(3, direction, point);
    const CbCompositeItem& part = CbCompositeContent().items[0];
    const u32 files[5] = {part.id, 0, 0, 0, 0}, data[5] = {}, flags[5] = {};
    AvMannequinSet(3, CompositeTest::Look{.profession = part.profession}.Word(), 5, files, data, flags);
    ASSERT_TRUE(AvMannequinIsShown(3));
    ASSERT_FALSE(s_asked.empty());
    EXPECT_EQ(s_asked.back(), 16u);
    struct Case {
        f32 eye[3];
        bool drawn;
    } cases[] = {{{100, 200, -100}, true}, {{100, 5199, 0}, true}, {{100, 5200.5f, 0}, false}};
    for (const Case& c : cases) {
        TArray<HGrModel> items;
        AvMannequinGather(c.eye, &items);
        EXPECT_EQ(items.Count() > 0, c.drawn) << c.eye[1];
    }
    AvMannequinClear(3);
    EXPECT_FALSE(AvMannequinIsShown(3));
    TestSupport::LogLines log;
    AvMannequinSet(AV_MANNEQUINS, 0, 0, files, data, flags);
    AvMannequinPlace(AV_MANNEQUINS, direction, point);
    EXPECT_EQ(log.Count("mannequin 64 past the last"), 2u);
    AvMannequinShutdown();
}

TEST_F(AvGadget, FlagsStandClearAndRefuse) {
    const f32 a[2] = {100, 200}, b[2] = {300, 400};
    AvFlagSet(5, a, 0);
    AvFlagSet(2, b, 0);
    EXPECT_TRUE(AvFlagIsSet(5));
    EXPECT_TRUE(AvFlagIsSet(2));
    AvFlagClear(5);
    EXPECT_FALSE(AvFlagIsSet(5));
    EXPECT_TRUE(AvFlagIsSet(2));
    // Set again, a flag moves: one ghost, not two.
    u32 live = 0, parked = 0, free = 0;
    AvGhostCounts(&live, &parked, &free);
    AvFlagSet(2, a, 0);
    u32 liveAfter = 0;
    AvGhostCounts(&liveAfter, &parked, &free);
    EXPECT_EQ(liveAfter, live);
    // While the views are suspended the old marker goes and none is placed.
    AvManagerSuspend();
    AvFlagSet(2, b, 0);
    AvManagerResume();
    EXPECT_FALSE(AvFlagIsSet(2));
    TestSupport::LogLines log;
    AvFlagSet(AV_FLAGS, a, 0);
    EXPECT_EQ(log.Count("flag 8 past the last"), 1u);
    AvFlagClear(AV_FLAGS);
}

// ---- Team and party colours ---------------------------------------------------------------

constexpr u32 FILE_COLORED = 0xC23, FILE_TEAM_ONLY = 0xC25;
// The picture's file: a new one for each test, so that no test finds the last one's texture in
// the texture cache.
u32 s_quartersFile = 0xC100;
constexpr u32 TEAM_SLOT = 1, EMBLEM_SLOT = 2;
// What the fakes of the mission client and the emblem painter saw and answer.
struct EmblemCall {
    const u32* emblem;
    u32 colour;
};
std::vector<u32> s_partyKeys;
std::vector<EmblemCall> s_emblems;
u32 s_gameColour = 0;
const u32* s_gameEmblem = nullptr;
// The fake painter's mark on the texture it is given: the colours to grey.
constexpr ColorAdjust PAINTED = {{0.0f, 1.0f, 0.0f, 0.0f, 1.0f}};
// A recolour that a reset has to undo: darker, less contrast.
constexpr ColorAdjust RECOLOURED = {{-0.2f, 0.6f, 0.0f, 1.0f, 1.0f}};

void Adjust(HGrTexture texture, const ColorAdjust& a) {
    GrTextureAdjustColor(texture, a.c[0], a.c[1], a.c[2], a.c[3], a.c[4]);
}

// The gadget sample with one material of two layers on the source image: the team texture
// (blit slot 1) and the emblem texture (blit slot 2), each a copy of the picture.
MpModel ColouredGadget() {
    MpModel m = MpSampleGadget();
    MpBytes& raw = m.geometry.raw[0];
    constexpr size_t EFFECT_MATERIAL = 17;  // the sample's record and one layer's columns
    raw.erase(raw.begin(), raw.begin() + EFFECT_MATERIAL);
    // The record (flags, sort, hash, pixel shader, 2 layers), then the columns: argument A (u16),
    // argument B, hash (u32), operation, texture, slot byte (1 + the blit slot).
    MpBytes mtl = {0, 0, 0, 0, 0, 0, 0, 2, /*A*/ 0, 0, 0, 0, /*B*/ 0, 0, /*hash*/ 0, 0, 0, 0, 0, 0, 0, 0};
    const MpBytes columns = {/*op*/ 0, 0, /*texture*/ 0, 0, /*slot*/ 1 + TEAM_SLOT, 1 + EMBLEM_SLOT};
    mtl.insert(mtl.end(), columns.begin(), columns.end());
    raw.insert(raw.begin(), mtl.begin(), mtl.end());
    m.geometry.header[24] = 1;
    m.geometry.header[28] = 2;
    m.geometry.header[32] = 1;  // the slot column follows
    m.chunks[MODEL_CHUNK_PACKED_TEXTURE_NAMES] = MpPackNameList({TestSupport::TestArchive::Path(s_quartersFile)});
    return m;
}

// The share of the 32 x 32 texels within the tolerance of the source picture (the four quarters
// of MdlGlTest::QuartersTexture) passed through the adjustment (none: as it stands).
double ShareOfSource(const std::vector<u32>& texels, const ColorAdjust* adjust, double tolerance) {
    const TestSupport::ColorTransform transform(adjust ? *adjust : COLOR_ADJUST_NEUTRAL);
    u32 good = 0;
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x) {
            const u32 want = MdlGlTest::QUARTERS[(y < 16 ? 0 : 2) + (x < 16 ? 0 : 1)];
            const u8 rgb[3] = {(u8)(want >> 16), (u8)(want >> 8), (u8)want};
            double expect[3];
            transform.Apply(rgb, expect);
            const u32 got = texels[y * 32 + x];
            const double have[3] = {(double)(got >> 16 & 0xFF), (double)(got >> 8 & 0xFF), (double)(got & 0xFF)};
            bool near = true;
            for (u32 c = 0; c < 3; ++c)
                near = near && std::fabs(have[c] - expect[c]) <= tolerance;
            good += near ? 1 : 0;
        }
    return good / 1024.0;
}

class AvGadgetColours : public AvGadget {
protected:
    void SetUp() override {
        AvGadget::SetUp();
        // The picture files' reader, as the program wires it.
        const GrTextureImageProcs image{GrImageReadData, GrImageReadCubeData, GrImageWriteFile};
        GrTextureSetImageProcs(&image);
        // Each frame's budget of texture changes starts afresh, as the program wires it.
        GrFake::SetModuleProc(&GrModuleProcs::textureResetFrameBudget, GrTextureResetFrameBudget);
        ++s_quartersFile;
        m_files.Put(FILE_COLORED, ColouredGadget());
        m_files.PutBytes(s_quartersFile, MdlGlTest::QuartersTexture());
        DefineType(4, FILE_COLORED, 6, 100);
        s_partyKeys.clear();
        s_emblems.clear();
        m_procs.missionGameColor = [](u32 key, const u32** emblem) -> u32 {
            s_partyKeys.push_back(key);
            *emblem = s_gameEmblem;
            return s_gameColour;
        };
        m_procs.blitEmblem = [](HGrTexture texture, const u32* emblem, u32 colour) {
            s_emblems.push_back({emblem, colour});
            Adjust(texture, PAINTED);
        };
        AvSetModuleProcs(&m_procs);
    }
    // The view's texture of the blit slot, kept until the test ends.
    HGrTexture Blit(IAgentView::CAgentView* view, u32 slot) {
        HGrTexture texture = nullptr;
        ModelGetBlitTexture(view->m_model, slot, &texture, nullptr);
        if (texture)
            m_textures.push_back(texture);
        return texture;
    }
    void TearDown() override {
        for (HGrTexture t : m_textures)
            HandleClose(t);
        m_reader.reset();
        AvGadget::TearDown();
        GrFake::SetModuleProc(&GrModuleProcs::textureResetFrameBudget, nullptr);
        GrTextureSetImageProcs(nullptr);
    }
    const GrTexDriver::Copy* Read(HGrTexture texture) { return m_reader->Read(texture); }
    // The share of the texture's texels near the source picture through the adjustment, read
    // from the texture itself once its changes (carried out frame by frame) have all run.
    double Share(HGrTexture texture, const ColorAdjust* adjust, double tolerance) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        Read(texture);
        while (!IGrTextureIsIdle(GrTextureObject(texture)) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Read(texture);
        }
        std::vector<u32> texels(32 * 32);
        DdiTextureBlt(IGrTextureGetId(GrTextureObject(texture)), reinterpret_cast<u8*>(texels.data()),
                      GR_FORMAT_ARGB8888, 32 * 4, 0);
        return ShareOfSource(texels, adjust, tolerance);
    }
    // Frames until the textures have loaded their picture (they load in the background).
    bool Loaded(std::initializer_list<HGrTexture> textures) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            bool all = true;
            for (HGrTexture t : textures) {
                const GrTexDriver::Copy* copy = Read(t);
                all = all && copy && copy->width == 32 && IGrTextureIsIdle(GrTextureObject(t));
            }
            if (all)
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::unique_ptr<CompositeTest::TextureReader> m_reader = std::make_unique<CompositeTest::TextureReader>();
    std::vector<HGrTexture> m_textures;
};

// A recoloured blit texture, reset, holds its source image again, texel for texel; the
// geometry's source stays as it was for the next instance; a slot without a texture is left.
TEST_F(AvGadgetColours, AResetBlitTextureHoldsItsSourceImageAgain) {
    IAgentView::CAgentView* view = Gadget(70, 4);
    ASSERT_TRUE(view && view->m_model);
    HGrTexture team = Blit(view, TEAM_SLOT), emblem = Blit(view, EMBLEM_SLOT);
    ASSERT_TRUE(team && emblem);
    ASSERT_TRUE(Loaded({team, emblem}));
    EXPECT_FALSE(Blit(view, 3)) << "the material samples slots 1 and 2 only";
    EXPECT_EQ(Share(team, nullptr, 0), 1.0);
    Adjust(team, RECOLOURED);
    Adjust(emblem, RECOLOURED);
    ASSERT_GE(Share(team, &RECOLOURED, 2), 0.99);
    ASSERT_LT(Share(team, nullptr, 8), 0.01) << "the recolour shows";
    ModelResetBlitTexture(view->m_model, TEAM_SLOT);
    ModelResetBlitTexture(view->m_model, 3);
    EXPECT_EQ(Share(team, nullptr, 0), 1.0);
    EXPECT_GE(Share(emblem, &RECOLOURED, 2), 0.99) << "another slot keeps its colours";
    // A second gadget of the type starts from the untouched source.
    IAgentView::CAgentView* other = Gadget(71, 4);
    ASSERT_TRUE(other && other->m_model);
    HGrTexture fresh = Blit(other, EMBLEM_SLOT);
    ASSERT_TRUE(fresh && Loaded({fresh}));
    EXPECT_EQ(Share(fresh, nullptr, 0), 1.0);
}

// A party's colour: with a guild emblem the emblem texture is reset and painted in the party's
// colour; without one the team texture is tinted from its source image in the party's colour;
// a key with no game entry changes nothing (logged). Each case recolours a new gadget first,
// which the reset or tint has to undo.
TEST_F(AvGadgetColours, PartyColoursPaintTheEmblemOrTintTheTeamTexture) {
    const u32 guild[7] = {1, 2, 3, 4, 5, 6, 7};
    const ColorAdjust& tint3 = *ConstColorGetTeamTint(3);
    struct Case {
        const char* name;
        u32 colour;
        const u32* emblem;
        bool painted;
        const ColorAdjust* team;    // the team texture afterwards (from the source)
        const ColorAdjust* emblemTex;  // the emblem texture afterwards
    } cases[] = {
        {"emblem", 3, guild, true, &RECOLOURED, &PAINTED},
        {"no emblem", 3, nullptr, false, &tint3, &RECOLOURED},
        {"no game entry", 0, nullptr, false, &RECOLOURED, &RECOLOURED},
    };
    u32 agent = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_emblems.clear();
        s_partyKeys.clear();
        s_gameColour = c.colour;
        s_gameEmblem = c.emblem;
        IAgentView::CAgentView* view = Gadget(agent++, 4);
        ASSERT_TRUE(view && view->m_model);
        HGrTexture team = Blit(view, TEAM_SLOT), emblem = Blit(view, EMBLEM_SLOT);
        ASSERT_TRUE(team && emblem);
        ASSERT_TRUE(Loaded({team, emblem}));
        Adjust(team, RECOLOURED);
        Adjust(emblem, RECOLOURED);
        TestSupport::LogLines log;
        AvGadgetSetPartyColor(view->m_agentId, 0x6E6F6E63);
        ASSERT_EQ(s_partyKeys.size(), 1u);
        EXPECT_EQ(s_partyKeys[0], 0x6E6F6E63u);
        ASSERT_EQ(s_emblems.size(), c.painted ? 1u : 0u);
        if (c.painted) {
            EXPECT_EQ(s_emblems[0].emblem, guild);
            EXPECT_EQ(s_emblems[0].colour, c.colour);
        }
        EXPECT_EQ(log.Count("no game entry"), c.colour ? 0u : 1u);
        EXPECT_GE(Share(team, c.team, 2), 0.99);
        EXPECT_GE(Share(emblem, c.emblemTex, 2), 0.99);
    }
}

// A gadget without an emblem texture takes a guild's party colour on its team texture; team
// colour 0 leaves it as its source.
TEST_F(AvGadgetColours, WithoutAnEmblemTextureThePartyColourTints) {
    MpModel m = ColouredGadget();
    // Both layers on the team texture.
    MpBytes& raw = m.geometry.raw[0];
    constexpr size_t SECOND_SLOT = 8 + 2 * 2 + 2 + 2 * 4 + 2 + 2 + 1;
    raw[SECOND_SLOT] = 1 + TEAM_SLOT;
    m_files.Put(FILE_TEAM_ONLY, m);
    DefineType(5, FILE_TEAM_ONLY, 6, 100);
    const u32 guild[7] = {1, 2, 3, 4, 5, 6, 7};
    s_gameColour = 5;
    s_gameEmblem = guild;
    IAgentView::CAgentView* view = Gadget(90, 5);
    ASSERT_TRUE(view && view->m_model);
    EXPECT_FALSE(Blit(view, EMBLEM_SLOT));
    HGrTexture team = Blit(view, TEAM_SLOT);
    ASSERT_TRUE(team && Loaded({team}));
    Adjust(team, RECOLOURED);
    AvGadgetSetPartyColor(90, 0x1234);
    EXPECT_TRUE(s_emblems.empty());
    EXPECT_GE(Share(team, ConstColorGetTeamTint(5), 2), 0.99);
    // Team colour 0 is the source image again.
    AvGadgetSetTeamColor(90, 0);
    EXPECT_EQ(Share(team, nullptr, 0), 1.0);
}

}  // namespace

}  // namespace AvGadgetTests
