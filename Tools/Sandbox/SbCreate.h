// The game server's side of character creation, for creation sessions (a travel of the
// creation kind, Tools/Sandbox/SbGc.h): the creation script plays on the session once it is
// keyed (Tools/Sandbox/Road/Create.txt on the road: the instance is ready, 0x189), and the
// session's requests are answered as a server would:
//   0x5f {chapter, profession}  0xb6 {the creation agent, the profession, 0, 0}: the agent takes it
//                               (a profession outside 1..10 reads as 1); then the profession's
//                               starter items: the last profession's destroyed (0x15c {0, old}),
//                               the new ones made (0x15d) and equipped in the player inventory's
//                               equipment bag (0x13d; the script makes inventory and bag), and
//                               each one's item update (0x15c {id, id})
//   0x83 {item slot, colour}    the item the session's profession wears there, dyed that colour
//                               (0x15d), and its item update; nothing for an empty slot
//   0x8a {name, appearance}     0x187 {the new character's key, its name, the start map, a
//                               version-6 summary of the appearance}, and the character joins
//                               the account of the session (its preamble's account id) in the
//                               login's list, so that playing it and the next login find it;
//                               a name the account holds already, or an account the login does
//                               not know, is refused with 0x18a {25}; a creation script that
//                               answers 0x8a itself (say, "on 0x8a send 0x18a 104") is left to
//                               do so, and nothing is created
#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "Base/Rtl/Types.h"

class CSbGcServer;
class CSbLogin;

constexpr u32 SB_CREATE_AGENT = 100;    // the agent the creation script makes the player's
constexpr u32 SB_CREATE_NAME_TAKEN = 25;
constexpr u32 SB_CREATE_MAP = 6;        // where a new character starts
constexpr u32 SB_CREATE_INVENTORY = 1, SB_CREATE_EQUIP_BAG = 16;  // as Road/Create.txt makes them

// A starter item: its id, the item equipment slot it is worn in and its item type. Their model
// file is 0: nothing to download.
struct SbStarterItem {
    u32 id, itemSlot, type;
};
constexpr u32 SB_STARTER_ITEMS = 2;
// The starter items of a profession (1..10): a weapon in the main hand and a torso piece.
void SbCreateStarterItems(u32 profession, SbStarterItem out[SB_STARTER_ITEMS]);

class CSbCreate {
public:
    // Serves creation sessions on the server, adding characters to the login's accounts.
    CSbCreate(CSbGcServer* server, CSbLogin* login);
    CSbCreate(const CSbCreate&) = delete;
    CSbCreate& operator=(const CSbCreate&) = delete;
    // Characters created so far.
    u32 Created() const;

private:
    CSbGcServer* m_server;
    CSbLogin* m_login;
    std::atomic<u32> m_created{0};
    std::mutex m_lock;
    std::map<u32, u32> m_professions;  // by connection: the profession last asked for
};

// The version-6 summary of a new character of the appearance word.
void SbCreateSummary(u32 appearance, u8 out[37]);
