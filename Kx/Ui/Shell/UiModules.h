// What the interface shell needs of modules built apart from it or above it: post-processing,
// model impostors and effects, the world map's and the agent views' preferences, the game
// view's camera and context, and the mission client. The program fills the table at start
// (Kx/Main/MainWireUi.cpp); a member left null gives the answer written beside it. Tests record
// the calls through the same table. A new member is a call up from the interface or to a module
// not built yet: a built module beside the interface (the constant tables, say) is called
// directly, and a window adds no member for one.
#pragma once

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrMaterial.h"
#include "Kx/Download/DnTrack.h"

// A join request of the UiGame frame: by district key (kind 0), by map (1), to the last
// outpost (2) or none chosen (3).
struct UiJoinRequest {
    u32 key[4];
    u32 district;
    i32 language;  // -1: any
    u32 mapId;     // 877: none
    i32 territory;  // -3: any
    u32 kind;
};

// The map build's record (UI message 0x10000096).
struct UiMapLoadMsg {
    const char16_t* path;
    u32 mapId;
    u32 mapKind;
    float x, y, facing;
    u32 connectFlags;
    u32* result;
};

struct UiChModel;

using UiFrameProc = i32 (*)(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

struct UiModuleProcs {
    // Post-processing: nothing.
    void (*postProcInit)();
    void (*postProcShutdown)();
    // Models: nothing.
    void (*modelImpostorsInit)();
    void (*modelImpostorsShutdown)();
    void (*modelEffectsLoad)(u32 fileId);
    // Agent views: nothing. (Their preferences are the views' own, AvPrefsGet and AvPrefsSet.)
    void (*avManagerSuspend)(u32 suspend);
    // Game view: nothing; the mapping answers the preferences' fixed rows (PrefFixedMapping).
    void (*cameraSetFov)(float fov);
    void (*cameraSetRotationSpeed)(float speed);
    void (*gmContextCreate)();
    void (*gmContextDestroy)();
    void (*gmContextReset)();
    void (*gmPrefGetMapping)(u32 pref, const u32 (**table)[2], u32* count);
    // Controls: nothing. The bullet of marked-up text (null: none), 16 x 16 art drawn 3 units
    // up.
    void (*ctlTextMlSetBullet)(const char16_t* path);
    // Frame procedures of windows built apart: the title-bar buttons and the pregame host. Null
    // here means a frame with the default procedure.
    i32 (*titleButtonProc)(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
    // The pregame frame: an empty host that answers its state query (message 78) with 5 (no
    // page shown).
    i32 (*pregameProc)(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
    // Mission client: no account, no language; requests do nothing.
    void (*missionSetAccountName)(const char16_t* name);
    u32 (*missionGetLanguage)();
    // Sends the audio (94) or text (93) language to the game server: nothing.
    void (*missionSendValue)(u32 id, u32 value);
    // The value the game server named (the UTF-8 name): the default given.
    u32 (*missionGetNamedValue)(const char* name, u32 defaultValue);
    // The region value of a map for the district counts: 0.
    u32 (*mapGetRegionValue)(u32 mapId);
    // Authentication client: nothing (the program: a portal login again when logged out, and
    // the district-counts request).
    void (*authEnsureLogin)();
    // The installation's territory: -1 (none known). (The login's territory is the session's,
    // GcGetLoginTerritory.)
    i32 (*installTerritory)();
    void (*requestDistrictCounts)(u32 region, u32 mapId, u32 key);
    // The password given on the command line, taken once for the auto login: copied into out
    // (chars units, terminated) and wiped where it was held. False, out empty, when none is held
    // (the default).
    bool (*credentialTake)(char16_t* out, u32 chars);

    // ---- What the UiGame frame needs ----
    // Screens and dialogs under it; null is a frame with the default procedure standing in.
    // gameDialogProc is the game's dialog frame, a class added on a window (its class word the
    // dialog's style); msgBoxProc is the game's message box (the engine's message dialog with the
    // game's buttons), which wears the dialog frame added over it.
    UiFrameProc loadProc, accountCreateProc, accountEditProc, charCreateProc, storeProc, gameViewProc,
        skillOfferProc, reconnectProc, gameDialogProc, msgBoxProc, netWaitProc, optionsProc;
    // The error boxes: from a request's result record, and with a text. Default: a frame
    // standing for the box.
    void (*errorCreateFromRecord)(FrameId parent, u32 childId, u32 requestKind, const void* record, u32 bytes);
    void (*errorCreateText)(FrameId parent, u32 childId, u32 textId);
    // Mission client: joins do nothing, no redirect record.
    void (*missionSetCharacter)(const u32 key[4], const char16_t* name);
    u32 (*missionGetGameTypeOfMap)(u32 mapId, u32 flag);
    void (*missionRequestJoinByMap)(u32 gameType, u32 mapId, i32 territory, u32 district, i32 language);
    void (*missionRequestJoinByKey)(u32 mode, const UiJoinRequest* request);
    void (*missionCancelJoin)();
    void (*missionRequestEnter)(u32 pvp);
    void (*missionLeaveGame)();
    bool (*missionRedirectMatches)(const u32 key[4]);
    void (*missionDeleteRedirect)();
    bool (*missionRejoinFromRecord)();
    u32 (*missionGetMapKind)();
    // The party's travel when the player does not join alone: nothing.
    void (*partyTravel)(u32 kind, const UiJoinRequest* request, u32 fromMessage);
    // Friends, chat and guilds: nothing.
    void (*friendStart)();
    void (*friendStop)();
    void (*friendSetStatus)(u32 status);
    void (*chatStart)();
    void (*chatStop)();
    void (*guildLeaveAll)();
    // A line of the comm client: a notice of a text with one duration parameter.
    void (*commPostNotice)(u32 kind, u32 textId, const char16_t* duration);
    // The root frame's calls of the chat: a chat line for the log (coded text, channel);
    // whispers shown from now on, or held; the chat edit line's name set rebuilt; the comm
    // client's remembered lines freed. Nothing.
    void (*chatLogAdd)(const char16_t* codedText, u32 channel);
    void (*chatDeliverWhispers)();
    void (*chatHoldWhispers)();
    void (*chatEditRebuild)();
    void (*commFreeTexts)();
    // A player's coded name by number: null (unknown).
    const char16_t* (*playerGetName)(u32 player);
    // The character summary: false (not read); the store of the played character's summary:
    // nothing.
    bool (*summaryRead)(u32 bytes, const void* data, u32* mapId, u32 guildId[4]);
    void (*summaryStore)(u32 mapId, u32 value);
    // The world map: a build that fails; nothing to release.
    bool (*mapBuild)(const UiMapLoadMsg* msg);
    void (*mapRelease)();
    // The skill icon cache of the game windows (open, close, trim when the game view goes, the
    // map's icon files to load ahead): nothing.
    void (*skillIconsAcquire)();
    void (*skillIconsRelease)();
    void (*skillIconsTrim)();
    void (*skillIconsNotify)(u32 count, const u32* fileIds);

    // ---- What the load screen and the error boxes need ----
    // Mission client: no join address, no redirect address (false).
    bool (*missionGetJoinAddress)(NetAddress* out);
    bool (*missionGetRedirectAddress)(NetAddress* out);
    // The password dialog of the re-authentication box; null is a frame with the default
    // procedure.
    UiFrameProc authDialogProc;
    // The download module's tracking of a map's files: nothing is tracked, and the status is
    // that of a finished download (the program: DnBeginTracking, DnEndTracking, DnGetStatus,
    // and the start-up files asked again after every download was cancelled).
    void (*loadTrackBegin)(bool hold);
    void (*loadTrackEnd)();
    void (*loadTrackStatus)(DnTrackStatus* out);
    void (*loadRequestStartFiles)();

    // ---- What the screenshots need ----
    // A line of the chat on a channel (a coded text): nothing.
    void (*commPostText)(u32 channel, const char16_t* coded);

    // ---- What the tips need ----
    // The game's tip box look, below both tip procedures; the default procedure is none.
    UiFrameProc tipBoxProc;

    // ---- What the icons need ----
    // The composite client's icon textures (new handles) of an item, of a PvP item dyed in a
    // colour and of an unlock: none (null).
    HGrTexture (*compositeItemIcon)(u32 itemId);
    HGrTexture (*compositePvpItemIcon)(u32 pvpIndex, u32 color);
    HGrTexture (*compositeUnlockIcon)(u32 unlockIndex);

    // ---- What the map pictures and the string files need ----
    // Files asked of the download module (the program: DnRequestFiles): nothing.
    void (*downloadRequestFiles)(u32 count, const u32* fileIds, u32 flags);

    // ---- What the concise skill text offer needs ----
    // The game view's description of a skill (a coded text), concise or full: null (none).
    const char16_t* (*skillDescription)(u32 skill, bool concise);

    // ---- What the unlock types need ----
    // The account client's remaining amount of a feature: 0.
    u32 (*accountFeatureRemaining)(u32 featureId);

    // ---- What the character select screen needs ----
    // A new character model of the pregame (UiChModelCreate, holding one reference), in a
    // program that has the composite data: none (null), the slots and cards then stand empty.
    UiChModel* (*chModelCreate)();
    // The page before character creation where the player chooses the new character's kind
    // (PvE or PvP; notification 6 back, 7 create {kind}); null is a frame with the default
    // procedure.
    UiFrameProc createChoiceProc;
};

// Null members take the answer written above; a null table restores every one.
void UiSetModuleProcs(const UiModuleProcs* procs);
const UiModuleProcs& UiModules();
