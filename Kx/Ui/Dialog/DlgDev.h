// The developer dialogs a game master opens from the game view: the sound dialog (the 3-D
// distance model and the sound categories' levels) and the text window (every text style with
// its description and every named markup colour). Event thread only.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Const/ConstFont.h"

// The sound dialog: at most one at a time. Its values are kept for the program's lifetime.
i32 DlgDevSoundProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The text window.
i32 DlgDevTextProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Sound dialog children: label, slider and value of each distance value, then the two derived
// distances, then label, slider and value of each category (DLG_DEV_SOUND_CATEGORY_FIRST + 3k).
enum : u32 {
    DLG_DEV_SOUND_FALLOFF = 1,
    DLG_DEV_SOUND_MIN_DIST = 4,
    DLG_DEV_SOUND_MAX_DIST = 7,
    DLG_DEV_SOUND_DEF_DIST = 10,
    DLG_DEV_SOUND_DEF_MIN = 12,
    DLG_DEV_SOUND_DEF_MAX = 13,
    DLG_DEV_SOUND_CATEGORY_FIRST = 14,
};
constexpr u32 DLG_DEV_SOUND_CATEGORIES = 23;

// The text window's line for a style: its name and number, its font's, its effect bits by name,
// its colour and its height.
std::u16string DlgDevTextDescribeStyle(u32 index, const ConstTxtStyle& style, float height);
