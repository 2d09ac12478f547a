#include "Kx/Ui/Game/GmUiProcs.h"

#include <cmath>

#include "Base/Rtl/ProcTable.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Text/Text.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Pref/PrefModules.h"
#include "Kx/Ui/Controls/UiCtlDistrict.h"

namespace {

void Nothing() {}
void FixedPartySort(const u32 (**table)[2], u32* count) {
    PrefFixedMapping(PREF_VALUE_AUTO_TOURN_PARTY_SORT, table, count);
}
const char16_t* NoText(u32, u32, bool) {
    return nullptr;
}
u32 ZeroOf(u32) {
    return 0;
}
bool No() {
    return false;
}
u32 Zero() {
    return 0;
}
const u32* NoBits(u32* words) {
    *words = 0;
    return nullptr;
}
bool NotFound(u32, u32, u32*) {
    return false;
}
void NothingWithBool(bool) {}
u32 NoCategory(u32) {
    return 7;
}
bool NoneOf(u32) {
    return false;
}
void NoSkillUse(u32, u32) {}
void NoTradeRequest(u32) {}
void NoItemDrop(u32, u32) {}
void NoItemMove(u32, u32, u32, u32) {}
void NoItemUse(u32, u32) {}
const GmHeroCommanderRecord* NoHeroCommander(u32) {
    return nullptr;
}
void NoHeroSkillUse(u32, u32, u32) {}
bool NotSo() {
    return false;
}
bool NoSkillActive(u32, u32) {
    return false;
}
bool NoCameraKey(f32, f32*, f32*, f32*, u32*) {
    return false;
}

void NoStat(u32, AvCharStat* stat) {
    *stat = {1, 0, 0, 0, 0};
}
u32 NoTeamColor(u32) {
    return 7;
}
u32 WhiteName(u32, u32) {
    return 0xFFFFFFFF;
}
void NoProfessions(u32, u32* primary, u32* secondary) {
    *primary = *secondary = 0;
}
const char16_t* NoName(u32) {
    return nullptr;
}
void NothingWithSet(u32) {}
void NothingWithItems(u32, u32, u32) {}
void NoWeaponSet(u32, u32* weapon, u32* offHand) {
    *weapon = *offHand = 0;
}

constexpr GmUiProcs s_empty = {
    .atnContextCreate = Nothing,
    .atnContextReset = Nothing,
    .atnContextDestroy = Nothing,
    .guildContextCreate = Nothing,
    .guildContextReset = Nothing,
    .guildContextDestroy = Nothing,
    .helpGuideCreate = Nothing,
    .helpGuideReset = Nothing,
    .helpGuideDestroy = Nothing,
    .observeContextCreate = Nothing,
    .observeContextReset = Nothing,
    .observeContextDestroy = Nothing,
    .personContextCreate = Nothing,
    .personContextReset = Nothing,
    .personContextDestroy = Nothing,
    .skillListContextReset = Nothing,
    .atnPartySortMapping = FixedPartySort,
    .skillBuildDescription = NoText,
    .charGetControlledAgent = Zero,
    .charPlayerGetAgent = ZeroOf,
    .charGetMapBitsA = ZeroOf,
    .charGetMapBitsB = ZeroOf,
    .charGetUnlockBits = NoBits,
    .partyGetId = Zero,
    .partyFindPlayer = NotFound,
    .partyFindHenchman = NotFound,
    .partyFindHero = NotFound,
    .avCharGetPlayerId = ZeroOf,
    .avCharGetStatus = ZeroOf,
    .missionIsObserver = No,
    .missionGetPlayerId = Zero,
    .charActedRecently = No,
    .charSetCameraInside = NothingWithBool,
    .missionGetMapId = Zero,
    .cinematicGetCameraKey = NoCameraKey,
    .avCharGetCategory = NoCategory,
    .avCharHasFlag2 = NoneOf,
    .missionGetMapKind = Zero,
    .actionKeyIsHeld = No,
    .devSoundProc = nullptr,
    .devTextProc = nullptr,
    .hudCinematicProc = nullptr,
    .hudPerfProc = nullptr,
    .hudBundleProc = nullptr,
    .hudChatProc = nullptr,
    .hudCompassProc = nullptr,
    .hudDamageMonitorProc = nullptr,
    .hudClockProc = nullptr,
    .hudEffectsProc = nullptr,
    .hudDistrictProc = nullptr,
    .hudLevelProgressProc = nullptr,
    .hudMissionProgressProc = nullptr,
    .hudObserveAutoProc = nullptr,
    .hudObservedPartiesProc = nullptr,
    .hudSkillBarProc = nullptr,
    .hudSkillMonitorProc = nullptr,
    .hudSkillWarmupProc = nullptr,
    .hudStatBarProc = nullptr,
    .hudStartMenuBarProc = nullptr,
    .hudStartMenuIconProc = nullptr,
    .hudTargetProc = nullptr,
    .hudWeaponBarProc = nullptr,
    .dlgAgentCommanderProc = nullptr,
    .dlgAnnouncementProc = nullptr,
    .dlgAttributesProc = nullptr,
    .dlgAutoTournProc = nullptr,
    .dlgDeckBuilderProc = nullptr,
    .dlgDyeProc = nullptr,
    .dlgFeatBoardProc = nullptr,
    .dlgFriendsProc = nullptr,
    .dlgGuildProc = nullptr,
    .dlgHairStyleProc = nullptr,
    .dlgHelpGuideProc = nullptr,
    .dlgInventoryProc = nullptr,
    .dlgInvAccountProc = nullptr,
    .dlgInvAggregateProc = nullptr,
    .dlgInvAuxiliaryProc = nullptr,
    .dlgInvEquipSetProc = nullptr,
    .dlgInvUpgradeProc = nullptr,
    .dlgMapWindowProc = nullptr,
    .dlgMercenaryRosterProc = nullptr,
    .dlgNpcInteractProc = nullptr,
    .dlgObserveSelectProc = nullptr,
    .dlgPartyBattleProc = nullptr,
    .dlgPartyMinionsProc = nullptr,
    .dlgPartySearchProc = nullptr,
    .dlgPetCommanderProc = nullptr,
    .dlgPvpItemCreateProc = nullptr,
    .dlgQuestProc = nullptr,
    .dlgSalvageProc = nullptr,
    .dlgScoreChartProc = nullptr,
    .dlgSelectMissionProc = nullptr,
    .dlgSkillCaptureProc = nullptr,
    .dlgSkillPlaceProc = nullptr,
    .dlgSkillTomeProc = nullptr,
    .dlgTemplatesCodeProc = nullptr,
    .dlgTemplatesLoadProc = nullptr,
    .dlgTemplatesManageProc = nullptr,
    .dlgTemplatesSaveProc = nullptr,
    .dlgTradeProc = nullptr,
    .dlgVendorProc = nullptr,
    .dlgVoteProc = nullptr,
    .avCharExists = NoneOf,
    .avCharGetHealth = NoStat,
    .avCharGetEnergy = NoStat,
    .avCharGetTeamColor = NoTeamColor,
    .avCharGetComboState = ZeroOf,
    .avCharGetNameColor = WhiteName,
    .avGetAgentProfessions = NoProfessions,
    .avGetLevel = ZeroOf,
    .missionGetMapType = Zero,
    .partyIsMemberFlagSet = NoneOf,
    .charAgentGetName = NoName,
    .gadgetGetName = NoName,
    .itemAgentGetDescription = NoName,
    .charGetStat = ZeroOf,
    .charAgentGetBundle = ZeroOf,
    .charDropBundle = Nothing,
    .charSwitchEquipSet = NothingWithSet,
    .charSendEquipSetAction = NothingWithItems,
    .itemGetActiveWeaponSet = Zero,
    .itemGetWeaponSet = NoWeaponSet,
    .itemHasDetail = ZeroOf,
    .itemGetTypeClassMask = ZeroOf,
    .itemTipProc = nullptr,
    .itemTipPairProc = nullptr,
    .progressStatProc = CtlProgressProc,
    .missionHasDistrict = No,
    .missionGetDistrict = [](UiDistrictId* out) { *out = UI_DISTRICT_NONE_ID; },
    .perfRequested = No,
    .uiSoundPlay = [](u32) {},
    .itemImageProc = nullptr,
    .dividerProc = nullptr,
    .posseRosterProc = nullptr,
    .charPetExists = NoneOf,
    .charPetEnumAgent = [](u32*) { return 0u; },
    .charHeroGetCount = Zero,
    .charHeroGetAgent = ZeroOf,
    .charAgentGetClassFlags = ZeroOf,
    .avCharIsHenchman = NoneOf,
    .missionGameGetTeam = ZeroOf,
    .missionGameGetName = NoName,
    .missionGameGetRank = ZeroOf,
    .partyIsPlayerReady = [](u32, u32) { return false; },
    .partySetReady = NothingWithSet,
    .partyAssistBtnProc = nullptr,
    .partyReadyIndicatorProc = nullptr,
    .partyFormationProc = nullptr,
    .partyObserveProc = nullptr,
    .hudPartyProc = nullptr,
    .heroCommanderSync = Nothing,
    .heroCommanderGet = NothingWithSet,
    .heroCommanderRemove = NothingWithSet,
    .heroCommanderFind = NoHeroCommander,
    .heroCommanderBySlot = NoHeroCommander,
    .charHeroSkillToggleAi = NoItemUse,
    .charHeroSkillUse = NoHeroSkillUse,
    .charHeroSkillCancel = NoItemUse,
    .charSkillIsActive = NoSkillActive,
    .charIsControlledFlag800 = NotSo,
    .charHeroPoolEnum = [](u32*, GmHeroPoolEntry*) { return false; },
    .charHeroIsListed = NoneOf,
    .charHeroLimit = [] { return 7u; },
    .charHeroAdd = NothingWithSet,
    .charHeroRemove = NothingWithSet,
    .charHeroOfAgent = ZeroOf,
    .charIsModeAvailable = No,
    .charVote = [](const char16_t*, u32) {},
    .dyePreviewProc = nullptr,
    .dollProc = nullptr,
    .charDollProc = nullptr,
    .avGetComposite = [](u32, HModel*) -> HComposite { return nullptr; },
    .dropMenuProc = nullptr,
    .bulletProc = nullptr,
    .avCharGetItemValue = ZeroOf,
    .cinematicIsRunning = No,
    .tradeRequest = NoTradeRequest,
    .tradeCancel = Nothing,
    .itemDrop = NoItemDrop,
    .itemMoveToBag = NoItemMove,
    .itemUseOnAgent = NoItemUse,
    .itemSplitProc = nullptr,
    .itemSalvageRequest = NoTradeRequest,
    .itemAttributeB = ZeroOf,
    .skillUseHotkey = NoSkillUse,
    .worldMapProc = nullptr,
    .camGetViewDir = [](f32 out[3]) { out[0] = out[1] = out[2] = 0; },
    .avGetFocusAgent = Zero,
    .avGetPosition = [](u32, f32 out[3]) { out[0] = out[1] = out[2] = 0; },
    .mapGetRect = [](f32 rect[4]) { rect[0] = rect[1] = rect[2] = rect[3] = 0; },
    .avQueryAgents = [](u32, TArray<u32>*) {},
    .avGetMapColor = [](u32) { return 0xFF00FF00u; },
    .charQuestGetActive = [](u32*, f32*) { return false; },
    .charMarkerEnum = [](u32*, CharCliMarkerInfo*) { return false; },
    .charGetMarker =
        [](u32, CharCliMarkerInfo* out) {
            *out = {};
            return false;
        },
    .charGetMapDims = [](u32* x, u32* y) { *x = *y = 0; },
    .charGetMapInfo = [](u32* words) -> const u32* {
        *words = 0;
        return nullptr;
    },
    .constColorGetTeamTint = [](u32, f32*) { return false; },
    .charCompassDraw = [](u32, u32, const u32*) {},
    .charGetPartyFlag = [](f32 at[2]) { at[0] = at[1] = INFINITY; },
    .charHeroActiveAgent = [](u32, f32 flag[2]) {
        flag[0] = flag[1] = INFINITY;
        return 0u;
    },
    .partyOwnHenchmenAndHeroes = Zero,
    .charCompassFlagAll = [](const CharCliLocation&) {},
    .charCompassFlagAgent = [](u32, const CharCliLocation&) {},
    .avFlagSet = [](u32, const CharCliLocation&) {},
    .avFlagClear = [](u32) {},
    .mapPickRay = [](const f32*, const f32*, f32*, u32*) { return false; },
    .agentSpeechProc = nullptr,
    .agentFloatTextProc = nullptr,
    .agentFloatNumberProc = nullptr,
    .agentFloatModelTextProc = nullptr,
    .agentNameProc = nullptr,
    .agentTextStart = Nothing,
    .agentTextStop = Nothing,
    .agentTextAvoid = [](f32) {},
    .guildLabelLine = [](u32) -> const char16_t* { return nullptr; },
    .cinematicSendSkip = Nothing,
    .charDialogTextEnum = [](u32*, const char16_t**, u32*) { return false; },
    .blurbEntryProc = nullptr,
    .hintEntryProc = nullptr,
    .npcLineEntryProc = nullptr,
    .noticeEntryProc = nullptr,
    .charPlayerFindByName = [](const char16_t*) { return 0u; },
    .charPlayerGetName = [](u32) -> const char16_t* { return nullptr; },
    .avValidate = NoneOf,
    .avSelectSetManual = [](u32) {},
    .editProc = CtlEditProc,
    .editAutoProc = CtlEditAutoCompleteProc,
    .commSendText = [](const char16_t*, u32) {},
    .commPostText = [](u32, const char16_t*) {},
    .chatLogDump = Nothing,
    .missionIsGameMaster = No,
    .missionChatCharsUnrestricted = No,
    .avSelectGetTarget = Zero,
    .avSelectGetManual = Zero,
    .skIsSkillAvailable = [](u32) { return true; },
    .skGetDescription = [](u32) -> const char16_t* { return nullptr; },
    .skGetDescriptionAtLevel = [](u32, u32) -> const char16_t* { return nullptr; },
    .skGetSkillAttributeLevel = [](u32, u32) { return 0u; },
    .skActivationText = [](u32) -> const char16_t* { return nullptr; },
    .skTipProc = nullptr,
    .charSkillBarGet = [](u32, u32, u32* skill, u32* copy) { *skill = *copy = 0; },
    .charSkillUse = [](u32, u32, u32, u32) {},
    .charSkillCanTarget = [](u32, u32) { return 0u; },
    .avSelectGetAuto = Zero,
    .skillRecord = ConstSkillGet,
    .charGetAttribLevel = [](u32, u32) { return 0u; },
    .charIsHero = NoneOf,
    .charSkillSlotState = [](u32, u32, GmCharSkillSlot* out) { *out = {}; },
    .charSkillBarSet = [](u32, u32, u32, u32) {},
    .charSkillBarSwap = [](u32, u32, u32) {},
    .charSkillGetLearned = ZeroOf,
    .accountSkillUnlocked = NoneOf,
    .charSendAgentAction = [](u32, u32) {},
    .charSendSkillUseAction = [](u32, u32) {},
    .charSkillCapture = [](u32) {},
    .charSkillCaptureCancel = [] {},
    .charSkillPlace = [](u32) {},
    .itemUseTome = [](u32, u32) {},
    .itemValidate = ZeroOf,
    .itemGetDescription = NoName,
    .helpGuideNoteSkill = [](u32) {},
    .missionGetObjective =
        [](u32, MissionObjective* out) {
            *out = MissionObjective{};
            return 0u;
        },
    .missionGetClock =
        [](u32* ms) {
            *ms = 0;
            return 0u;
        },
    .partyHasState = No,
    .partyIsFlag6 = No,
    .partyIsFlag7 = No,
    .questCompleteProc = nullptr,
    .unlockBlurbProc = nullptr,
    .promotionProc = nullptr,
    .partyIsFlag4 = No,
    .guildEnumGuilds = [](const GuildClient::AllianceEntry*) -> const GuildClient::AllianceEntry* { return nullptr; },
    .guildGetName = [](u32) -> const char16_t* { return nullptr; },
    .guildEnumNames = [](u32*) -> const GuildClient::Invite* { return nullptr; },
    .partySendA2 = Nothing,
    .partyLeaderPlayerId = Zero,
    .hudScoreBoxProc = nullptr,
    .hudMissionStatusProc = nullptr,
    .missionFeatRequest = [](u32, u32) {},
    .missionFeatGet = [](u32, u32, u32) -> const MissionFeatEntry* { return nullptr; },
    .headingProc = nullptr,
    .creditsProc = nullptr,
    .bookProc = nullptr,
    .charPlayVoice = [](u32, u32, u32) {},
    .cpsLoadUiTexture = [](u32) -> HGrTexture { return nullptr; },
    .compositeCreateMonster = [](u32, u32, const float*, HModel* model, float*) -> HComposite {
        *model = nullptr;
        return nullptr;
    },
    .charAttribGet = [](u32, u32, GmCharAttrib*) { return false; },
    .charAttribEnum = [](u32, u32*, GmCharAttrib*) { return false; },
    .charAttribPointsAvail = [](u32) { return 0; },
    .charAttribPointsTotal = ZeroOf,
    .charAttribRaise = [](u32, u32) {},
    .charAttribLower = [](u32, u32) {},
    .missionGetGameFlag = No,
    .charGetLevelRange =
        [](u32, u32* start, u32* next) {
            *start = 0;
            *next = GM_CHAR_LEVEL_TOP;
        },
    .charGetAcctName = [](GmCharAcctName*) { return false; },
    .charGetFactionMax = ZeroOf,
    .missionGetMapValue1 = Zero,
    .charTitleEnum = [](u32*) { return -1; },
    .charTitleGet = [](u32, GmCharTitle*) { return false; },
    .charTitleTierGet = [](u32, GmCharTitleTier*) { return false; },
    .charTitleSelect = [](u32) {},
    .charTitleClear = Nothing,
    .charPlayerGetDisplayedTitle = ZeroOf,
    .charPlayerGetSex = ZeroOf,
    .charNumberText = [](u32, u32 number) { return TextEncode(4, TEXT_PARAM_NUM1, number, 0u); },
    .charProfessionPrimary = ZeroOf,
    .charProfessionSecondary = ZeroOf,
    .charProfessionSecondaryBits = ZeroOf,
    .charSetProfessionSecondary = [](u32, u32) {},
    .charHeroGetRecordWord7 = [](u32, u32*) { return false; },
    .missionIsMapKind5 = No,
    .charSkillOwnedEnum = [](u32*, u32*, u32*) { return false; },
    .charGetUnlockedMaps = [](u32* words) -> const u32* {
        *words = 0;
        return nullptr;
    },
    .charIsPvpOnly = No,
    .guildGetFactionBalance = Zero,
    .guildGetOwnInfo = []() -> const u8* { return nullptr; },
    .guildGetGuildHallMap = [] { return 877u; },
    .charQuestGetActiveMap = [] { return 877u; },
    .guildGetMapAlliance = [](u32, GmMapAlliance*) { return false; },
    .avGetTrailGrid = [](u32 dims[2]) -> const u16* {
        dims[0] = dims[1] = 0;
        return nullptr;
    },
    .charAttribSetAll = [](u32, u32, const u32*, const u32*) {},
    .charSkillBarSetAll = [](u32, u32, const u32*) {},
    .partyIsMembershipLocked = No,
    .missionGetPlayerFlag2 = No,
    .charSendMapPoint = [](const CharCliLocation&) {},
    .camGetEye = [](f32 out[3]) { out[0] = out[1] = out[2] = 0; },
    .avGetFocusMarker = Zero,
    .charSelectMarker = [](u32) {},
    .charGetMapSetA3 = [](u32) { return false; },
    .charBuffTargetEnum = [](u32, u32*, CharCliBuffTarget*) { return false; },
    .charBuffSourceEnum = [](u32, u32*, CharCliBuffSource*) { return false; },
    .charAgentGetCounter = ZeroOf,
    .charAgentGetMorale = [](u32) { return 100u; },
    .charSendSkillEffectAction = [](u32, u32) {},
    .charSendUpkeepAction = [](u32, u32) {},
    .charDropUpkeep = [](u32) {},
    .charGetMapBitSet1 = NoBits,
    .charGetMapBitSet2 = NoBits,
    .charGetMissionCountA = Zero,
    .charGetMissionCountB = Zero,
    .agentPartyLabelProc = nullptr,
    .charPlayerGetGroup = [](u32, u32*, u32*) { return false; },
    .personNoteFriend = [](u32, const char16_t*, const char16_t*) {},
    .personNoteGuildMember = [](u32, const char16_t*, const char16_t*) {},
    .scoreSummaryProc = nullptr,
    .itemUpgradePrepare = [](u32, u32) {},
    .itemUpgradeApply = [](u32) {},
    .charQuestGetName = [](u32) -> const char16_t* { return nullptr; },
    .partySearchGetName = [](u32) -> const char16_t* { return nullptr; },
    .goldSplitProc = nullptr,
    .itemGetGold = Zero,
    .charDropGold = [](u32) {},
};
constinit GmUiProcs s_procs = s_empty;

}  // namespace

void GmSetUiProcs(const GmUiProcs* procs) {
    ProcTableSet(&s_procs, procs, s_empty);
}

const GmUiProcs& GmProcs() {
    return s_procs;
}
