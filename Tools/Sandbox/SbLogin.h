// The sandbox authentication server's login: message 56 with the portal's game token checked
// against the sandbox portal, answered from a script per account with the characters (7), the
// login reply (17), the e-mail status (20), the account's stored data block (22), extra data
// (34, when scripted) and the final result (27). The stored block is the last one the account
// uploaded (or one a test seeds), kept with the server's accounts; a login binds its
// connection to the account, so that its uploads land there, and a logout (13) unbinds it. A
// licence accepted on a bound connection (38) is recorded: the account's later login replies
// carry that version as the accepted one. A bound connection's requests about the account's
// characters are answered on the account (Tools/Sandbox/SbCharList.h).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Tools/Sandbox/SbGc.h"

class CSbPortal;

// The final result of a login whose token does not check.
constexpr u32 SB_LOGIN_REFUSED = 21;

struct SbLoginCharacter {
    std::u16string name;
    u8 id[16] = {};
    u32 value = 0;
    std::string summary;  // at most 64 bytes
};

struct SbLoginAccount {
    std::vector<SbLoginCharacter> characters;
    u32 territory = 0;
    u32 second = 0;
    u64 unlockA = 0;
    u64 unlockB = 0;
    u8 accountId[16] = {};
    u8 characterId[16] = {};
    u32 accountValue = 0;
    std::vector<u32> items;  // {u16 id, u16 count}, at most 50, in the server's order
    u32 replyByte = 0;
    u32 slots = 0;
    u32 emailStatus = 0;
    bool extra = false;  // send message 34
    u8 extraBytes[12] = {};
    u32 final1 = 0;
    u32 final2 = 0;
    u32 result = 0;
    u32 accountStatus = 0;  // the answer to the account-status request (53)
    // The account's requests once logged in (CSbAccounts answers them), set at each login:
    std::u16string accountCode;  // the one account code (50) taken, as the 10-unit field holds it
                                 // (a matrix card's answer); empty: any code
};

class CSbLogin {
public:
    // Answers on the server's authentication channel; tokens are checked with the portal.
    CSbLogin(CSbGcServer* server, CSbPortal* portal);
    CSbLogin(const CSbLogin&) = delete;
    CSbLogin& operator=(const CSbLogin&) = delete;

    // The script of the account with that e-mail (the portal account's, lower-case).
    void SetAccount(const std::string& email, const SbLoginAccount& account);
    // The account as it stands now (its characters changed by the requests); false when none.
    bool Account(const std::string& email, SbLoginAccount* out);
    // A new character of the account whose id is given (a game session's account): false when
    // no account has the id, when the name is empty or another character of the account has it
    // (letter case aside); the character keeps its place at the list's end.
    bool AddCharacter(const u8 accountId[16], const SbLoginCharacter& character);
    // The account's stored data block (sent in message 22 at its next login).
    void SetAccountData(const std::string& email, const std::string& data);
    std::string AccountData(const std::string& email);
    // The account logged in on a connection, or empty.
    std::string AccountOf(u32 connId);
    u32 Logins();
    u32 Refused();
    // The licence version the account accepted last (message 38), 0 when none.
    u32 AcceptedLicence(const std::string& email);
    u32 LicenceAcceptances();

private:
    bool OnRequest(CSbGcConn& conn, const SbGcRequest& request);
    // A logout or a licence acceptance on a connection.
    bool OnSessionRequest(const SbGcRequest& request);
    // A request about the characters of the connection's account.
    bool OnCharacterRequest(CSbGcConn& conn, const SbGcRequest& request);

    CSbGcServer* m_server;
    CSbPortal* m_portal;
    std::mutex m_lock;
    std::map<std::string, SbLoginAccount> m_accounts;
    std::map<u32, std::string> m_connAccounts;
    std::map<std::string, u32> m_licences;  // e-mail -> accepted version
    u32 m_acceptances = 0;
    u32 m_logins = 0;
    u32 m_refused = 0;
};
