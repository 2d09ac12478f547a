// The options window and its pages: the window the shell opens as the root's child 0 (general,
// graphics, sound, keys and interface customisation as tabs), each page a frame procedure of its
// own file. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/UiMsg/UiMsg.h"

// The window's style bits (the shell's).
enum : u32 {
    DLG_OPTIONS_STYLE_OUTSIDE_GAME = 0x1000,  // keys and customise pages disabled; placement in pref 70
    DLG_OPTIONS_STYLE_CUSTOMIZE = 0x2000,     // opens on the customise page, not remembered
};

// Children of the window, and its pages by tab code.
enum : u32 {
    DLG_OPTIONS_CHILD_VERSION = 0,
    DLG_OPTIONS_CHILD_TABS = 1,
};
enum : u32 {
    DLG_OPTIONS_PAGE_GENERAL = 0,
    DLG_OPTIONS_PAGE_GRAPHICS = 1,
    DLG_OPTIONS_PAGE_SOUND = 2,
    DLG_OPTIONS_PAGE_KEYS = 3,
    DLG_OPTIONS_PAGE_CUSTOMIZE = 4,
    DLG_OPTIONS_PAGES = 5,
};
// Window preferences holding the window's placement, in the game and outside it.
constexpr u32 DLG_OPTIONS_PREF_WINDOW = 69, DLG_OPTIONS_PREF_WINDOW_OUTSIDE = 70;
// Its flags: anchored left and top-from-bottom (PREF_WINDOW_ANCHOR_LEFT | _TOP), plus visible.
constexpr u32 DLG_OPTIONS_PREF_FLAGS = 12;

// The window's frame procedure (UiModuleProcs::optionsProc).
i32 DlgOptionsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The page shown last (restored on the next opening without the customise style).
u32 DlgOptionsGetLastPage();
void DlgOptionsResetLastPage();

// The general page (DlgOptGeneral.cpp). Create parameter: non-zero disables the filter list.
i32 DlgOptGeneralProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// General page children (child ids).
enum : u32 {
    DLG_OPT_GENERAL_LANGUAGES_TEXT = 0,
    DLG_OPT_GENERAL_AUDIO_TEXT = 1,
    DLG_OPT_GENERAL_FILTER_TEXT = 2,
    DLG_OPT_GENERAL_CLOCK_TEXT = 3,
    DLG_OPT_GENERAL_CLOCK_LIST = 4,
    DLG_OPT_GENERAL_RATINGS = 9,
    DLG_OPT_GENERAL_HEADER = 29,
    DLG_OPT_GENERAL_LANGUAGES_LIST = 30,
    DLG_OPT_GENERAL_AUDIO_LIST = 31,
    DLG_OPT_GENERAL_FILTER_LIST = 32,
    DLG_OPT_GENERAL_FLOATER_SLIDER = 33,
    DLG_OPT_GENERAL_FOV_SLIDER = 34,
    DLG_OPT_GENERAL_ROTATE_SLIDER = 35,
};
// The audio list's entry that follows the text language.
constexpr u32 DLG_OPT_GENERAL_AUDIO_FOLLOW = 0xFFFF;
// The languages whose own names the page decodes (0 to 10).
constexpr u32 DLG_OPT_GENERAL_NATIVE_NAMES = 11;

// The keys page (DlgKey.cpp): which action each key delivers. It edits a copy of the stored key
// table and stores it after every change. At most one is open at a time.
i32 DlgKeyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Its capture box (child 8): an edit box that nothing can be typed into; a key pressed in it is
// captured, shown by its name and notified to the parent (DLG_KEY_NOTIFY_CAPTURED, the key or
// DLG_KEY_NONE when the box was emptied).
i32 DlgKeyCaptureProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Empties the capture box without notifying.
void DlgKeyCaptureClear(FrameId box);
// The key the box shows, or DLG_KEY_NONE.
u32 DlgKeyCaptureGetKey(FrameId box);

// Keys page children (child ids).
enum : u32 {
    DLG_KEY_HEADER = 0,
    DLG_KEY_ACTIONS_LABEL = 1,
    DLG_KEY_ACTIONS = 2,
    DLG_KEY_DESCRIPTION = 3,
    DLG_KEY_KEYS_LABEL = 4,
    DLG_KEY_KEYS = 5,
    DLG_KEY_CAPTURE_LABEL = 6,
    DLG_KEY_CAPTURED_ACTION = 7,
    DLG_KEY_CAPTURE = 8,
    DLG_KEY_BIND = 9,
    DLG_KEY_UNBIND = 10,
    DLG_KEY_DEFAULTS = 11,
    DLG_KEY_UNDO = 12,
};
constexpr u32 DLG_KEY_NOTIFY_CAPTURED = 12;
constexpr u32 DLG_KEY_NONE = 0xFFFFFFFFu;

// The customise page (DlgCustomize.cpp): placement frames over the game view's customisable
// elements while it is shown, a box for each element that shows or hides it, and buttons that
// restore the elements' default placements or undo the changes since the page opened.
i32 DlgCustomizeProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Its list of boxes (create parameter: the game view's answer to the customisation query); each
// box's child id is its element's window preference.
i32 DlgCustomizeListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Customise page children (child ids).
enum : u32 {
    DLG_CUSTOMIZE_DEFAULTS = 0,
    DLG_CUSTOMIZE_UNDO = 1,
    DLG_CUSTOMIZE_MOVE_TEXT = 2,
    DLG_CUSTOMIZE_SIZE_TEXT = 3,
    DLG_CUSTOMIZE_TITLE = 4,
    DLG_CUSTOMIZE_LIST = 5,
};

// The graphics page (DlgOptGr.cpp): the display mode (windowed kinds or a full-screen size) with
// its refresh rate, multisampling, the interface size and an overall quality level over the
// advanced panel. Each change goes to the device, the map, the agent views or the frame system
// and to its preference at once; a full-screen change is kept only when confirmed within 15
// seconds, and a change the device refuses is undone.
i32 DlgOptGrProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The graphics page's advanced panel (its child 0): the detailed quality settings. It notifies
// the page DLG_OPT_GR_NOTIFY_APPLIED after it applied a change.
i32 DlgOptGrAdvancedProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Graphics page children (child ids).
enum : u32 {
    DLG_OPT_GR_ADVANCED = 0,
    DLG_OPT_GR_RESOLUTION_TEXT = 1,
    DLG_OPT_GR_REFRESH_TEXT = 2,
    DLG_OPT_GR_MULTISAMPLE_TEXT = 3,
    DLG_OPT_GR_QUALITY_TEXT = 4,
    DLG_OPT_GR_QUALITY_LOW = 5,
    DLG_OPT_GR_QUALITY_HIGH = 6,
    DLG_OPT_GR_SCALE_TEXT = 7,
    DLG_OPT_GR_TIMEOUT = 8,  // the confirmation of a full-screen change, while it runs
    DLG_OPT_GR_ERROR = 9,    // the message that a refused change was undone
    DLG_OPT_GR_HEADER = 10,
    DLG_OPT_GR_RESOLUTION = 11,
    DLG_OPT_GR_REFRESH = 12,
    DLG_OPT_GR_MULTISAMPLE = 13,
    DLG_OPT_GR_QUALITY = 14,
    DLG_OPT_GR_SCALE = 15,
};
// Advanced panel children (child ids); each list's label is 14 before it.
enum : u32 {
    DLG_OPT_GR_ADV_HEADER = 0,
    DLG_OPT_GR_ADV_FORCE_FILTERING = 8,
    DLG_OPT_GR_ADV_POST_PROCESS = 9,
    DLG_OPT_GR_ADV_VSYNC = 10,
    DLG_OPT_GR_ADV_PLAYER_RESOLUTION = 11,
    DLG_OPT_GR_ADV_NO_LOD = 12,
    DLG_OPT_GR_ADV_INTERFACE = 13,
    DLG_OPT_GR_ADV_TERRAIN = 15,
    DLG_OPT_GR_ADV_REFLECTIONS = 16,
    DLG_OPT_GR_ADV_TEXTURES = 17,
    DLG_OPT_GR_ADV_SHADOWS = 18,
    DLG_OPT_GR_ADV_SHADERS = 19,
    DLG_OPT_GR_ADV_FPS = 20,
    DLG_OPT_GR_ADV_GAMMA = 21,
};
enum : u32 {
    DLG_OPT_GR_ADVANCED_MSG_REFRESH = 70,  // shows the current settings again
};
constexpr u32 DLG_OPT_GR_NOTIFY_APPLIED = 6;
// The confirmation's seconds.
constexpr u32 DLG_OPT_GR_CONFIRM_SECONDS = 15;

// The sound page (DlgOptSound.cpp): volumes, quality and the sound device's options. It keeps no
// values of its own: each change goes to the sound system and to its preference at once.
i32 DlgOptSoundProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The sound page's music-library status icon (its child 23): an image and a tip by the library's
// state; nothing for a library that is not there.
i32 CantabileStatusProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Sound page children (child ids); each volume slider's label is the id before it.
enum : u32 {
    DLG_OPT_SOUND_HEADER = 0,
    DLG_OPT_SOUND_MASTER = 2,
    DLG_OPT_SOUND_MUSIC = 4,
    DLG_OPT_SOUND_BACKGROUND = 6,
    DLG_OPT_SOUND_EFFECT = 8,
    DLG_OPT_SOUND_DIALOG = 10,
    DLG_OPT_SOUND_INTERFACE = 12,
    DLG_OPT_SOUND_MUTE_IN_BACKGROUND = 13,
    DLG_OPT_SOUND_QUALITY_TEXT = 14,
    DLG_OPT_SOUND_QUALITY_HINT = 15,
    DLG_OPT_SOUND_QUALITY_LABEL = 16,
    DLG_OPT_SOUND_QUALITY = 17,
    DLG_OPT_SOUND_FORCE_STEREO = 18,
    DLG_OPT_SOUND_OUTPUT = 19,
    DLG_OPT_SOUND_HARDWARE_3D = 20,
    DLG_OPT_SOUND_EAX = 21,
    DLG_OPT_SOUND_DEFAULTS = 22,
    DLG_OPT_SOUND_LIBRARY = 23,
};
// The status icon's art: four 64 x 64 images in 128 x 128; its image child's id.
constexpr u32 DLG_OPT_SOUND_ART_LIBRARY = 196201;
constexpr u32 DLG_OPT_SOUND_LIBRARY_IMAGE = 0;
