// Between the NPC dialogue's frames: the answer record an answer line raises, the page's
// notifications and messages, and the procedures of the page and the answer line.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Social/Quest/GmNpcDialog.h"

// What a chosen line raises (its notification GM_NPC_LINE_NOTIFY_CHOSEN, data: the record).
struct GmNpcChoiceRecord {
    u32 type;
    u32 dialogId;
    u32 value;
};
enum : u32 {
    GM_NPC_LINE_NOTIFY_CHOSEN = FRAME_NOTIFY_EX,
};
// The page tells the dialog (through the view) that the close answer was chosen, and asks it
// for a window button (data: const NpcDialogButton*).
enum : u32 {
    GM_NPC_PAGE_NOTIFY_CLOSE = FRAME_NOTIFY_EX,
    GM_NPC_PAGE_NOTIFY_BUTTON = 7,
};
// The dialog hands a pressed window button's answer to the page (wparam: the dialog id).
enum : u32 {
    GM_NPC_PAGE_MSG_ANSWER = FRAME_MSG_EX,
};

// Create parameter: const NpcInteractMsg*.
i32 GmNpcDialogPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Create parameter: const NpcDialogButton*.
i32 GmNpcChoiceProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
