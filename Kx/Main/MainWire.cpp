// The program's wiring: every procedure table the layers take at start-up is filled here, so
// that one file shows what runs. It stays one file past the house's length for a file: that
// one place is the rule, and scripts/check-wiring reads the tables' members, the slots left
// null and the unwired objects from this file alone. Its concerns are its Wire* procedures, one
// a table, in the order the program starts them.
//
// How a module wires itself in. A layer that calls a module built apart from it (or above it)
// calls it through a table of procedures that the layer owns (GrModuleProcs, PrefModuleProcs,
// MainModuleProcs, DnInstallProcs, ...). A member left null gives the answer of an empty
// module, written beside it in the table's header, so a test program that wires nothing still
// runs. When you build a module:
//   1. set its members in the Wire* procedure of its table below;
//   2. delete its line from "Slots of modules not built yet" (and its objects from the list of
//      unwired objects, if it had any there).
// Tests install their fakes through the same tables (the table's setter, or GrFake's
// SetModuleProc), never by which definition the linker picks; nothing here is weak.
//
// Slots of modules not built yet (each member named is left null here):
//   GmUiProcs        atnContextCreate, atnContextReset, atnContextDestroy, atnPartySortMapping,
//                    observeContextCreate, observeContextReset, observeContextDestroy
//                                                                    the party, hero and PvP windows
//   GmUiProcs        accountSkillUnlocked                            the account client (the skills unlocked for heroes)
//   GmUiProcs        charActedRecently, charSetCameraInside          the character client
//   GmUiProcs        hudScoreBoxProc                                 the match score box
//   GmUiProcs        avCharHasFlag2                                  agent views (the character views)
//   GmUiProcs        avGetMapColor                                   agent views (their colours on maps)
//   GmUiProcs        constColorGetTeamTint                           the constant colours (the team tints)
//   GmUiProcs        missionChatCharsUnrestricted                    the mission client (its chat rule)
//   GmUiProcs        itemTipPairProc                                 the item windows (a weapon set's tooltip)
//   GmUiProcs        hudPerfProc,
//                    hudClockProc, hudEffectsProc,
//                    hudObserveAutoProc,
//                    hudObservedPartiesProc
//                                                                    the game view's HUD elements (their families)
//   GmUiProcs        dlgAgentCommanderProc,
//                    dlgAutoTournProc,
//                    dlgHairStyleProc,
//                    dlgInvAccountProc, dlgInvAggregateProc,
//                    dlgInvAuxiliaryProc, dlgInvEquipSetProc, dlgInvUpgradeProc,
//                    dlgMercenaryRosterProc,
//                    dlgObserveSelectProc, dlgPartyBattleProc,
//                    dlgPartySearchProc, dlgPetCommanderProc, dlgPvpItemCreateProc,
//                    dlgSalvageProc, dlgScoreChartProc,
//                    dlgSkillCaptureProc, dlgSkillPlaceProc, dlgSkillTomeProc,
//                    dlgTradeProc, dlgVoteProc
//                                                                    the floating dialogs' windows (their families)
//   GmUiProcs        perfRequested                                   the performance overlay
//   GmUiProcs        avCharGetItemValue                              agent views (the character views' item value)
//   GmUiProcs        itemImageProc                                   the game view's item image control
//   GmUiProcs        charAgentGetClassFlags                          the character client (a monster class's flags)
//   GmUiProcs        charHeroLimit                                   the character client (its hero limit)
//   GmUiProcs        avCharIsHenchman                                agent views (the henchman mark)
//   GmUiProcs        missionGameGetTeam, missionGameGetName, missionGameGetRank
//                                                                    the mission client (its game parties)
//   GmUiProcs        partyIsPlayerReady, partySetReady               the party client (the ready state)
//   GmUiProcs        partyAssistBtnProc, partyReadyIndicatorProc, partyFormationProc, partyObserveProc
//                                                                    the party buttons, formation and observing
//   GmUiProcs        tradeRequest, tradeCancel                       the trade client (its requests)
//   GmUiProcs        itemDrop, itemMoveToBag, itemSplitProc, itemSalvageRequest, itemAttributeB
//                                                                    the item windows and the item client
//   GmUiProcs        guildLabelLine                                  the guild client (the guild of a hall or map)
//   GmUiProcs        dyePreviewProc, dollProc                        the game view's dolls (dye preview, equipment)
//   GmUiProcs        charPlayVoice                                   the character views (a voice on the own character)
//   GmUiProcs        cpsLoadUiTexture                                composite models (a model file's interface icon)
//   GmUiProcs        charGetUnlockedMaps, charIsPvpOnly              the character client (its unlocked maps, the PvP-only mark)
//   GmUiProcs        guildGetFactionBalance                          the guild client (its faction balance)
//   UiModuleProcs    summaryStore                                    the played character's summary
//   MainMapProcs     sndSetMapId                                     the sound system (its map id)
//   StorePageProcs   categories, promo, navBar, storeList            the store's shop pages
//   StorePageProcs   checkout, confirm, createLogin, createNew, linkExisting, phonePayment
//                                                                    the store's checkout and account pages
//   CompositeModuleProcs mapGetEnvironmentCube                       the world map (its environment cube)
//   MapModuleProcs   propsResetBlitTexture                           the model system (a blit texture put back to its source)
//   MapModuleProcs   pathGetDrawModels, pathGetProp, pathToggleWallDisplay, pathBuildTileMap,
//                    mapQueryAltitude                                the path element and the map's queries
//   CharCliViewProcs charSetShown, charPlaySound, charAttachMarker, charDetachMarker, charSetGlow
//                                                                    the character views' bodies
//   AvModuleProcs    advancePointerBob, retryPendingEffects
//                                                                    the character views
//   AvModuleProcs    charBuildBar, charStartEffectModel, charHitShown, charBodyDies,
//                    charBodyRises, charRemoveHeldLinks, charEngagement, charEffectAtPoint
//                                                                    the character views' bodies
//   AvModuleProcs    shadowFadeOut                                   shadows
//   CinematicCliProcs avCineAction, avCineSetState, avCineSetMaterialEffect, mapSetTerrainMode
//                                                                    what no view or map does yet (the statements do nothing)
//   MissionModuleProcs avApplyServerValue                            the agent views' later stages
//
// Objects not wired yet: landed code that no procedure of the program reaches until the module
// named beside it calls it (scripts/check-wiring, run by scripts/test, holds this list to the
// program image: an unwired object missing here, or a line whose objects the program now
// holds, fails it).
//   Engine/Gr/Img/ImgFlip.cpp                 the image front end and textures
//   Engine/Gr/Img/ImgPixel.cpp                the image front end and textures
//   Engine/Map/MapPathTexture.cpp             the game view's debug keys (the pathing texture)
//   Kx/Ui/Controls/UiCtlCaption.cpp       the skill cards and character creation (their captions)
//   Kx/Ui/Controls/UiCtlLabeledEdit.cpp   the game's windows (labelled edit boxes)
//   Kx/Ui/Controls/UiCtlHideUi.cpp        the game view (the hide-interface button)
//   Kx/Ui/Controls/UiCtlPlace.cpp         the options window's customise page (the placement frames)
//   Kx/Ui/Game/GmCoreActionMenu.cpp       the target bar (the action menu beside the target's name)
//   Kx/Ui/Items/GmItemSplit.cpp           the game view's answer to an item moved with Shift
//   Kx/Ui/Items/GmGoldEdit.cpp            the game view's gold drop and the storage window (gold asked for)
//   Kx/Ui/Game/Controls/GmCtlEditReleaseFocus.cpp  the game's windows (edit boxes that give the focus back)
//   Base/Rtl/BTree.cpp                        the interface shell's lists
//   Base/Services/IdCache.cpp                 agents
//   Base/Services/StageChain.cpp              the stage compiler of lights
//   Base/Os/Linux/Exe/ErrDump/ErrMail.cpp     the crash dialog's mail, switched on with the dialog
//   Kx/Const/ConstKeyedText.cpp               the game's windows
//   Kx/Char/Cli/ChCliQuery.cpp                the game's windows (number texts, appearance words, the store's skills)
//   Kx/Ui/Store/StoreButton.cpp               the store's pages (their image buttons)
//   Kx/Ui/Store/StoreOrderSummary.cpp         the store's checkout and confirmation pages (their totals)
//   Kx/Ui/Store/StorePrice.cpp                the store's pages (their price labels)
#include "Kx/Main/MainWire.h"

#include <algorithm>
#include <cstring>

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/Install/OsPatch.h"
#include "Base/Os/Linux/OsInputIme.h"
#include "Base/Os/Linux/OsInstance.h"
#include "Base/Os/Linux/OsKeyChar.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl3dModel.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/Fnt/FntColor.h"
#include "Engine/Gr/Fnt/GrFont.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/Environment/EnvFireworks.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Map/MapWater.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Sight/Sight.h"
#include "Engine/Map/Zones/Zones.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlEffects.h"
#include "Engine/Model/MdlImpostor.h"
#include "Engine/Model/MdlMtl.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/MdlView.h"
#include "Engine/Services/Partition.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Sound/Artistry/Artistry.h"
#include "Engine/Sound/SndCache.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndDsDev.h"
#include "Engine/Sound/SndFModDev.h"
#include "Engine/Sound/SndGenMusic.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndReverb.h"
#include "Engine/Sound/SndSound.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvCharAnim.h"
#include "Kx/AgentView/AvFootprint.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvMap.h"
#include "Kx/AgentView/AvMusic.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/AgentView/AvProj.h"
#include "Kx/AgentView/AvSeq.h"
#include "Kx/AgentView/AvShadow.h"
#include "Kx/AgentView/AvSound.h"
#include "Kx/AgentView/AvStreak.h"
#include "Kx/AgentView/AvWorld.h"
#include "Kx/Char/CharData.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Chat/Chat.h"
#include "Kx/Chat/ChatEdit.h"
#include "Kx/Chat/ChatModules.h"
#include "Kx/Cinematic/Cinematic.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Composite/CompositeModules.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Download/DnBloat.h"
#include "Kx/Download/DnHost.h"
#include "Kx/Download/DnTexture.h"
#include "Kx/Gadget/Gadget.h"
#include "Kx/Friend/Friend.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Item/ItemTimer.h"
#include "Kx/Main/MainCredential.h"
#include "Kx/Main/MainMap.h"
#include "Kx/Main/MainModules.h"
#include "Kx/Net/Cli/GcAccount.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcPortal.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Kx/Party/Party.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Pref/PrefModules.h"
#include "Kx/Trade/Trade.h"
#include "Kx/Ui/Account/ActCreate.h"
#include "Kx/Ui/Account/ActEdit.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Account/ActSkillOffer.h"
#include "Kx/Ui/Common/UiArt.h"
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
#include "Kx/Ui/Dialog/DlgOptions.h"
#include "Kx/Ui/Game/AgentText/AgentText.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Kx/Ui/Game/Controls/GmCtlTextureCache.h"
#include "Kx/Ui/Game/CharCreate/CharCreate.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Game/GmAgentStatus.h"
#include "Kx/Ui/Game/GmHud.h"
#include "Kx/Ui/Game/GmCinematic.h"
#include "Kx/Ui/Game/GmPopups.h"
#include "Kx/Ui/Game/GmStartMenu.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmDye.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/Ui/Items/Inventory/Inv.h"
#include "Kx/Ui/Items/Vendor/Vn.h"
#include "Kx/Ui/Party/GmHeroCommander.h"
#include "Kx/Ui/Party/GmPosseRoster.h"
#include "Kx/Ui/Party/Pt.h"
#include "Kx/Ui/Social/Book/Book.h"
#include "Kx/Ui/Social/Credits/Credits.h"
#include "Kx/Ui/Social/Feat/Feat.h"
#include "Kx/Ui/Social/GmAnnouncement.h"
#include "Kx/Ui/Social/GmFriends.h"
#include "Kx/Ui/Social/GmPerson.h"
#include "Kx/Ui/Social/GmSocial.h"
#include "Kx/Ui/Social/GmUnlockBlurb.h"
#include "Kx/Ui/Social/Guild/Guild.h"
#include "Kx/Ui/Social/Guild/GuildContext.h"
#include "Kx/Ui/Social/Quest/GmHelpGuide.h"
#include "Kx/Ui/Social/Quest/GmNpcDialog.h"
#include "Kx/Ui/Social/Quest/GmQuest.h"
#include "Kx/Ui/Social/Quest/GmQuestComplete.h"
#include "Kx/Ui/Social/Quest/GmSelectMission.h"
#include "Kx/Ui/Loading/LdFrame.h"
#include "Kx/Ui/Pregame/UiChModel.h"
#include "Kx/Ui/Pregame/UiChSummary.h"
#include "Kx/Ui/Pregame/UiPregame.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Shell/UiReconnect.h"
#include "Kx/Ui/Skills/AttribFrame.h"
#include "Kx/Ui/Skills/GmDeckBuilder.h"
#include "Kx/Ui/Skills/GmSkBar.h"
#include "Kx/Ui/Store/Store.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/Ui/Skills/GmSkMonitor.h"
#include "Kx/Ui/Skills/GmTipSkill.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/Ui/WorldMap/Compass.h"
#include "Kx/Ui/WorldMap/GmMapWindow.h"
#include "Kx/Ui/WorldMap/GmMapWorld.h"
#include "Platform/Ime/Ime.h"
#include "Platform/Sdl/Sdl.h"

namespace {

// ---- The download layer: the installer, the self-patcher and the event loop ----------------

void SetChapter(u32 chapter) {
    InSetChapter((int)chapter);
}

// The file client's writer registers one quit procedure on the client context.
void (*s_writerQuit)() = nullptr;

void WriterQuitHandler(const EvtHeader*, const void*) {
    if (s_writerQuit)
        s_writerQuit();
}

void* ContextGet() {
    return EvtContextGet();
}

void SignalCompletion(void* context, u32 id) {
    EvtSignal(static_cast<EvtContext*>(context), id);
}

bool PostMessage(void* context, u32 source, u32 msgId, const void* data, u32 bytes) {
    return EvtPostMessage(static_cast<EvtContext*>(context), source, msgId, data, bytes) != 0;
}

void RegisterQuit(void (*handler)()) {
    s_writerQuit = handler;
    EvtRegisterHandler(EVENT_QUIT, WriterQuitHandler, 0);
}

// A downloaded map is bloated into stream 1 of its file; its stored bytes stay as they came.
bool BloatMap(u32 fileId, u32 bytes, const void* data, TArray<u8>*, void**) {
    MapBloatFile(fileId, bytes, data, nullptr, nullptr, nullptr);
    return true;
}

// Terrain tile textures: the prepared tile file in place of the downloaded image, on the archive
// writer's thread.
bool BloatTileTexture(u32, u32 bytes, const void* data, TArray<u8>* newData, void**) {
    return MapBloatTileTexture(bytes, data, newData);
}

// Packed models: streams 2 and 11 written beside the packed file; a user-interface model takes
// a second call for its images.
bool BloatModel(u32 fileId, u32 bytes, const void* data, TArray<u8>*, void** state) {
    auto* step = static_cast<MdlBloatState*>(*state);
    const bool ok = MdlBloat(fileId, bytes, data, &step);
    *state = step;
    return ok;
}

void WireDownload() {
    DnInstallProcs install{};
    install.isAdministrator = InIsAdministrator;
    install.getInstallPath = InGetInstallPath;
    install.getCdPath = InGetCdPath;
    install.setChapter = SetChapter;
    install.installAndPatch = InInstallAndPatch;
    install.patchRun = OsPatchRun;
    install.patchCheck = OsPatchCheck;
    DnSetInstallProcs(&install);
    // The file client the update starts: the event loop's procedures and the expansion of
    // arriving content.
    const FcHostProcs fileClient = {.contextGet = ContextGet,
                                    .signalCompletion = SignalCompletion,
                                    .postMessage = PostMessage,
                                    .registerQuit = RegisterQuit,
                                    .bloatKind = DnBloatKind,
                                    .bloat = DnBloat,
                                    .takeFile = nullptr};
    DnSetFileClientProcs(&fileClient);
    // Another instance started later asks this one to raise its window; the window layer
    // answers on the thread that pumps the windows.
    OsInstanceSetRaiseProc(OsWindowRaiseTitled);
    // Expansion of downloaded files by kind.
    DnBloatRegister(DN_KIND_TEXTURE, DnBloatTexture);
    DnBloatRegister(DN_KIND_MAP, BloatMap);
    DnBloatRegister(DN_KIND_MODEL, BloatModel);
    DnBloatRegister(DN_KIND_MODEL_ALT, BloatModel);
    DnBloatRegister(DN_KIND_TERRAIN_TEXTURE, BloatTileTexture);
}

// ---- The graphics core's neighbours ---------------------------------------------------------

}  // namespace

void MainWireGraphicsCore() {
    const GrTextureImageProcs image{GrImageReadData, GrImageReadCubeData, GrImageWriteFile};
    GrTextureSetImageProcs(&image);
    GrModuleProcs gr{};
    gr.textureGetDataId = GrTextureGetDataId;
    gr.textureFlushUpdates = GrTextureFlushUpdates;
    gr.textureResetFrameBudget = GrTextureResetFrameBudget;
    gr.textureEndFrame = GrTextureFrameUpdate;
    gr.textureCubeEndFrame = GrTextureCubeFrameUpdate;
    gr.fontEndFrame = GrFontEndFrame;
    gr.fontColorCacheAge = FntColorRampAge;
    gr.lightSelect = GrLightSelect;
    gr.lightResetSlots = GrLightResetSlots;
    gr.lightEndFrame = GrLightEndFrame;
    gr.lightDefaultZone = GrLightZoneGetCurrent;
    gr.lightZoneDuplicate = GrLightZoneClone;
    gr.modelQueueRelease = GrModelQueueRelease;
    gr.modelQueueForRender = GrModelQueueForRender;
    gr.modelGetSubmodelTransforms = GrModelProcSubmodelTransforms;
    gr.modelGetPerturbTransforms = GrModelProcEffectTransforms;
    gr.modelGetTextureTransformArray = GrModelProcTextureTransforms;
    gr.modelGetSpheres = GrModelProcSpheres;
    gr.modelGetWorldTransform = GrModelProcWorldTransform;
    gr.modelGetSubmodelGeometry = GrModelProcSubmodelGeometry;
    gr.geosetGetVertices = GrGeosetProcVertices;
    gr.geosetCreate = GrGeosetCreate;
    gr.modelCreate = GrModelCreateWith;
    gr.deviceLastRelease = PostProcRelease;
    GrSetModuleProcs(&gr);
    GrMaterialSlots material{};
    material.textureIsIdle = [](CHandleObject* t) { return IGrTextureIsIdle(IGrTextureFromObject(t)); };
    material.textureGetCopyCount = IGrTextureGetCopyCount;
    material.textureGetType = [](CHandleObject* t) { return IGrTextureGetType(IGrTextureFromObject(t)); };
    material.textureGetDataId = [](CHandleObject* t) { return IGrTextureGetId(IGrTextureFromObject(t)); };
    material.stageCompilePass = GrStageCompilePass;
    GrMaterialSetSlots(&material);
    static const FrameFontProcs fonts{
        [](u32 flags, const u32 extents[2]) { return GrFontCreate(int(flags), extents); },
        GrFontCreateDefault,
        GrFontAddRange,
        GrFontGetCellSize,
        // The frame layer measures in units of the text height; the graphics font in output units.
        [](HGrFont font, const char16_t* text, u32 length, float maxWidth, float height, u32 flags, u32* chars,
           float* width) {
            GrFontMeasureText(font, text, length, maxWidth, height, flags, chars, width);
            if (width)
                *width /= height;
        },
        GrFontBuildModel,
    };
    FrameSetFontProcs(&fonts);
}

namespace {

void WireGraphics() {
    MainWireGraphicsCore();
    GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, Dx9DdiEntry);
    // The device window drives the input method: attach and detach with the window, the edit
    // control's commands 0 to 6, full screen.
    Dx9ImeProcs ime{};
    ime.disable = ImeDisable;
    ime.enable = ImeEnable;
    ime.closeCandidates = ImeCloseCandidates;
    ime.selectCandidate = ImeSelectCandidate;
    ime.selectCandidatePage = ImeSelectCandidatePage;
    ime.cancelComposition = ImeCancelComposition;
    ime.completeComposition = ImeCompleteComposition;
    ime.attachWindow = ImeAttachWindow;
    ime.detachWindow = ImeShutdown;
    ime.setFullScreen = ImeSetFullScreen;
    Dx9SetImeProcs(&ime);
}

// ---- Input methods -----------------------------------------------------------------------------

// The input layer's input-method hooks and the platform's input method, after SdlInstall.
void WireInputMethods() {
    static OsImeHooks hooks{};
    hooks.handleMessage = ImeTranslateMessage;
    hooks.handleAppMessage = ImeTranslateTsfMessage;
    hooks.onFocusGained = ImeOnFocusGained;
    hooks.onFocusLost = ImeOnFocusLost;
    hooks.consume = ImeGetMessageSwallowed;
    hooks.setText = ImeSetText;
    hooks.setSelection = ImeSetSelection;
    hooks.setRect = ImeSetRect;
    hooks.pageDown = ImeSendPageDown;
    hooks.pageUp = ImeSendPageUp;
    OsInputSetImeHooks(&hooks);
    ImeSetEngine(SdlImeEngine());
}

// ---- The crash report ------------------------------------------------------------------------

// The report of a crash names the event context that was ticking (its map, flags and time).
void WireCrashReport() {
    ErrSetSectionProc(EvtCrashSection);
}

// ---- The frames' controls --------------------------------------------------------------------

void WireFrames() {
    FrameSetGamepadIndicatorProc(CtlImgProc);
}

// ---- The world map ----------------------------------------------------------------------------

// Whether the map's props object has a prop of the index.
bool PropNamed(void* props, u32 index) {
    return props && index < PropsGetCount((const CProps*)props);
}

void WireMap() {
    MapModuleProcs map{};
    map.modelSetTextureSet = [](u32 set) { ModelSetTextureSet(set != 0); };
    map.lightCreateGlobal = GrLightCreateGlobal;
    map.lightCreate = GrLightCreate;
    map.lightSetColor = GrLightSetColor;
    map.lightSetSecondColor = GrLightSetSecondColor;
    map.lightSetDirection = GrLightSetDirection;
    map.lightSetPosition = GrLightSetPosition;
    map.lightSetRange = GrLightSetRange;
    map.lightZoneCreate = GrLightZoneCreate;
    map.lightZoneSetArea = GrLightZoneSetArea;
    map.lightZoneSetCurrent = GrLightZoneSetCurrent;
    map.lightZoneResetCurrent = GrLightZoneResetCurrent;
    map.imageReadCube = GrImageReadCubeData;
    map.imageFreeCube = [](u8*** faces) { ImgMemFree(faces); };
    map.textureCubeCreate = GrTextureCubeCreate;
    map.textureCubeCreateSolid = GrTextureCubeCreateSolidColor;
    map.graphicsClose = HandleCloseSafe;
    map.graphicsDuplicate = [](const void* handle) -> void* { return HandleDuplicate(handle); };
    map.sndPlay = [](const char16_t* name, u32 flags) -> void* { return SndPlay(name, flags); };
    map.sndSetVolume = [](void* sound, float volume) {
        if (sound)
            SndSetVolume((HSound)sound, volume);
    };
    map.sndStop = [](void* sound, u32 fadeMs) {
        if (sound)
            SndStop((HSound)sound, fadeMs);
    };
    map.sndClose = [](void* sound) { HandleCloseSafe(sound); };
    map.sndStopAll = SndStopAll;
    map.sndSetListener = SndSetListener;
    map.sndUpdate = SndUpdate;
    map.stQuerySegment = [](void* sight, const f32 p0[3], const f32 p1[3], u32 mask, f32* fraction, f32 radius) {
        return StQuerySegment((CSight*)sight, p0, p1, mask, fraction, radius);
    };
    // The water (element 6); a map without one keeps the empty answers.
    map.mapWaterUpdate = [](void* water, f32 elapsed, const f32 target[3], const f32 sun[3], const u8 sunColor[3],
                            const MapWaterParams& params) {
        return water ? MapWaterUpdate((CMapWater*)water, elapsed, target, sun, sunColor, params) : 0u;
    };
    map.mapWaterSetPatternTexture = [](void* water, const char16_t* name) {
        if (water)
            MapWaterSetPatternTexture((CMapWater*)water, name);
    };
    map.mapWaterSetPerturbTexture = [](void* water, const char16_t* name) {
        if (water)
            MapWaterSetPerturbTexture((CMapWater*)water, name);
    };
    map.waterGetAltitude = [](void* water) { return water ? MapWaterGetAltitude((CMapWater*)water) : 0.0f; };
    map.waterDraw = [](void* water, TArray<HGrModel>* models) {
        if (water)
            MapWaterDraw((CMapWater*)water, models);
    };
    map.waterRenderReflection = [](void* water, u32 count, const HGrModel* models) {
        if (water)
            MapWaterRenderReflection((CMapWater*)water, count, models);
    };
    map.envFireworksCreate = [](const MapFireworks& fireworks) -> void* { return EnvFireworksCreate(fireworks); };
    map.envFireworksUpdate = [](void* show, f32 elapsed, const f32 target[3], const f32 viewDir[3]) {
        EnvFireworksUpdate((CEnvFireworks*)show, elapsed, target, viewDir);
    };
    map.envFireworksDraw = [](void* show, TArray<HGrModel>* models) { EnvFireworksDraw((CEnvFireworks*)show, models); };
    map.envFireworksDestroy = [](void* show) { EnvFireworksDestroy((CEnvFireworks*)show); };
    map.propsSetDistanceScale = PropsSetDistanceScale;
    // The zones' frame, drawing, detail and placements.
    map.znSetEnvironment = [](void* zones, CEnvironment* env) { ZnSetEnvironment((CZones*)zones, env); };
    map.znUpdate = [](void* zones, const f32 eye[3], const f32 focus[3]) {
        if (zones)
            ZnUpdate((CZones*)zones, eye, focus);
    };
    map.znDraw = [](void* zones, u32 pass, f32 elapsed, f32 wind, u32 frame, TArray<HGrModel>* models) {
        if (zones)
            ZnDraw((CZones*)zones, pass, elapsed, wind, frame, models);
    };
    map.znSetDetail = ZnSetDetail;
    map.znGetPlacements = [](void* zones, TArray<StSource>* placements) {
        if (zones)
            ZnGetSightSources((CZones*)zones, placements);
    };
    map.propsGetCount = [](void* props) { return props ? PropsGetCount((const CProps*)props) : 0u; };
    map.propsFindById = [](void* props, u32 id) { return props ? PropsFindById((const CProps*)props, id) : -1; };
    map.stSetPlacementState = [](void* sight, u32 key, u32 state) {
        StSetPlacementState((CSight*)sight, (i32)key, state);
    };
    // The props' frame, their settings by index and their picking. An index comes from the
    // map's own data (the path element's planes) or from an id looked up: one that names no
    // prop gets the empty answer.
    map.propsUpdate = [](void* props, const f32 eye[3], const f32 target[3], f32 distance) {
        if (props)
            PropsUpdate((CProps*)props, eye, target, distance);
    };
    map.propsDraw = [](void* props, u32 pass, f32 elapsed, u32 frame, TArray<HGrModel>* models,
                       TArray<HGrModel>* secondary) {
        if (props)
            PropsDraw((CProps*)props, pass, elapsed, frame, models, secondary);
    };
    map.propsCycleVisMode = [](void* props) {
        if (props)
            PropsCycleVisMode((CProps*)props);
    };
    map.propsPlaySequence = [](void* props, u32 index, u32 sequence, u32 flags) {
        if (PropNamed(props, index))
            PropsPlaySequence((CProps*)props, index, sequence, flags);
    };
    map.propsSetColor = [](void* props, u32 index, const f32 values[5]) {
        if (PropNamed(props, index))
            PropsSetColor((CProps*)props, index, values);
    };
    map.propsSetTextureCallback = [](void* props, u32 index, u32 user, MapPropTextureProc callback) {
        if (PropNamed(props, index))
            PropsSetTextureCallback((CProps*)props, index, user, callback);
    };
    map.propsGetModelName = [](void* props, u32 index) {
        return PropNamed(props, index) ? PropsGetModelName((const CProps*)props, index) : nullptr;
    };
    map.propsGetModel = [](void* props, u32 index) {
        return PropNamed(props, index) ? PropsGetModel((const CProps*)props, index) : nullptr;
    };
    map.propsGetLayerAltitude = [](void* props, u32 index, u32 layer, const f32 point[3], f32 probe, f32* altitude) {
        return PropNamed(props, index) && PropsGetLayerAltitude((CProps*)props, index, layer, point, probe, altitude);
    };
    map.propsIntersectLayers = [](void* props, const f32 start[3], const f32 end[3], f32* length, u32* index,
                                  u32* layer) {
        return props && PropsIntersectLayers((CProps*)props, start, end, length, index, layer);
    };
    map.propsIntersectCylinder = [](void* props, u32 index, const f32 origin[3], const f32 direction[3], f32* length) {
        return PropNamed(props, index) && PropsIntersectCylinder((CProps*)props, index, origin, direction, length);
    };
    map.propsIntersectModel = [](void* props, u32 index, const f32 origin[3], const f32 direction[3], f32* length) {
        return PropNamed(props, index) && PropsIntersectModel((CProps*)props, index, origin, direction, length);
    };
    map.propsGetClassFlags = [](void* props, u32 index, u32* flags) {
        return PropNamed(props, index) && PropsGetClassFlags((CProps*)props, index, flags);
    };
    MapSetModuleProcs(&map);
}

// ---- The preferences ------------------------------------------------------------------------

void WirePreferences() {
    PrefModuleProcs pref{};
    pref.keyDefaults = ConstKeyGetDefaults;
    pref.getMapping = UiPrefGetMapping;
    pref.chatLanguageIsValid = ChatLanguageIsValid;
    PrefSetModuleProcs(&pref);
    // The character's record goes to the game server with the controlled character.
    PrefSetCharStoreProc(CharCliSendPrefData);
    // The account's stored preferences arrive with the login and leave as account-data uploads;
    // the preferences ask the client for the login territory.
    GcSetAccountDataProc(PrefApplyAccountData);
    PrefSetAccountUploadProc(GcUploadAccountData);
    PrefSetLoginTerritoryProc(GcGetLoginTerritory);
}

// ---- The game connection --------------------------------------------------------------------

void WireGameConnection() {
    GcGameSetFrameRateSource(GcFrameRateFromCounters);
    u32 count = 0;
    const ProtoHandler* item = ItemCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_ITEM, item, count);
    const ProtoHandler* chars = CharCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_CHAR, chars, count);
    const ProtoHandler* comm = CommCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_COMM, comm, count);
    const ProtoHandler* guild = GuildCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_GUILD, guild, count);
    const ProtoHandler* account = AccountCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_ACCOUNT, account, count);
    const ProtoHandler* trade = TradeCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_TRADE, trade, count);
    const ProtoHandler* party = PartyCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_PARTY, party, count);
    const ProtoHandler* mission = MissionCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_MISSION, mission, count);
    const ProtoHandler* gadget = GadgetCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_GADGET, gadget, count);
    const ProtoHandler* cinematic = CinematicCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_CINEMATIC, cinematic, count);
}

// ---- The mission client ----------------------------------------------------------------------

void WireMission() {
    MissionModuleProcs mission{};
    // At a connect, and at a disconnect after the mission client's own.
    mission.accountOnConnect = AccountCliOnConnect;
    mission.guildClearOwnGuild = GuildCliClearOwnGuild;
    mission.accountReset = AccountCliReset;
    mission.commReset = CommCliReset;
    mission.partyReset = PartyCliReset;
    mission.charMapReset = CharCliMapReset;
    mission.itemReset = ItemCliReset;
    mission.guildMapReset = GuildCliMapReset;
    mission.tradeReset = TradeCliReset;
    mission.cinematicReset = CinematicCliReset;
    mission.guildGetCounter = GuildCliGetCounter;
    mission.guildLeaveAll = GuildCliLeaveAll;
    mission.requestFiles = [](u32 count, const u32* fileIds, u32 flags) { DnRequestFiles(count, fileIds, flags); };
    mission.callWhenDone = DnCallWhenDone;
    mission.removeCallback = DnRemoveCallback;
    mission.cancelAll = DnCancelAll;
    mission.isLoadingScreenActive = DnIsLoadingScreenActive;
    mission.compositeGetAllFiles = CompositeGetAllFiles;
    mission.compositeGetManifestFiles = CompositeGetManifestFiles;
    mission.mapIsCreated = MapIsCreated;
    mission.mapEnvFade = MapEnvFade;
    mission.mapFireworksStart = [](const u32 files[6], u32 mode) {
        char16_t paths[6][FILE_ID_MAX_PATH];
        for (u32 i = 0; i < 6; ++i)
            FilePathFromId(files[i], paths[i]);
        MapFireworksStart({{paths[0], paths[1], paths[2], paths[3]}, paths[4], paths[5], mode});
    };
    mission.mapFireworksStop = MapFireworksStop;
    mission.partyGetPartyId = PartyCliGetPartyId;
    // Ready unless the party's mode is busy; entered as a team when the player leads a party.
    mission.partyTournamentReady = [] { return !PartyCliIsModeBusy(); };
    mission.partyTournamentTeam = [] { return PartyCliGetPartyId() && PartyCliIsFlag7(); };
    MissionSetModuleProcs(&mission);
}

// ---- The gadget client ------------------------------------------------------------------------

// The gadget client acts on the current map's props and asks the mission client for teams.
void WireGadgets() {
    GadgetCliProcs gadget{};
    gadget.viewCreate = AvGadgetCreate;
    gadget.viewDestroy = AvGadgetDestroy;
    gadget.viewActivate = AvGadgetActivate;
    gadget.viewSetIdle = AvGadgetSetIdle;
    gadget.viewSetDisabled = AvGadgetSetDisabled;
    gadget.viewSetPartyColor = AvGadgetSetPartyColor;
    gadget.viewSetTeamColor = AvGadgetSetTeamColor;
    gadget.propPlaySequence = MapPropPlaySequence;
    gadget.propSetColor = MapPropSetColor;
    gadget.propResetBlitTexture = MapPropResetBlitTexture;
    gadget.propSetTextureCallback = MapPropSetTextureCallback;
    gadget.propSetPathing = MapSetPropPathing;
    gadget.propSetSightState = MapSetSightPlacementState;
    // Teams stand only on game maps.
    gadget.missionValidateTeam = [](u32 token) {
        return MissionCliGetMap() == MISSION_MAP_GAME && MissionCliValidateTeam(token) != 0;
    };
    gadget.missionFindGame = MissionCliFindGame;
    gadget.missionTeamGetColor = MissionCliTeamGetColor;
    gadget.missionTeamGetEmblem = MissionCliTeamGetEmblem;
    // The emblem is the team guild's tabard record.
    gadget.blitEmblem = [](HGrTexture texture, const u32* emblem, u32 colour) {
        CompositeTabard tabard;
        memcpy(&tabard, emblem, sizeof(tabard));
        CompositeBlitTexture(texture, 0, &tabard, colour);
    };
    GadgetCliSetProcs(&gadget);
}

// ---- The cinematic client ----------------------------------------------------------------------

void WireCinematics() {
    CinematicCliProcs cine{};
    cine.avCinematicBegin = AvCinematicBegin;
    cine.avCinematicEnd = AvCinematicEnd;
    cine.avValidate = AvValidate;
    cine.avGetPosition = AvGetPosition;
    cine.avGetRadius = AvGetRadius;
    cine.avCineAnimate = [](u32 agent, u32 animation, bool loop, u32 offset) {
        AvCharPlaySequence(agent, animation, loop, offset);
    };
    cine.avCineAnimateEnd = AvCharStopSequence;
    cine.avCineSetValue = AvCharSetOpacityTarget;
    cine.avCineSetHeldItems = [](u32 agent, u32 flag) { AvCharSetWeaponSet(agent, flag != 0); };
    cine.avAttachSound = AvCharSetLipSync;
    cine.avDetachSound = AvCharStopLipSync;
    // The environment fades on a map; a cinematic before the first has none to fade.
    cine.mapEnvFade = [](u32 fromTag, u32 toTag, f32 seconds) {
        if (MapIsCreated())
            MapEnvFade(fromTag, toTag, seconds);
    };
    cine.mapGetTerrainAltitude = MapGetTerrainAltitude;
    cine.dnSetSuspended = DnSetSuspended;
    CinematicCliSetProcs(&cine);
}

// ---- The item client --------------------------------------------------------------------------

void WireItems() {
    ItemCliProcs item{};
    item.requestFiles = DnRequestFiles;
    item.callWhenDone = DnCallWhenDone;
    item.removeCallback = DnRemoveCallback;
    item.compositeOnItemChanged = CompositeOnItemChanged;
    item.compositeGetManifestFiles = CompositeListItemFiles;
    item.itemViewRefresh = AvItemRefresh;
    item.itemViewSetAssignee = AvItemSetOwner;
    item.itemViewSetValue = AvItemSetValue;
    // Message 0x167's pair: the item agent and the agent it comes out of.
    item.itemViewsNotice = AvItemDropFrom;
    item.itemViewCreate = AvItemCreate;
    item.itemViewRemove = AvItemRemove;
    ItemCliSetProcs(&item);
    static const ItemTimerClock clock{AgentGetTime, AgentTimerSchedule, AgentTimerCancel};
    ItemTimerSetClock(&clock);
}

// ---- Composite models -------------------------------------------------------------------------

// The composites take the kind of map and the mission's named values from the mission client.
void WireComposites() {
    CompositeModuleProcs composite{};
    composite.missionGetMap = MissionCliGetMap;
    composite.missionGetNamedValue = MsCliGetNamedValue;
    CompositeSetModuleProcs(&composite);
}

// ---- The account client -----------------------------------------------------------------------

void WireAccount() {
    AccountModuleProcs account{};
    account.itemGetPvpUnlockName = ItemCliGetPvpUnlockName;
    AccountSetModuleProcs(&account);
}

// ---- The character client -------------------------------------------------------------------

void WireCharacters() {
    CharCliProcs chars{};
    chars.requestFiles = DnRequestFiles;
    chars.missionGetPlayerId = MissionCliGetPlayerId;
    chars.missionGetMap = MissionCliGetMap;
    chars.clockNow = AgentGetTime;
    chars.timerSchedule = AgentTimerSchedule;
    chars.timerCancel = AgentTimerCancel;
    // Calls that wait until the views have played every action queued before them.
    chars.runDeferred = AvCharRunDeferred;
    // The controlled character's focus, the observer's focus and target.
    chars.avSetFocusAgent = AvSetFocusAgent;
    chars.avObserveAgent = AvSetFocusAgent;
    chars.avObserveMarker = AvFocusMarker;
    chars.avSelectSetManual = AvSelectSetManual;
    chars.avSelectGetManual = AvSelectGetManual;
    chars.itemGetKind = [](u32 item) -> u32 {
        const ItemData* data = ItemCliGetData(item);
        return data ? data->type : 0;
    };
    chars.itemGetQuantity = ItemCliGetQuantity;
    chars.prefApplyCharData = PrefApplyCharData;
    chars.prefSkillBarReset = [](u32 value) {
        // The sealed deck's seed and count, and the skill bar's flags.
        PrefSetValue(34, value);
        PrefSetValue(35, 20);
        for (u32 flag = 73; flag <= 77; ++flag)
            PrefSetFlag(flag, 1);
    };
    chars.modelPreload = [](u32 fileId) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(fileId, path);
        ModelPreload(path);
    };
    chars.sndPlay3d = [](u32 fileId, const f32 position[3]) -> void* {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(fileId, path);
        return SndPlay3d(path, 1, position, 0.0f);
    };
    chars.sndStop = [](void* sound, u32 fadeMs) { SndStop((HSound)sound, fadeMs); };
    chars.sndClose = [](void* sound) { HandleCloseSafe(sound); };
    chars.friendIsIgnored = FriendIsIgnored;
    chars.commPostText = CommCliPostText;
    chars.itemGetInventoryId = ItemCliGetInventoryId;
    chars.itemGetEquipped = [](u32 inventoryId, u32 slot) {
        u32 active = 0;
        return ItemCliGetEquipped(inventoryId, slot, &active);
    };
    chars.itemGetLook = [](u32 item, u32* fileId, u32* dataByte, u32* second) {
        const ItemData* data = ItemCliGetData(item);
        if (!data)
            return false;
        *fileId = data->fileId & 0xFFFF;
        *dataByte = data->dyeTint;
        *second = data->dyeColour;
        return true;
    };
    // The controlled character's look: the current composite's appearance.
    chars.compositeGetLook = CompositeGetCurrentAppearance;
    chars.partyHasPlayer = [](u32 playerId) { return PartyCliFindMemberByPlayer(0, playerId) != nullptr; };
    chars.partyHasAgent = [](u32 agent) { return PartyCliFindMemberByAgent(0, agent) != nullptr; };
    // The character client's message 0x34: a player's value in the party.
    chars.partySetPlayerAgent = PartyCliSetPlayerValue;
    chars.mapGetRect = [](f32 rect[4]) {
        if (!MapIsCreated())
            return false;
        MapGetRect(rect);
        return true;
    };
    chars.mapGetAltitude = [](const CharCliLocation& at) {
        return MapIsCreated() ? MapGetAltitude({at.x, at.y, at.plane, nullptr}, 1) : 0.0f;
    };
    CharCliSetProcs(&chars);
}

// ---- The party client ---------------------------------------------------------------------

void WireParty() {
    PartyModuleProcs party{};
    party.missionGetMapId = MissionCliGetMapId;
    // A tournament's challenge code: its participant's value.
    party.missionFindTournament = [](u32 eventId, bool* hasChallengeCode) {
        if (!MissionCliGetTournament(eventId))
            return false;
        *hasChallengeCode = MissionCliGetParticipantValue(eventId) != 0;
        return true;
    };
    party.missionRefreshTournaments = MissionCliUpdateTournamentNotice;
    party.playerGetAgent = CharCliPlayerGetAgent;
    party.avRefreshAgent = AvCharUpdateAlly;
    party.avRefreshAllCharacters = AvCharUpdateAllyAll;
    PartySetModuleProcs(&party);
}

// ---- Chat, comm, friends and guilds -----------------------------------------------------------

void WireChat() {
    ChatModuleProcs chat{};
    chat.missionGetPlayerId = MissionCliGetPlayerId;
    chat.missionGetCharName = MissionCliGetCharName;
    chat.playerGetName = CharCliPlayerGetName;
    chat.playerFindByName = CharCliPlayerFindByName;
    chat.playerGetText = CharCliPlayerGetText;
    chat.tradeIsPartner = TradeCliIsPartner;
    chat.partyFindPlayer = [](u32 party, u32 playerId) { return PartyCliFindPlayer(party, playerId, nullptr); };
    chat.partyGetPlayerCount = PartyCliGetPlayerCount;
    chat.partyGetPlayer = [](u32 party, u32 index, u32* playerId, u8* flags) {
        const PartyClient::Player* player = PartyCliGetPlayer(party, index);
        if (!player)
            return false;
        *playerId = player->playerId;
        *flags = (u8)player->state;
        return true;
    };
    chat.guildGetOwnName = GuildCliGetOwnName;
    chat.guildEnumMembers = [](u32* index, bool* online) -> const char16_t* {
        const char16_t* name = GuildCliEnumMembers(index);
        const GuildClient::Member* member = name ? GuildCliGetMember(*index - 1) : nullptr;
        *online = member && member->valueC;  // the member's online state
        return name;
    };
    chat.loginAgain = [] { GcLoginPortal(nullptr, nullptr, nullptr); };
    chat.sndPlay = [](const char16_t* path, u32 flags) { HandleCloseSafe(SndPlay(path, flags)); };
    ChatSetModuleProcs(&chat);
}

// ---- The agent engine and the agent views --------------------------------------------------

// The agents keep the map's points in records of their own, field for field.
MapPoint ToMapPoint(const AgentPoint& p) {
    return {p.x, p.y, p.plane, p.trapezoid};
}

AgentPoint ToAgentPoint(const MapPoint& p) {
    return {p.x, p.y, p.plane, p.trapezoid};
}

void CopyToAgentPoints(const TArray<MapPoint>& from, u32 count, AgentPoint* to) {
    for (u32 i = 0; i < count; ++i)
        to[i] = ToAgentPoint(from[i]);
}

void WireAgents() {
    AgentMapProcs map{};
    map.mapQueryObstacleTime = [](const AgentPoint* position, f32 vx, f32 vy, f32 radius, const f32 rect[4],
                                  f32 centre[2], f32* obstacleRadius) {
        return MapQueryObstacle(ToMapPoint(*position), vx, vy, radius, rect, centre, obstacleRadius);
    };
    map.mapPointOnPath = [](AgentPoint* point) { return MapIsPointOnMap(ToMapPoint(*point)); };
    map.mapQueryPathDistance = [](const AgentPoint* from, const AgentPoint* to, f32 maxDistance, u32 straight) {
        return MapQueryPathDistance(ToMapPoint(*from), ToMapPoint(*to), maxDistance, straight != 0);
    };
    map.mapQueryPlanesAlong = [](const AgentPoint* point, f32 stepX, f32 stepY, u32 flag, u32 maxCount, u32* count,
                                 AgentPoint* points) {
        *count = 0;
        if (!maxCount)
            return false;
        TArray<MapPoint> out;
        out.SetCount(maxCount);
        const f32 step[2] = {stepX, stepY};
        const bool ok = MapWalkDirection(ToMapPoint(*point), step, flag, maxCount, count, out.Ptr());
        CopyToAgentPoints(out, *count, points);
        return ok;
    };
    map.mapQueryRoute = [](const AgentPoint* from, const AgentPoint* to, f32 maxDistance, u32 maxCount,
                           AgentPoint* points) {
        u32 count = 0;
        TArray<MapPoint> out;
        out.SetCount(maxCount);
        MapFindPath(ToMapPoint(*from), ToMapPoint(*to), maxDistance, maxCount, &count, out.Ptr());
        CopyToAgentPoints(out, count, points);
        return count;
    };
    AgentSetMapProcs(&map);
    // Skeletons that lack a variant of the views' animations play the variant fallback.
    u32 count = 0;
    const u32* pairs = AvSeqGetVariantFallbacks(&count);
    ModelSeqSetFallbacks(count, pairs);
}

// The agent views' render gather repaints the composites whose textures or parts changed; the
// views read the map they stand in from the mission client.
void WireAgentViews() {
    AvModuleProcs av{};
    av.compositeRefreshPending = CompositeRefreshPending;
    av.missionGetMapKind = MissionCliGetMap;
    av.missionGetMapId = MissionCliGetMapId;
    av.missionGetPlayerId = MissionCliGetPlayerId;
    av.missionIsObserver = [] { return MissionCliIsObserver() != 0; };
    av.missionIsAccountType56 = [] { return MissionCliIsAccountType56() != 0; };
    av.missionGetTeamCount = [] { return MissionCliGetMap() == MISSION_MAP_GAME ? MissionCliGetTeamCount() : 0; };
    // The views stand on the world map's ground and pick against its terrain; without a map each
    // query answers its miss.
    av.mapQueryAltitude = [](AgentPoint* point, f32 radius, f32* altitude, f32 normal[3]) {
        return MapQueryAltitude(ToMapPoint(*point), radius, altitude, normal);
    };
    av.mapGetAltitude = [](const AgentPoint* point, f32 radius) { return MapGetAltitude(ToMapPoint(*point), radius); };
    av.mapIntersectTerrain = MapIntersectTerrain;
    av.mapQueryTerrainLine = MapQueryTerrainLine;
    av.mapGetRect = MapGetRect;
    av.mapGetSurfaceType = [](const AgentPoint* point) { return MapGetSurfaceType(ToMapPoint(*point)); };
    // The cells of the agents' partition that the camera's view and its reflection see.
    av.collectVisible = [](CPartition* partition, const f32 eye[3], const u32* view, const u32* reflection) {
        partition->CollectVisible(eye, view, reflection);
    };
    // The character views.
    av.charInit = AvCharInit;
    av.charShutdown = AvCharShutdown;
    av.charAdvanceStats = IAgentView::CharDataAdvanceAll;
    av.charSetFocus = [](IAgentView::CAgentView* view, bool on) { static_cast<IAgentView::CCharView*>(view)->SetFocus(on); };
    av.charGetCategory = AvCharGetCategory;
    av.charQueueEquip = AvCharQueueEquip;
    av.charStopSequence = AvCharStopSequence;
    av.animSetShutdown = IAgentView::CharAnimCacheShutdown;
    av.sequenceQueueCongested = IAgentView::CharSequenceQueueCongested;
    av.sequenceQueueFlush = IAgentView::CharFlushNullView;
    // The character views' bodies.
    av.charBuildComposite = AvCharBodyBuild;
    av.charReleaseComposite = AvCharBodyRelease;
    av.charEquip = AvCharBodyEquip;
    av.charCompositeNotify = AvCharBodyCompositeNotify;
    // What the bodies start as they act: projectiles, weapon trails, steps and their sounds.
    av.charLaunchProjectile = AvCharBodyLaunchProjectile;
    av.charWeaponTrail = AvCharBodyWeaponTrail;
    av.charFootstep = AvCharBodyFootstep;
    av.charSwingSound = AvCharBodySwingSound;
    av.charEffectSound = AvCharBodyEffectSound;
    av.charPainSound = AvCharBodyPainSound;
    // Preference flag 82: every character's body in full detail.
    av.prefCharactersFullDetail = [] { return PrefGetFlag(82) != 0; };
    // Shadows: the mode is the agent views' setting 0; group changes start around the focus.
    av.prefShadowQuality = [] { return PrefGetEnum(PREF_ENUM_SHADOW_QUALITY); };
    av.shadowInit = AvShadowInit;
    av.shadowShutdown = AvShadowShutdown;
    av.shadowTransitionFinish = AvShadowTransitionFinish;
    av.shadowUpdateNear = [] { AvShadowUpdateNear(AvManagerGetFocusAgent()); };
    av.shadowGetSetting = AvShadowGetMode;
    av.shadowSetSetting = AvShadowSetMode;
    // The world objects: gadgets, items and flags, their sounds and the mission's colours.
    av.gadgetDropShutdown = AvGadgetDropShutdown;
    av.itemUpdateDim = AvItemUpdateDim;
    av.itemPickUpDone = AvItemPickUpDone;
    av.flagShutdown = AvFlagShutdown;
    av.mannequinShutdown = AvMannequinShutdown;
    // The combat music and the emotes' music cues.
    av.musicInit = AvMusicInit;
    av.musicShutdown = AvMusicShutdown;
    av.musicUpdate = AvMusicUpdate;
    av.musicOnSequence = AvMusicOnSequence;
    av.musicDropCue = AvMusicDropCue;
    // Footprints on the ground near the camera.
    av.footprintInit = AvFootprintInit;
    av.footprintShutdown = AvFootprintShutdown;
    av.footprintGather = [](f32, TArray<HGrModel>* items) { AvFootprintGather(items); };
    // Projectiles and the streaks behind them and behind swung weapons.
    av.projShutdown = AvProjShutdown;
    av.projUpdateAll = AvProjUpdateAll;
    av.streakShutdown = AvStreakShutdown;
    av.streakUpdateAll = [](f32 elapsed, TArray<HGrModel>* items) { AvStreakUpdateAll(elapsed, items); };
    av.projLaunch = [](u32 modelFileId, const f32 start[3], const f32 end[3], f32 flightTime) {
        if (!modelFileId || modelFileId > FILE_ID_MAX_ENCODABLE)
            return;
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(modelFileId, path);
        AvProjCreate(path, start, end, flightTime, 0);
    };
    av.mannequinGather = [](TArray<HGrModel>* items) {
        f32 eye[3];
        AvGetCameraPos(eye);
        AvMannequinGather(eye, items);
    };
    av.requestFiles = [](u32 count, const u32* ids, u32 flags) { DnRequestFiles(count, ids, flags); };
    av.soundPlayAt = [](const char16_t* name, const f32 position[3], bool important) {
        SndPlay3d(name, important ? 0x2041 : 0x41, position, 0.0f);
    };
    // The views' own sounds: impacts, steps, flights and swings.
    av.soundInit = AvSoundInit;
    av.soundShutdown = AvSoundShutdown;
    av.soundGetQuality = SndGetQuality;
    av.soundPlayScripted = [](const char16_t* name, u32 flags, const f32 position[3], f32 volume, u32 count,
                              const u32* keys, const i32* values) {
        HSound sound = SndPlay3d(name, flags, position, volume);
        if (!sound)
            return;
        for (u32 i = 0; i < count; ++i)
            SndSetScriptValue(sound, keys[i], values[i]);
        SndDetach(sound);
        HandleClose(sound);
    };
    av.missionGameColor = [](u32 key, const u32** emblem) -> u32 {
        *emblem = nullptr;
        const u32 party = MissionCliGetMap() == MISSION_MAP_GAME ? MissionCliFindGame(key, 0) : 0;
        if (!party)
            return 0;
        *emblem = MissionCliTeamGetEmblem(party);
        return MissionCliTeamGetColor(party);
    };
    AvSetModuleProcs(&av);
}

// The character client's messages reach the character views.
void WireCharacterViews() {
    CharCliViewProcs views{};
    views.charCreate = AvCharCreate;
    views.charCreatePlayer = AvCharCreatePlayer;
    views.charDestroy = AvCharDestroy;
    views.charDataReset = AvCharDataReset;
    views.charSetProfessions = AvCharSetProfessions;
    views.charSetDataWord = AvCharSetDataWord;
    views.charSetDataWordNow = AvCharSetDataWordNow;
    views.charSetLevelNow = AvCharSetLevelNow;
    views.charSetTeamColor = AvCharSetTeamColor;
    views.charSetDataByte7 = AvCharSetDataByte7;
    views.charSetStatValue = AvCharSetStatValue;
    views.charSetLevel = AvCharSetLevel;
    views.charSetStatMax = AvCharSetStatMax;
    views.charSetStatRate = AvCharSetStatRate;
    views.charSetStatCap = AvCharSetStatCap;
    views.charApplyStatChange = AvCharApplyStatChange;
    views.charApplyDamage = AvCharApplyDamage;
    views.charAddEnergy = AvCharAddEnergy;
    views.charSetStatus = AvCharSetStatus;
    views.charChangeStatus = AvCharChangeStatus;
    views.charSetTag = AvCharSetTag;
    views.charQueueCameraShake = AvCharQueueCameraShake;
    views.charSetAttackTiming = AvCharSetAttackTiming;
    views.charQueueStrikeBegin = AvCharQueueStrikeBegin;
    views.charQueueStrikeBeginAlt = AvCharQueueStrikeBeginAlt;
    views.charQueueAttackStop = AvCharQueueAttackStop;
    views.charQueueSkillStrike = AvCharQueueSkillStrike;
    views.charQueueSkillStrikeAlt = AvCharQueueSkillStrikeAlt;
    views.charQueueSkillAttackStop = AvCharQueueSkillAttackStop;
    views.charQueueSkillRelease = AvCharQueueSkillRelease;
    views.charQueueSkillCastStop = AvCharQueueSkillCastStop;
    views.charQueueSkillTime = AvCharQueueSkillTime;
    views.charQueueCompositeNotify = AvCharQueueCompositeNotify;
    views.charSetLongAttack = AvCharSetLongAttack;
    views.charRebuildComposite = [](u32 agent, u32) { AvCharRebuildComposite(agent); };
    views.charSetDisguise = AvCharSetDisguise;
    views.charSetEquip = [](u32 agent, u32 slot, u32 item) {
        if (item)
            AvCharQueueEquip(agent, slot, item);
        else
            AvCharQueueUnequip(agent, slot);
    };
    views.charQueueAttack = AvCharQueueAttack;
    views.charQueueSkillAttack = AvCharQueueSkillAttack;
    views.charQueueSkillCast = AvCharQueueSkillCast;
    views.charQueuePickUp = AvCharQueuePickUp;
    views.charQueueSequenceA = AvCharQueueSequenceA;
    views.charQueueSequenceB = AvCharQueueSequenceB;
    views.charQueueCheer = AvCharQueueCheer;
    // The emote's parameter 23 carries its options, 24 its variant.
    views.charQueueEmote = [](u32 agent, u32 seqId, u32 variant, u32 options) {
        AvCharQueueEmote(agent, seqId, options, variant);
    };
    views.charSetAura = AvCharSetAura;
    views.charStartEffectOnChar = AvCharStartEffectOnChar;
    views.charKnockDown = AvCharKnockDown;
    views.charShowEngagement = AvCharShowEngagement;
    views.charShowNumber = AvCharShowNumber;
    views.charShowNumberText = AvCharShowNumberText;
    views.charShowColoredNumberText = AvCharShowColoredNumberText;
    // Projectiles and their hits: a character's actions, or a gadget's launch.
    views.queueProjectile = [](u32 agent, bool gadget, const CharCliLocation& at, f32 seconds, u32 kind, u32 effect) {
        const f32 point[2] = {at.x, at.y};
        if (gadget)
            AvGadgetQueueProjectile(agent, point, at.plane, seconds, kind, effect);
        else
            AvCharQueueProjectile(agent, point, at.plane, seconds, kind, effect);
    };
    views.mannequinSet = AvMannequinSet;
    views.mannequinClear = AvMannequinClear;
    views.mannequinPlace = [](u32 index, const f32 position[3], const f32 direction[2]) {
        AvMannequinPlace(index, direction, position);
    };
    views.queueHold = [](u32 agent, bool gadget, u32 key, u32 value) {
        if (gadget)
            AvGadgetQueueHold(agent, key, value);
        else
            AvCharQueueHold(agent, key, value);
    };
    views.startEffectAtPoint = [](const CharCliLocation& at, u32 agent, u32 effect, u32 lifetime, u32 tint) {
        const f32 point[2] = {at.x, at.y};
        AvCharStartEffectAtPoint(point, at.plane, agent, effect, lifetime, tint);
    };
    CharCliSetViewProcs(&views);
}

// ---- The interface shell ----------------------------------------------------------------------

// The game UI's neighbours.
void WireGameUi() {
    GmUiProcs gm{};
    gm.charGetControlledAgent = CharCliGetControlledAgent;
    gm.charPlayerGetAgent = CharCliPlayerGetAgent;
    gm.charGetMapBitsA = CharCliGetMapBitsA;
    gm.charGetMapBitsB = CharCliGetMapBitsB;
    gm.charGetUnlockBits = CharCliGetAccountBits;
    gm.partyGetId = PartyCliGetPartyId;
    gm.partyFindPlayer = PartyCliFindPlayer;
    gm.partyFindHenchman = PartyCliFindHenchman;
    gm.partyFindHero = PartyCliFindHero;
    gm.missionIsObserver = [] { return MissionCliIsObserver() != 0; };
    gm.missionGetPlayerId = MissionCliGetPlayerId;
    gm.missionGetMapId = MissionCliGetMapId;
    gm.cinematicGetCameraKey = CinematicCliUpdate;
    gm.cinematicIsRunning = CinematicCliIsRunning;
    gm.cinematicSendSkip = CinematicCliRequestSkip;
    gm.missionGetMapKind = MissionCliGetMap;
    gm.missionHasDistrict = [] { return MissionCliGetDistrict() != 0; };
    gm.missionGetDistrict = [](UiDistrictId* out) {
        *out = {MissionCliGetMapId(), (i32)GcGetTerritory(), MissionCliGetLanguage(), (u32)MissionCliGetDistrict()};
    };
    gm.hudDistrictProc = UiCtlDistrictProc;
    gm.gadgetGetName = GadgetCliGetName;
    gm.itemAgentGetDescription = AvItemGetDescription;
    gm.avFlagSet = [](u32 flag, const CharCliLocation& at) {
        const f32 point[2] = {at.x, at.y};
        AvFlagSet(flag, point, at.plane);
    };
    gm.avFlagClear = AvFlagClear;
    gm.dlgDyeProc = GmDyeProc;
    gm.dlgInventoryProc = InvProc;
    gm.dlgVendorProc = VnFrameProc;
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
    gm.dlgHelpGuideProc = GmHelpGuideProc;
    gm.helpGuideNoteSkill = HelpGuideAddSkill;
    gm.partyIsFlag4 = PartyCliIsFlag4;
    gm.helpGuideCreate = HelpGuideCreate;
    gm.helpGuideReset = HelpGuideReset;
    gm.helpGuideDestroy = HelpGuideDestroy;
    gm.personContextCreate = PersonCreate;
    gm.personContextReset = PersonReset;
    gm.personContextDestroy = PersonDestroy;
    gm.hudPartyProc = PtFrameProc;
    gm.dlgPartyMinionsProc = PtMinionsDialogProc;
    gm.charPetExists = [](u32 agent) {
        CharCliPet pet;
        return CharCliPetGet(agent, &pet);
    };
    gm.charPetEnumAgent = CharCliPetEnumAgent;
    gm.charHeroGetCount = CharCliHeroGetCount;
    gm.charHeroGetAgent = [](u32 heroId) {
        const CharCliHeroData* hero = CharCliHeroFind(heroId);
        return hero ? hero->agent : 0u;
    };
    gm.heroCommanderSync = GmHeroCommanderSync;
    gm.heroCommanderGet = [](u32 heroId) { GmHeroCommanderGet(heroId); };
    gm.heroCommanderRemove = GmHeroCommanderRemove;
    gm.posseRosterProc = GmPosseRosterProc;
    gm.charHeroPoolEnum = [](u32* cursor, GmHeroPoolEntry* out) {
        const CharCliHeroData* hero = CharCliHeroPoolEnum(cursor);
        if (!hero)
            return false;
        *out = {hero->hero, hero->agent, hero->level, hero->data[0], hero->data[1],
                hero->customLook && hero->name[0] ? hero->name : nullptr};
        return true;
    };
    gm.charHeroIsListed = [](u32 heroId) {
        u32 index = 0;
        while (const CharCliHeroActive* active = CharCliHeroEnum(&index))
            if (active->hero == heroId)
                return true;
        return false;
    };
    // The pool takes heroes 1 to 38 from the server; the request only 1 to 37.
    gm.charHeroAdd = [](u32 heroId) {
        if (heroId >= 1 && heroId <= 37)
            CharCliHeroRequestAdd(heroId);
        else
            LogMsg(2, "Party window: hero %u cannot join a party; not asked", heroId);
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
    gm.avCharGetNameColor = [](u32 agent, u32 variant) { return AvCharGetColors(agent, variant != 0); };
    gm.avGetAgentProfessions = AvGetAgentProfessions;
    gm.avGetLevel = AvCharGetLevel;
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
    gm.partyHasState = [] { return PartyCliGetPartyId() != 0; };
    gm.partyIsFlag6 = PartyCliIsFlag6;
    gm.partyIsFlag7 = PartyCliIsFlag7;
    gm.partySendA2 = [] { PartyCliSendA2(); };
    gm.partyLeaderPlayerId = [] {
        const PartyClient::Player* leader = PartyCliGetPlayer(PartyCliGetPartyId(), 0);
        return leader ? leader->playerId : 0u;
    };
    gm.hudCompassProc = CompassProc;
    gm.dlgMapWindowProc = GmMapWindowProc;
    gm.worldMapProc = GmMapWorldProc;
    gm.camGetViewDir = [](f32 out[3]) { GmCamGetViewDir(out, false); };
    gm.avGetFocusAgent = AvManagerGetFocusAgent;
    gm.avGetPosition = [](u32 agent, f32 out[3]) { AvGetPosition(out, agent); };
    gm.mapGetRect = MapGetRect;
    gm.avQueryAgents = AvManagerQueryAgents;
    gm.charQuestGetActive = [](u32* questId, f32 position[2]) {
        CharCliLocation at{};
        u32 map = 0;
        if (!CharCliQuestGetActive(questId, &at, &map))
            return false;
        position[0] = at.x;
        position[1] = at.y;
        return true;
    };
    gm.charQuestGetActiveMap = [] {
        u32 quest = 0, map = 0;
        CharCliLocation at{};
        return CharCliQuestGetActive(&quest, &at, &map) && map < MISSION_MAPS ? map : MISSION_MAPS;
    };
    gm.avGetTrailGrid = AvGetTrailGrid;
    gm.missionGetPlayerFlag2 = [] { return MissionCliGetPlayerFlag2() != 0; };
    gm.charSendMapPoint = CharCliSend47;
    gm.camGetEye = [](f32 out[3]) {
        f32 target[3], fov;
        GmCamGetView(out, target, &fov);
    };
    gm.charMarkerEnum = CharCliMarkerEnum;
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
    gm.charHeroActiveAgent = [](u32 n, f32 flag[2]) {
        u32 index = 0;
        const CharCliHeroActive* hero = nullptr;
        for (u32 i = 0; i < n && (hero = CharCliHeroEnum(&index)); ++i) {
        }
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
    gm.charGetAttribLevel = [](u32 agent, u32 attribute) -> u32 {
        // Negative ranks read as 0.
        const CharCliAttribEntry* a = CharCliAttribHasState(agent) ? CharCliGetAttrib(agent, attribute) : nullptr;
        return a && (i32)a->value > 0 ? a->value : 0;
    };
    gm.charIsHero = [](u32 agent) { return CharCliHeroFindByAgent(agent) != nullptr; };
    gm.charAttribGet = [](u32 agent, u32 attribute, GmCharAttrib* out) {
        const bool held = attribute < CHAR_ATTRIBS && CharCliAttribHasState(agent);
        const CharCliAttribEntry* a = held ? CharCliGetAttrib(agent, attribute) : nullptr;
        if (a)
            *out = {a->attribId, a->baseValue, (i32)a->value, a->pointsLast, a->pointsNext};
        return a != nullptr;
    };
    gm.charAttribEnum = [](u32 agent, u32* cursor, GmCharAttrib* out) {
        const CharCliAttribEntry* a =
            CharCliAttribHasState(agent) ? CharCliAttribEnum(agent, cursor) : nullptr;
        if (a)
            *out = {a->attribId, a->baseValue, (i32)a->value, a->pointsLast, a->pointsNext};
        return a != nullptr;
    };
    gm.charAttribPointsAvail = [](u32 agent) {
        return CharCliAttribHasState(agent) ? CharCliAttribGetPointsAvail(agent) : 0;
    };
    gm.charAttribPointsTotal = [](u32 agent) {
        return CharCliAttribHasState(agent) ? CharCliAttribGetPointsTotal(agent) : 0u;
    };
    gm.charAttribRaise = [](u32 agent, u32 attribute) {
        if (attribute < CHAR_ATTRIBS && CharCliAttribHasState(agent))
            CharCliAttribRaise(agent, attribute);
    };
    gm.charAttribLower = [](u32 agent, u32 attribute) {
        if (attribute < CHAR_ATTRIBS && CharCliAttribHasState(agent))
            CharCliAttribLower(agent, attribute);
    };
    gm.missionGetGameFlag = [] { return MissionCliGetGameFlag() != 0; };
    gm.charGetLevelRange = [](u32 experience, u32* start, u32* next) {
        u64 from = 0, to = 0;
        CharDataExperienceGetLevel(experience, &from, &to);
        *start = (u32)std::min<u64>(from, experience);
        *next = to < GM_CHAR_LEVEL_TOP ? (u32)to : GM_CHAR_LEVEL_TOP;
    };
    gm.charGetAcctName = [](GmCharAcctName* out) {
        CharCliAcctName data{};
        if (!CharCliGetAcctNameData(&data))
            return false;
        out->name = data.name;
        std::copy(std::begin(data.values), std::end(data.values), out->values);
        return true;
    };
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
    gm.charProfessionPrimary = CharCliGetProfessionPrimary;
    gm.charProfessionSecondary = CharCliGetProfessionSecondary;
    gm.charProfessionSecondaryBits = CharCliGetProfessionBits;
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
    gm.charSendSkillUseAction = CharCliSend23;
    gm.hudStartMenuBarProc = GmStartMenuBarProc;
    gm.hudStartMenuIconProc = GmStartMenuIconProc;
    GmSetUiProcs(&gm);
}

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
    ui.authEnsureLogin = [] {
        if (!GcAuthIsLoggedIn())
            GcLoginPortal(nullptr, nullptr, nullptr);
    };
    ui.requestDistrictCounts = GcRequestDistrictCounts;
    ui.credentialTake = MainCredentialTake;
    ui.installTerritory = InGetTerritory;
    ui.loginTerritory = [] { return (i32)GcGetLoginTerritory(); };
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
    ui.commPostNotice = [](u32 kind, u32 textId, const char16_t* duration) {
        CommCliPostText(kind, duration ? TextEncode(textId, TEXT_PARAM_SEGMENT1, duration, 0u) : TextEncodeId(textId));
    };
    ui.commPostText = CommCliPostText;
    ui.modelSuppressImpostors = [](u32 suppress) { ModelSuppressImpostors(suppress != 0); };
    ui.avPrefsGet = AvPrefsGet;
    ui.avPrefsSet = AvPrefsSet;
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
    ui.missionGetMapId = MissionCliGetMapId;
    ui.missionGetLanguage = MissionCliGetLanguage;
    ui.missionIsGameMaster = MissionCliIsGameMaster;
    // The text (93) and audio (94) languages.
    ui.missionSendValue = [](u32 id, u32 value) {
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
        std::memcpy(bytes, key, sizeof bytes);
        MissionCliSetCharKey(bytes);
        MissionCliSetCharName(name);
    };
    ui.missionGetCharacterKey = [](u32 key[4]) { std::memcpy(key, MissionCliGetCharKey(), MISSION_KEY_BYTES); };
    // A player not in a game, observing, or in an instance entered quietly joins without the party.
    ui.missionJoinsAlone = [] {
        return !MissionCliGetPlayerFlag1() || MissionCliIsObserver() || MissionCliGetGameFlag();
    };
    ui.missionGetGameTypeOfMap = MissionCliGetGameTypeOfMap;
    ui.missionRequestJoinByMap = MissionCliRequestJoinByMap;
    ui.missionRequestJoinByKey = [](u32 gameType, const UiJoinRequest* request) {
        u8 key[MISSION_KEY_BYTES];
        std::memcpy(key, request->key, sizeof key);
        MissionCliRequestJoinByKey(gameType, key);
    };
    ui.missionCancelJoin = MissionCliCancelJoin;
    ui.missionRetryJoin = MissionCliRetryJoin;
    ui.missionRequestEnter = MissionCliRequestEnter;
    ui.missionLeaveGame = MissionCliLeaveGame;
    ui.missionIsChangingMaps = [] { return MissionCliIsMapChanging() != 0; };
    ui.missionRedirectMatches = [](const u32 key[4]) {
        u8 bytes[MISSION_KEY_BYTES];
        std::memcpy(bytes, key, sizeof bytes);
        return MissionCliRedirectRecordMatches(bytes);
    };
    ui.missionDeleteRedirect = MissionCliDeleteRedirectRecord;
    ui.missionRejoinFromRecord = MissionCliRejoinFromRecord;
    ui.missionGetLastMapId = MissionCliGetLastMapId;
    ui.missionGetMapKind = MissionCliGetMap;
    ui.missionGetMapRegion = MissionCliGetMapRegion;
    ui.missionIsObserver = [] { return MissionCliIsObserver() != 0; };
    ui.missionGetJoinAddress = [](NetAddress* out) {
        MissionCliGetJoinAddress(out);
        return true;
    };
    ui.missionGetRedirectAddress = MissionCliGetRedirectAddress;
    ui.missionIsAccountType56 = [] { return MissionCliIsAccountType56() != 0; };
    // Icons of items, and of PvP items and unlocks by their records (model files, undyed unless
    // a colour is given); indexes past the tables come from the server and show white.
    ui.compositeItemIcon = CompositeLoadItemUiTexture;
    ui.compositePvpItemIcon = [](u32 pvpIndex, u32 color) {
        if (pvpIndex >= ITEM_PVP_ITEM_COUNT) {
            LogMsg(2, "Icons: PvP item %u is past the table", pvpIndex);
            return GrTextureCreateSolidColor(0xFFFFFFFF);
        }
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
    UiSetModuleProcs(&ui);
    StorePageProcs storePages{};
    storePages.startPage = StoreStartPageProc;
    StoreSetPageProcs(storePages);
}

// ---- Sound ----------------------------------------------------------------------------------

void WireSound() {
    static const SndDecodeProcs decode{SndDecodeCreate, SndDecodePoll, SndDecodeMayStream, SndDecodeInFlight};
    SndCacheSetDecodeProcs(&decode);
    SndSetOutputDevices(SndDevFMod(), SndDevDs());
    static const SndMapProcs map{MapIsCreated, MapQuerySight};
    SndSetMapProcs(&map);
    static const SndGenMusicProcs music{GenMusicLoad,     GenMusicStart, GenMusicGetFormat, GenMusicGetData,
                                        GenMusicGetVolume, GenMusicStop,  GenMusicGetState};
    SndGenMusicSetProcs(&music);
}

// Sounds of models: placed sounds of the sound system, and values of the scripts they run.
void WireModelSounds() {
    static const ModelSoundProcs sounds{
        [](const char16_t* name, u32 flags, const float position[3], float volume) -> void* {
            return SndPlay3d(name, flags, position, volume);
        },
        [](void* sound, u32 key, u32 value) { SndSetScriptValue((HSound)sound, key, (i32)value); },
        [](void* sound, const float position[3]) { return SndSetPosition((HSound)sound, position); },
        [](void* sound) { HandleCloseSafe(sound); },
    };
    ModelSetSoundProcs(&sounds);
    static const Ctl3dModelProcs control{
        [](const char16_t* file, const float position[3], u32 flags) { return ModelCreate(file, position, flags); },
        [](HModel model, float seconds, TArray<HGrModel>* models) { ModelUpdate(model, seconds, models, 0); },
        ModelSeqPlay,
    };
    Ctl3dModelSetProcs(&control);
}

// ---- The map build --------------------------------------------------------------------------

void WireMapBuild() {
    MainMapProcs map{};
    map.mapLoad = [](const char16_t* path) { return MapLoad(path); };
    map.mapSetId = MapSetId;
    map.mapGetRect = MapGetRect;
    map.mapIsCreated = MapIsCreated;
    map.mapDestroy = MapDestroy;
    // An outpost's music (1) or another map's (0): the music setting, with no music flags.
    map.sndSelectMusic = [](u32 selection) { SndSetMusicParams((i32)selection, 0); };
    map.agentSetWorldDims = [](const f32 rect[4]) { return AgentSetWorldDims(rect[0], rect[1], rect[2], rect[3]); };
    map.avMapInit = AvMapInit;
    map.avMapShutdown = AvMapShutdown;
    map.camStartView = GmGetCameraEye;
    // Models drawn from the start view at once: no impostors, their textures not awaited.
    map.modelPreload = [](u32 on) {
        ModelSuppressImpostors(on != 0);
        ModelWaitSuspend(on != 0);
    };
    map.mapLoadAround = [](const f32 eye[3], const f32 target[3], f32 direction[3]) {
        static constexpr f32 up[3] = {0, 0, -1};
        MapUpdate(0, eye, target, up, direction);
    };
    map.modelViewSet = [](const f32 eye[3], const f32 direction[3]) {
        ModelViewSet(eye[0], eye[1], eye[2], direction[0], direction[1], direction[2]);
    };
    map.mapPrefetch = MainMapPrefetch;
    map.deviceFlush = [] {
        if (GrDeviceExists())
            GrDeviceFlush(nullptr);
    };
    MainSetMapProcs(&map);
}

// ---- The main body --------------------------------------------------------------------------

void WireMainBody() {
    MainModuleProcs main{};
    main.uiStart = UiStart;
    main.uiStop = UiStop;
    main.uiCreateRoot = UiCreateRoot;
    main.uiSetFrameRateLimit = UiSetFrameRateLimit;
    main.sndSetFocus = SndSetAppActive;
    main.sndSetValue = [](u32 key, u32 value) { SndSetValue(key, (i32)value); };
    main.sndSetDevice = SndSetDeviceKind;
    main.sndLoadMixerProfile = SndLoadMixerProfile;
    main.sndLoadReverbProfile = [](const char16_t* path) { SndLoadReverbProfile(path); };
    main.sndStartup = SndInit;
    main.sndShutdown = SndShutdown;
    main.agentClearAll = AgentClearAll;
    main.missionStartup = MissionCliStartup;
    main.missionShutdown = MissionCliShutdown;
    main.modelSetRetain = ModelSetKeepUnused;
    main.modelSuppressImpostors = [](u32 add) { ModelSuppressImpostors(add != 0); };
    main.modelForceFullTexDetail = [](u32 add) { ModelForceFullTexDetail(add != 0); };
    main.modelShutdown = ModelFlushCache;
    main.cpsStartup = CompositeLoadData;
    main.cpsShutdown = CompositeReset;
    MainSetModuleProcs(&main);
}

}  // namespace

bool MainWireInstall() {
    WireCrashReport();
    // The window back end: without a display the program still runs.
    const bool windows = SdlInstall();
    WireInputMethods();
    // Key names follow the user's keyboard layout when there is a window system to ask.
    OsKeySetLayout(windows ? SdlKeyLayoutChar : nullptr);
    WireDownload();
    WireGraphics();
    WireFrames();
    WireMap();
    WirePreferences();
    WireGameConnection();
    WireItems();
    WireComposites();
    WireAccount();
    WireCharacters();
    WireParty();
    WireMission();
    WireGadgets();
    WireCinematics();
    WireChat();
    WireAgents();
    WireAgentViews();
    WireCharacterViews();
    WireSound();
    WireModelSounds();
    WireInterface();
    WireMapBuild();
    WireMainBody();
    return windows;
}

void MainWireInterface() {
    WireInterface();
}

void MainWireAgents() {
    WireAgents();
}

void MainWireCharacters() {
    WireCharacters();
}

void MainWireAgentViews() {
    WireAgentViews();
}

void MainWireContext() {
    // A string file the content lacks answers its strings as empty rather than leaving their
    // decodes waiting.
    TextConfigure(UiLanguageFetchFile, CONST_TEXT_STRINGS_PER_FILE, DnCanFetch);
}

void MainWireUninstall(bool windows) {
    OsKeySetLayout(nullptr);
    ModelSeqClearFallbacks();
    if (windows) {
        SdlUninstall();
        SdlShutdown();
    }
}
