// The guild transactions: every request of the guild windows gets an id and a record here, goes
// out through the guild client, and its answer (UI_MSG_GUILD_RESULT {id, code}) tells the player
// the outcome: a chat line on success, an error box on failure. The manager lives with the guild
// context, not with a window, so an answer that comes after the window closed is still shown.
// Pages keep the id of their own transaction in flight and watch the same answer.
//
// Event thread only.
#pragma once

#include "Base/Rtl/Types.h"

// Transaction types; the comment names the request and its operand.
enum GuildTransactionType : u32 {
    GUILD_TRANSACTION_NONE = 0,
    GUILD_TRANSACTION_DEMOTE = 1,               // 0xB2, member name
    GUILD_TRANSACTION_HAND_OVER = 2,            // 0xB3, member name
    GUILD_TRANSACTION_DISBAND = 3,              // 0xBA, none (the leader leaves)
    GUILD_TRANSACTION_ALLIANCE_ACCEPT = 4,      // 0xB5, invitation index
    GUILD_TRANSACTION_JOIN_ACCEPT = 5,          // 0xB5, invitation index
    GUILD_TRANSACTION_ALLIANCE_INVITE = 6,      // 0xB4 kind 0, guild name
    GUILD_TRANSACTION_DECLINE = 7,              // 0xB6, invitation index (alliance or guest)
    GUILD_TRANSACTION_JOIN_DECLINE = 8,         // 0xB6, invitation index
    GUILD_TRANSACTION_GUEST_INVITE = 9,         // 0xB4 kind 1, character name
    GUILD_TRANSACTION_MEMBER_INVITE = 10,       // 0xB4 kind 2, character name
    GUILD_TRANSACTION_GUEST_REMOVE = 11,        // 0xB7, member name
    GUILD_TRANSACTION_ALLIANCE_REMOVE = 12,     // 0xB8, guild index
    GUILD_TRANSACTION_KICK = 13,                // 0xB9, member name
    GUILD_TRANSACTION_ALLIANCE_LEAVE = 14,      // 0xBB, none
    GUILD_TRANSACTION_LEAVE = 15,               // 0xBA, none
    GUILD_TRANSACTION_PROMOTE = 16,             // 0xBC, member name
    GUILD_TRANSACTION_ALLIANCE_CANCEL = 17,     // 0xBE kind 0, guild name
    GUILD_TRANSACTION_MEMBER_CANCEL = 18,       // 0xBE kind 2, member name
    GUILD_TRANSACTION_ANNOUNCEMENT = 19,        // 0xBD, the message of the day's text
    GUILD_TRANSACTIONS = 20,
};

// The operand name kept for the outcome texts, terminator included.
constexpr u32 GUILD_TRANSACTION_NAME_UNITS = 32;

// The success line's channel in the chat log, the sound of a joined guild.
constexpr u32 GUILD_TRANSACTION_CHAT_CHANNEL = 10;
constexpr u32 GUILD_TRANSACTION_JOIN_SOUND = 134892;

// Created and destroyed with the guild context; pending records die with the manager.
void GuildTransactionMgrCreate();
void GuildTransactionMgrDestroy();

// Starts a transaction: operand is the name string, the invitation index or the guild index the
// type takes (0 for the types without one); name is the text the outcome shows (may be null).
// Answers the id while the answer is awaited, or 0 when the guild client answered during the
// call (its own rank or invitation check refused it; the box is already shown).
u32 GuildTransactionStart(u32 type, uintptr_t operand, const char16_t* name);

// An answer {id, code (0 success)}; an id without a record changes nothing.
void GuildTransactionComplete(u32 id, u32 code);

// The coded text an answer of the type shows: the success line (null for a type without one)
// or the error box's text.
const char16_t* GuildTransactionSuccessText(u32 type, const char16_t* name);
const char16_t* GuildTransactionErrorText(u32 type, u32 code, const char16_t* name);

// The ids awaiting an answer, in the records' order (tests).
u32 GuildTransactionPendingCount();
bool GuildTransactionIsPending(u32 id);
