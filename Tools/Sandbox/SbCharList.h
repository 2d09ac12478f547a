// The sandbox authentication server's character list: the requests a logged-in account makes
// about its characters, answered on the account as the login keeps it, so that every change
// holds over the account's later logins.
//   7  delete (name)                     3 {result}
//   10 play (name)                       17 {the character's id}, 8 {territory, game server}, 3
//   9  store the summary (name, blob)    3 {result}
//   55 paid rename, 42 free rename       3 {result}; a paid one counts as a rename used (the
//      (old name, new name)                login reply's second word)
//   53 account status                    38 {the account's status}, 3
// A name no character has is refused with SB_CHAR_UNKNOWN, a new name another character has
// (letter case aside) with SB_CHAR_NAME_TAKEN, an empty one with SB_CHAR_NO_NAME. The game server is the one the sandbox serves
// beside the authentication server: the address the host table gives the authentication
// server's name, else 127.0.0.1, on the sandbox's port.
#pragma once

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Rtl/Types.h"

class CSbGcConn;
struct SbGcRequest;
struct SbLoginAccount;

constexpr u32 SB_CHAR_NAME_TAKEN = 22;  // the client's error box names the name taken
constexpr u32 SB_CHAR_UNKNOWN = 212;
constexpr u32 SB_CHAR_NO_NAME = 213;

// Whether the request is one of the character list's.
bool SbCharListHandles(const SbGcRequest& request);
// Answers a character-list request of the logged-in account (edited in place).
void SbCharListAnswer(CSbGcConn& conn, const SbGcRequest& request, SbLoginAccount* account, u16 port);
// Where the sandbox's game server is, on the port.
NetAddress SbCharListGameServer(u16 port);
