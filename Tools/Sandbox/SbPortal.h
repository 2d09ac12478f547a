// The sandbox's account portal: the service the portal double talks to (PortalWire.h), with
// outcomes scripted per account. It keeps each account's salted digest, never its password,
// and records the game tokens it hands out for the authentication server to check.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Tools/Sandbox/SbServer.h"

struct SbPortalOutcome {
    u32 loginError = 0;     // error of the login notification (42: locked, ...)
    u32 loginCode = 0;      // notification the login answers with: 0, 1 (the secondary step), others
    u32 secondaryValue = 0;  // the secondary step's value
    std::string secondaryCode;  // the code the secondary step must carry (UTF-8); empty: any
    std::vector<std::string> gameAccounts{"Main"};
    u32 accountsError = 0;
    u32 info[2] = {0, 0};  // the two values of the game-account list
    u32 delayMs = 0;       // before the login and accounts answers
};

class CSbPortal {
public:
    CSbPortal() = default;
    ~CSbPortal() { Stop(); }
    CSbPortal(const CSbPortal&) = delete;
    CSbPortal& operator=(const CSbPortal&) = delete;

    // Adds or replaces an account; the password only feeds its digest.
    void SetAccount(const std::string& email, const std::string& password, const SbPortalOutcome& outcome);
    bool Start(u16 port);
    void Stop() { m_server.Stop(); }
    u16 Port() const { return m_server.Port(); }
    CSbServer& Server() { return m_server; }

    // True when the token was handed to that user id (the authentication server's check).
    bool CheckToken(const u8 userId[16], const u8 token[16]);
    // The e-mail an issued token belongs to, or empty.
    std::string TokenAccount(const u8 token[16]);
    u32 TokensIssued();
    // Proofs that did not check.
    u32 BadProofs();

    struct Account {
        std::string email;  // lower-case
        u8 salt[16];
        u8 digest[32];
        u8 userId[16];
        SbPortalOutcome outcome;
    };

private:
    friend class CSbPortalConn;
    std::mutex m_lock;
    std::map<std::string, Account> m_accounts;
    std::map<std::string, std::string> m_tokens;  // token bytes -> email
    u32 m_badProofs = 0;
    u32 m_serial = 0;
    CSbServer m_server;
};
