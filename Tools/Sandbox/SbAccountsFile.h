// Scripted accounts for thv-sandbox (--accounts FILE): each line one account that the portal
// and the authentication server know besides the built-in road account, scripted as a path of
// the login needs. The file is outside data: read within its limits, and refused whole, with
// its line and fault, when anything in it is not understood.
//   # a comment; blank lines are skipped
//   <e-mail> <password> [<key>=<value> ...]
// The e-mail holds an at sign (at most 63 characters, no blanks); the password is 1 to 100
// printable characters without blanks. An account starts as the road account is scripted (one
// character "Rowan Ash" with a version-6 summary, four slots, licence version 24 accepted, a
// validated address, a successful result, one game account "Main") and the keys change it:
//   portal-error=N     the portal refuses the login with error N (42: locked)
//   portal-code=N      the notification the portal answers the login with (1: a second step)
//   secondary=N        the value the second step asks for
//   game-accounts=A,B  the portal account's game accounts ("-": none)
//   accounts-error=N   the error of the game-account list
//   delay-ms=N         the portal holds its login and list answers back (at most 600000)
//   territory=N        the login territory of the reply
//   licence=N          the licence version the account accepted last (0..255)
//   email-status=N     the e-mail validation status (2 returned, 3 rejected)
//   slots=N            the character slots
//   result=N           the authentication server's final result (8, 3039, ...)
//   matrix=A,B,C       a matrix card is asked, with these three challenge words
//   characters=A,B     the characters' names ("-": none; "_" stands for a blank)
//   summaries=H,H      the characters' summary blobs in order, in hex (at most 64 bytes; "-":
//                      none); fewer than the characters leave the others' as they are
//   statuses=N,N       the characters' statuses in order (107: must be renamed before play)
//   items=ID:N,...     the account's items (1: extra character slots, 89: paid renames bought)
//   renames-used=N     the paid renames used (the login reply's second word)
//   account-status=N   the answer to the account-status request (the store offer's flags)
//   unlocks=N          the account's first set of unlocks (bit 0: it owns the first campaign)
// Numbers are decimal or 0x hex and fit 32 bits. At most 32 accounts, lines of at most 512
// bytes; an e-mail named twice, or the road account's, is refused.
#pragma once

#include <string>
#include <vector>

#include "Tools/Sandbox/SbLogin.h"
#include "Tools/Sandbox/SbPortal.h"

struct SbScriptedAccount {
    std::string email;  // lower-case
    std::string password;
    SbPortalOutcome portal;
    SbLoginAccount login;
};

constexpr u32 SB_ACCOUNTS_MAX = 32;
constexpr u32 SB_ACCOUNTS_LINE_MAX = 512;
constexpr u32 SB_ACCOUNTS_FILE_MAX = 65536;
// The road account, built in.
constexpr const char* SB_ROAD_EMAIL = "player@thornvale.example";
constexpr const char* SB_ROAD_PASSWORD = "sandbox";

// The road account as thv-sandbox scripts it; scripted accounts start from it.
SbLoginAccount SbRoadLoginAccount();

// False with "line N: <fault>" in *error; *out is then empty.
bool SbAccountsParse(const std::string& text, std::vector<SbScriptedAccount>* out, std::string* error);
bool SbAccountsLoad(const char* path, std::vector<SbScriptedAccount>* out, std::string* error);
// Wipes the passwords and empties the list.
void SbAccountsWipe(std::vector<SbScriptedAccount>* accounts);
