// The pregame's character models on the content builder's composite content: a slot's model in
// the look and items of its summary (items of the hidden types only with the visibility flag),
// waiting in starter equipment while its item files are missing and dressed once they come, an
// unusable summary still giving a model; and the model itself: its opacity fade, its heights,
// the current composite going with the current model.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Services/Random.h"
#include "Engine/Gr/GrModelInt.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Ui/Pregame/UiChInt.h"
#include "Kx/Ui/Pregame/UiChModel.h"
#include "Kx/Ui/Pregame/UiChSelect.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Kx/Composite/CompositeFixture.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/LogLines.h"
#include "Tools/ModelPack/ModelPack.h"

namespace {

using CompositeTest::ContentItem;
using CompositeTest::Look;

constexpr u32 ITEM_FILES_FLAGS = 16;
constexpr u32 PROFESSION = 1;
constexpr float SPOT[3] = {10, 20, 0}, FACING[3] = {0, 1, 0};

// The downloads the slots ask for.
struct Asked {
    std::vector<u32> files;
    std::vector<u32> flags;
};
Asked& Downloads() {
    static Asked asked;
    return asked;
}

class PregameSlots : public CompositeTest::Fixture {
protected:
    void SetUp() override {
        CompositeTest::Fixture::SetUp();
        Downloads() = Asked{};
        UiModuleProcs procs{};
        procs.downloadRequestFiles = [](u32 count, const u32* ids, u32 flags) {
            Downloads().files.insert(Downloads().files.end(), ids, ids + count);
            Downloads().flags.push_back(flags);
        };
        UiSetModuleProcs(&procs);
    }
    void TearDown() override {
        m_slots.Clear();
        for (UiChModel* model : m_models)
            UiChModelRelease(model);
        UiSetModuleProcs(nullptr);
        CompositeTest::Fixture::TearDown();
    }

    // A character as the authentication client lists it, with a version-6 summary.
    static GcCharacterEntry Record(const char16_t* name, const UiChSummary& summary) {
        GcCharacterEntry record{};
        for (u32 i = 0; name[i] && i < GC_NAME_UNITS; ++i)
            record.name[i] = name[i];
        TArray<u8> blob;
        UiChSummaryEncode(summary, &blob);
        record.summaryBytes = blob.Count();
        std::copy(blob.begin(), blob.end(), record.summary);
        return record;
    }
    static UiChSummary Summary(u32 appearance, std::initializer_list<u32> items, bool visFlag) {
        UiChSummary s;
        UiChSummaryInit(&s);
        s.appearance = appearance;
        s.chapter = 1;
        s.level = 3;
        s.visFlag = visFlag;
        for (u32 id : items)
            s.items[s.itemCount++] = UiChSummaryItem{id, 3, 0};
        return s;
    }
    // A new model in a new slot of the record, as the select screen hands it over.
    UiChModel* AddSlot(const GcCharacterEntry& record, bool* waits = nullptr) {
        UiChModel* model = UiChModelCreate();
        m_models.push_back(model);
        const bool started = m_slots.Add(UiChSlot{&record, model}, SPOT, FACING);
        if (waits)
            *waits = started;
        return model;
    }
    // The item composite the model wears in the component of the type (0: none).
    static u32 Worn(UiChModel* model, u32 type) {
        UiChModelMakeCurrent(model);
        return IComposite::Current()->ItemComponentId(IComposite::ComponentOfType(type));
    }
    // Takes the files of the item composite out of the archive; they come back with Restore.
    void Withhold(u32 compositeId) {
        TArray<u32> files;
        CompositeGetManifestFiles(1, &compositeId, &files);
        ASSERT_GT(files.Count(), 0u);
        std::vector<u32> unique(files.begin(), files.end());
        std::sort(unique.begin(), unique.end());
        unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
        for (u32 file : unique) {
            ASSERT_TRUE(FileDelete(m_archive.Handle(), file));
            m_withheld.push_back(file);
        }
        m_archive.WaitIdle();
    }
    void Restore() {
        for (u32 file : m_withheld)
            m_archive.Put(file, CbCompositeContent().files.at(file));
        m_archive.WaitIdle();
        m_withheld.clear();
    }

    // The skeleton of race 0 and sex 0 with timed sequences in place of its one untimed one:
    // sequence 1 of 0.5 s and two idle animations of 2 s and 3 s (indexes 0, 1 and 2).
    void TimedSkeleton() {
        MpModel m = CbCompositeSkeleton(RACE0_SEX0_HEIGHT);
        m.skeleton.sequences = {{.id = 1, .words = {0, 50000, 0, 0}},
                                {.id = UI_CH_MODEL_IDLE_ANIMATION, .words = {0, 200000, 0, 0}},
                                {.id = UI_CH_MODEL_IDLE_ANIMATION, .words = {0, 300000, 0, 0}}};
        const MpBytes packed = MpPackModel(m);
        m_archive.Put(CbCompositeContent().skeletons[0][0], std::string(packed.begin(), packed.end()));
        m_archive.WaitIdle();
    }
    UiChModel* Model(u32 appearance) {
        UiChModel* model = UiChModelCreate();
        m_models.push_back(model);
        UiChModelSetAppearance(model, appearance);
        return model;
    }
    static constexpr float RACE0_SEX0_HEIGHT = 72.0f;

    UiPregameSlots m_slots;
    std::vector<UiChModel*> m_models;
    std::vector<u32> m_withheld;
};

TEST_F(PregameSlots, ASlotWearsItsSummarysItemsTheHiddenTypesOnlyWithTheVisibilityFlag) {
    const u32 shown = ContentItem(PROFESSION, 14).id, hat = ContentItem(PROFESSION, 17).id,
              cape = ContentItem(PROFESSION, 19).id;
    const struct {
        bool visFlag;
        u32 hatWorn, capeWorn;
    } rows[] = {{false, 0, 0}, {true, hat, cape}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.visFlag);
        const GcCharacterEntry record =
            Record(u"Ada Reed", Summary(Look{.profession = PROFESSION}.Word(), {shown, hat, cape}, row.visFlag));
        bool waits = true;
        UiChModel* model = AddSlot(record, &waits);
        EXPECT_FALSE(waits);
        EXPECT_FALSE(m_slots.HasDeferred());
        EXPECT_EQ(Worn(model, 14), shown);
        EXPECT_EQ(Worn(model, 17), row.hatWorn);
        EXPECT_EQ(Worn(model, 19), row.capeWorn);
    }
    EXPECT_TRUE(Downloads().files.empty()) << "every file was in the archive";
    EXPECT_EQ(m_slots.Count(), 2u);
}

// The model stands at once in its chapter's starter equipment, the missing files are asked for,
// and it is dressed in its own items (still without the hidden ones) when they have come.
TEST_F(PregameSlots, AModelWaitsInStarterEquipmentUntilItsItemFilesCome) {
    const u32 shown = ContentItem(PROFESSION, 14).id, hat = ContentItem(PROFESSION, 17).id;
    Withhold(shown);
    const std::vector<u32> withheld = m_withheld;
    const GcCharacterEntry record =
        Record(u"Bryn Tor", Summary(Look{.profession = PROFESSION}.Word(), {shown, hat}, false));
    bool waits = false;
    UiChModel* model = AddSlot(record, &waits);
    EXPECT_TRUE(waits) << "the first waiting slot starts the retries";
    EXPECT_TRUE(m_slots.HasDeferred());
    EXPECT_NE(Worn(model, 14), shown);
    EXPECT_EQ(Downloads().files, withheld);
    EXPECT_EQ(Downloads().flags, std::vector<u32>{ITEM_FILES_FLAGS});

    bool second = true;
    AddSlot(Record(u"Cato Vell", Summary(Look{.profession = PROFESSION}.Word(), {shown}, false)), &second);
    EXPECT_FALSE(second) << "the retries run already";

    EXPECT_TRUE(m_slots.RetryDeferred()) << "the files are still missing";
    EXPECT_NE(Worn(model, 14), shown);
    Restore();
    EXPECT_FALSE(m_slots.RetryDeferred());
    EXPECT_EQ(Worn(model, 14), shown);
    EXPECT_EQ(Worn(model, 17), 0u) << "a hidden item shows once its files come";
    EXPECT_EQ(Worn(m_slots[1].model, 14), shown);
}

TEST_F(PregameSlots, RemovingOrClearingAWaitingSlotDropsItsEntry) {
    const u32 shown = ContentItem(PROFESSION, 14).id;
    Withhold(shown);
    const UiChSummary summary = Summary(Look{.profession = PROFESSION}.Word(), {shown}, false);
    const GcCharacterEntry first = Record(u"Ada Reed", summary), second = Record(u"Bryn Tor", summary);
    AddSlot(first);
    AddSlot(second);
    m_slots.Remove(u"Ada Reed");
    EXPECT_EQ(m_slots[0].model, nullptr);
    EXPECT_EQ(m_slots[0].name.text[0], 0);
    EXPECT_TRUE(m_slots.HasDeferred());
    EXPECT_EQ(m_slots.Remove(u"Nobody Here"), ~0u);
    m_slots.Remove(u"Bryn Tor");
    EXPECT_FALSE(m_slots.HasDeferred());
    AddSlot(first);
    m_slots.Clear();
    EXPECT_FALSE(m_slots.HasDeferred());
    EXPECT_EQ(m_slots.Count(), 0u);
}

// A summary that does not decode, or whose look the models cannot take, still gives a model, in
// the look of appearance 0.
TEST_F(PregameSlots, AnUnusableSummaryGivesAModelOfAppearanceZero) {
    UiChSummary outsideRaces = Summary(Look{.profession = PROFESSION, .race = 3}.Word(), {}, false);
    GcCharacterEntry unreadable = Record(u"Dara Moss", Summary(Look{.profession = PROFESSION}.Word(), {}, false));
    unreadable.summary[0] = 9;  // no such version
    const struct {
        GcCharacterEntry record;
        bool warned;
    } rows[] = {{unreadable, true}, {Record(u"Eli Shaw", outsideRaces), false}};
    for (const auto& row : rows) {
        TestSupport::LogLines log;
        UiChModel* model = AddSlot(row.record);
        EXPECT_EQ(UiChModelGetAppearance(model), 0u);
        const UiChName name = UiChNameOf(row.record.name);
        const std::string text(name.text, name.text + std::char_traits<char16_t>::length(name.text));
        EXPECT_EQ(log.Contains("Character summary invalid for '" + text +
                               "'.  Please log in with this character to correct the problem."),
                  row.warned);
    }
}

TEST_F(PregameSlots, TheOpacityFadesFourPerSecondWithoutOvershooting) {
    UiChModel* model = UiChModelCreate();
    m_models.push_back(model);
    UiChModelSetAppearance(model, Look{.profession = PROFESSION}.Word());
    UiChModelSetTargetOpacity(model, 0);
    const float steps[][2] = {{0.1f, 0.6f}, {0.1f, 0.2f}, {0.1f, 0}, {0.1f, 0}};
    for (const auto& step : steps) {
        UiChModelUpdate(model, step[0], nullptr);
        EXPECT_NEAR(UiChModelGetOpacity(model), step[1], 1e-6f);
    }
    UiChModelSetTargetOpacity(model, 1);
    UiChModelUpdate(model, 1, nullptr);
    EXPECT_EQ(UiChModelGetOpacity(model), 1);
}

TEST_F(PregameSlots, HeightsComeWithTheFirstUpdateShortestBelowTallest) {
    GrFake::SetModuleProc(&GrModuleProcs::modelGetSpheres, GrModelProcSpheres);
    UiChModel* model = UiChModelCreate();
    m_models.push_back(model);
    UiChModelSetAppearance(model, Look{.profession = PROFESSION}.Word());
    float pair[2] = {-1, -1}, height = -1;
    UiChModelGetHeights(model, pair, &height);
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 0);
    EXPECT_EQ(height, 0);
    Refresh();
    TArray<HGrModel> drawn;
    UiChModelUpdate(model, 0.1f, &drawn);
    EXPECT_GT(drawn.Count(), 0u);
    UiChModelGetHeights(model, pair, &height);
    EXPECT_GT(height, 0);
    EXPECT_LT(pair[0], pair[1]);
    // The look's height (slot 0) is step 8 of the 15 steps of 0.16 between the shortest and the
    // tallest scale of the profession and sex.
    const float scale = UiChModelGetScale(model), step = 0.16f / 15;
    EXPECT_NEAR(pair[0], height * (scale - 8 * step) / scale, 1e-4f * height);
    EXPECT_NEAR(pair[1], height * (scale + 7 * step) / scale, 1e-4f * height);
    EXPECT_EQ(UiChModelGetAppearance(model), Look{.profession = PROFESSION}.Word()) << "restored after measuring";
    GrFake::SetModuleProc(&GrModuleProcs::modelGetSpheres, nullptr);
}

TEST_F(PregameSlots, TheCurrentCompositeGoesWithTheCurrentModel) {
    UiChModel* model = UiChModelCreate();
    const u32 look = Look{.hairStyle = 1, .profession = PROFESSION}.Word();
    UiChModelSetAppearance(model, look);
    UiChModelMakeCurrent(model);
    EXPECT_TRUE(UiChModelIsCurrent(model));
    EXPECT_EQ(CompositeGetCurrentAppearance(), look);
    // A new look of another profession makes a new composite, which stays the current one.
    const u32 other = Look{.profession = PROFESSION + 1}.Word();
    UiChModelSetAppearance(model, other);
    EXPECT_EQ(CompositeGetCurrentAppearance(), other);
    UiChModelRelease(model);
    EXPECT_EQ(CompositeGetCurrentAppearance(), 0u);
}

// Creation stands its model in the chosen slot, or in the first slot without a model when the
// chosen one holds a character.
TEST_F(PregameSlots, CreationTakesTheFirstFreeSlotWhenTheChosenOneIsTaken) {
    const GcCharacterEntry ada = Record(u"Ada Reed", Summary(Look{.profession = PROFESSION}.Word(), {}, false));
    const GcCharacterEntry bryn = Record(u"Bryn Tor", Summary(Look{.profession = PROFESSION}.Word(), {}, false));
    AddSlot(ada);
    m_slots.Add(UiChSlot{nullptr, nullptr}, SPOT, FACING);
    AddSlot(bryn);
    m_slots.Add(UiChSlot{nullptr, nullptr}, SPOT, FACING);
    const struct {
        u32 chosen, used;
    } rows[] = {{0, 1}, {2, 1}, {3, 3}, {1, 1}};
    for (const auto& row : rows) {
        UiChModel* creation = UiChModelCreate();
        const u32 used = m_slots.PlaceCreation(row.chosen, creation, SPOT, FACING);
        EXPECT_EQ(used, row.used) << "chosen " << row.chosen;
        EXPECT_EQ(m_slots[used].model, creation);
        EXPECT_EQ(m_slots[used].name.text[0], u'\0');
        m_slots.Empty(used);
        UiChModelRelease(creation);
    }
    EXPECT_EQ(m_slots.Find(u"Ada Reed"), 0u);
    EXPECT_EQ(m_slots.Find(u"Bryn Tor"), 2u);
}

// A play draws the list's entry, then one of the sequences of that id; a refresh starts the
// animation at a hundredth step of its first half; both from the seeded random sequence. An empty
// list plays the idle list's first id.
TEST_F(PregameSlots, AnimationsAndTheirPhaseComeFromTheSeededRandomSequence) {
    TimedSkeleton();
    UiChModel* model = Model(Look{.profession = PROFESSION}.Word());
    constexpr u32 W = 0x2468ACE1, Z = 0x13579BDF;
    std::set<u32> played;
    for (u32 round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        RandomSeed(W + round, Z);
        RandomState expected{W + round, Z, W + round, Z};
        UiChModelPlaySequence(model, UI_CH_MODEL_SEQUENCE_IDLE, 0);
        RandomNext(&expected);  // the entry of a list of one
        const u32 index = 1 + RandomNext(&expected) % 2;
        const UiChModelPlayState play = UiChModelGetPlayState(model);
        EXPECT_EQ(play.animIndex, index);
        EXPECT_NEAR(play.animLength, index == 1 ? 2.0f : 3.0f, 1e-5f);
        EXPECT_EQ(play.animTime, 0);
        played.insert(play.animIndex);

        RandomSeed(Z, W + round);
        expected = RandomState{Z, W + round, Z, W + round};
        UiChModelMarkRefresh(model);
        UiChModelUpdate(model, 0.1f, nullptr);
        const float phase = (float)(RandomNext(&expected) % 50) * 0.01f * play.animLength;
        EXPECT_NEAR(UiChModelGetPlayState(model).animTime, phase, 1e-5f);
        UiChModelUpdate(model, 0.25f, nullptr);
        EXPECT_NEAR(UiChModelGetPlayState(model).animTime, phase + 0.25f, 1e-5f) << "no new phase without a refresh";
    }
    EXPECT_EQ(played, (std::set<u32>{1, 2})) << "both idle animations come up";

    const u32 idle[2] = {1, UI_CH_MODEL_IDLE_ANIMATION};
    UiChModelSetSequence(model, UI_CH_MODEL_SEQUENCE_IDLE, 2, idle);
    UiChModelPlaySequence(model, 0, 0);
    EXPECT_EQ(UiChModelGetPlayState(model).animIndex, 0u) << "list 0 is empty: the idle list's first id, sequence 1";
    EXPECT_NEAR(UiChModelGetPlayState(model).animLength, 0.5f, 1e-5f);
}

// A change of look the composite takes in place (a hair style) keeps model, composite and
// animation; another profession makes a new composite whose model carries on at the same time.
TEST_F(PregameSlots, AnAppearanceTakenInPlaceKeepsTheModelANewCompositeKeepsTheTime) {
    TimedSkeleton();
    UiChModel* model = Model(Look{.profession = PROFESSION}.Word());
    UiChModelUpdate(model, 0.7f, nullptr);
    const UiChModelPlayState before = UiChModelGetPlayState(model);
    EXPECT_NEAR(before.animTime, 0.7f, 1e-6f);
    EXPECT_GT(before.animLength, 0);

    UiChModelSetAppearance(model, Look{.hairStyle = 1, .profession = PROFESSION}.Word());
    const UiChModelPlayState inPlace = UiChModelGetPlayState(model);
    EXPECT_EQ(inPlace.model, before.model);
    EXPECT_EQ(inPlace.composite, before.composite);
    EXPECT_EQ(inPlace.animIndex, before.animIndex);
    EXPECT_EQ(inPlace.animTime, before.animTime);

    UiChModelSetAppearance(model, Look{.profession = PROFESSION + 1}.Word());
    const UiChModelPlayState renewed = UiChModelGetPlayState(model);
    EXPECT_NE(renewed.composite, before.composite);
    EXPECT_NE(renewed.model, before.model);
    EXPECT_EQ(renewed.animTime, before.animTime);
    EXPECT_GT(renewed.animLength, 0) << "an idle animation plays on the new model";
}

// A file that does not load links nothing; one model file links, and a second is a fault of the
// caller.
TEST_F(PregameSlots, OneLinkedFileAtMostASecondIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    UiChModel* model = Model(Look{.profession = PROFESSION}.Word());
    UiChModelLinkFile(model, 0x7FFFF0);
    EXPECT_FALSE(UiChModelHasLinkedFile(model)) << "no such file";
    u32 held = 0;
    for (const CbCompositeItem& item : CbCompositeContent().items)
        if (item.anySex && item.profession == PROFESSION)
            held = IComposite::CompositeDataGetItem(item.id).file[10];
    ASSERT_NE(held, 0u);
    UiChModelLinkFile(model, held);
    EXPECT_TRUE(UiChModelHasLinkedFile(model));
    EXPECT_DEATH(UiChModelLinkFile(model, held), "!m_linked");
}

}  // namespace
