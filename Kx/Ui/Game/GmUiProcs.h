// What the game UI's entry points and windows reach across modules: the sub-contexts that live
// with the game-UI context, the mapping of the auto-tournament party list's sort preference,
// the skill text builder, and what the character, party and mission clients and the agent
// views know of players, the party and the maps. The program fills the table at start
// (Kx/Main/MainWireUi.cpp); a member left null gives the answer written beside it, that of an
// empty module. Tests give their fakes and record the calls through the same table.
//
// Each issue that builds a game window adds the members its window reaches across modules here,
// one group per neighbour, with the empty module's answer.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Ui/Game/GmContext.h"

struct AvCharStat;
struct CharCliBuffSource;
struct CharCliBuffTarget;
struct CharCliLocation;
struct CharCliMarkerInfo;
struct ConstSkill;
struct MissionFeatEntry;
struct MissionObjective;
namespace GuildClient {
struct AllianceEntry;
struct Invite;
}  // namespace GuildClient

// An account's hero as the party's hero add list lists it: its professions and level, and the
// name the character gave it (null: the hero's own).
struct GmHeroPoolEntry {
    u32 heroId, agentId, level, primary, secondary;
    const char16_t* customName;
};

// The alliance that holds a contested map, as the travel panel names it: the leading guild's
// name and tag, the alliance's faction (0 or 1; any other value names none), its count value and
// its cape (the guild cape record's 7 words; null: none), which the panel's tabard shows.
struct GmMapAlliance {
    const char16_t* name;
    const char16_t* tag;
    u32 faction;
    u32 count;
    const u32* cape;
};

// The state of a skill bar slot as the character client keeps it: AI-disabled, pending and
// active marks, the remaining recharge in ms (0 none, 0x7FFFFFFF without end) and adrenaline.
struct GmCharSkillSlot {
    u32 disabled, pending, active, rechargeMs, adrenaline;
};

struct UiDistrictId;

// An agent's attribute as the character client keeps it: its id, the points assigned (base), its
// effective level with bonuses and penalties, the points that lowering it gives back and the
// points that the next step costs (GM_CHAR_ATTRIB_TOP: none, at its highest level).
struct GmCharAttrib {
    u32 attribute, base;
    i32 level;
    u32 pointsBack, pointsNext;
};
constexpr u32 GM_CHAR_ATTRIB_TOP = 0xFFFFFFFF;
// The next level's experience at the highest level.
constexpr u32 GM_CHAR_LEVEL_TOP = 0xFFFFFFFF;
// The account's name record as the character client keeps it: the name and six statistics.
struct GmCharAcctName {
    const char16_t* name;
    u32 values[6];
};

// A title of the character as the character client keeps it: its flags (bit 0: points on a
// scale of 1,000; bits 0 and 1 equal to 2: points shown against the next tier's), its points (0
// while the character lacks it), its current tier and the points at which that tier began, the
// next tier and its points (GM_CHAR_TITLE_LAST_TIER at the last tier), the scale of its ranks,
// the lowest tier from which it may be displayed, and its coded bar and tooltip formats.
struct GmCharTitle {
    u32 flags, points, tier, tierStart, nextTier, nextPoints, rankScale, lowestTier;
    const char16_t* barFormat;
    const char16_t* tipFormat;
};
constexpr u32 GM_CHAR_TITLE_LAST_TIER = 0xFFFFFFFF;
// A tier of a title: its flags (bit 0: the rank is kept in tenths), its rank (0: none yet) and
// its coded name.
struct GmCharTitleTier {
    u32 flags, rank;
    const char16_t* name;
};

struct GmUiProcs {
    // The sub-contexts created, reset and destroyed with the game-UI context (GmContext), in
    // that order: auto-tournament, guild transaction, help guide, observe mode, person notices;
    // the skill list context is only reset. Nothing.
    void (*atnContextCreate)();
    void (*atnContextReset)();
    void (*atnContextDestroy)();
    void (*guildContextCreate)();
    void (*guildContextReset)();
    void (*guildContextDestroy)();
    void (*helpGuideCreate)();
    void (*helpGuideReset)();
    void (*helpGuideDestroy)();
    void (*observeContextCreate)();
    void (*observeContextReset)();
    void (*observeContextDestroy)();
    void (*personContextCreate)();
    void (*personContextReset)();
    void (*personContextDestroy)();
    void (*skillListContextReset)();
    // The auto-tournament party list's mapping of the preference AutoTournPartySort: rows of
    // {value used by the UI, value stored}. The preferences' fixed rows {1, 0}, {0, 1}
    // (PrefFixedMapping): the preferences require a table for every mapped preference.
    void (*atnPartySortMapping)(const u32 (**table)[2], u32* count);
    // The skill text builder: a skill's coded description built from the parts in the mask,
    // concise or full. Null (no text).
    const char16_t* (*skillBuildDescription)(u32 skill, u32 partMask, bool concise);
    // Character client: the controlled character's agent, a player's character agent, the map
    // bit pairs (2 x first set + second set; A by map id from the first pair of account bit
    // sets, B from the other), and the unlock bit set (its words). 0, none.
    u32 (*charGetControlledAgent)();
    u32 (*charPlayerGetAgent)(u32 playerId);
    u32 (*charGetMapBitsA)(u32 bit);
    u32 (*charGetMapBitsB)(u32 bit);
    const u32* (*charGetUnlockBits)(u32* words);
    // Party client: the own party's id, and whether a party holds a player, a henchman agent or
    // a hero agent (the index or owner goes out). 0, false.
    u32 (*partyGetId)();
    bool (*partyFindPlayer)(u32 party, u32 playerId, u32* index);
    bool (*partyFindHenchman)(u32 party, u32 agentId, u32* index);
    bool (*partyFindHero)(u32 party, u32 agentId, u32* owner);
    // Agent views: the player whose character the agent is, and the character's status bits
    // (0x10 dead). 0 (no player, alive).
    u32 (*avCharGetPlayerId)(u32 agent);
    u32 (*avCharGetStatus)(u32 agent);
    // Mission client: whether the player only observes the match, and the player's own id.
    // False, 0.
    bool (*missionIsObserver)();
    u32 (*missionGetPlayerId)();
    // The camera's neighbours: whether the controlled character began an action toward an
    // agent within the last 2.5 s (false), that the camera is inside it (nothing), the current
    // map's id (0), and the cinematic client's camera key for the frame's seconds (false: no
    // key, which the camera takes as the cinematic's end).
    bool (*charActedRecently)();
    void (*charSetCameraInside)(bool inside);
    u32 (*missionGetMapId)();
    bool (*cinematicGetCameraKey)(f32 seconds, f32 eye[3], f32 target[3], f32* fov, u32* flags);
    // The core actions' neighbours: a character view's category (7, none) and second flag
    // (false), the current map's kind (0, an outpost), and whether a key of the modifier action
    // is held by the chat window's reckoning (false).
    u32 (*avCharGetCategory)(u32 agent);
    bool (*avCharHasFlag2)(u32 agent);
    u32 (*missionGetMapKind)();
    bool (*actionKeyIsHeld)();
    // The developer sound dialog and text window a game master toggles (null: none).
    FrameProc devSoundProc;
    FrameProc devTextProc;
    // The game view's HUD elements of other families, by their procs (null: the view makes
    // none): the cinematic letterbox, the performance overlay, the bundle, chat, compass, damage
    // monitor, clock, effect monitor (also the upkeep monitor), district selector, experience
    // and mission progress, the observers' two panels, skill bar, skill monitor, warm-up bar,
    // status bars (energy and health), start menu bar and its icons, target frame and weapon
    // bar.
    FrameProc hudCinematicProc;
    FrameProc hudPerfProc;
    FrameProc hudBundleProc;
    FrameProc hudChatProc;
    FrameProc hudCompassProc;
    FrameProc hudDamageMonitorProc;
    FrameProc hudClockProc;
    FrameProc hudEffectsProc;
    FrameProc hudDistrictProc;
    FrameProc hudLevelProgressProc;
    FrameProc hudMissionProgressProc;
    FrameProc hudObserveAutoProc;
    FrameProc hudObservedPartiesProc;
    FrameProc hudSkillBarProc;
    FrameProc hudSkillMonitorProc;
    FrameProc hudSkillWarmupProc;
    FrameProc hudStatBarProc;
    FrameProc hudStartMenuBarProc;
    FrameProc hudStartMenuIconProc;
    FrameProc hudTargetProc;
    FrameProc hudWeaponBarProc;
    // The windows of the floating dialogs, one proc a row or group of rows (null: the dialog
    // does not open).
    FrameProc dlgAgentCommanderProc;
    FrameProc dlgAnnouncementProc;
    FrameProc dlgAttributesProc;
    FrameProc dlgAutoTournProc;
    FrameProc dlgDeckBuilderProc;
    FrameProc dlgDyeProc;
    FrameProc dlgFeatBoardProc;
    FrameProc dlgFriendsProc;
    FrameProc dlgGuildProc;
    FrameProc dlgHairStyleProc;
    FrameProc dlgHelpGuideProc;
    FrameProc dlgInventoryProc;
    FrameProc dlgInvAccountProc;
    FrameProc dlgInvAggregateProc;
    FrameProc dlgInvAuxiliaryProc;
    FrameProc dlgInvEquipSetProc;
    FrameProc dlgInvUpgradeProc;
    FrameProc dlgMapWindowProc;
    FrameProc dlgMercenaryRosterProc;
    FrameProc dlgNpcInteractProc;
    FrameProc dlgObserveSelectProc;
    FrameProc dlgPartyBattleProc;
    FrameProc dlgPartyMinionsProc;
    FrameProc dlgPartySearchProc;
    FrameProc dlgPetCommanderProc;
    FrameProc dlgPvpItemCreateProc;
    FrameProc dlgQuestProc;
    FrameProc dlgSalvageProc;
    FrameProc dlgScoreChartProc;
    FrameProc dlgSelectMissionProc;
    FrameProc dlgSkillCaptureProc;
    FrameProc dlgSkillPlaceProc;
    FrameProc dlgSkillTomeProc;
    FrameProc dlgTemplatesCodeProc;
    FrameProc dlgTemplatesLoadProc;
    FrameProc dlgTemplatesManageProc;
    FrameProc dlgTemplatesSaveProc;
    FrameProc dlgTradeProc;
    FrameProc dlgVendorProc;
    FrameProc dlgVoteProc;
    // The status rows, the target frame and the name label. The character views: whether a
    // character view or record exists (false), a character's health and energy ({1, 0, 0, 0, 0}),
    // its team colour byte (7), combo state (0) and name colour of a variant (0xFFFFFFFF) (these
    // three of an agent with a character view only); an
    // agent's professions (none) and level (0). The mission client's map type bits (0), the
    // party client's member flag of a player of the own party (false). Names: a character
    // agent's (null), a gadget's (null), an item agent's description (null); a player's name is
    // charPlayerGetName.
    bool (*avCharExists)(u32 agent);
    void (*avCharGetHealth)(u32 agent, AvCharStat* stat);
    void (*avCharGetEnergy)(u32 agent, AvCharStat* stat);
    u32 (*avCharGetTeamColor)(u32 agent);
    u32 (*avCharGetComboState)(u32 agent);
    u32 (*avCharGetNameColor)(u32 agent, u32 variant);
    void (*avGetAgentProfessions)(u32 agent, u32* primary, u32* secondary);
    u32 (*avGetLevel)(u32 agent);
    u32 (*missionGetMapType)();
    bool (*partyIsMemberFlagSet)(u32 playerId);
    const char16_t* (*charAgentGetName)(u32 agent);
    const char16_t* (*gadgetGetName)(u32 agent);
    const char16_t* (*itemAgentGetDescription)(u32 agent);
    // The character client: the controlled character's stat (0 experience, 9 level; 0), the
    // bundle an agent carries (0: none), dropping the controlled character's bundle, switching
    // the equipment set and the action key's report of a set's items (nothing).
    u32 (*charGetStat)(u32 stat);
    u32 (*charAgentGetBundle)(u32 agent);
    void (*charDropBundle)();
    void (*charSwitchEquipSet)(u32 set);
    void (*charSendEquipSetAction)(u32 agent, u32 weapon, u32 offHand);
    // The weapon bar's: the item client's active weapon set (0), a set's weapon and off-hand
    // (none), whether an item's details are known (0) and its type's class mask (0); the item
    // tooltip with {item, name flags} and the tooltip of a set's two items with {weapon,
    // off-hand, name flags} (null: none).
    u32 (*itemGetActiveWeaponSet)();
    void (*itemGetWeaponSet)(u32 set, u32* weapon, u32* offHand);
    u32 (*itemHasDetail)(u32 item);
    u32 (*itemGetTypeClassMask)(u32 item);
    FrameProc itemTipProc;
    FrameProc itemTipPairProc;
    // The game's stat progress bar (UiCtlProgressStatProc; the engine's progress control, which
    // keeps the values and ignores the stat bar's own messages).
    FrameProc progressStatProc;
    // What the view asks of the district selector and the performance overlay: whether the
    // outpost has districts (false), the district the player is in (the map id, account
    // territory, district language and number of the current instance; none of them), whether
    // the overlay was asked for on the command line (false).
    bool (*missionHasDistrict)();
    void (*missionGetDistrict)(UiDistrictId* out);
    bool (*perfRequested)();
    // What the item windows reach: a UI sound by its content file (nothing), and a character
    // view's value for item texts, against which an item's requirements are judged (0); they ask
    // avValidate whether the agent has a view.
    void (*uiSoundPlay)(u32 fileId);
    // The game view's item image control, on which every inventory slot stands: it draws the
    // item, its count, key label and state (null: the slots draw their backgrounds only).
    FrameProc itemImageProc;
    // The inventory window's neighbours: the game's divider line and the row of hero dolls
    // that picks whose equipment is shown (null: the window makes neither).
    FrameProc dividerProc;
    FrameProc posseRosterProc;
    // The party windows' neighbours: the character client's pet record of an agent (false),
    // its pets in agent order from the index (0 at the end), its active hero count (0) and a
    // team agent's monster class flags (0); the agent views' henchman mark (false); the mission
    // client's game parties: a party's team colour, name and rank (0, null, 0); the party
    // client's ready state of a player and the ready request (false, nothing); the party's
    // assist button, its ready indicator, the formation panel and the observed-party panel
    // (null: none is made); the game view's party window (null: none). The character client's
    // agent of a hero (0: not in the world). The hero commander slots the game view keeps on the
    // party's messages (nothing).
    bool (*charPetExists)(u32 agent);
    u32 (*charPetEnumAgent)(u32* index);
    u32 (*charHeroGetCount)();
    u32 (*charHeroGetAgent)(u32 heroId);
    u32 (*charAgentGetClassFlags)(u32 agent);
    bool (*avCharIsHenchman)(u32 agent);
    u32 (*missionGameGetTeam)(u32 gamePartyKey);
    const char16_t* (*missionGameGetName)(u32 gamePartyKey);
    u32 (*missionGameGetRank)(u32 gamePartyKey);
    bool (*partyIsPlayerReady)(u32 party, u32 playerId);
    void (*partySetReady)(u32 ready);
    FrameProc partyAssistBtnProc;
    FrameProc partyReadyIndicatorProc;
    FrameProc partyFormationProc;
    FrameProc partyObserveProc;
    FrameProc hudPartyProc;
    void (*heroCommanderSync)();
    void (*heroCommanderGet)(u32 heroId);
    void (*heroCommanderRemove)(u32 heroId);
    // The hero's command panel slot record, by hero and by slot (null: none).
    const GmHeroCommanderRecord* (*heroCommanderFind)(u32 heroId);
    const GmHeroCommanderRecord* (*heroCommanderBySlot)(u32 slot);
    // A hero's skills on the player's keys: its permission to use the skill on its own flipped,
    // the skill used on a target, an active one cancelled (nothing), and whether the agent's
    // skill is active (false).
    void (*charHeroSkillToggleAi)(u32 heroAgent, u32 skill);
    void (*charHeroSkillUse)(u32 heroAgent, u32 skill, u32 target);
    void (*charHeroSkillCancel)(u32 heroAgent, u32 skill);
    bool (*charSkillIsActive)(u32 agent, u32 skill);
    // The controlled character's flag 0x800, which opens the equipment templates and the PvP
    // item window (false).
    bool (*charIsControlledFlag800)();
    // The own party row's hero add list: the account's heroes in hero order from the cursor
    // (false at the end), whether a hero is with the character (false), the character client's
    // hero limit (7) and the request that adds a hero to the party (nothing). The formation
    // panel's: the request that takes a hero (38: all of them) out of the party (nothing), the
    // hero of an active hero's agent (0: none) and whether the character may switch the
    // party's mode (false: the mode panel is not made).
    bool (*charHeroPoolEnum)(u32* cursor, GmHeroPoolEntry* out);
    bool (*charHeroIsListed)(u32 heroId);
    u32 (*charHeroLimit)();
    void (*charHeroAdd)(u32 heroId);
    void (*charHeroRemove)(u32 heroId);
    u32 (*charHeroOfAgent)(u32 agent);
    bool (*charIsModeAvailable)();
    // The vote dialog's request: a vote against the named player for a reason 0..5 (nothing).
    void (*charVote)(const char16_t* name, u32 reason);
    // The dye window's preview: the game view's doll dressed in the mix; the agent doll (an
    // agent of the world in a frame, GmAgentDoll.h) and the character doll it stands on
    // (GmDoll.h); the game's drop menu of the visibility toggles (null: none).
    FrameProc dyePreviewProc;
    FrameProc dollProc;
    FrameProc charDollProc;
    // The composite of an agent's view and a new handle of its model (null: none).
    HComposite (*avGetComposite)(u32 agent, HModel* model);
    FrameProc dropMenuProc;
    // The game's bullet before a line of a list (UiCtlBulletProc); its control message 74 with 1
    // marks the line done (null: the lines go without one).
    FrameProc bulletProc;
    u32 (*avCharGetItemValue)(u32 agent);
    // What the view's input and messages reach of modules built apart: whether a cinematic
    // runs (false); the skill bar's use of a character's skill in a slot (nothing); the
    // full-screen world map's view (null: none opens); the texts over agents: speech bubbles
    // and floating texts (null: none is made); the entries of the HUD's queues: a hint, an NPC
    // speech line and a notice (null: nothing is queued).
    bool (*cinematicIsRunning)();
    // The trade client's request to trade with a player's character, and its cancel of the
    // running trade (nothing).
    void (*tradeRequest)(u32 agent);
    void (*tradeCancel)();
    // The item windows' and clients' part in drops, splits and salvage: the drop of a count of
    // an item on the world (nothing), the move of a count into a bag slot (nothing), the stack
    // split window (null: none opens), the item client's salvage request 119 (cancel), 120 or
    // 121 (nothing), and the attribute that tells the salvage kits apart (0).
    void (*itemDrop)(u32 item, u32 count);
    void (*itemMoveToBag)(u32 item, u32 count, u32 bag, u32 slot);
    // The use of an item on an agent: equipped on the controlled character or a hero (nothing).
    void (*itemUseOnAgent)(u32 item, u32 agent);
    FrameProc itemSplitProc;
    void (*itemSalvageRequest)(u32 request);
    u32 (*itemAttributeB)(u32 item);
    void (*skillUseHotkey)(u32 agent, u32 slot);
    FrameProc worldMapProc;
    // The compass's neighbours: the game camera's view direction (null: (0, 0, 0), which leaves
    // the compass turned as it was), the agent views' focus agent (0) and an agent's position
    // ((0, 0, 0)), and the map's world rectangle x0, y0, x1, y1 (all 0). The agents on the
    // compass: the agent views answering a query mask (none) and an agent's colour on maps
    // (green 0xFF00FF00); the character client's active quest and its marker's position
    // (false: none). The map markers: the next marker from a cursor (false at the end), one
    // marker by id (false: unknown), the explored area's sides in cells of 32 world-map pixels
    // (0 x 0: no data) and its bits (null), and a team colour's five tint values (false: none).
    // The own drawing's knots sent to the party (nothing). The command flags: the party flag's
    // position (+infinity: none), the n-th active hero's agent (0: none) and its flag position,
    // the own party's henchmen and heroes (0), and the commands to the party or one hero.
    void (*camGetViewDir)(f32 out[3]);
    u32 (*avGetFocusAgent)();
    void (*avGetPosition)(u32 agent, f32 out[3]);
    void (*mapGetRect)(f32 rect[4]);
    void (*avQueryAgents)(u32 mask, TArray<u32>* ids);
    u32 (*avGetMapColor)(u32 agent);
    bool (*charQuestGetActive)(u32* questId, f32 position[2]);
    bool (*charMarkerEnum)(u32* cursor, CharCliMarkerInfo* out);
    bool (*charGetMarker)(u32 markerId, CharCliMarkerInfo* out);
    void (*charGetMapDims)(u32* x, u32* y);
    const u32* (*charGetMapInfo)(u32* words);
    bool (*constColorGetTeamTint)(u32 colorId, f32 tint[5]);
    void (*charCompassDraw)(u32 lineId, u32 count, const u32* knots);
    void (*charGetPartyFlag)(f32 at[2]);
    u32 (*charHeroActiveAgent)(u32 n, f32 flag[2]);
    u32 (*partyOwnHenchmenAndHeroes)();
    void (*charCompassFlagAll)(const CharCliLocation& at);
    void (*charCompassFlagAgent)(u32 agent, const CharCliLocation& at);
    // The command flags in the world: a flag (0 the party's, 1 to 7 the heroes') set standing
    // at a point, and taken away (nothing). What a ray from the origin along the unit
    // direction first hits of the map, its point and plane (false: nothing).
    void (*avFlagSet)(u32 flag, const CharCliLocation& at);
    void (*avFlagClear)(u32 flag);
    bool (*mapPickRay)(const f32 origin[3], const f32 direction[3], f32 point[3], u32* plane);
    FrameProc agentSpeechProc;
    FrameProc agentFloatTextProc;
    // The other texts over agents: the floating numbers and model texts, and the names (null:
    // none is made); the texts' start and stop with the view and their overlap avoidance of each
    // rendered frame (nothing).
    FrameProc agentFloatNumberProc;
    FrameProc agentFloatModelTextProc;
    FrameProc agentNameProc;
    void (*agentTextStart)();
    void (*agentTextStop)();
    void (*agentTextAvoid)(f32 seconds);
    // The map label's guild line: the coded line (text 510 with the guild's name and tag) of the
    // guild whose hall or map the map is (null: none, or the guild client does not know it).
    const char16_t* (*guildLabelLine)(u32 mapId);
    // The cinematic client's skip request (message 0x62 while a cutscene runs; nothing).
    void (*cinematicSendSkip)();
    // The character client's tip lines (the blurb's) by index, advanced past the one given:
    // its coded text and flags; false at the end (none).
    bool (*charDialogTextEnum)(u32* index, const char16_t** text, u32* flags);
    // The blurb, the "Blurb" queue's item the view makes with its HUD (null: none).
    FrameProc blurbEntryProc;
    FrameProc hintEntryProc;
    FrameProc npcLineEntryProc;
    FrameProc noticeEntryProc;
    // The chat's neighbours: the character client's player by name (0, none) and its coded name
    // (null), whether an agent's view exists (false), and the manual target's choice (nothing).
    u32 (*charPlayerFindByName)(const char16_t* name);
    const char16_t* (*charPlayerGetName)(u32 playerId);
    bool (*avValidate)(u32 agent);
    void (*avSelectSetManual)(u32 agent);
    // The social windows': the game's edit box and the one with candidates (the engine's edit
    // and auto-complete edit), the comm client's sending of a typed line (nothing)
    // and posting of a notice line (nothing), the chat log's dump (nothing), the mission
    // client's game-master right (false) and whether the map lets any character through on the
    // restricted channels (false), and the selection's target and manual target (0).
    FrameProc editProc;
    FrameProc editAutoProc;
    void (*commSendText)(const char16_t* text, u32 target);
    void (*commPostText)(u32 channel, const char16_t* codedText);
    void (*chatLogDump)();
    bool (*missionIsGameMaster)();
    bool (*missionChatCharsUnrestricted)();
    u32 (*avSelectGetTarget)();
    u32 (*avSelectGetManual)();
    // The skills windows' helpers that the skill controls read: whether the player may use a
    // skill now (true); a skill's coded description over its attribute's range and at a level
    // (null: none shown); an agent's level in the skill's attribute (0); the skill's activation
    // time as a text of quarter seconds (null: the figure shows none); the skill tooltip, with
    // a TipSkillMsgCreate record (null: no tooltip).
    bool (*skIsSkillAvailable)(u32 skill);
    const char16_t* (*skGetDescription)(u32 skill);
    const char16_t* (*skGetDescriptionAtLevel)(u32 skill, u32 level);
    u32 (*skGetSkillAttributeLevel)(u32 skill, u32 agent);
    const char16_t* (*skActivationText)(u32 skill);
    FrameProc skTipProc;
    // The skill helpers' use of a skill bar slot: the character client's slot (skill 0: empty),
    // its use request, whether the controlled character may aim a skill of a target rule at an
    // agent, and the agent views' automatic target (nothing, 0, false, 0).
    void (*charSkillBarGet)(u32 agent, u32 hotKey, u32* skill, u32* copy);
    void (*charSkillUse)(u32 agent, u32 hotKey, u32 target, u32 modifier);
    u32 (*charSkillCanTarget)(u32 targetRule, u32 agent);
    u32 (*avSelectGetAuto)();
    // The skill table's record of a skill id below the table (ConstSkillGet); tests give
    // records of their own.
    const ConstSkill* (*skillRecord)(u32 skill);
    // The character client's level of an agent's attribute (0 without it) and whether the agent
    // is an active hero (false).
    u32 (*charGetAttribLevel)(u32 agent, u32 attribute);
    bool (*charIsHero)(u32 agent);
    // The skill bar's: a slot's state (nothing set), the character client's placing of a skill
    // and copy in a slot and exchange of two slots (nothing), the copies of a skill the player
    // owns (0), whether the account unlocked a skill for heroes (false), and the character
    // request of an agent action (nothing).
    void (*charSkillSlotState)(u32 agent, u32 hotKey, GmCharSkillSlot* out);
    void (*charSkillBarSet)(u32 agent, u32 hotKey, u32 skill, u32 copy);
    void (*charSkillBarSwap)(u32 agent, u32 hotKey1, u32 hotKey2);
    u32 (*charSkillGetLearned)(u32 skill);
    bool (*accountSkillUnlocked)(u32 skill);
    void (*charSendAgentAction)(u32 value, u32 agent);
    // The skill monitor's call-out of a skill an agent uses: the character request 0x23
    // {agent, skill} (nothing).
    void (*charSendSkillUseAction)(u32 agent, u32 skill);
    // The skill dialogs' answers to the server (nothing): a capture of one offered skill (char
    // message 90 {skill}) or its refusal (89), the slot a gained skill goes into or
    // GM_SK_PLACE_NONE (59 {slot}), and the use of a tome to learn a skill (item message 108
    // {tome, skill}).
    void (*charSkillCapture)(u32 skill);
    void (*charSkillCaptureCancel)();
    void (*charSkillPlace)(u32 slot);
    void (*itemUseTome)(u32 tome, u32 skill);
    // The tome dialog's title: whether the item client knows an item (0) and its coded
    // description (null), asked only of a known item.
    u32 (*itemValidate)(u32 item);
    const char16_t* (*itemGetDescription)(u32 item);
    // The help guide's note that the player met a skill (the damage monitor's hits; nothing).
    void (*helpGuideNoteSkill)(u32 skill);
    // The mission client's objective of an index (MissionCliGetObjective: 0 and a cleared
    // record for one it does not hold).
    u32 (*missionGetObjective)(u32 index, MissionObjective* out);
    // The mission status's: the mission clock (0, none; else 1 and its milliseconds); the party
    // client's state (false: no party), its flags 6 and 7 (false), its request 0xa2 (nothing)
    // and the player who leads the own party (0: none); the match's score box (null: none);
    // the status content itself, which the game view puts in its container (null: none).
    u32 (*missionGetClock)(u32* ms);
    bool (*partyHasState)();
    bool (*partyIsFlag6)();
    bool (*partyIsFlag7)();
    // The completion overlay (the game view's child 8; null: none) and the party client's flag 4
    // that picks its seal models (false).
    FrameProc questCompleteProc;
    // The unlock blurb, an item of the view's unlock queue (null: none).
    FrameProc unlockBlurbProc;
    // The promotion notice, the view's child 270 (null: none).
    FrameProc promotionProc;
    bool (*partyIsFlag4)();
    // The help guide's guild group, from the guild client: the alliance list's entries after the
    // one given (the first for null; null at the end), a guild's name by its index (null when
    // unknown) and the invitations from the index on (advanced; null at the end).
    const GuildClient::AllianceEntry* (*guildEnumGuilds)(const GuildClient::AllianceEntry* previous);
    const char16_t* (*guildGetName)(u32 guildIndex);
    const GuildClient::Invite* (*guildEnumNames)(u32* index);
    void (*partySendA2)();
    u32 (*partyLeaderPlayerId)();
    FrameProc hudScoreBoxProc;
    FrameProc hudMissionStatusProc;
    // The feat board's: the mission client's ask for a feat's category (its lines come as
    // UI_MSG_FEATS_CHANGED; nothing) and a line of a list by index (null: none), and the game's
    // column heading (UiCtlHeadingProc, its coded text as create parameter; null: none is made).
    void (*missionFeatRequest)(u32 feat, u32 category);
    const MissionFeatEntry* (*missionFeatGet)(u32 feat, u32 category, u32 index);
    FrameProc headingProc;
    // The credits the game view rolls over the world and shows in their browser (null: none).
    FrameProc creditsProc;
    // The book window (the view's child 10 on UI_MSG_ITEM_NOTICE_136; null: none), a voice
    // file played on an agent unless its last voice still plays (flags as the character views
    // take them; nothing), and a model file's interface icon as a texture (null: none).
    FrameProc bookProc;
    void (*charPlayVoice)(u32 agentId, u32 fileId, u32 flags);
    HGrTexture (*cpsLoadUiTexture)(u32 modelFileId);
    // A creature of a model file with the parts of a geometry file, the unlock blurb's hero
    // doll (null handles: none).
    HComposite (*compositeCreateMonster)(u32 modelFileId, u32 geometryFileId, const float position[3],
                                         HModel* outModel, float* outScale);
    // The attributes windows': an agent's attribute by id and by a cursor from 0 (false: none,
    // the end, or an agent without attribute state), its unspent and total attribute points (0),
    // the raise and lower requests (nothing), and the mission client's game flag (false).
    bool (*charAttribGet)(u32 agent, u32 attribute, GmCharAttrib* out);
    bool (*charAttribEnum)(u32 agent, u32* cursor, GmCharAttrib* out);
    i32 (*charAttribPointsAvail)(u32 agent);
    u32 (*charAttribPointsTotal)(u32 agent);
    void (*charAttribRaise)(u32 agent, u32 attribute);
    void (*charAttribLower)(u32 agent, u32 attribute);
    bool (*missionGetGameFlag)();
    // The character sheet's: the bounds of the level an experience lies in (start 0, next
    // GM_CHAR_LEVEL_TOP: the highest level), the account's name record (false: none yet), a
    // faction's maximum points (0), and the second word of the current map's record (0).
    void (*charGetLevelRange)(u32 experience, u32* start, u32* next);
    bool (*charGetAcctName)(GmCharAcctName* out);
    u32 (*charGetFactionMax)(u32 faction);
    u32 (*missionGetMapValue1)();
    // The titles page's: the character's titles from a cursor from 0 (-1 at the end; none), a
    // title's and a tier's record (false: none), the requests to display a title and to display
    // none (nothing), the tier a player displays and the sex in the player's appearance (0), and
    // the coded text of a number, in its two-digit form with bit 0 of the flag (text 4).
    i32 (*charTitleEnum)(u32* cursor);
    bool (*charTitleGet)(u32 title, GmCharTitle* out);
    bool (*charTitleTierGet)(u32 tier, GmCharTitleTier* out);
    void (*charTitleSelect)(u32 title);
    void (*charTitleClear)();
    u32 (*charPlayerGetDisplayedTitle)(u32 playerId);
    u32 (*charPlayerGetSex)(u32 playerId);
    const char16_t* (*charNumberText)(u32 flag, u32 number);
    // The deck builder's: an agent's primary and secondary professions (0) and the secondary
    // professions it may take (bits; 0), the character client's request of another secondary
    // profession (nothing), the seventh word of a hero's data record as the server set it (false:
    // the agent is no hero), and whether the current map is of kind 5 (false).
    u32 (*charProfessionPrimary)(u32 agent);
    u32 (*charProfessionSecondary)(u32 agent);
    u32 (*charProfessionSecondaryBits)(u32 agent);
    void (*charSetProfessionSecondary)(u32 agent, u32 profession);
    bool (*charHeroGetRecordWord7)(u32 agent, u32* word);
    bool (*missionIsMapKind5)();
    // The deck builder's skills panel: the player's owned skills with their copies, from a cursor
    // from 0 (false at the end; none).
    bool (*charSkillOwnedEnum)(u32* cursor, u32* skill, u32* copies);
    // The world map's neighbours: the character's unlocked maps (a bit a map; its words: none),
    // whether the controlled character is a PvP-only one (false), the guild client's faction
    // balance (0), the own guild's 16-byte id that a guild-hall travel names (null: none), the
    // map of the own guild's hall (877: none), and the active quest's map (877: none).
    const u32* (*charGetUnlockedMaps)(u32* words);
    bool (*charIsPvpOnly)();
    u32 (*guildGetFactionBalance)();
    const u8* (*guildGetOwnInfo)();
    u32 (*guildGetGuildHallMap)();
    u32 (*charQuestGetActiveMap)();
    // The travel panel's: the alliance that holds a map (false: none holds it).
    bool (*guildGetMapAlliance)(u32 map, GmMapAlliance* out);
    // The agent views' trail grid of the current map: w x h cells (dims), each 0 or 0x8000 |
    // y sub-position << 6 | x sub-position (null and 0 x 0: none).
    const u16* (*avGetTrailGrid)(u32 dims[2]);
    // The template windows': the character client's requests that set all of an agent's
    // attributes at once and its whole skill bar (nothing).
    void (*charAttribSetAll)(u32 agent, u32 count, const u32* attribs, const u32* values);
    void (*charSkillBarSetAll)(u32 agent, u32 count, const u32* skills);
    // The code dialog's: whether the party's membership is locked (no skill build is applied then).
    bool (*partyIsMembershipLocked)();
    // The map window's: the mission client's second player flag (a privilege above the game
    // master's; false) and the character client's position request at a world point (nothing).
    bool (*missionGetPlayerFlag2)();
    void (*charSendMapPoint)(const CharCliLocation& point);
    // The game camera's eye in world units, where an observer's arrow stands ((0, 0, 0)).
    void (*camGetEye)(f32 out[3]);
    // The map window's markers: the marker the agent views focus (0: none), and the character
    // client's request that an observer follow a marker (nothing).
    u32 (*avGetFocusMarker)();
    void (*charSelectMarker)(u32 marker);
    // The location tags': a map's bit in the character client's third map set (false).
    bool (*charGetMapSetA3)(u32 map);
    // The effect monitor's: the character client's buffs on an agent and those it maintains, in
    // buff-id order from a cursor from 0 (false at the end; none), an agent's counter (0) and
    // morale (100), and the requests of a skill effect's call-out (0x21 {agent, skill}), an
    // upkeep's call-out (0x20 {agent, buff}) and an upkeep's drop (0x28 {buff}) (nothing).
    bool (*charBuffTargetEnum)(u32 agent, u32* cursor, CharCliBuffTarget* out);
    bool (*charBuffSourceEnum)(u32 agent, u32* cursor, CharCliBuffSource* out);
    u32 (*charAgentGetCounter)(u32 agent);
    u32 (*charAgentGetMorale)(u32 agent);
    void (*charSendSkillEffectAction)(u32 agent, u32 skill);
    void (*charSendUpkeepAction)(u32 agent, u32 buffId);
    void (*charDropUpkeep)(u32 buffId);
    // The mission state icon's: the character client's two completion sets of the maps (a bit a
    // map id; their words: none) and the current map's two mission counts (0).
    const u32* (*charGetMapBitSet1)(u32* words);
    const u32* (*charGetMapBitSet2)(u32* words);
    u32 (*charGetMissionCountA)();
    u32 (*charGetMissionCountB)();
    // What the view's window and notice messages reach: the party label over another player's
    // character (null: none is made) and the character client's group entry of a player, the
    // first player of its group and its member count (false: in none); the person notices'
    // report of a friend and of a guild member, of type 0 or 1 (nothing); the score summary, the
    // view's child 100 (null: none); the item client's preparation of an upgrade of a kind with
    // a component and its application to the target item (nothing); the character client's
    // name of a quest (null: unknown); the party client's name of a searched party by its index
    // (null: none).
    FrameProc agentPartyLabelProc;
    bool (*charPlayerGetGroup)(u32 player, u32* firstPlayer, u32* count);
    void (*personNoteFriend)(u32 type, const char16_t* friendName, const char16_t* characterName);
    void (*personNoteGuildMember)(u32 type, const char16_t* memberName, const char16_t* characterName);
    FrameProc scoreSummaryProc;
    void (*itemUpgradePrepare)(u32 kind, u32 component);
    void (*itemUpgradeApply)(u32 target);
    const char16_t* (*charQuestGetName)(u32 quest);
    const char16_t* (*partySearchGetName)(u32 index);
    // The gold dropped on the view: the amount window that asks how much (GmGoldSplitProc with a
    // GmGoldSplitParam; null: none opens), the gold the player carries (0) and the character
    // client's drop of an amount of it on the world (nothing).
    FrameProc goldSplitProc;
    u32 (*itemGetGold)();
    void (*charDropGold)(u32 amount);
};

// The skill tooltip's create record: the skill, flags (GM_TIP_SKILL_FLAG_*), the kind of
// description (GM_TIP_SKILL_POWER_*), the agent whose level counts (power type "agent") and
// the level shown (power type "level").
struct TipSkillMsgCreate {
    u32 skill;
    u32 flags;
    u32 powerType;
    u32 agent;
    u32 level;
};
enum : u32 { GM_TIP_SKILL_FLAG_DISABLE_AI_HINT = 0x1, GM_TIP_SKILL_FLAG_ENABLE_AI_HINT = 0x2 };
enum : u32 { GM_TIP_SKILL_POWER_AGENT = 0, GM_TIP_SKILL_POWER_RANGE = 1, GM_TIP_SKILL_POWER_LEVEL = 2 };

// Null members take the answer written above; a null table restores every one.
void GmSetUiProcs(const GmUiProcs* procs);
const GmUiProcs& GmProcs();
