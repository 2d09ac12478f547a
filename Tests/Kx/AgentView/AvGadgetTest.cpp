// Gadget and item views over the gadget and item clients, and the command flags on the ground:
// the type's scale, the activation and launch sequences and the triggers at their execute
// times, the projectiles a launch flies from the launch point and the hits they release,
// refused projectiles; items that come out of a gadget with their carrier, reserved items and
// their labels; flags set, cleared and refused.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvWorld.h"
#include "Kx/Const/ConstEffect.h"
#include "Kx/Gadget/Gadget.h"
#include "Kx/Item/ItemCli.h"
#include "Base/Rtl/File.h"
#include "Tests/Kx/AgentView/AvFixture.h"
#include "Tests/Kx/Composite/CompositeFixture.h"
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

}  // namespace

}  // namespace AvGadgetTests
