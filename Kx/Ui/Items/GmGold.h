// Money on the screen: the gold control (an amount in platinum and gold with coin icons, red
// while the player cannot afford it, whose coins drag the carried or stored gold away), the gold
// entry (two boxes with spinners that take an amount between a minimum and a maximum, which may
// follow the player's gold) and the gold amount dialog around one entry. Amounts are unsigned
// counts of gold coins, shown as platinum (amount / 1000) and gold (amount % 1000). Event
// thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 GOLD_CARRIED_MAX = 100000;
constexpr u32 GOLD_ACCOUNT_MAX = 1000000;

// ---- Gold control (GmGoldProc, no create parameter) -------------------------------------
enum : u32 {
    GOLD_STYLE_ALIGN_LEFT = 0x1000,       // parts from the left edge; else they end at the right
    GOLD_STYLE_SHOW_PLATINUM = 0x2000,    // platinum shown below 1,000 too
    GOLD_STYLE_NO_DRAG = 0x4000,          // the coins drag nothing
    GOLD_STYLE_CARRIED = 0x8000,          // shows (and drags) the carried gold
    GOLD_STYLE_ACCOUNT = 0x10000,         // shows (and drags) the stored gold
    GOLD_STYLE_AFFORD = 0x20000,          // red while the amount exceeds the carried gold
    GOLD_STYLE_AFFORD_ACCOUNT = 0x40000,  // red while it exceeds carried and stored gold together
    GOLD_STYLE_SINGLE_AMOUNT = 0x80000,   // one number, the gold coin and a label
};
constexpr u32 GOLD_MSG_SET_AMOUNT = 70;  // wparam: the amount
// To the parent when a drag of its gold ends; data: the drag-end record (FrameDragMsg).
constexpr u32 GOLD_NOTIFY_DRAG_END = 6;
i32 GmGoldProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Gold entry (GmGoldEditProc, no create parameter) -----------------------------------
enum : u32 {
    GOLD_EDIT_STYLE_DEPOSIT = 0x1000,   // maximum: GmGoldDepositHeadroom
    GOLD_EDIT_STYLE_WITHDRAW = 0x2000,  // maximum: GmGoldWithdrawHeadroom
    GOLD_EDIT_STYLE_CARRIED = 0x4000,   // maximum: the carried gold
};
enum : u32 {
    GOLD_EDIT_MSG_TRACK = 70,      // wparam: follow the gold (non-zero) or not
    GOLD_EDIT_MSG_GET_VALUE = 71,  // lparam: u32*
    GOLD_EDIT_MSG_GET_MAX = 72,    // lparam: u32*
    GOLD_EDIT_MSG_SET_VALUE = 73,  // wparam: the value, held within [min, max]
    GOLD_EDIT_MSG_SET_TO_MAX = 74,
    GOLD_EDIT_MSG_SET_MAX = 75,  // wparam
    GOLD_EDIT_MSG_SET_MIN = 76,  // wparam
};
enum : u32 {
    GOLD_EDIT_NOTIFY_VALUE = 6,      // data: the new value
    GOLD_EDIT_NOTIFY_MAX = 7,        // data: the new maximum (the player's gold changed)
    GOLD_EDIT_NOTIFY_BELOW_MIN = 8,  // the new maximum is below the minimum
};
i32 GmGoldEditProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Gold amount dialog (GmGoldSplitProc, created with the dialog class added) -------------
// Style GOLD_EDIT_STYLE_DEPOSIT or _WITHDRAW gives its entry that style, else the entry takes
// at most the carried gold. OK notifies the owner GOLD_SPLIT_NOTIFY_CHOSEN with the amount and
// destroys the dialog.
struct GmGoldSplitParam {
    const char16_t* promptText;  // coded
    const char16_t* okText;      // coded
};
constexpr u32 GOLD_SPLIT_NOTIFY_CHOSEN = 6;  // data: the amount
i32 GmGoldSplitProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// How much carried gold may go into storage, and how much stored gold may be taken out.
u32 GmGoldDepositHeadroom();
u32 GmGoldWithdrawHeadroom();
