// Socket addresses and asynchronous host-name lookup on the "ExeLookup" thread.
#pragma once

#include "Base/Rtl/Types.h"

// The 24-byte IPv4 socket address, the same bytes wherever it is stored, hashed or compared.
struct NetAddress {
    u16 family;  // 2
    u16 port;    // network byte order
    u32 addr;    // network byte order
    u8 zero[16];
};
static_assert(sizeof(NetAddress) == 24);

constexpr u32 NET_ADDRESS_FAMILY_IPV4 = 2;

// Called on the lookup thread with the record's name and the addresses found (none, and a
// null array, when the lookup failed or was cancelled); the array lives for the call only.
using ExeLookupProc = void (*)(uintptr_t param, const char16_t* name, u32 count, const NetAddress* addrs);

bool ExeAddrFromString(NetAddress* addr, const char16_t* str, u32 defaultPort);
u32 ExeAddrToString(const NetAddress* addr, char16_t* str, u32 chars, u32 format);
int ExeAddrCompare(const NetAddress* a, const NetAddress* b);
bool ExeAddrEqualHost(const NetAddress* a, const NetAddress* b);
u32 ExeAddrGetPort(const NetAddress* addr);
void ExeAddrSetPort(u32 port, NetAddress* addr);

// Starts a lookup of name (which may end in ":port"); *cancelId receives its cancel id.
void ExeAddrLookup(u32* cancelId, ExeLookupProc lookupProc, const char16_t* name, u32 defaultPort,
                   uintptr_t param);
// Cancels the running lookups of the procedure (all of them with id 0); each still
// completes, with no addresses.
void ExeAddrLookupCancel(ExeLookupProc lookupProc, u32 cancelId);
void ExeAddrShutdown(u32 timeoutMs);

// Test table: names found here resolve to its addresses (none = the name is unknown) after
// its delay, without asking the system.
struct ExeAddrTestEntry {
    const char16_t* name;
    u32 delayMs;
    u32 count;
    u32 addrs[4];  // host byte order
};
void ExeAddrSetTestTable(const ExeAddrTestEntry* entries, u32 count);
