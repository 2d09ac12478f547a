// The vendor window: the one floating window (dialogs DLG_VENDOR and DLG_VENDOR_NPC_INTERACT)
// through which the player uses the services a character offers, one tab page per service. The
// character client broadcasts one service record per service (UI_MSG_INTERACT_OPEN); the game
// view opens the window and hands it each record with VN_FRAME_MSG_ADD_SERVICE. Every page keeps
// at most one request outstanding and acts only on the answers for its own service. Event
// thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// The services, each a byte on the wire; 7 has no page.
enum : u32 {
    VN_SERVICE_ACCT_NAME_SET = 0,
    VN_SERVICE_BUY = 1,
    VN_SERVICE_COLLECT = 2,
    VN_SERVICE_CRAFT = 3,
    VN_SERVICE_CUSTOMIZE = 4,
    VN_SERVICE_GUILD_ADD_SERVICE = 5,
    VN_SERVICE_GUILD_ADJUST_FACTION = 6,
    VN_SERVICE_NONE = 7,
    VN_SERVICE_GUILD_REGISTER = 8,
    VN_SERVICE_GUILD_TABARD = 9,
    VN_SERVICE_LEARN_SKILL = 10,
    VN_SERVICE_SELL = 11,
    VN_SERVICE_TRADE_BUY = 12,
    VN_SERVICE_TRADE_SELL = 13,
    VN_SERVICE_UNLOCK_HERO = 14,
    VN_SERVICE_UNLOCK_ITEM = 15,
    VN_SERVICE_UNLOCK_SKILL = 16,
    VN_SERVICES = 17,
};

// One offered service, read from the record's pointer-sized words: the service, the agent that
// offers it, a service value, whether it opens a new conversation, and the whole record (words 4
// and on are the service's own, read only by its page).
struct VnServiceDesc {
    u32 service;
    u32 agentId;
    u32 value;
    u32 newDialog;
    const uintptr_t* words;
    u32 wordCount;
};
constexpr u32 VN_SERVICE_COMMON_WORDS = 4;

// Reads a record of the character client. A record shorter than its common words, or whose
// service has no page (7, 17 and above), is refused (logged) and false returned.
bool VnServiceRead(const uintptr_t* words, uintptr_t count, VnServiceDesc* out);
// Word n of the record (n from 4), or 0 past its end.
uintptr_t VnServiceWord(const VnServiceDesc& desc, u32 n);
// Guild registration and tabard need the big window.
bool VnServiceIsBig(u32 service);

// The window: control message VN_FRAME_MSG_ADD_SERVICE (wparam: const VnServiceDesc*, read
// during the call) adds the service's page as the next tab.
constexpr u32 VN_FRAME_MSG_ADD_SERVICE = 70;
i32 VnFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The text id of a refused transaction's error code for a service.
u32 VnTransactionErrorText(u32 service, u32 error);
