/*
 * Gives the agent views one table of function pointers through which they reach modules built
 * apart from them, so that they run with none of those modules present. Two tables carry this: a
 * constant one whose entries do nothing or give a neutral answer, and the live one, which starts
 * as its copy. AvSetModuleProcs changes the live table and AvProcs hands it out. A caller
 * therefore calls through a member without testing it for null.
 */
#include "Kx/AgentView/AvModules.h"

#include "Base/Rtl/ProcTable.h"
#include "Kx/AgentView/AvMap.h"

namespace {

// Must stay equal to the category the header promises for an agent without a character view.
constexpr u32 CATEGORY_NO_VIEW = 7;

// Shared by the members whose signatures repeat; a signature used once or seldom has its own
// lambda in the table.
void Nothing() {}
void NothingWith(f32) {}
void NothingGathered(f32, TArray<HGrModel>*) {}

// The initialisers follow the member order of AvModuleProcs, as C++ demands, and a member left out
// here would be null and crash its caller. The failing queries leave their out arguments
// unwritten: after mapIntersectTerrain a pick keeps its full ray length, and a false from
// mapQueryTerrainLine makes AvProjCreate give up.
const AvModuleProcs s_empty = {
    .footprintInit = Nothing,
    .shadowInit = Nothing,
    .charInit = Nothing,
    .soundInit = Nothing,
    .musicInit = Nothing,
    .streakShutdown = Nothing,
    .projShutdown = Nothing,
    .musicShutdown = Nothing,
    .soundShutdown = Nothing,
    .flagShutdown = Nothing,
    .charShutdown = Nothing,
    .mannequinShutdown = Nothing,
    .animSetShutdown = Nothing,
    .gadgetDropShutdown = Nothing,
    .shadowShutdown = Nothing,
    .footprintShutdown = Nothing,
    .retryPendingEffects = Nothing,
    .musicUpdate = NothingWith,
    .shadowTransitionFinish = Nothing,
    .charAdvanceStats = NothingWith,
    .sequenceQueueCongested = [] { return false; },
    .sequenceQueueFlush = Nothing,
    .compositeRefreshPending = Nothing,
    .shadowUpdateNear = Nothing,
    .footprintGather = NothingGathered,
    .projUpdateAll = NothingGathered,
    .streakUpdateAll = NothingGathered,
    .advancePointerBob = NothingWith,
    .mannequinGather = [](TArray<HGrModel>*) {},
    .charSetFocus = [](IAgentView::CAgentView*, bool) {},
    .itemUpdateDim = [](IAgentView::CAgentView*) {},
    .charGetCategory = [](u32) { return CATEGORY_NO_VIEW; },
    .charStopSequence = [](u32) {},
    .charQueueEquip = [](u32, u32, u32) {},
    .shadowGetSetting = []() -> u32 { return 0; },
    .shadowSetSetting = [](u32) {},
    .charBuildComposite = [](IAgentView::CAgentView*) {},
    .charReleaseComposite = [](IAgentView::CAgentView*) {},
    .charBuildBar = [](IAgentView::CAgentView*, f32) {},
    .charStartEffectModel = [](IAgentView::CAgentView*, u32, u32) {},
    .charHitShown = [](IAgentView::CAgentView*, IAgentView::CAgentView*, u32, u32) {},
    .charPainSound = [](IAgentView::CAgentView*, u32) {},
    .charBodyDies = [](IAgentView::CAgentView*) {},
    .charBodyRises = [](IAgentView::CAgentView*) {},
    .charRemoveHeldLinks = [](IAgentView::CAgentView*) {},
    .charEquip = [](IAgentView::CAgentView*, u32, u32) {},
    .charLaunchProjectile = [](IAgentView::CAgentView*, const IAgentView::ActionChar*) {},
    .charCompositeNotify = [](IAgentView::CAgentView*) {},
    .charEffectSound = [](IAgentView::CAgentView*, u32) {},
    .charSwingSound = [](IAgentView::CAgentView*) {},
    .charFootstep = [](IAgentView::CAgentView*, u32) {},
    .charWeaponTrail = [](IAgentView::CAgentView*, u32, f32) {},
    .charEngagement = [](IAgentView::CAgentView*, IAgentView::CAgentView*, u32, u32) {},
    .charEffectAtPoint = [](u32, const f32*, u32, u32, u32) {},
    .shadowFadeOut = [](IAgentView::CAgentView*, f32) {},
    .itemPickUpDone = [](u32) {},
    .musicOnSequence = [](u32, u32, const f32*) {},
    .musicDropCue = [](u32) {},
    .mapQueryAltitude = [](AgentPoint*, f32, f32*, f32*) { return false; },
    .mapGetAltitude = [](const AgentPoint*, f32) { return 0.0f; },
    .mapIntersectTerrain = [](const f32*, const f32*, f32*) { return false; },
    .mapQueryTerrainLine = [](const f32*, const f32*, TArray<MathVec3>*) { return false; },
    .mapGetRect = [](f32 rect[4]) { rect[0] = rect[1] = rect[2] = rect[3] = 0; },
    .mapGetSurfaceType = [](const AgentPoint*) -> u32 { return 0; },
    .collectVisible = [](CPartition*, const f32*, const u32*, const u32*) {},
    .prefCharactersFullDetail = [] { return false; },
    .prefShadowQuality = []() -> u32 { return 0; },
    .missionGetMapKind = [] { return AV_MAP_KIND_NONE; },
    .missionGetMapId = []() -> u32 { return 0; },
    .missionGetPlayerId = []() -> u32 { return 0; },
    .missionIsObserver = [] { return false; },
    .missionGetTeamCount = []() -> u32 { return 0; },
    .missionIsAccountType56 = [] { return false; },
    .soundPlayAt = [](const char16_t*, const f32*, bool) {},
    .soundPlayScripted = [](const char16_t*, u32, const f32*, f32, u32, const u32*, const i32*) {},
    .soundGetQuality = []() -> u32 { return 0; },
    .projLaunch = [](u32, const f32*, const f32*, f32) {},
    .missionGameColor = [](u32, const u32** emblem) -> u32 {
        *emblem = nullptr;
        // The pointer is cleared along with the 0, so a caller that looks at the emblem first
        // finds null and not an unset value.
        return 0;
    },
    .blitEmblem = [](HGrTexture, const u32*, u32) {},
    .requestFiles = [](u32, const u32*, u32) {},
};

// Declared after s_empty because objects of one file are initialised in order of declaration, and
// this one copies it.
AvModuleProcs s_procs = s_empty;

}  // namespace

// The empty table goes along as the source for members the caller left null.
void AvSetModuleProcs(const AvModuleProcs* procs) {
    ProcTableSet(&s_procs, procs, s_empty);
}

// Hands out the live table itself, so a reference kept across AvSetModuleProcs sees the new
// members.
const AvModuleProcs& AvProcs() {
    return s_procs;
}
