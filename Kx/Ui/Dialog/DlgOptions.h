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
