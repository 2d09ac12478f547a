// Gamepads, clipboard and the event loop's exception filters.
#include <cstring>

#include "Base/Os/Linux/OsInput.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Os/Linux/OsWinBackend.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Math.h"

namespace {

// STICK_DEAD squared (0.24 * 0.24), so the dead zone test needs no square root.
constexpr f32 STICK_DEAD_SQ = 0.0576f;
constexpr f32 STICK_DEAD = 0.24f;
// What is left of the unit radius outside the dead zone: 1 - 0.24.
constexpr f32 STICK_RANGE = 0.76f;

struct PadBit {
    u16 xpad;
    u32 ours;
};

constexpr PadBit s_padBits[] = {
    {OS_XPAD_A, OS_PAD_A},
    {OS_XPAD_B, OS_PAD_B},
    {OS_XPAD_X, OS_PAD_X},
    {OS_XPAD_Y, OS_PAD_Y},
    {OS_XPAD_START, OS_PAD_START},
    {OS_XPAD_BACK, OS_PAD_BACK},
    {OS_XPAD_LEFT_SHOULDER, OS_PAD_LEFT_SHOULDER},
    {OS_XPAD_RIGHT_SHOULDER, OS_PAD_RIGHT_SHOULDER},
    {OS_XPAD_LEFT_THUMB, OS_PAD_LEFT_THUMB},
    {OS_XPAD_RIGHT_THUMB, OS_PAD_RIGHT_THUMB},
    {OS_XPAD_DOWN, OS_PAD_DOWN},
    {OS_XPAD_LEFT, OS_PAD_LEFT},
    {OS_XPAD_UP, OS_PAD_UP},
    {OS_XPAD_RIGHT, OS_PAD_RIGHT},
};

// Rounding or an inexact square root could push an axis slightly past 1; this keeps the promised
// range.
f32 Clamp1(f32 v) {
    return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
}

}  // namespace

// The dead zone is round: it works on the stick's distance from the centre and keeps the
// direction. With rawX 20000 and rawY 0 the distance is about 0.61, so x becomes (0.61 - 0.24) /
// 0.76, about 0.49.
void OsGamepadStick(int rawX, int rawY, f32* x, f32* y) {
    // The half step centres the lopsided 16-bit range: -32768 gives exactly -1 and 32767 exactly
    // 1.
    const f32 fx = ((f32)rawX + 0.5f) / 32767.5f;
    const f32 fy = ((f32)rawY + 0.5f) / 32767.5f;
    const f32 s = fx * fx + fy * fy;
    // Returning here also keeps m well above zero for the divisions below.
    if (-STICK_DEAD_SQ < s && s < STICK_DEAD_SQ) {
        *x = *y = 0.0f;
        return;
    }
    const f32 m = MathFastSqrt(s);
    // A corner can lie farther out than 1 (about 1.41 with both axes full), so the distance is
    // capped; each axis then ends near 0.71.
    const f32 amount = ((m < 1.0f ? m : 1.0f) - STICK_DEAD) / STICK_RANGE;
    *x = Clamp1(fx / m * amount);
    *y = Clamp1(fy / m * amount);
}

bool OsGamepadGetState(u32 pad, OsGamepadState* state) {
    ASSERTMSG(pad < OS_INPUT_MAX_GAMEPADS, "index < OS_INPUT_MAX_GAMEPADS");
    if (OsInputScriptActive())
        return OsInputScriptGamepad(pad, state);
    const OsWinBackend* backend = OsWinGetBackend();
    OsGamepadRaw raw;
    // On failure *state is left as it was, so callers must check the result before reading it.
    if (!backend || !backend->gamepadState || !backend->gamepadState(pad, &raw))
        return false;
    OsGamepadStick(raw.thumbLX, raw.thumbLY, &state->leftX, &state->leftY);
    OsGamepadStick(raw.thumbRX, raw.thumbRY, &state->rightX, &state->rightY);
    state->leftTrigger = (f32)raw.leftTrigger / 255.0f;
    state->rightTrigger = (f32)raw.rightTrigger / 255.0f;
    u32 buttons = 0;
    for (const PadBit& b : s_padBits)
        if (raw.buttons & b.xpad)
            buttons |= b.ours;
    // A trigger also counts as a button from the smallest non-zero reading, with no threshold.
    if (raw.leftTrigger)
        buttons |= OS_PAD_LEFT_TRIGGER;
    if (raw.rightTrigger)
        buttons |= OS_PAD_RIGHT_TRIGGER;
    state->buttons = buttons;
    return true;
}

void OsGamepadUnload() {
    const OsWinBackend* backend = OsWinGetBackend();
    if (backend && backend->gamepadUnload)
        backend->gamepadUnload();
}

// The array must come in empty and maxChars includes the terminator. The result points into the
// array, so it holds as long as the array is not changed; without clipboard text it is an empty
// string.
const char16_t* OsClipboardGetText(u32 maxChars, TArray<char16_t>* text) {
    ASSERTMSG(!text->Count(), "!text->Count()");
    ASSERTMSG(maxChars, "maxChars");
    const OsWinBackend* backend = OsWinGetBackend();
    char* utf8 = backend && backend->clipboardGet ? backend->clipboardGet() : nullptr;
    if (utf8) {
        // Clipboard text is outside data: malformed UTF-8 becomes U+FFFD, and the cut never
        // leaves half of a surrogate pair behind.
        const u32 units = OsStrWideLength(utf8);
        TArray<char16_t> wide;
        wide.SetCount(units + 1);
        OsStrToWide(wide.Ptr(), utf8, units + 1);
        backend->clipboardFree(utf8);
        u32 take = units < maxChars - 1 ? units : maxChars - 1;
        // Only a cut can split a pair. For one letter followed by a two-unit character and
        // maxChars 3, take starts at 2, ends on the high half and drops to 1.
        if (take && take < units && wide[take - 1] >= 0xD800 && wide[take - 1] <= 0xDBFF)
            --take;
        text->Add(wide.Ptr(), take);
    }
    text->Add(u'\0');
    return text->Ptr();
}

void OsClipboardSetText(const char16_t* text) {
    ASSERTMSG(text, "text");
    const OsWinBackend* backend = OsWinGetBackend();
    if (!backend || !backend->clipboardSet)
        return;
    const u32 bytes = OsStrNarrowLength(text) + 1;
    TArray<char> narrow;
    narrow.SetCount(bytes);
    OsStrToNarrow(narrow.Ptr(), text, bytes);
    backend->clipboardSet(narrow.Ptr());
}

int ErrFilterHandle() {
    return 1;
}

bool ErrResetStackGuard(u32 exceptionCode) {
    (void)exceptionCode;
    return false;
}
