// What the game view shows over its whole area or in its HUD's queues for a short while: the
// coloured flash (the screen overlay), and the items of the "Hint", "NotifyText" and "Blurb"
// queues. Each queue item tells its queue about itself (UiPlacement's notifications) and shows
// when the queue makes it the active one. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// The overlay: a full-frame quad of one colour; its create parameter points to the ARGB colour.
// It lets clicks through; the game view fades it out and it goes with the fade.
i32 GmOverlayProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The hint: the words of UI_MSG_HINT {code, coded text, picture file id (0 none), duration in ms
// (0: from the text's length), hint id}. Hint ids 6 to 13 show the skill of that skill-bar slot.
enum : u32 { GM_HINT_CODE, GM_HINT_TEXT, GM_HINT_PICTURE, GM_HINT_MS, GM_HINT_ID, GM_HINT_WORDS };
constexpr u32 GM_HINT_ID_SKILL_FIRST = 6, GM_HINT_ID_SKILL_LAST = 13;
i32 GmHintProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The notification: the words {coded text} (an empty text is refused: the item leaves its
// queue at once). It shows for its reading time plus one second, at least 4 s.
i32 GmNotifyTextProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The blurb: the character client's tip lines as a bulleted list, shown 21 s and again when a
// line comes; created once by the game view (no create parameter).
i32 GmBlurbProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
