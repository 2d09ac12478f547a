// The interface shell: its start and stop on the graphics device, the root frame, the frame-rate
// cap and the small services every window calls (web pages by id, the interface state, the
// start-up record). Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Base/Services/Url.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/UiMsg/UiMsg.h"

struct CMainSession;
struct LogQueue;

// Interface states (UiGetState).
enum : u32 {
    UI_STATE_ACCOUNT_EDIT = 0,
    UI_STATE_PREGAME_LOGIN = 1,
    UI_STATE_PREGAME_CHAR_SELECT = 2,
    UI_STATE_PREGAME_CHAR_CREATE_PREPARE = 3,
    UI_STATE_CHAR_CREATE = 4,
    UI_STATE_PREGAME = 5,
    UI_STATE_STORE = 6,
    UI_STATE_LOADING = 7,
    UI_STATE_GAME = 8,
    UI_STATE_GAME_ALT = 9,
    UI_STATE_NONE = 10,
};

constexpr u32 UI_MAP_NONE = 877;

// ---- Start and stop (UiStart.cpp) ----------------------------------------------------------
// 1 when the interface runs; 0 after a failure, shown, with the event context told to quit.
bool UiStart(LogQueue** unused, const CMainSession* record);
void UiStop();
// The root frame "Root" with the form "SCREEN".
void UiCreateRoot();
// requested frames per second, 0 for none.
void UiSetFrameRateLimit(u32 fps);
// The cap the last call gave the event loop (0: presentation paces the loop).
u32 UiGetFrameRateLimit();
const CMainSession* UiGetStartupRecord();
bool UiIsStarted();

// ---- The graphics device (UiDevice.cpp) ------------------------------------------------------
// A device in the mode the preferences and options ask for, or the first fallback that
// validates; false (no device) when none does. safeMode: Alt, Ctrl and Shift were held.
bool UiCreateDevice(HGrDevice* device, bool safeMode);
// The adapter check: true to go on (nothing to warn about, or the player chose to continue and
// the device validated again).
bool UiCheckAdapter(HGrDevice device);

// ---- Small services (UiServices.cpp) ---------------------------------------------------------
u32 UiGetState();
void UiOpenUrl(u32 urlId);
void UiOpenUrlA(const char* url);
void UiOpenUrlW(const char16_t* url);
bool UiUrlIsWiki(const char* url);
u32 UiTerritoryGetTextId(i32 territory);
u32 UiCalcAnchorFlags(const float offset[2], const float size[2], const float container[2], bool ignoreCenter);
void UiPrefGetMapping(u32 pref, const u32 (**table)[2], u32* count);
// The district a character goes to on the map: the last visited territory and language while
// they fit each other, else the account's or the login's territory and the instance's language.
// The map must be one of the tables (below 877).
void UiGetPreferredDistrict(u32 mapId, i32* territory, i32* language);
// The map's region kind in the constant tables; 0 for a map past them.
u32 UiMapGetRegionKind(u32 mapId);
// The sound of an interface action, by its archive path: an important sound of type 2 that
// plays on by itself (no handle; null is returned); with `once` given, only while no sound of
// the same file plays.
HSound UiSoundPlay(const char16_t* path, const void* once);

// ---- The interface context (UiContext.cpp) ---------------------------------------------------
struct UiContext {
    u32 accountKey[4];
    u32 keyStampMinutes;     // creation or the last change of the key
    u32 noticeStampMinutes;  // the last play-time notice
};
void UiContextCreate();
void UiContextDestroy();
UiContext* UiContextGet();
bool UiContextExists();
void UiContextSetAccount(const u32 key[4]);
