// The NPC dialogue: the game view's floating dialog "NPCInteract", opened for a dialogue the
// server sends when the player talks to a character or uses a gadget. It shows the speaker's
// name, the body text, one line per answer (the body's links, then the server's answers) and
// window buttons along its bottom edge. The first answer the player picks goes to the server and
// the page takes no further one; an answer that offers a web page is held until the player's
// answer to that page's prompt. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Game/GmView.h"

// The create parameter is the game view's NpcInteractMsg (who speaks and the body text).

// An answer (the server's 0x100000A1 payload {type, coded text, dialog id, value}).
struct NpcDialogButton {
    u32 type;
    const char16_t* codedText;
    u32 dialogId;
    u32 value;  // the skill of type 27, the web page of type 28
};
enum : u32 {
    GM_NPC_TYPE_WINDOW_BUTTON = 12,
    GM_NPC_TYPE_SKILL = 27,
    GM_NPC_TYPE_WEB = 28,
};
// The answer that closes the dialog; it never reaches the server.
constexpr u32 GM_NPC_DIALOG_ID_CLOSE = 128;

// The dialog's children (every window button is child 1), the page's (every answer line is
// child 1, every link line child 2) and an answer line's.
enum : u32 {
    GM_NPC_CHILD_NAME = 0,
    GM_NPC_CHILD_BUTTON = 1,
    GM_NPC_CHILD_VIEW = 2,
    GM_NPC_PAGE_CHILD_BODY = 0,
    GM_NPC_PAGE_CHILD_ANSWER = 1,
    GM_NPC_PAGE_CHILD_LINK = 2,
    GM_NPC_LINE_CHILD_TEXT = 0,
    GM_NPC_LINE_CHILD_ICON = 1,
    GM_NPC_LINE_CHILD_SKILL = 2,
};

// The icon of a line by its type: none, a large (32 x 32) or small (16 x 16) image of the icon
// art with its normal image at an even index (the hover image follows it), or the skill's image.
enum : u32 {
    GM_NPC_ICON_NONE = 0,
    GM_NPC_ICON_LARGE = 1,
    GM_NPC_ICON_SMALL = 2,
    GM_NPC_ICON_SKILL = 3,
};
struct GmNpcIcon {
    u32 list;
    u32 image;
    bool operator==(const GmNpcIcon&) const = default;
};
GmNpcIcon GmNpcIconOf(u32 type);
// The art: the icons (32 x 32 in 256 x 128, 16 x 16 in 128 x 64) and the lines' backgrounds
// in thirds (32 x 32; lit while the mouse is over the line).
enum : u32 {
    GM_NPC_ART_ICONS_LARGE = 144536,
    GM_NPC_ART_ICONS_SMALL = 144537,
    GM_NPC_ART_LINE = 134696,
    GM_NPC_ART_LINE_LIT = 134698,
};
// The icon type of a link line of the body by its dialog id.
u32 GmNpcLinkIconType(u32 dialogId);

i32 GmNpcInteractProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
