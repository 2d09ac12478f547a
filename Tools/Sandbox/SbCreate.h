// The game server's side of character creation, for creation sessions (a travel of the
// creation kind, Tools/Sandbox/SbGc.h): the creation script plays on the session once it is
// keyed (Tools/Sandbox/Road/Create.txt on the road: the instance is ready, 0x189), and the
// session's requests are answered as a server would:
//   0x5f {chapter, profession}  0xb6 {the creation agent, the profession, 0, 0}: the agent takes it
//                               (a profession outside 1..10 reads as 1)
//   0x8a {name, appearance}     0x187 {the new character's key, its name, the start map, a
//                               version-6 summary of the appearance}, and the character joins
//                               the account of the session (its preamble's account id) in the
//                               login's list, so that playing it and the next login find it;
//                               a name the account holds already, or an account the login does
//                               not know, is refused with 0x18a {25}
#pragma once

#include <atomic>

#include "Base/Rtl/Types.h"

class CSbGcServer;
class CSbLogin;

constexpr u32 SB_CREATE_AGENT = 100;    // the agent the creation script makes the player's
constexpr u32 SB_CREATE_NAME_TAKEN = 25;
constexpr u32 SB_CREATE_MAP = 6;        // where a new character starts

class CSbCreate {
public:
    // Serves creation sessions on the server, adding characters to the login's accounts.
    CSbCreate(CSbGcServer* server, CSbLogin* login);
    CSbCreate(const CSbCreate&) = delete;
    CSbCreate& operator=(const CSbCreate&) = delete;
    // Characters created so far.
    u32 Created() const;

private:
    CSbLogin* m_login;
    std::atomic<u32> m_created{0};
};

// The version-6 summary of a new character of the appearance word.
void SbCreateSummary(u32 appearance, u8 out[37]);
