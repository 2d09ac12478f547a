// The wiring of the interface: the game UI's table (GmUiProcs), the shell's (UiModuleProcs) and
// the store's pages. See the head of MainWire.cpp for the rule and the list of slots.
#include "Kx/Main/MainWireInternal.h"

#include <algorithm>
#include <cstring>

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/MdlEffects.h"
#include "Engine/Model/MdlImpostor.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndSound.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvWorld.h"
#include "Kx/Char/CharData.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Chat/Chat.h"
#include "Kx/Chat/ChatEdit.h"
#include "Kx/Cinematic/Cinematic.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Friend/Friend.h"
#include "Kx/Gadget/Gadget.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Main/MainCredential.h"
#include "Kx/Main/MainMap.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcPortal.h"
#include "Kx/Party/Party.h"
#include "Kx/Trade/Trade.h"
#include "Kx/Ui/Account/ActCreate.h"
#include "Kx/Ui/Account/ActEdit.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Account/ActSkillOffer.h"
#include "Kx/Ui/Common/UiArt.h"
#include "Kx/Ui/Common/UiClock.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Controls/UiCtlBullet.h"
#include "Kx/Ui/Controls/UiCtlDistrict.h"
#include "Kx/Ui/Controls/UiCtlDivider.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Controls/UiCtlEditAuto.h"
#include "Kx/Ui/Controls/UiCtlHeading.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Dialog/DlgDev.h"
#include "Kx/Ui/Dialog/DlgOptions.h"
#include "Kx/Ui/Game/AgentText/AgentText.h"
#include "Kx/Ui/Game/CharCreate/CharCreate.h"
#include "Kx/Ui/Game/Controls/GmCtlItemImage.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Kx/Ui/Game/Controls/GmCtlTextureCache.h"
#include "Kx/Ui/Game/GmAgentDoll.h"
#include "Kx/Ui/Game/GmAgentStatus.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmCinematic.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Game/GmDoll.h"
#include "Kx/Ui/Game/GmEffect.h"
#include "Kx/Ui/Game/GmHud.h"
#include "Kx/Ui/Game/GmPerf.h"
#include "Kx/Ui/Game/GmPopups.h"
#include "Kx/Ui/Game/GmStartMenu.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Items/GmDye.h"
#include "Kx/Ui/Items/GmGold.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/Ui/Items/Inventory/Inv.h"
#include "Kx/Ui/Items/Vendor/Vn.h"
#include "Kx/Ui/Loading/LdFrame.h"
#include "Kx/Ui/Party/GmHeroCommander.h"
#include "Kx/Ui/Party/GmPosseRoster.h"
#include "Kx/Ui/Party/GmVote.h"
#include "Kx/Ui/Party/Pt.h"
#include "Kx/Ui/Pregame/UiChModel.h"
#include "Kx/Ui/Pregame/UiChSummary.h"
#include "Kx/Ui/Pregame/UiPregame.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Shell/UiReconnect.h"
#include "Kx/Ui/Skills/AttribFrame.h"
#include "Kx/Ui/Skills/GmDeckBuilder.h"
#include "Kx/Ui/Skills/GmSkBar.h"
#include "Kx/Ui/Skills/GmSkDialogs.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/Ui/Skills/GmSkMonitor.h"
#include "Kx/Ui/Skills/GmTipSkill.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/Ui/Social/Book/Book.h"
#include "Kx/Ui/Social/Credits/Credits.h"
#include "Kx/Ui/Social/Feat/Feat.h"
#include "Kx/Ui/Social/GmAnnouncement.h"
#include "Kx/Ui/Social/GmFriends.h"
#include "Kx/Ui/Social/GmPerson.h"
#include "Kx/Ui/Social/GmPromotion.h"
#include "Kx/Ui/Social/GmSocial.h"
#include "Kx/Ui/Social/GmUnlockBlurb.h"
#include "Kx/Ui/Social/Guild/Guild.h"
#include "Kx/Ui/Social/Guild/GuildContext.h"
#include "Kx/Ui/Social/Quest/GmHelpGuide.h"
#include "Kx/Ui/Social/Quest/GmNpcDialog.h"
#include "Kx/Ui/Social/Quest/GmQuest.h"
#include "Kx/Ui/Social/Quest/GmQuestComplete.h"
#include "Kx/Ui/Social/Quest/GmSelectMission.h"
#include "Kx/Ui/Store/Store.h"
#include "Kx/Ui/WorldMap/Compass.h"
#include "Kx/Ui/WorldMap/GmMapWindow.h"
#include "Kx/Ui/WorldMap/GmMapWorld.h"

// ---- The interface shell --------------------------------------------------------------------

// The game UI's neighbours.
void WireGameUi() {
    // The table is built whole in this local and handed over once, by the GmSetUiProcs call at the
    // end. The empty braces start each slot at its default (null for a plain pointer), so a slot
    // that nothing below assigns can be tested instead of holding garbage. A new slot needs its
    // line before that last call.
    GmUiProcs gm{};
    // A function goes straight into its slot where the signatures agree; a lambda stands where the
    // arguments, their order or the result must be changed on the way. The lambdas capture
    // nothing, so each converts to a plain function pointer and does not depend on this function's
    // locals after it returns. A capture would break both.
    gm.charGetControlledAgent = CharCliGetControlledAgent;
    gm.charPlayerGetAgent = CharCliPlayerGetAgent;
    gm.charGetMapBitsA = CharCliGetMapBitsA;
    gm.charGetMapBitsB = CharCliGetMapBitsB;
    gm.charGetUnlockBits = CharCliGetAccountBits;
    gm.charGetUnlockedMaps = CharCliGetUnlockedMaps;
    gm.partyGetId = PartyCliGetPartyId;
    gm.partyFindPlayer = PartyCliFindPlayer;
    gm.partyFindHenchman = PartyCliFindHenchman;
    gm.partyFindHero = PartyCliFindHero;
    // The comparison with 0 turns the client's number into a true bool. The other mission flags
    // wired with a lambda and != 0 do the same, so a caller may compare or store the result
    // without caring which nonzero value the client keeps.
    gm.missionIsObserver = [] { return MissionCliIsObserver() != 0; };
    gm.missionGetPlayerId = MissionCliGetPlayerId;
    gm.missionGetMapId = MissionCliGetMapId;
    gm.cinematicGetCameraKey = CinematicCliUpdate;
    gm.cinematicIsRunning = CinematicCliIsRunning;
    gm.cinematicSendSkip = CinematicCliRequestSkip;
    // Near names, different getters: missionGetMapKind reads MissionCliGetMap, missionGetMapId
    // reads MissionCliGetMapId and missionGetMapType, further down, reads MissionCliGetMapFlags.
    // The shell's table fills its own missionGetMapKind from MissionCliGetMap too, so both tables
    // give the same answer. Change the two together.
    gm.missionGetMapKind = MissionCliGetMap;
    // District number 0 stands for being in no numbered district, so this is a test of the same
    // value that missionGetDistrict puts in the last field.
    gm.missionHasDistrict = [] { return MissionCliGetDistrict() != 0; };
    // The id is put together at the time of the call from two clients: the territory comes from
    // the net client, the map, language and district from the mission client. The values are
    // matched to UiDistrictId by position, so the order here must follow the order of its fields.
    gm.missionGetDistrict = [](UiDistrictId* out) {
        *out = {MissionCliGetMapId(), (i32)GcGetTerritory(), MissionCliGetLanguage(), (u32)MissionCliGetDistrict()};
    };
    gm.hudDistrictProc = UiCtlDistrictProc;
    gm.hudClockProc = UiClockProc;
    gm.hudPerfProc = GmPerfProc;
    gm.devSoundProc = DlgDevSoundProc;
    gm.devTextProc = DlgDevTextProc;
    gm.gadgetGetName = GadgetCliGetName;
    gm.itemAgentGetDescription = AvItemGetDescription;
    // The interface passes a location as one struct, while the agent view wants the x and y as an
    // array and the plane apart. The array lives on the stack, so it is good for the length of the
    // AvFlagSet call and no longer.
    gm.avFlagSet = [](u32 flag, const CharCliLocation& at) {
        const f32 point[2] = {at.x, at.y};
        AvFlagSet(flag, point, at.plane);
    };
    gm.avFlagClear = AvFlagClear;
    gm.dlgDyeProc = GmDyeProc;
    gm.dlgInventoryProc = InvProc;
    gm.dlgVendorProc = VnFrameProc;
    // The game UI names a sound by file id, but UiSoundPlay takes a path, so the id is first
    // written out as a path. The buffer must hold FILE_ID_MAX_PATH characters, the size meant for
    // FilePathFromId, and it is gone once the lambda returns.
    gm.uiSoundPlay = [](u32 fileId) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(fileId, path);
        UiSoundPlay(path, nullptr);
    };
    gm.charPlayerFindByName = CharCliPlayerFindByName;
    gm.charPlayerGetName = CharCliPlayerGetName;
    gm.avValidate = AvValidate;
    gm.avSelectSetManual = AvSelectSetManual;
    gm.hudChatProc = GmChatProc;
    gm.dlgFriendsProc = GmFriendsProc;
    gm.dlgAttributesProc = AttribFrameProc;
    gm.dlgQuestProc = GmQuestLogProc;
    gm.dlgNpcInteractProc = GmNpcInteractProc;
    gm.dlgAnnouncementProc = GmAnnouncementProc;
    gm.dlgFeatBoardProc = FeatBoardProc;
    gm.missionFeatRequest = MissionCliFeatRequest;
    gm.missionFeatGet = MissionCliFeatGet;
    gm.creditsProc = CreditsProc;
    gm.headingProc = UiCtlHeadingProc;
    gm.bookProc = BkMainProc;
    gm.dlgSelectMissionProc = GmSelectMissionProc;
    gm.questCompleteProc = GmQuestCompleteProc;
    gm.unlockBlurbProc = GmUnlockBlurbProc;
    gm.promotionProc = GmPromotionProc;
    gm.compositeCreateMonster = CompositeCreateMonster;
    gm.dlgHelpGuideProc = GmHelpGuideProc;
    gm.helpGuideNoteSkill = HelpGuideAddSkill;
    gm.partyIsFlag4 = PartyCliIsFlag4;
    gm.guildEnumGuilds = GuildCliAllianceNext;
    gm.guildGetName = GuildCliGetName;
    gm.guildEnumNames = GuildCliEnumInvites;
    gm.helpGuideCreate = HelpGuideCreate;
    gm.helpGuideReset = HelpGuideReset;
    gm.helpGuideDestroy = HelpGuideDestroy;
    gm.personContextCreate = PersonCreate;
    gm.personContextReset = PersonReset;
    gm.personContextDestroy = PersonDestroy;
    gm.hudPartyProc = PtFrameProc;
    // The ready state is bit 1 of the player's entry; the ready menu's request is 0xae {flag}.
    gm.partyIsPlayerReady = [](u32 party, u32 player) { return PartyCliGetPlayerFlag1(party, player) != 0; };
    gm.partySetReady = [](u32 ready) { PartyCliSendAE(ready); };
    gm.dlgPartyMinionsProc = PtMinionsDialogProc;
    // Only the result of the lookup matters here. The pet record is filled because CharCliPetGet
    // needs somewhere to write, and it is then dropped.
    gm.charPetExists = [](u32 agent) {
        CharCliPet pet;
        return CharCliPetGet(agent, &pet);
    };
    gm.charPetEnumAgent = CharCliPetEnumAgent;
    gm.charHeroGetCount = CharCliHeroGetCount;
    // Goes from hero id to agent id through the hero's data record. The answer is 0 for a hero
    // with no record, and also for one whose record holds agent 0, so a caller must take 0 as "no
    // agent" and not as proof that the hero is unknown.
    gm.charHeroGetAgent = [](u32 heroId) {
        const CharCliHeroData* hero = CharCliHeroFind(heroId);
        return hero ? hero->agent : 0u;
    };
    gm.heroCommanderSync = GmHeroCommanderSync;
    // This slot gives nothing back: whatever GmHeroCommanderGet returns is dropped. A caller that
    // wants the record reads it through heroCommanderFind or heroCommanderBySlot, which hand it
    // out as const, so the game UI cannot change it through the pointer.
    gm.heroCommanderGet = [](u32 heroId) { GmHeroCommanderGet(heroId); };
    gm.heroCommanderRemove = GmHeroCommanderRemove;
    gm.heroCommanderFind = [](u32 heroId) -> const GmHeroCommanderRecord* { return GmHeroCommanderFind(heroId); };
    gm.heroCommanderBySlot = [](u32 slot) -> const GmHeroCommanderRecord* { return GmHeroCommanderGetBySlot(slot); };
    gm.posseRosterProc = GmPosseRosterProc;
    // One step of a walk over the hero pool: the client moves the cursor, and false means the walk
    // is over, with the entry left as it was. The fields are matched by position, so a change to
    // GmHeroPoolEntry must be followed here.
    gm.charHeroPoolEnum = [](u32* cursor, GmHeroPoolEntry* out) {
        const CharCliHeroData* hero = CharCliHeroPoolEnum(cursor);
        if (!hero)
            return false;
        *out = {hero->hero, hero->agent, hero->level, hero->data[0], hero->data[1],
                hero->customLook && hero->name[0] ? hero->name : nullptr};
        // The name is set only for a hero with a custom look and a name that is not empty;
        // otherwise it is null and the caller has to find a name elsewhere. It is a pointer to the
        // client's text and not a copy, so it should not be kept past changes to the hero's
        // record.
        return true;
    };
    // Walks the active heroes from index 0 until the id matches or CharCliHeroEnum returns null.
    // This is the active list, not the pool that charHeroPoolEnum walks, so a hero can be in the
    // pool and still give false here.
    gm.charHeroIsListed = [](u32 heroId) {
        u32 index = 0;
        while (const CharCliHeroActive* active = CharCliHeroEnum(&index))
            if (active->hero == heroId)
                return true;
        return false;
    };
    // The pool takes heroes 1 to 38 from the server; the request only 1 to 37.
    gm.charHeroAdd = [](u32 heroId) {
        // Hero 37 is asked for; hero 38, though the pool may hold it, and hero 0 are logged and
        // dropped. The test has to come before the request, since nothing after this point looks
        // at the range again in this lambda.
        if (heroId >= 1 && heroId <= 37)
            CharCliHeroRequestAdd(heroId);
        else
            LogMsg(2, "Party window: hero %u cannot join a party; not asked", heroId);
    };
    gm.charHeroRemove = [](u32 heroId) {
        // The upper bound is one higher than in charHeroAdd: hero 38 cannot be asked for, but it
        // can be asked to leave. Hero 0 and hero 39 are logged and dropped. Do not merge the two
        // bounds into one constant.
        if (heroId >= 1 && heroId <= 38)
            CharCliHeroRequestRemove(heroId);
        else
            LogMsg(2, "Party window: hero %u cannot leave a party; not asked", heroId);
    };
    // The reverse of charHeroGetAgent, but through the active list: it gives the hero id behind an
    // agent, or 0 when the agent is no active hero. Hero ids in requests start at 1, so 0 is free
    // to mean "none".
    gm.charHeroOfAgent = [](u32 agent) {
        const CharCliHeroActive* active = CharCliHeroFindByAgent(agent);
        return active ? active->hero : 0u;
    };
    gm.partyFormationProc = PtFormationProc;
    gm.dlgVoteProc = GmVoteProc;
    gm.partyAssistBtnProc = PtAssistBtnProc;
    // A vote needs a name and a reason below GM_VOTE_REASONS. A null name takes the same logged
    // branch as a bad reason, so the reason shown in the log may well be in range; look at the
    // name then.
    gm.charVote = [](const char16_t* name, u32 reason) {
        if (name && reason < GM_VOTE_REASONS)
            CharCliVote(name, reason);
        else
            LogMsg(2, "Vote dialog: reason %u has no vote; not sent", reason);
    };
    gm.guildContextCreate = GuildContextCreate;
    gm.guildContextReset = GuildContextReset;
    gm.guildContextDestroy = GuildContextDestroy;
    gm.dlgGuildProc = GuildProc;
    gm.npcLineEntryProc = GmAgentBubbleProc;
    gm.agentSpeechProc = AtMonologProc;
    gm.agentFloatTextProc = AtFloatProc;
    gm.agentFloatNumberProc = AtModelNumberProc;
    gm.agentFloatModelTextProc = AtModelTextProc;
    gm.agentNameProc = AtNameProc;
    gm.agentTextStart = AtInitialize;
    gm.agentTextStop = AtShutdown;
    gm.agentTextAvoid = AtAvoidUpdate;
    gm.hintEntryProc = GmHintProc;
    gm.noticeEntryProc = GmNotifyTextProc;
    gm.hudCinematicProc = GmCinematicProc;
    gm.charDialogTextEnum = CharCliDialogTextEnum;
    gm.blurbEntryProc = GmBlurbProc;
    gm.editProc = UiCtlEditProc;
    gm.editAutoProc = UiCtlEditAutoProc;
    gm.bulletProc = UiCtlBulletProc;
    gm.dividerProc = UiCtlDividerProc;
    gm.dropMenuProc = UiCtlDropMenuProc;
    gm.dollProc = GmAgentDollProc;
    gm.itemImageProc = GmCtlItemImageProc;
    gm.charDollProc = GmDollProc;
    gm.actionKeyIsHeld = GmActionKeyIsHeld;
    gm.commSendText = CommCliSendText;
    gm.commPostText = CommCliPostText;
    gm.chatLogDump = ChatLogDump;
    gm.missionIsGameMaster = [] { return MissionCliIsGameMaster() != 0; };
    gm.avSelectGetTarget = AvSelectGetTarget;
    gm.avSelectGetManual = AvSelectGetManual;
    gm.missionGetMapType = MissionCliGetMapFlags;
    gm.avCharGetPlayerId = AvCharGetPlayerId;
    gm.avCharGetStatus = AvCharGetStatus;
    gm.avCharGetCategory = AvCharGetCategory;
    gm.avCharExists = AvCharExists;
    gm.avCharGetHealth = AvCharGetHealth;
    gm.avCharGetEnergy = AvCharGetEnergy;
    gm.avCharGetTeamColor = AvCharGetTeamColor;
    gm.avCharGetComboState = AvCharGetTag;
    // The slot carries the variant as a number and AvCharGetColors wants a bool, so any nonzero
    // variant picks the same second choice.
    gm.avCharGetNameColor = [](u32 agent, u32 variant) { return AvCharGetColors(agent, variant != 0); };
    gm.avGetAgentProfessions = AvGetAgentProfessions;
    gm.avGetLevel = AvCharGetLevel;
    // Reads the same player flag as partyIsPlayerReady, but looks the party up itself, so it
    // answers just for members of the player's own party.
    gm.partyIsMemberFlagSet = [](u32 player) { return PartyCliGetPlayerFlag1(PartyCliGetPartyId(), player) != 0; };
    gm.charAgentGetName = CharCliAgentGetName;
    gm.charGetStat = CharCliGetStat;
    gm.charAgentGetBundle = CharCliAgentGetBundle;
    gm.charDropBundle = CharCliDropBundle;
    gm.charSwitchEquipSet = CharCliSwitchEquipSet;
    gm.charSendEquipSetAction = CharCliSendEquipSetAction;
    gm.hudStatBarProc = GmAgentStatusProc;
    gm.hudTargetProc = GmAgentSelectionProc;
    gm.hudLevelProgressProc = GmLevelProgressProc;
    gm.hudBundleProc = GmBundleProc;
    gm.progressStatProc = UiCtlProgressStatProc;
    gm.itemGetActiveWeaponSet = ItemCliGetActiveWeaponSet;
    gm.itemGetWeaponSet = ItemCliGetWeaponSet;
    gm.itemHasDetail = ItemCliHasDetail;
    gm.itemGetTypeClassMask = ItemCliGetTypeClassMask;
    gm.itemTipProc = GmTipItemProc;
    gm.hudWeaponBarProc = GmWeaponBarProc;
    gm.hudDamageMonitorProc = GmDmgMonitorProc;
    gm.hudMissionProgressProc = GmMissionProgressProc;
    gm.missionGetObjective = MissionCliGetObjective;
    gm.hudMissionStatusProc = GmMissionStatusProc;
    gm.missionGetClock = MissionCliGetClock;
    // Party id 0 means there is no party; this is the one thing tested, so the answer follows the
    // id at the moment of the call.
    gm.partyHasState = [] { return PartyCliGetPartyId() != 0; };
    gm.partyIsFlag6 = PartyCliIsFlag6;
    gm.partyIsFlag7 = PartyCliIsFlag7;
    gm.partySendA2 = [] { PartyCliSendA2(); };
    // The leader is taken to be the player at index 0 of the own party's list. When there is no
    // such entry, as with no party, the answer is 0, and a caller should compare it with a player
    // id only after checking for 0.
    gm.partyLeaderPlayerId = [] {
        const PartyClient::Player* leader = PartyCliGetPlayer(PartyCliGetPartyId(), 0);
        return leader ? leader->playerId : 0u;
    };
    gm.hudCompassProc = CompassProc;
    gm.dlgMapWindowProc = GmMapWindowProc;
    gm.worldMapProc = GmMapWorldProcEntry;
    gm.guildGetOwnInfo = GuildCliGetOwnInfo;
    gm.guildGetGuildHallMap = GuildCliGetHall;
    gm.camGetViewDir = [](f32 out[3]) { GmCamGetViewDir(out, false); };
    gm.avGetFocusAgent = AvManagerGetFocusAgent;
    // The argument order is turned round: the slot takes the agent first, AvGetPosition takes the
    // output first. That is why it cannot be assigned directly like its neighbours.
    gm.avGetPosition = [](u32 agent, f32 out[3]) { AvGetPosition(out, agent); };
    gm.mapGetRect = MapGetRect;
    gm.avQueryAgents = AvManagerQueryAgents;
    // The compass and map want a flat position, so the quest's plane and its map id are dropped
    // here; charQuestGetActiveMap gives the map. With no active quest the result is false and the
    // position is left untouched, so it must not be read then.
    gm.charQuestGetActive = [](u32* questId, f32 position[2]) {
        CharCliLocation at{};
        u32 map = 0;
        if (!CharCliQuestGetActive(questId, &at, &map))
            return false;
        position[0] = at.x;
        position[1] = at.y;
        return true;
    };
    // MISSION_MAPS doubles as the "no map" answer, since valid map ids lie below it. It is
    // returned both when there is no active quest and when the quest's map id is out of range, so
    // a caller needs just one test, map < MISSION_MAPS, before using the id as an index. The &&
    // keeps the map from being looked at when the lookup failed.
    gm.charQuestGetActiveMap = [] {
        u32 quest = 0, map = 0;
        CharCliLocation at{};
        return CharCliQuestGetActive(&quest, &at, &map) && map < MISSION_MAPS ? map : MISSION_MAPS;
    };
    gm.avGetTrailGrid = AvGetMapImage;
    gm.missionGetPlayerFlag2 = [] { return MissionCliGetPlayerFlag2() != 0; };
    gm.charSendMapPoint = CharCliSend47;
    // GmCamGetView fills the eye, the target and the field of view together. Only the eye is
    // wanted, but the other two still need real storage to be written to.
    gm.camGetEye = [](f32 out[3]) {
        f32 target[3], fov;
        GmCamGetView(out, target, &fov);
    };
    gm.charMarkerEnum = CharCliMarkerEnum;
    gm.avGetFocusMarker = AvGetFocusMarker;
    // Request 0x42 carries the marker in a byte: a larger id would follow another marker.
    gm.charSelectMarker = [](u32 marker) {
        // The largest id that fits is 255. Cut to one byte, 256 would become 0 and 257 would
        // become 1.
        if (marker <= 0xFF)
            CharCliSend42(marker);
        else
            LogMsg(2, "Map window: marker %u does not fit the follow request; not sent", marker);
    };
    gm.charGetMarker = CharCliGetMarker;
    gm.charGetMapDims = CharCliGetMapDims;
    gm.charGetMapInfo = CharCliGetMapInfo;
    gm.charCompassDraw = CharCliCompassDraw;
    gm.charGetPartyFlag = [](f32 at[2]) {
        CharCliLocation flag;
        CharCliGetTrackedLocation(&flag);
        at[0] = flag.x;
        at[1] = flag.y;
    };
    // Here n counts from 1: n = 1 is the first active hero. The result is its agent and, in flag,
    // the point it was ordered to.
    gm.charHeroActiveAgent = [](u32 n, f32 flag[2]) {
        u32 index = 0;
        const CharCliHeroActive* hero = nullptr;
        // The index moves inside CharCliHeroEnum and the loop stops at the n-th hero or at the end
        // of the list. With n = 2 it runs twice and hero is the second entry; with n = 0 the
        // enumeration is not called and hero stays null; past the end the last call sets hero to
        // null. The test i < n must stay first, or one more call would step past the wanted hero.
        for (u32 i = 0; i < n && (hero = CharCliHeroEnum(&index)); ++i) {
        }
        // INFINITY marks a missing hero, because every finite pair, 0,0 included, could be a real
        // place on the map. A caller should test the point for being finite before drawing it, and
        // the agent for being nonzero.
        flag[0] = hero ? hero->commandPoint.x : INFINITY;
        flag[1] = hero ? hero->commandPoint.y : INFINITY;
        return hero ? hero->agent : 0u;
    };
    gm.partyOwnHenchmenAndHeroes = [] {
        const u32 party = PartyCliGetPartyId();
        return PartyCliGetHenchmanCount(party) + PartyCliGetHeroCount(party);
    };
    gm.charCompassFlagAll = CharCliCompassFlagAll;
    gm.charCompassFlagAgent = CharCliCompassFlagAgent;
    gm.mapPickRay = MapPick;
    gm.skIsSkillAvailable = GmSkIsSkillAvailable;
    gm.skGetDescription = GmSkGetDescriptionRange;
    gm.skGetDescriptionAtLevel = GmSkGetDescriptionAtLevel;
    gm.skGetSkillAttributeLevel = GmSkGetSkillAttributeLevel;
    gm.skActivationText = GmSkActivationText;
    gm.skTipProc = GmTipSkillProc;
    gm.skillListContextReset = SkillListContextReset;
    gm.skillBuildDescription = [](u32 skill, u32 topLevel, bool concise) {
        return GmSkGetDescription(skill, 0, topLevel, concise);
    };
    gm.skillUseHotkey = GmSkUseHotkeyFromInput;
    gm.charSkillBarGet = CharCliSkillBarGet;
    gm.charSkillUse = CharCliSkillUse;
    gm.charSkillCanTarget = CharCliSkillCanTarget;
    gm.avSelectGetAuto = AvSelectGetAuto;
    gm.skillRecord = ConstSkillGet;
    // The state test comes before the lookup, so an agent without attributes gives a null entry
    // and ends up as rank 0, just like an attribute the agent does not have.
    gm.charGetAttribLevel = [](u32 agent, u32 attribute) -> u32 {
        // Negative ranks read as 0.
        const CharCliAttribEntry* a = CharCliAttribHasState(agent) ? CharCliGetAttrib(agent, attribute) : nullptr;
        // The value is read as signed before the test. A rank of -1 kept in 32 unsigned bits is
        // 0xFFFFFFFF, which would otherwise pass as a rank of more than four billion; with the
        // cast it gives 0.
        return a && (i32)a->value > 0 ? a->value : 0;
    };
    gm.charIsHero = [](u32 agent) { return CharCliHeroFindByAgent(agent) != nullptr; };
    // Unlike charGetAttribLevel, this passes the rank on as a signed number, so a negative one
    // reaches the caller as it is. On false the output is not written.
    gm.charAttribGet = [](u32 agent, u32 attribute, GmCharAttrib* out) {
        // The range test comes first, so an attribute id at or past CHAR_ATTRIBS does not reach
        // CharCliGetAttrib. Both tests failing or the entry being absent end in the same false.
        const bool held = attribute < CHAR_ATTRIBS && CharCliAttribHasState(agent);
        const CharCliAttribEntry* a = held ? CharCliGetAttrib(agent, attribute) : nullptr;
        if (a)
            *out = {a->attribId, a->baseValue, (i32)a->value, a->pointsLast, a->pointsNext};
        return a != nullptr;
    };
    // One step of a walk over an agent's attributes, filled in the same field order as
    // charAttribGet. An agent without state ends the walk at once, with its cursor unmoved, so an
    // empty list and a missing state look alike to the caller.
    gm.charAttribEnum = [](u32 agent, u32* cursor, GmCharAttrib* out) {
        const CharCliAttribEntry* a =
            CharCliAttribHasState(agent) ? CharCliAttribEnum(agent, cursor) : nullptr;
        if (a)
            *out = {a->attribId, a->baseValue, (i32)a->value, a->pointsLast, a->pointsNext};
        return a != nullptr;
    };
    // Here and in the total below, an agent without attribute state reads as having 0 points. The
    // test keeps the client's getters from being asked about such an agent.
    gm.charAttribPointsAvail = [](u32 agent) {
        return CharCliAttribHasState(agent) ? CharCliAttribGetPointsAvail(agent) : 0;
    };
    gm.charAttribPointsTotal = [](u32 agent) {
        return CharCliAttribHasState(agent) ? CharCliAttribGetPointsTotal(agent) : 0u;
    };
    // Raising and lowering are dropped without a log line when the attribute is out of range or
    // the agent has no attribute state. When a click seems to do nothing, these two conditions are
    // the first to check.
    gm.charAttribRaise = [](u32 agent, u32 attribute) {
        if (attribute < CHAR_ATTRIBS && CharCliAttribHasState(agent))
            CharCliAttribRaise(agent, attribute);
    };
    gm.charAttribLower = [](u32 agent, u32 attribute) {
        if (attribute < CHAR_ATTRIBS && CharCliAttribHasState(agent))
            CharCliAttribLower(agent, attribute);
    };
    gm.missionGetGameFlag = [] { return MissionCliGetGameFlag() != 0; };
    // Gives the experience at which the current level starts and the next one begins, for a
    // progress bar. The level itself, which the lookup is named for, is not passed on.
    gm.charGetLevelRange = [](u32 experience, u32* start, u32* next) {
        u64 from = 0, to = 0;
        // The bounds are 64 bits wide in the character data but 32 in the slot, so they are
        // clamped before they are cast. The start is held to at most the experience, so experience
        // - start cannot wrap below 0; the next is held to GM_CHAR_LEVEL_TOP. Bounds of 2000 and
        // 4600 at experience 2500 pass unchanged as long as the top is above 4600, which gives 500
        // of 2600 done.
        CharDataExperienceGetLevel(experience, &from, &to);
        *start = (u32)std::min<u64>(from, experience);
        *next = to < GM_CHAR_LEVEL_TOP ? (u32)to : GM_CHAR_LEVEL_TOP;
    };
    gm.charGetAcctName = [](GmCharAcctName* out) {
        CharCliAcctName data{};
        if (!CharCliGetAcctNameData(&data))
            return false;
        out->name = data.name;
        // The copy runs to the length of the client's array and does not look at the length of the
        // output, so GmCharAcctName::values must be at least as long as CharCliAcctName::values.
        // Check this when either struct changes.
        std::copy(std::begin(data.values), std::end(data.values), out->values);
        return true;
    };
    // The faction index is tied to the counters by this switch alone: 0 to 3 are A to D. Any other
    // index gives 0, so a caller that divides by the maximum has to allow for 0.
    gm.charGetFactionMax = [](u32 faction) {
        switch (faction) {
            case 0: return CharCliGetCounterA();
            case 1: return CharCliGetCounterB();
            case 2: return CharCliGetCounterC();
            case 3: return CharCliGetCounterD();
            default: return 0u;
        }
    };
    gm.missionGetMapValue1 = MissionCliGetMapValue1;
    // A title's tiers are the character client's tagged texts, and the tier a player displays
    // is the player record's value.
    gm.charTitleEnum = CharCliTitleEnum;
    // Copies the title's record field by field, by position and not by name. Several fields may
    // share a type, so a new order in GmCharTitle could still compile and show the wrong number;
    // change both lists together. On false the output is not written.
    gm.charTitleGet = [](u32 title, GmCharTitle* out) {
        CharCliTitleRecord t;
        if (!CharCliTitleGet(title, &t))
            return false;
        *out = {t.flags,     t.points,         t.tier,      t.tierPoints, t.nextTier,
                t.nextTierPoints, t.rankScale, t.shownFrom, t.barFormat,  t.tipFormat};
        return true;
    };
    gm.charTitleTierGet = [](u32 tier, GmCharTitleTier* out) {
        CharCliTitleTrack t;
        if (!CharCliTitleTrackGet(tier, &t))
            return false;
        *out = {t.flags, t.rank, t.name};
        return true;
    };
    gm.charTitleSelect = CharCliSend57;
    gm.charTitleClear = CharCliSend58;
    gm.charPlayerGetDisplayedTitle = CharCliPlayerGetValue;
    // The sex is field 6 of the packed appearance, which is word 3 of the player's record. A
    // player without a record also gives 0, so the caller cannot tell that case from a field that
    // really holds 0.
    gm.charPlayerGetSex = [](u32 player) {
        const u32* record = CharCliPlayerGetRecord(player);
        return record ? CharCliAppearanceUnpack(6, record[3]) : 0u;
    };
    gm.charNumberText = CharCliNumberText;
    gm.charProfessionPrimary = CharCliGetProfessionPrimary;
    gm.charProfessionSecondary = CharCliGetProfessionSecondary;
    gm.charProfessionSecondaryBits = CharCliGetProfessionBits;
    // Two lookups in a row: the agent leads to the active hero, and its hero id to the data
    // record. If either is missing the answer is false and the word is left as it was. The word is
    // data[3]; charHeroPoolEnum hands out data[0] and data[1] of the same record.
    gm.charHeroGetRecordWord7 = [](u32 agent, u32* word) {
        const CharCliHeroActive* active = CharCliHeroFindByAgent(agent);
        const CharCliHeroData* data = active ? CharCliHeroFind(active->hero) : nullptr;
        if (data)
            *word = data->data[3];
        return data != nullptr;
    };
    gm.missionIsMapKind5 = [] { return MissionCliIsMapKind5() != 0; };
    gm.charAttribSetAll = [](u32 agent, u32 count, const u32* attribs, const u32* values) {
        if (CharCliAttribHasState(agent))
            CharCliAttribSetAll(agent, count, attribs, values);
    };
    // A list longer than the bar is shortened to its first CHAR_SKILL_HOTKEYS skills, not refused.
    // A shorter one goes with its own count, so the array needs just as many entries as the
    // smaller of the two numbers.
    gm.charSkillBarSetAll = [](u32 agent, u32 count, const u32* skills) {
        CharCliSkillBarSetAll(agent, std::min(count, CHAR_SKILL_HOTKEYS), skills);
    };
    gm.charSetProfessionSecondary = CharCliSetProfessionSecondary;
    gm.charSkillOwnedEnum = [](u32* cursor, u32* skill, u32* copies) {
        return CharCliSkillInventoryEnum(cursor, skill, copies) != 0;
    };
    gm.dlgDeckBuilderProc = GmDeckBuilderProc;
    gm.dlgTemplatesCodeProc = TemplatesCodeProc;
    gm.dlgTemplatesLoadProc = TemplatesLoadProc;
    gm.dlgTemplatesManageProc = TemplatesManageProc;
    gm.dlgTemplatesSaveProc = TemplatesSaveProc;
    gm.partyIsMembershipLocked = PartyCliIsMembershipLocked;
    gm.hudSkillBarProc = GmSkBarProc;
    // Gathers five answers about one hot key into one struct. They are placed by position, and the
    // first three are states of a like kind, so swapping disabled, pending and active would not
    // stop the build but would draw the slot wrongly.
    gm.charSkillSlotState = [](u32 agent, u32 hotKey, GmCharSkillSlot* out) {
        *out = {CharCliSkillBarIsDisabled(agent, hotKey), CharCliSkillBarIsPending(agent, hotKey),
                CharCliSkillBarIsActive(agent, hotKey), CharCliSkillBarGetRecharge(agent, hotKey),
                CharCliSkillBarGetAdrenaline(agent, hotKey)};
    };
    gm.charSkillBarSet = CharCliSkillBarSet;
    gm.charSkillBarSwap = CharCliSkillBarSwap;
    gm.charSkillGetLearned = CharCliSkillGetLearned;
    gm.charSendAgentAction = CharCliSendAgentAction;
    gm.hudSkillMonitorProc = GmSkMonitorProc;
    gm.hudSkillWarmupProc = GmSkWarmupProc;
    gm.hudEffectsProc = GmEffectProc;
    gm.charBuffTargetEnum = CharCliBuffTargetEnum;
    gm.charBuffSourceEnum = CharCliBuffSourceEnum;
    gm.charAgentGetCounter = CharCliKeyValueGet;
    // An agent the server never gave a morale has the neutral one.
    gm.charAgentGetMorale = [](u32 agent) {
        // A stored 0 reads as "no morale known", so 0 itself does not leave this slot.
        const u32 morale = CharCliMoraleGet(agent);
        return morale ? morale : 100u;
    };
    gm.charSendSkillEffectAction = CharCliSend21;
    gm.charSendUpkeepAction = CharCliSend20;
    gm.charDropUpkeep = CharCliSend28;
    // A map's completion is the pair of sets read by map id; the mission counts are the pair of
    // values the server sets with 0xfb (UI_MSG_CHAR_PAIR_CHANGED).
    gm.charGetMapBitSet1 = [](u32* words) { return CharCliGetMissionSet(0, words); };
    gm.charGetMapBitSet2 = [](u32* words) { return CharCliGetMissionSet(1, words); };
    gm.charGetMissionCountA = CharCliGetPairA;
    gm.charGetMissionCountB = CharCliGetPairB;
    gm.charSendSkillUseAction = CharCliSend23;
    gm.dlgSkillCaptureProc = DlgSkillCapture;
    gm.dlgSkillPlaceProc = DlgSkillPlace;
    gm.dlgSkillTomeProc = SkillTome;
    gm.charSkillCapture = CharCliSkillCapture;
    gm.charSkillCaptureCancel = CharCliSkillCaptureCancel;
    gm.charSkillPlace = CharCliSkillPlace;
    gm.itemUseTome = ItemCliUseTome;
    gm.itemValidate = ItemCliValidate;
    // The text the item client keeps for the item (all name flags, its own quantity).
    gm.itemGetDescription = [](u32 item) { return ItemCliGetNameText(item, 255, 0); };
    // The game view's cancel of the running trade (a trade request to another partner), and its
    // trade request to a player's character: the character client's 0x48 {agent}, sent while the
    // controlled character lives, which it stops first.
    gm.tradeCancel = [] { TradeCliCancel(); };
    gm.tradeRequest = CharCliSend48;
    // An item dropped on the world is the character client's item action 0x2b {item, count},
    // which goes only in a game map; its count is one byte, so a larger one (no stack holds that
    // many) is not sent rather than cut.
    gm.itemDrop = [](u32 item, u32 count) {
        // A count of 0 is turned away along with the large ones. The limit is 255; 256 cut to one
        // byte would become 0.
        if (!count || count > 0xFF) {
            LogMsg(2, "Game view: a drop of %u of item %u; not sent", count, item);
            return;
        }
        CharCliItemAction(item, count);
    };
    // The moves the view's windows pick go through the item windows' shared actions, which
    // assert their arguments: what no longer holds when a move arrives (the item gone, a count
    // the stack lacks, a part of an equipped stack, a bag slot past the inventory's) is logged
    // and sent nowhere.
    gm.itemMoveToBag = [](u32 item, u32 count, u32 bagSlot, u32 slot) {
        // The stack size also serves as the test for the item's existence: id 0 or an item that is
        // no longer valid gives 0. The validation runs before the quantity is asked for, so the
        // getter is not called for an item that is gone.
        const u32 stack = item && ItemCliValidate(item) ? ItemCliGetQuantity(item) : 0;
        // An item counts as equipped when its equip slot is below ITEM_EQUIP_SLOTS. Testing the
        // stack first keeps the lookup away from an item that failed the check above.
        const bool equipped = stack && ItemCliGetEquipSlot(item) < ITEM_EQUIP_SLOTS;
        // With a stack of 10, a count of 3 may move if the item lies in a bag, but if it is
        // equipped the count has to be 10. For a missing item the stack is 0, so any count of 1 or
        // more fails count > stack and 0 fails the first test.
        if (!count || count > stack || (equipped && count != stack) || bagSlot >= ITEM_BAG_SLOTS) {
            LogMsg(2, "Game view: a move of %u of item %u (stack %u) to bag slot %u; not sent", count, item, stack,
                   bagSlot);
            return;
        }
        GmItemMoveItem(item, count, bagSlot, slot);
    };
    // An item used on an agent is equipped on the controlled character or a hero of the party;
    // another agent takes no item.
    gm.itemUseOnAgent = [](u32 item, u32 agent) {
        // The item is checked before the agent is looked up. The separate test for agent 0 matters
        // when there is no controlled character: should CharCliGetControlledAgent give 0 then, an
        // agent of 0 would match it and slip through.
        if (!item || !ItemCliValidate(item) || !agent ||
            (agent != CharCliGetControlledAgent() && !CharCliHeroFindByAgent(agent))) {
            LogMsg(2, "Game view: item %u used on agent %u, which the player does not control; not sent", item, agent);
            return;
        }
        GmItemEquipOnAgent(item, agent);
    };
    gm.itemSplitProc = GmItemSplitProc;
    gm.itemAttributeB = ItemCliGetCode606;
    // The game view's salvage answers are the item client's requests of those ids, with no fields:
    // 0x77 cancels the salvage, 0x78 and 0x79 confirm it.
    gm.itemSalvageRequest = [](u32 request) {
        switch (request) {
            case 0x77: ItemCliSend77(); break;
            case 0x78: ItemCliSend78(); break;
            case 0x79: ItemCliSend79(); break;
            default: LogMsg(2, "Game view: salvage request %u is none of the item client's; not sent", request); break;
        }
    };
    // The unlocked skills are one bit per skill id, in 32-bit words. Skill 70 is word 70 / 32 = 2
    // and bit 70 % 32 = 6.
    gm.accountSkillUnlocked = [](u32 skill) {
        u32 words = 0;
        const u32* bits = AccountCliGetSkillUnlockBits(&words);
        // The word index is compared with the count before the read, so a skill past the end of
        // the bits, or any skill while the count is still 0, reads as locked instead of reaching
        // beyond the array.
        return skill / 32 < words && ((bits[skill / 32] >> (skill % 32)) & 1) != 0;
    };
    gm.hudStartMenuBarProc = GmStartMenuBarProc;
    gm.hudStartMenuIconProc = GmStartMenuIconProc;
    // The view's window and notice messages: the party labels over the leaders of the players'
    // groups (the leader's link list), the person notices, the upgrade of an item (0x7e {kind,
    // component}, then 0x7f {the player's inventory, the target}), the quests' and the searched
    // parties' names.
    gm.agentPartyLabelProc = AtPartyProc;
    // A player with a link list that is empty is treated like one without a list: false, with both
    // outputs untouched. On true the count is therefore at least 1.
    gm.charPlayerGetGroup = [](u32 player, u32* first, u32* count) {
        CharCliPlayerLinks links{};
        if (!CharCliPlayerGetLinkList(player, &links) || !links.count)
            return false;
        *first = links.owner;
        *count = links.count;
        return true;
    };
    // The type picks which of two functions gets the names: 0 is the first kind and any other
    // number the second, so a new type would need more than this choice. personNoteGuildMember
    // works the same way.
    gm.personNoteFriend = [](u32 type, const char16_t* friendName, const char16_t* characterName) {
        (type ? PersonNoteFriendType1 : PersonNoteFriendType0)(friendName, characterName);
    };
    gm.personNoteGuildMember = [](u32 type, const char16_t* memberName, const char16_t* characterName) {
        (type ? PersonNoteGuildMemberType1 : PersonNoteGuildMemberType0)(memberName, characterName);
    };
    gm.itemUpgradePrepare = [](u32 kind, u32 component) { ItemCliSend7E(kind, component); };
    // The inventory id is read when the upgrade is applied, not when the table is wired, so the
    // request carries the inventory the player has at that moment.
    gm.itemUpgradeApply = [](u32 target) { ItemCliSend7F(ItemCliGetInventoryId(), target); };
    // Null means the client has no information on the quest; the caller must test for it before it
    // uses the text. partySearchGetName follows the same rule for an index with no entry.
    gm.charQuestGetName = [](u32 quest) -> const char16_t* {
        CharCliQuestInfo info{};
        return CharCliQuestGetInfo(quest, &info) ? info.name : nullptr;
    };
    gm.partySearchGetName = [](u32 index) -> const char16_t* {
        const PartyClient::SearchEntry* entry = PartyCliSearchGet(index);
        return entry ? entry->name1 : nullptr;
    };
    gm.goldSplitProc = GmGoldSplitProc;
    gm.itemGetGold = ItemCliGetGold;
    // This must stay last, as the table has to be full when it is handed over. What is passed is
    // the address of a local, which ends with this function, so whoever needs the slots later must
    // hold them in its own storage.
    GmSetUiProcs(&gm);
}

// Has to run before any part of the interface uses its neighbours. It hands over three tables in
// turn: the game UI's, the shell's and the store's pages. Wiring only stores functions; the ones
// in the slots are not called from here, so the clients behind them need not be started yet on
// account of this call.
void WireInterface() {
    WireGameUi();
    UiModuleProcs ui{};
    ui.gmContextCreate = GmContextCreate;
    ui.gmContextDestroy = GmContextDestroy;
    ui.gmContextReset = GmContextReset;
    ui.gmPrefGetMapping = GmPrefGetMapping;
    ui.cameraSetFov = GmSetCameraFov;
    ui.cameraSetRotationSpeed = GmSetCameraRotationSpeed;
    ui.gameViewProc = GmViewProc;
    // Safe to repeat once logged in, since the test then skips the request. The three nulls mean
    // that this caller supplies none of GcLoginPortal's arguments.
    ui.authEnsureLogin = [] {
        if (!GcAuthIsLoggedIn())
            GcLoginPortal(nullptr, nullptr, nullptr);
    };
    ui.requestDistrictCounts = GcRequestDistrictCounts;
    ui.credentialTake = MainCredentialTake;
    ui.installTerritory = InGetTerritory;
    ui.postProcInit = PostProcInit;
    ui.postProcShutdown = PostProcShutdown;
    ui.modelEffectsLoad = [](u32 fileId) { ModelEffectsLoad(fileId, nullptr); };
    ui.titleButtonProc = UiArtTitleButtonProc;
    ui.tipBoxProc = UiCtlTipProc;
    ui.msgBoxProc = UiCtlDlgMsgProc;
    ui.netWaitProc = DlgNetCancelProc;
    ui.optionsProc = DlgOptionsProc;
    ui.skillIconsAcquire = GmSkillIconCacheOpen;
    ui.skillIconsRelease = GmSkillIconCacheClose;
    ui.skillIconsTrim = GmSkillIconCacheTrim;
    ui.skillIconsNotify = GmSkillIconCachePreload;
    ui.gameDialogProc = UiCtlDlgProc;
    ui.pregameProc = UiPregameProc;
    ui.summaryRead = UiChSummaryReadPlayed;
    ui.accountCreateProc = ActCreateProc;
    ui.accountEditProc = ActEditProc;
    ui.authDialogProc = ActDlgAuthProc;
    ui.skillOfferProc = ActDlgConciseSkillTextOfferProc;
    ui.skillDescription = GmSkGetDescriptionRangeAs;
    ui.loadProc = LdFrameProc;
    ui.reconnectProc = UiReconnectFrameProc;
    ui.loadTrackBegin = [](bool hold) { DnBeginTracking(hold, true); };
    ui.loadTrackEnd = DnEndTracking;
    ui.downloadRequestFiles = [](u32 count, const u32* fileIds, u32 flags) { DnRequestFiles(count, fileIds, flags); };
    ui.accountFeatureRemaining = AccountCliFeatureGetRemaining;
    ui.loadTrackStatus = DnGetStatus;
    // The cancel comes first to clear what is still queued from before. In the other order it
    // would follow the new request and could drop it as well.
    ui.loadRequestStartFiles = [] {
        DnCancelAll();
        DnRequestManifestBase();
    };
    ui.errorCreateFromRecord = [](FrameId parent, u32 childId, u32 kind, const void* record, u32 bytes) {
        UiErrorCreateFromResult(parent, childId, kind, record, bytes);
    };
    ui.errorCreateText = [](FrameId parent, u32 childId, u32 textId) {
        UiDialogCreateError(parent, childId, TextEncodeId(textId), false, false);
    };
    // The bullet art is 16 x 16, drawn whole and 3 units up.
    ui.ctlTextMlSetBullet = [](const char16_t* path) {
        CtlTextMlSetBullet(path, {16, 16}, {0, 0}, {16, 16}, {0, 3});
    };
    ui.friendStart = FriendStart;
    ui.friendStop = FriendStop;
    ui.friendSetStatus = FriendSetStatus;
    ui.chatStart = ChatStart;
    ui.chatStop = ChatStop;
    ui.guildLeaveAll = GuildCliLeaveAll;
    // The notice has two forms. With a duration the text is encoded with that string as its first
    // segment; without one, when duration is null, the plain text id is encoded. The caller must
    // pick a text id that fits the form, because nothing here checks whether the text has a place
    // for a segment.
    ui.commPostNotice = [](u32 kind, u32 textId, const char16_t* duration) {
        CommCliPostText(kind, duration ? TextEncode(textId, TEXT_PARAM_SEGMENT1, duration, 0u) : TextEncodeId(textId));
    };
    ui.commPostText = CommCliPostText;
    // One slot covers both directions: nonzero suspends and 0 resumes.
    ui.avManagerSuspend = [](u32 suspend) {
        if (suspend)
            AvManagerSuspend();
        else
            AvManagerResume();
    };
    ui.modelImpostorsInit = ImpostorInit;
    ui.modelImpostorsShutdown = ImpostorShutdown;
    ui.chatLogAdd = ChatLogAdd;
    ui.chatDeliverWhispers = ChatLogDeliverWhispers;
    ui.chatHoldWhispers = ChatLogHoldWhispers;
    ui.chatEditRebuild = ChatEditRequestRebuild;
    ui.commFreeTexts = CommCliFreeTexts;
    ui.playerGetName = CharCliPlayerGetName;
    // A join that needs the party travels with it.
    ui.partyTravel = [](u32 kind, const UiJoinRequest* request, u32 fromMessage) {
        PartyCliTravelJoin(kind, request->key, request->mapId, request->territory, request->district,
                           request->language, fromMessage);
    };
    // The mission client.
    ui.missionSetAccountName = MissionCliSetAccountName;
    ui.missionGetLanguage = MissionCliGetLanguage;
    // The text (93) and audio (94) languages.
    ui.missionSendValue = [](u32 id, u32 value) {
        // Only 93 is tested for, so any other id is sent as the audio language. Callers must pass
        // 93 or 94.
        if (id == 93)
            MissionCliSendValue93(value);
        else
            MissionCliSendValue94(value);
    };
    ui.missionGetNamedValue = MsCliGetNamedValue;
    ui.mapGetRegionValue = MissionCliGetRegionOfMap;
    ui.mapBuild = MainMapBuild;
    ui.mapRelease = MainMapRelease;
    ui.missionSetCharacter = [](const u32 key[4], const char16_t* name) {
        u8 bytes[MISSION_KEY_BYTES];
        // The shell keeps the key as four 32-bit words and the mission client as bytes. The copy
        // keeps the memory layout as it is, without swapping bytes. The size is taken from bytes
        // because key is a pointer here despite its [4], so sizeof key would give the size of a
        // pointer. MISSION_KEY_BYTES must not exceed the 16 bytes of the four words.
        std::memcpy(bytes, key, sizeof bytes);
        MissionCliSetCharKey(bytes);
        MissionCliSetCharName(name);
    };
    ui.missionGetGameTypeOfMap = MissionCliGetGameTypeOfMap;
    ui.missionRequestJoinByMap = MissionCliRequestJoinByMap;
    ui.missionRequestJoinByKey = [](u32 gameType, const UiJoinRequest* request) {
        u8 key[MISSION_KEY_BYTES];
        // Here key is the local array, so sizeof key is its full MISSION_KEY_BYTES; request->key
        // must hold at least that many.
        std::memcpy(key, request->key, sizeof key);
        MissionCliRequestJoinByKey(gameType, key);
    };
    ui.missionCancelJoin = MissionCliCancelJoin;
    ui.missionRequestEnter = MissionCliRequestEnter;
    ui.missionLeaveGame = MissionCliLeaveGame;
    ui.missionRedirectMatches = [](const u32 key[4]) {
        u8 bytes[MISSION_KEY_BYTES];
        // The key is turned into bytes exactly as in missionSetCharacter. The two must stay alike,
        // or the same key would give different bytes and the comparison would fail.
        std::memcpy(bytes, key, sizeof bytes);
        return MissionCliRedirectRecordMatches(bytes);
    };
    ui.missionDeleteRedirect = MissionCliDeleteRedirectRecord;
    ui.missionRejoinFromRecord = MissionCliRejoinFromRecord;
    ui.missionGetMapKind = MissionCliGetMap;
    // The slot reports success as a bool, as its neighbour for the redirect address does, but the
    // answer here is a constant true. A caller learns nothing from it about whether the address is
    // usable.
    ui.missionGetJoinAddress = [](NetAddress* out) {
        MissionCliGetJoinAddress(out);
        return true;
    };
    ui.missionGetRedirectAddress = MissionCliGetRedirectAddress;
    // Icons of items, and of PvP items and unlocks by their records (model files, undyed unless
    // a colour is given); indexes past the tables come from the server and show white.
    ui.compositeItemIcon = CompositeLoadItemUiTexture;
    ui.compositePvpItemIcon = [](u32 pvpIndex, u32 color) {
        if (pvpIndex >= ITEM_PVP_ITEM_COUNT) {
            LogMsg(2, "Icons: PvP item %u is past the table", pvpIndex);
            return GrTextureCreateSolidColor(0xFFFFFFFF);
        }
        // The table entry is used without a null test, so it relies on the range check above. The
        // colour goes through to the dyed loader; the unlock icons below take none.
        return CompositeLoadUiTextureDyed(ConstItemPvpGet(pvpIndex)->file, 0, color, 0);
    };
    ui.compositeUnlockIcon = [](u32 unlockIndex) {
        if (unlockIndex >= ITEM_PVP_UNLOCK_COUNT) {
            LogMsg(2, "Icons: PvP unlock %u is past the table", unlockIndex);
            return GrTextureCreateSolidColor(0xFFFFFFFF);
        }
        return CompositeLoadUiTextureForFlags(ConstItemPvpGetUnlock(unlockIndex)->file, 0);
    };
    // The program loads the composite data at start, so the pregame's characters have models.
    ui.chModelCreate = UiChModelCreate;
    ui.charCreateProc = CharCreateProc;
    ui.createChoiceProc = CrPvpPageProc;
    ui.storeProc = StoreFrameProc;
    // Like the game UI's table, this one is a local passed by address and must be full by now.
    UiSetModuleProcs(&ui);
    // The store's frame, storeProc, belongs to the shell's table above, while the pages shown in
    // it come from this separate one. A new page therefore needs a slot here and not in
    // UiModuleProcs.
    StorePageProcs storePages{};
    storePages.startPage = StoreStartPageProc;
    storePages.storeList = StoreListPageProc;
    storePages.navBar = StoreNavBarProc;
    storePages.categories = StoreCategoryTabsProc;
    storePages.promo = StorePromoPageProc;
    StoreSetPageProcs(storePages);
}
