// User settings: numbered preferences of six kinds, each kept in one of three locations (the
// account on the authentication server, the current character on the game server, or this
// computer in a profile section of archive file 3). Setters store the value, tell the user
// interface by broadcast and mark the location dirty; a dirty location is written out 3 s
// after its first change (30 s when only windows changed). Everything runs on the event
// thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Kx/UiMsg/UiMsg.h"

constexpr u32 PREF_ENUMS = 8;
constexpr u32 PREF_FLAGS = 94;
constexpr u32 PREF_STRINGS = 3;
constexpr u32 PREF_VALUES = 41;
constexpr u32 PREF_WINDOWS = 102;
constexpr u32 PREF_KEYS = 117;
constexpr u32 PREF_STRING_CHARS = 256;

enum : u32 {
    PREF_LOCATION_ACCT = 0,
    PREF_LOCATION_CHAR = 1,
    PREF_LOCATION_LOCAL = 2,
    PREF_LOCATION_COUNT = 3,
};

// Record versions written by this client.
constexpr u16 PREF_ACCT_VERSION = 8;
constexpr u16 PREF_CHAR_VERSION = 5;
// The account record travels in one upload block of at most this many bytes.
constexpr u32 PREF_ACCT_MAX_BYTES = 2048;
// Archive file number of the local preferences' profile, and its section.
constexpr u32 PREF_LOCAL_FILE_ID = 3;

// Window record flags.
constexpr u32 PREF_WINDOW_VISIBLE = 0x1;
constexpr u32 PREF_WINDOW_PLACED = 0x2;
constexpr u32 PREF_WINDOW_ANCHOR_LEFT = 0x4;     // a is the left edge, c the right
constexpr u32 PREF_WINDOW_ANCHOR_TOP = 0x8;      // b is the top edge, d the bottom
constexpr u32 PREF_WINDOW_ANCHOR_RIGHT = 0x10;   // c is the left edge, a the right
constexpr u32 PREF_WINDOW_ANCHOR_BOTTOM = 0x20;  // d is the top edge, b the bottom

struct PrefWindow {
    u32 flags;
    f32 a, b, c, d;
};

// A frame placement as the frame system gives and takes it.
struct PrefPlacement {
    u32 flags;
    f32 p1, p2, p3, p4;
};

// Named preferences that callers read by number.
enum : u32 {
    PREF_ENUM_CHAR_SORT_ORDER = 0,
    PREF_ENUM_MULTISAMPLE = 1,
    PREF_ENUM_REFLECTIONS = 2,
    PREF_ENUM_SHADER_QUALITY = 3,
    PREF_ENUM_SHADOW_QUALITY = 4,
    PREF_ENUM_TERRAIN_QUALITY = 5,
    PREF_ENUM_UI_SCALE = 6,
    PREF_ENUM_FPS_LIMIT = 7,
};
enum : u32 {
    PREF_STRING_EMAIL = 0,
    PREF_STRING_SLOT_ORDER = 1,
    PREF_STRING_SECURITY_CHARACTER_NAME = 2,
};
enum : u32 {
    PREF_VALUE_AUTO_TOURN_PARTY_SORT = 0,
    PREF_VALUE_DISTRICT_LANGUAGE = 3,
    PREF_VALUE_DISTRICT_TERRITORY = 4,
    PREF_VALUE_DISTRICT_LANGUAGE_NON_INTERNATIONAL = 5,
    PREF_VALUE_DISTRICT_TERRITORY_NON_INTERNATIONAL = 6,
    PREF_VALUE_FLOATER_SCALE = 7,
    PREF_VALUE_FULLSCREEN_GAMMA = 8,
    PREF_VALUE_INVENTORY_BAG = 9,
    PREF_VALUE_LANGUAGE = 10,
    PREF_VALUE_LANGUAGE_AUDIO = 11,
    PREF_VALUE_LAST_DEVICE = 12,
    PREF_VALUE_REFRESH = 13,
    PREF_VALUE_SCREEN_SIZE_X = 14,
    PREF_VALUE_SCREEN_SIZE_Y = 15,
    PREF_VALUE_SKILL_LIST_FILTER_RARITY = 16,
    PREF_VALUE_SKILL_LIST_SORT_METHOD = 17,
    PREF_VALUE_SKILL_LIST_VIEW_MODE = 18,
    PREF_VALUE_SOUND_QUALITY = 19,
    PREF_VALUE_TERRITORY = 21,
    PREF_VALUE_TEXTURE_LOD = 22,
    PREF_VALUE_TEX_FILTER_MODE = 23,
    PREF_VALUE_VOL_BACKGROUND = 24,
    PREF_VALUE_VOL_DIALOG = 25,
    PREF_VALUE_VOL_EFFECT = 26,
    PREF_VALUE_VOL_MUSIC = 27,
    PREF_VALUE_VOL_UI = 28,
    PREF_VALUE_VOTE = 29,
    PREF_VALUE_WINDOW_POS_X = 30,
    PREF_VALUE_WINDOW_POS_Y = 31,
    PREF_VALUE_WINDOW_SIZE_X = 32,
    PREF_VALUE_WINDOW_SIZE_Y = 33,
    PREF_VALUE_CAMERA_FOV = 36,
    PREF_VALUE_CAMERA_ROTATION_SPEED = 37,
    PREF_VALUE_SCREEN_BORDERLESS = 38,
    PREF_VALUE_VOL_MASTER = 39,
    PREF_VALUE_CLOCK_MODE = 40,
};
enum : u32 {
    PREF_FLAG_CONTENT_FILTER_ON = 2,
    PREF_FLAG_CONTENT_FILTER_OFF = 3,
    PREF_FLAG_RATING_NOTICE = 18,
    PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT = 19,
    PREF_FLAG_AUTO_HIDE_UI = 20,
    PREF_FLAG_CONCISE_SKILL_OFFER = 37,
    PREF_FLAG_POST_PROCESS = 44,
    PREF_FLAG_REMEMBER_EMAIL = 45,
    PREF_FLAG_WINDOWED = 46,
    PREF_FLAG_CONCISE_SKILL_TEXT = 50,
    PREF_FLAG_SOUND_EAX = 54,
    PREF_FLAG_SOUND_GLOBAL_FOCUS = 55,
    PREF_FLAG_SOUND_HARDWARE_3D = 56,
    PREF_FLAG_VERTICAL_SYNC = 65,
    PREF_FLAG_WARN_ON_URL_GENERIC = 67,
    PREF_FLAG_WARN_ON_URL_WIKI = 68,
    PREF_FLAG_WINDOW_DISABLE_CLOSE = 69,  // the close key closes no window
    PREF_FLAG_SOUND_OPTIMIZE_STEREO = 78,
    PREF_FLAG_PLAYER_RESOLUTION = 82,
    PREF_FLAG_WINDOWED_FULLSCREEN = 83,
    PREF_FLAG_NO_LOD = 84,
    PREF_FLAG_CAMERA_KEEP_BEHIND = 91,  // the camera swings behind the character's facing
    PREF_FLAG_COMPASS_NORTH_UP = 92,    // the compass keeps north up instead of turning with the camera
    PREF_FLAG_ENABLE_GAMEPAD = 93,
};
constexpr u32 PREF_WINDOW_CHAR_ONLY = 93;  // the character's own window, hidden at each character

// ---- Loading, flushing and server data -------------------------------------------------------

// Once: defaults, then the local profile unless the prefresetlocal option is given.
void PrefLoad();
// Writes the local preferences at once when they are dirty (quit).
void PrefFlush();
// A new login: the account and character locations return to their defaults, nothing pending.
void PrefResetServerPrefs();
// Server data arrived: the account's record (then the key table goes to the frame system), or
// the current character's (window 93 is hidden first).
void PrefApplyAccountData(u32 bytes, const void* data);
void PrefApplyCharData(u32 bytes, const void* data);
// Back to the unloaded state (tests and the fuzzer).
void PrefUnload();

// How the records leave: the server client's account upload (false: refused, e.g. one is
// already pending), the character client's store (false: no character is current to take it)
// and the login territory. A refused record leaves its location dirty, tried again shortly.
// Installed at start-up; null procedures send nothing.
using PrefUploadProc = bool (*)(u32 bytes, const void* data);
using PrefStoreProc = bool (*)(u32 bytes, const void* data);
using PrefTerritoryProc = u32 (*)();
void PrefSetAccountUploadProc(PrefUploadProc proc);
void PrefSetCharStoreProc(PrefStoreProc proc);
void PrefSetLoginTerritoryProc(PrefTerritoryProc proc);

// ---- Getters ---------------------------------------------------------------------------------

u32 PrefGetEnum(u32 pref);
u32 PrefGetEnumIndex(u32 pref);
u32 PrefGetFlag(u32 pref);
const char16_t* PrefGetString(u32 pref);
u32 PrefGetValue(u32 pref);
void PrefGetWindow(u32 pref, PrefWindow* out);
bool PrefIsWindowVisible(u32 pref);
bool PrefIsWindowDefault(u32 pref);
const u32* PrefGetKeys();
u32 PrefGetFilterMode();

// ---- Setters ---------------------------------------------------------------------------------

void PrefSetEnum(u32 pref, u32 valueKey);
void PrefSetFlag(u32 pref, u32 value);
void PrefSetString(u32 pref, const char16_t* text);
void PrefSetValue(u32 pref, u32 value);
void PrefSetWindow(u32 pref, const PrefWindow* window);
void PrefSetWindowVisible(u32 pref, bool visible);
void PrefResetWindow(u32 pref);
void PrefSetKeys(u32 count, const u32* keys);
void PrefSetFilterMode(u32 mode);

void PrefMakeWindow(u32 pref, const PrefPlacement* placement, PrefWindow* out);
void PrefWindowToPlacement(const PrefWindow* window, PrefPlacement* out);

// ---- Stored forms ----------------------------------------------------------------------------

// Builds the account or character record and hands it on (upload or character store); the
// account's answer (accepted or refused) is returned.
bool PrefDataSend(u32 location);
// Builds the record of the account or character location (no hand-on).
void PrefDataBuild(u32 location, TArray<u8>* out);
// Reads a record (of any version this client can upgrade) into the location's preferences.
void PrefDataApply(u32 location, u32 bytes, const void* data);
// Writes the local preferences to archive file 3; false when the write failed.
bool PrefSaveLocal();

// Graphics detection from the adapter (useDevice false) or the current device.
struct PrefGraphics {
    u32 reflections;
    u32 terrain;
    u32 shadows;
    u32 postProcess;
    u32 highShaders;
    u32 textureLod;
};
void PrefDetectGraphics(bool useDevice, PrefGraphics* out);
