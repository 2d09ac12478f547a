// The character's body: the views behind the real character client build their composites from
// the content builder's composite content (the real composite module), in the detail the view
// asks for; equipment reaches the composite's slots and the hands' item types give the weapon
// kind; forms and stowed weapons show as attached models; a disguise takes the body's place and
// gives it back; a rebuild keeps the nine slots.
#include <optional>

#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Model/MdlInt.h"
#include "Kx/AgentView/AvCharAnim.h"
#include "Tests/Engine/Model/MdlTestUtil.h"
#include "Tests/Kx/AgentView/AvCharEnv.h"
#include "Tests/Kx/Composite/CompositeFixture.h"
#include "Tools/ContentBuilder/CbComposite.h"

namespace {

using namespace AvCharTest;
using CharTest::ME;
using CompositeTest::ContentItem;
using CompositeTest::Look;
using IAgentView::CCharView;

constexpr u32 OTHER = 102;
constexpr u32 OTHER_PLAYER = 2;

class AvCharBody : public Env {
protected:
    AvCharBody() {
        GrFake::SetModuleProc(&GrModuleProcs::geosetCreate, GrGeosetCreate);
        GrFake::SetModuleProc(&GrModuleProcs::modelCreate, GrModelCreateWith);
        m_content.emplace(m_archive);
        s_fullDetail = false;
        m_av.charBuildComposite = AvCharBodyBuild;
        m_av.charReleaseComposite = AvCharBodyRelease;
        m_av.charEquip = AvCharBodyEquip;
        m_av.charCompositeNotify = AvCharBodyCompositeNotify;
        m_av.animSetShutdown = IAgentView::CharAnimCacheShutdown;
        m_av.prefCharactersFullDetail = [] { return s_fullDetail; };
        m_views.charRebuildComposite = [](u32 agent, u32) { AvCharRebuildComposite(agent); };
        m_views.charSetDisguise = AvCharSetDisguise;
        m_views.charSetEquip = [](u32 agent, u32 slot, u32 item) {
            if (item)
                AvCharQueueEquip(agent, slot, item);
            else
                AvCharQueueUnequip(agent, slot);
        };
    }
    ~AvCharBody() override {
        // The views let their composites go before the content does.
        if (m_begun) {
            AvShutdown();
            AvSetModuleProcs(nullptr);
            MapDestroy();
            m_begun = false;
        }
        m_content.reset();
        GrFake::SetModuleProc(&GrModuleProcs::geosetCreate, nullptr);
        GrFake::SetModuleProc(&GrModuleProcs::modelCreate, nullptr);
    }
    void Start(u32 mapKind = MAP_OUTPOST) {
        Begin(mapKind);
        CharCliSetViewProcs(&m_views);
    }
    // The appearance the agent shows (typed value 0).
    void Appear(u32 agent, const Look& look) { More("0x9e 0 " + Num(agent) + " " + Num(look.Word())); }
    // An item as the item client knows it, of the item type: a composite item of the content's
    // composite type, or (0) a plain item.
    static u32 Item(u32 id, u32 type, u32 compositeType = 0) {
        const u32 composite = compositeType ? ContentItem(1, compositeType).id : 0;
        ItemClient::SetGeneral(ItemClient::GeneralPart{id, composite ? composite : 0x9000 + id, type, 0, 0, 0, 0,
                                                       composite ? ITEM_FLAG_COMPOSITE : 0u, 0});
        return id;
    }
    static bool SameModel(HModel a, HModel b) { return a && b && ModelFromHandle(a) == ModelFromHandle(b); }
    // The view shows the model of its own composite.
    static bool ShowsItsComposite(CCharView* v) {
        HModel m = CompositeGetModel(v->Composite());
        const bool same = SameModel(v->m_model, m);
        HandleClose(m);
        return same;
    }
    static u32 Resolution(CCharView* v) { return IComposite::LookupPlayer(v->m_compositePlayer, false)->Resolution(); }

    static inline bool s_fullDetail = false;
    std::optional<CompositeTest::ContentScope> m_content;
};

// The own character's body is a player composite in full detail and the current composite;
// another player's in an outpost is in reduced detail unless the preference asks for full, and
// on a game map in full. Each view shows its composite's model at the composite's scale.
TEST_F(AvCharBody, DetailFollowsTheOwnCharacterTheMapAndThePreference) {
    Start(MAP_OUTPOST);
    const Look mine{.profession = 3, .height = 4};
    Appear(ME, mine);  // the appearance changed: the body is built again
    CCharView* me = View(ME);
    ASSERT_NE(me, nullptr);
    ASSERT_NE(me->m_compositePlayer, nullptr);
    EXPECT_TRUE(me->m_viewFlags & CCharView::VIEW_SELF);
    EXPECT_EQ(Resolution(me), 0u);
    EXPECT_EQ(CompositeGetCurrentAppearance(), mine.Word());
    EXPECT_TRUE(ShowsItsComposite(me));
    EXPECT_FLOAT_EQ(me->m_scale, ModelGetScale(me->m_model));
    EXPECT_NE(me->AnimSet(), nullptr);

    const Look theirs{.profession = 5, .sex = 1};
    Appear(OTHER, theirs);
    AddChar(OTHER, PLAYER_BASE + OTHER_PLAYER, 1100, 1000);
    CCharView* other = View(OTHER);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->m_compositePlayer, nullptr);
    EXPECT_FALSE(other->m_viewFlags & CCharView::VIEW_SELF);
    EXPECT_EQ(Resolution(other), 1u);
    EXPECT_EQ(CompositeGetCurrentAppearance(), mine.Word()) << "only the own body is current";
    s_fullDetail = true;
    Appear(OTHER, theirs);
    EXPECT_EQ(Resolution(View(OTHER)), 0u);
    s_fullDetail = false;

    Restart(MAP_GAME, 0);
    constexpr u32 THIRD = 103;
    Appear(THIRD, theirs);
    AddChar(THIRD, PLAYER_BASE + 3, 1200, 1000);
    ASSERT_NE(View(THIRD), nullptr);
    EXPECT_EQ(Resolution(View(THIRD)), 0u);
}

// The road's own character on its real body (the content builder's figure): it stands in the
// figure's idle and, walking at 100 units a second, in its walk cycle, then stands again; a body
// built again for a new appearance plays the idle on its new model.
TEST_F(AvCharBody, TheRoadCharacterStandsInItsIdleAndWalksWithItsWalkCycle) {
    Start(MAP_OUTPOST);
    const Look mine{.profession = 1};
    Appear(ME, mine);
    CCharView* me = View(ME);
    ASSERT_NE(me, nullptr);
    const u32 idle = CbFigureSequenceId(0x33E46F23), walk = CbFigureSequenceId(0x365BE353);
    const auto playing = [](const CCharView* v) {
        const ModelSequence* seq = ModelFromHandle(v->m_model)->m_seq.seq;
        return seq ? seq->id : 0u;
    };
    const auto step = [](f32 seconds) {
        Frame(seconds);
        TArray<HGrModel> items;
        u32 start = 0, count = 0;
        AvGatherRender(seconds, &items, &start, &count);
        for (u32 i = start; i < start + count; ++i)
            HandleClose(items[i]);
        AgTest::Deliver(AgTest::Msg(0x1E).U((u32)std::lround(seconds * 1000)));
    };
    step(0.016f);
    EXPECT_EQ(me->m_animation, (u32)CHAR_ANIM_IDLE);
    EXPECT_EQ(playing(me), idle);
    ASSERT_TRUE(AgentMoveTo(ME, AgTest::Pt(1300, 1000), 1, 0, 0));
    bool walked = false;
    for (u32 i = 0; i < 150; ++i) {
        step(0.02f);
        walked = walked || (me->m_animation == CHAR_ANIM_WALK && playing(me) == walk);
    }
    EXPECT_TRUE(walked);
    for (u32 i = 0; i < 100 && me->m_velocity[0] != 0; ++i)
        step(0.02f);
    step(0.016f);
    EXPECT_EQ(me->m_animation, (u32)CHAR_ANIM_IDLE);
    EXPECT_EQ(playing(me), idle);
    Appear(ME, Look{.profession = 2});
    step(0.016f);
    EXPECT_EQ(playing(me), idle);
}

// The composite takes the nine slots' items as the server shows them; a rebuild (a new
// appearance) keeps every one, and the hands' items on the disguise too.
TEST_F(AvCharBody, ARebuildKeepsTheNineSlots) {
    Start();
    Appear(ME, {.profession = 1});
    // Equipment props 0..8 show in view slots 0, 1, 2, 5, 3, 6, 4, 7, 8.
    const u32 types[ITEM_EQUIP_SLOTS][2] = {{2, 0},   {24, 0},  {0, 14}, {0, 15}, {0, 16},
                                            {0, 17},  {0, 18},  {0, 19}, {0, 14}};
    std::string props;
    for (u32 prop = 0; prop < ITEM_EQUIP_SLOTS; ++prop)
        props += " " + Num(Item(300 + prop, types[prop][0] ? types[prop][0] : 20, types[prop][1]));
    More("0x6d " + Num(ME) + props);
    Frame();
    CCharView* me = View(ME);
    u32 before[ITEM_EQUIP_SLOTS];
    for (u32 slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
        before[slot] = CompositeGetSlotItemId(me->Composite(), slot);
    const u32 viewSlotOfProp[ITEM_EQUIP_SLOTS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
    for (u32 prop = 0; prop < ITEM_EQUIP_SLOTS; ++prop)
        EXPECT_EQ(before[viewSlotOfProp[prop]], 300 + prop) << prop;
    EXPECT_EQ(me->m_itemId0, 300u);
    EXPECT_EQ(me->m_itemId1, 301u);

    Appear(ME, {.profession = 1, .height = 9});
    me = View(ME);
    for (u32 slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
        EXPECT_EQ(CompositeGetSlotItemId(me->Composite(), slot), before[slot]) << slot;
    EXPECT_TRUE(ShowsItsComposite(me));
}

// The weapon kind and attack sound kind by the item type in slot 0 (a shield, type 24, in slot 1
// makes kind 1 unless slot 0 holds type 22 or 36); an item the item client does not know counts
// as no item (type 46).
TEST_F(AvCharBody, TheHandsItemTypesGiveTheWeaponKind) {
    Start();
    const struct {
        u32 type0, type1, kind, sound;
    } rows[] = {
        {2, 0, 2, 2},  {5, 0, 4, 1},  {6, 0, 6, 0},  {15, 0, 3, 3},  {27, 0, 2, 7},  {28, 0, 5, 0},
        {42, 0, 5, 0}, {32, 0, 9, 4}, {35, 0, 10, 5}, {36, 0, 11, 6}, {20, 0, 0, 0},  {0, 0, 0, 0},
        {2, 24, 1, 2}, {36, 24, 11, 6}, {0, 24, 1, 0},
    };
    CCharView* me = View(ME);
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type0 << " " << r.type1);
        const u32 item0 = r.type0 ? Item(400, r.type0) : 0;
        const u32 item1 = r.type1 ? Item(401, r.type1) : 0;
        me->SetWeaponItems(item0, item1);
        EXPECT_EQ(me->m_weaponKind, r.kind);
        EXPECT_EQ(me->m_attackSoundKind, r.sound);
        EXPECT_EQ(me->m_itemType0, r.type0 ? r.type0 : AV_CHAR_ITEM_TYPE_NONE);
    }
    me->SetWeaponItems(999, 0);
    EXPECT_EQ(me->m_itemType0, AV_CHAR_ITEM_TYPE_NONE);
    EXPECT_EQ(me->m_itemId0, 0u);
}

// Forms and stowed weapons: by the status word and the item type in slot 0, the weapon kind,
// the attached models by kind (their files) and the composite's hands.
TEST_F(AvCharBody, FormsAndStowedWeaponsShowAsAttachedModels) {
    Start();
    Appear(ME, {.profession = 1});
    const struct {
        u32 status, type0;
        u32 kind;                         // the weapon kind after
        u32 links[AV_CHAR_LINK_KINDS];    // link counts by kind
        bool hand0Shown, hand1Shown;      // the composite's slots keep the items
    } rows[] = {
        // Form 2 with an axe: kind 1, links 9 and 10, both hands cleared.
        {0x00020000, 2, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, false, false},
        // Type 6 ignores forms.
        {0x00020000, 6, 6, {}, true, true},
        // Form 4: kind 9, links 9 and 8.
        {0x00040000, 2, 9, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}, false, false},
        // Form 3 only with type 2 or 27: type 5 keeps its hands and kind.
        {0x00030000, 5, 4, {}, false, false},
        // Form 1, variant 1: kind 11, link 9 for hand 0, link 8 for hand 1.
        {0x01010000, 2, 11, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}, false, false},
        // Stowed (0x8000) with type 32: link 7 (two models), slot 0 cleared.
        {0x8000, 32, 9, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, false, true},
        // Stowed with type 2: link 9.
        {0x8000, 2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, false, true},
        // Stowed with type 6: nothing stowed.
        {0x8000, 6, 6, {}, true, true},
        // No status: the hands show their items.
        {0, 2, 2, {}, true, true},
    };
    CCharView* me = View(ME);
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.status << std::dec << " type " << r.type0);
        me->Unequip(0);
        me->Unequip(1);
        me->m_dataVisible.status = r.status;
        me->Equip(1, Item(501, 20));
        me->Equip(0, Item(500, r.type0));
        EXPECT_EQ(me->m_weaponKind, r.kind);
        for (u32 kind = 0; kind < AV_CHAR_LINK_KINDS; ++kind)
            EXPECT_EQ(me->LinkCount(kind), r.links[kind]) << "kind " << kind;
        EXPECT_EQ(CompositeGetSlotItemId(me->Composite(), 0), r.hand0Shown ? 500u : 0u);
        EXPECT_EQ(CompositeGetSlotItemId(me->Composite(), 1), r.hand1Shown ? 501u : 0u);
        for (const IAgentView::LinkObject* l = me->m_linkList.Head(); l; l = me->m_linkList.Next(l))
            EXPECT_EQ(l->models[1] != nullptr, l->kind == AV_CHAR_LINK_STOWED);
    }
    // Changing slot 0 under 0x8000 moves the stowed model with the type and leaves slot 0 empty.
    me->m_dataVisible.status = 0x8000;
    me->Equip(0, Item(502, 32));
    me->Equip(0, Item(503, 5));
    EXPECT_EQ(me->LinkCount(AV_CHAR_LINK_STOWED), 0u);
    EXPECT_EQ(me->LinkCount(AV_CHAR_LINK_FORM_8), 1u);
    EXPECT_EQ(CompositeGetSlotItemId(me->Composite(), 0), 0u);
}

// AddLink with flag 1 twice makes one record; a dead character takes none.
TEST_F(AvCharBody, LinksAreMadeOnceAndNoneWhileDead) {
    Start();
    CCharView* me = View(ME);
    constexpr u32 MISSING = 0x7777;
    IAgentView::LinkObject* a = me->AddLink(AV_CHAR_LINK_AURA, 5, MISSING, 1, AV_CHAR_LINK_ONCE | AV_CHAR_LINK_UNLOADED);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(me->AddLink(AV_CHAR_LINK_AURA, 5, MISSING, 1, AV_CHAR_LINK_ONCE | AV_CHAR_LINK_UNLOADED), a);
    EXPECT_EQ(me->LinkCount(AV_CHAR_LINK_AURA), 1u);
    me->RemoveLink(AV_CHAR_LINK_AURA, 5);
    EXPECT_EQ(me->LinkCount(AV_CHAR_LINK_AURA), 0u);
    me->m_viewFlags |= CCharView::VIEW_DEAD;
    EXPECT_EQ(me->AddLink(AV_CHAR_LINK_AURA, 5, MISSING, 1, AV_CHAR_LINK_UNLOADED), nullptr);
    me->m_viewFlags &= ~CCharView::VIEW_DEAD;
}

// A disguise over the wire (0xad) takes the body's place with a creature whose hands mirror the
// body's; clearing it gives the body its own model back. The server's bad equipment (a slot past
// the nine, an item never reported) is refused, logged.
TEST_F(AvCharBody, ADisguiseTakesTheBodysPlaceAndGivesItBack) {
    Start();
    Appear(ME, {.profession = 2});
    More("0x6c " + Num(ME) + " " + Num(Item(600, 2)) + " " + Num(Item(601, 24)));
    Frame();
    CCharView* me = View(ME);
    More("0x55 1 0 0 0 0 0 1 3 \"foe\"");
    More("0xad " + Num(ME) + " 1");
    ASSERT_NE(me->m_compositeDisguise, nullptr);
    EXPECT_EQ(me->m_disguiseCharId, MONSTER + 1);
    HModel disguise = CompositeGetModel(me->m_compositeDisguise);
    EXPECT_TRUE(SameModel(me->m_model, disguise));
    HandleClose(disguise);
    EXPECT_NE(me->m_animSetDisguise, nullptr);
    EXPECT_EQ(CompositeGetSlotItemId(me->m_compositeDisguise, 0), 600u);
    EXPECT_EQ(CompositeGetSlotItemId(me->m_compositeDisguise, 1), 601u);

    More("0xad " + Num(ME) + " 0");
    EXPECT_EQ(me->m_compositeDisguise, nullptr);
    EXPECT_EQ(me->m_animSetDisguise, nullptr);
    EXPECT_EQ(me->m_disguiseCharId, 0u);
    EXPECT_TRUE(ShowsItsComposite(me));
    EXPECT_EQ(CompositeGetSlotItemId(me->Composite(), 0), 600u);

    MdlTest::LogCapture log;
    me->Equip(9, 600);
    me->Equip(2, 999);
    bool refused = false, unreported = false;
    for (const std::string& line : log.Take()) {
        refused |= line == "AgentView: agent 100: equipment slot 9 refused";
        unreported |= line.find("(AgentId=100) equipped unreported item #999") != std::string::npos;
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(unreported);
}

// A weapon set put away empties both hands; taken up again it shows the items the character
// client lists for them. An agent without a view is left alone.
TEST_F(AvCharBody, AWeaponSetPutAwayEmptiesTheHandsAndComesBack) {
    Start();
    Appear(ME, {.profession = 2});
    More("0x6c " + Num(ME) + " " + Num(Item(600, 2)) + " " + Num(Item(601, 24)));
    Frame();
    CCharView* me = View(ME);
    auto hands = [&] {
        return std::pair{CompositeGetSlotItemId(me->Composite(), 0), CompositeGetSlotItemId(me->Composite(), 1)};
    };
    ASSERT_EQ(hands(), std::pair(600u, 601u));
    AvCharSetWeaponSet(ME, true);
    Frame();
    EXPECT_EQ(hands(), std::pair(0u, 0u));
    AvCharSetWeaponSet(ME, false);
    Frame();
    EXPECT_EQ(hands(), std::pair(600u, 601u));
    MdlTest::LogCapture log;
    AvCharSetWeaponSet(999, true);
    EXPECT_TRUE(log.Take().empty());
}

}  // namespace
