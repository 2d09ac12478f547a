// The game's edit box: UiCtlEditBoxProc, a class added over the engine's edit control, draws the
// field with the game's art (focused and editable, or not), the caret, the selection, the input
// method's indicator and the text, shows the game's tip box as its Caps Lock notice and names the
// game's candidate and reading windows for the input method. UiCtlEditProc is the engine's edit
// box that adds it when created. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// The field's margins (left, bottom, right, top).
inline constexpr float UI_CTL_EDIT_BORDER[4] = {6, 3, 6, 3};
// The text of the Caps Lock notice.
constexpr u32 UI_CTL_EDIT_CAPS_TEXT = 42;
// The indicator strip's images.
constexpr u32 UI_CTL_EDIT_IME_IMAGES = 24;

// The input method's languages the indicator knows by name.
enum : u32 {
    UI_CTL_IME_LANG_NONE = 0,
    UI_CTL_IME_LANG_CHT = 2,
    UI_CTL_IME_LANG_CHS = 3,
    UI_CTL_IME_LANG_NO_INDICATOR = 5,
};

i32 UiCtlEditBoxProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiCtlEditProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The field's art: the focused one only while the field has the focus and is editable.
u32 UiCtlEditBoxArt(bool focused, bool readOnly);
// The indicator image for the input method's language and conversion mode (both outside
// input): none (false) for languages 0 and 5; below mode 0x10000 the language's image when the
// mode is set, else image 0; from 0x10000 up the mode's high word past the first images of the
// two Chinese languages (4 for CHT, 15 for CHS). A high mode under another language, or an image
// past the strip, gives none and is logged (once).
bool UiCtlEditImeIndicator(u32 language, u32 mode, u32* image);
