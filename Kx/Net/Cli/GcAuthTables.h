// The receive handlers of the two channels, spread over the client's files by family (the
// messages themselves are described in Net/Proto).
#pragma once

#include "Kx/Net/Cli/GcInternal.h"
#include "Net/Proto/Proto.h"

constexpr i32 GC_AUTH_CHANNEL = PROTO_AUTH_CHANNEL;
constexpr i32 GC_GAME_CHANNEL = PROTO_GAME_CHANNEL;

// Receive handlers of the request families (GcChar.cpp, GcTravel.cpp, GcFriend.cpp).
u32 GcRecvCharacterEntry(const void* msg, void* session);   // 7
u32 GcRecvTravel(const void* msg, void* session);           // 9
u32 GcRecvDistrictCounts(const void* msg, void* session);   // 26
u32 GcRecvFriendNotice(const void* msg, void* session);     // 10
u32 GcRecvFriendPush(const void* msg, void* session);       // 11
u32 GcRecvTextNotice(const void* msg, void* session);       // 12
u32 GcRecvTextPair(const void* msg, void* session);         // 13 (and game 14)
u32 GcRecvStoredMessage(const void* msg, void* session);    // 16 and 18
u32 GcRecvStoredEnd(const void* msg, void* session);        // 19
u32 GcRecvNotice(const void* msg, void* session);           // 32 and 33
// The login's replies and the account unlock sets (GcLogin.cpp).
u32 GcRecvEmailStatus(const void* msg, void* session);      // 20
u32 GcRecvAccountData(const void* msg, void* session);      // 22
u32 GcRecvAccountUnlocks(const void* msg, void* session);   // 24
u32 GcRecvLoginResult(const void* msg, void* session);      // 27
u32 GcRecvExtraData(const void* msg, void* session);        // 34
u32 GcRecvStoreValue(const void* msg, void* session);       // 28
u32 GcRecvStoreListEnd(const void* msg, void* session);     // 29
u32 GcRecvStoreTotals(const void* msg, void* session);      // 30
u32 GcRecvStorePrices(const void* msg, void* session);      // 31
u32 GcRecvStoreListEntry(const void* msg, void* session);   // 35
u32 GcRecvStoreQuery(const void* msg, void* session);       // 36
u32 GcRecvAccountStatus(const void* msg, void* session);    // 38
// The play request's id from a login reply (17).
void GcPlaySetCharacterId(CGcTransaction* t, const u8 id[16]);
