// The program's wiring: every procedure table the layers take at start-up is filled in this file
// and its neighbours MainWire*.cpp, so that one place shows what runs. This file holds the rule,
// the list of slots and of objects not wired yet below, the order the tables are filled in
// (MainWireInstall) and the main body's table; each neighbour holds the Wire* procedures of one
// concern, a procedure a table (MainWireInternal.h lists them): MainWireEngine.cpp the platform
// and the engine, MainWireMap.cpp the world map and the map build, MainWireClients.cpp the game's
// clients, MainWireAgents.cpp the agent engine and the agent views, MainWireUi.cpp the game UI and
// the interface shell. scripts/check-wiring reads the tables' members from all of them, and the
// two lists from this file alone.
//
// How a module wires itself in. A layer that calls a module built apart from it (or above it)
// calls it through a table of procedures that the layer owns (GrModuleProcs, PrefModuleProcs,
// MainModuleProcs, DnInstallProcs, ...). A member left null gives the answer of an empty
// module, written beside it in the table's header, so a test program that wires nothing still
// runs. When you build a module:
//   1. set its members in the Wire* procedure of its table (in its MainWire*.cpp);
//   2. delete its line from "Slots of modules not built yet" (and its objects from the list of
//      unwired objects, if it had any there).
// Tests install their fakes through the same tables (the table's setter, or GrFake's
// SetModuleProc), never by which definition the linker picks; nothing here is weak.
//
// Slots of modules not built yet (each member named is left null by the wiring):
//   GmUiProcs        atnContextCreate, atnContextReset, atnContextDestroy, atnPartySortMapping,
//                    observeContextCreate, observeContextReset, observeContextDestroy
//                                                                    the party, hero and PvP windows
//   GmUiProcs        charActedRecently, charSetCameraInside          the character client
//   GmUiProcs        hudScoreBoxProc                                 the match score box
//   GmUiProcs        scoreSummaryProc                                the match's score summary
//   GmUiProcs        charDropGold                                    the character client (no request carries gold alone)
//   GmUiProcs        avCharHasFlag2                                  agent views (the character views)
//   GmUiProcs        avGetMapColor                                   agent views (their colours on maps)
//   GmUiProcs        constColorGetTeamTint                           the constant colours (the team tints)
//   GmUiProcs        missionChatCharsUnrestricted                    the mission client (its chat rule)
//   GmUiProcs        itemTipPairProc                                 the item windows (a weapon set's tooltip)
//   GmUiProcs        hudObserveAutoProc,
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
//                    dlgTradeProc
//                                                                    the floating dialogs' windows (their families)
//   GmUiProcs        perfRequested                                   the performance overlay
//   GmUiProcs        avCharGetItemValue                              agent views (the character views' item value)
//   GmUiProcs        charAgentGetClassFlags                          the character client (a monster class's flags)
//   GmUiProcs        charHeroLimit                                   the character client (its hero limit)
//   GmUiProcs        charHeroSkillToggleAi, charHeroSkillUse, charHeroSkillCancel, charSkillIsActive
//                                                                    the character client (a hero's skills)
//   GmUiProcs        charIsControlledFlag800                         the character client (the controlled character's flag 0x800)
//   GmUiProcs        avCharIsHenchman                                agent views (the henchman mark)
//   GmUiProcs        missionGameGetTeam, missionGameGetName, missionGameGetRank
//                                                                    the mission client (its game parties)
//   GmUiProcs        partyReadyIndicatorProc, partyObserveProc
//                                                                    the ready indicator and observing
//   GmUiProcs        charIsModeAvailable                             the character client (whether the party mode may be switched)
//   GmUiProcs        guildLabelLine                                  the guild client (the guild of a hall or map)
//   GmUiProcs        dyePreviewProc                                  the dye window's preview doll
//   GmUiProcs        avGetComposite                                  agent views (a view's composite for the dolls)
//   GmUiProcs        charPlayVoice                                   the character views (a voice on the own character)
//   GmUiProcs        cpsLoadUiTexture                                composite models (a model file's interface icon)
//   GmUiProcs        charIsPvpOnly                                   the character client (the PvP-only mark)
//   GmUiProcs        charGetMapSetA3                                 the character client (its third map set)
//   GmUiProcs        guildGetFactionBalance                          the guild client (its faction balance)
//   GmUiProcs        guildGetMapAlliance                             the guild client (the alliance holding a map)
//   UiModuleProcs    summaryStore                                    the played character's summary
//   MainMapProcs     sndSetMapId                                     the sound system (its map id)
//   StorePageProcs   checkout, confirm, createLogin, createNew, linkExisting, phonePayment
//                                                                    the store's checkout and account pages
//   CompositeModuleProcs mapGetEnvironmentCube                       the world map (its environment cube)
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
//   Kx/Ui/Controls/UiCtlHideUi.cpp        the game view (the hide-interface button)
//   Kx/Ui/Game/GmCoreActionMenu.cpp       the target bar (the action menu beside the target's name)
//   Kx/Ui/Game/Controls/GmCtlEditReleaseFocus.cpp  the game's windows (edit boxes that give the focus back)
//   Base/Rtl/BTree.cpp                        the interface shell's lists
//   Base/Services/IdCache.cpp                 agents
//   Base/Services/StageChain.cpp              the stage compiler of lights
//   Base/Os/Linux/Exe/ErrDump/ErrMail.cpp     the crash dialog's mail, switched on with the dialog
//   Kx/Const/ConstKeyedText.cpp               the game's windows
//   Kx/Ui/Store/StoreOrderSummary.cpp         the store's checkout and confirmation pages (their totals)
//   Kx/Ui/Common/UiSeconds.cpp                the match and mission timers (their minutes and seconds)
#include "Kx/Main/MainWire.h"

#include "Base/Os/Linux/OsKeyChar.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/MdlView.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndReverb.h"
#include "Engine/Text/Text.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Main/MainModules.h"
#include "Kx/Main/MainWireInternal.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Platform/Sdl/Sdl.h"

// ---- The main body --------------------------------------------------------------------------

namespace {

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
