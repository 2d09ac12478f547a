// The sandbox authentication server's accounts: each known by its lower-cased e-mail, holding
// only the credential digest that stands for its password, and the last account data block
// uploaded for it (login replies carry it back). Account requests are answered here: creation
// (its digest checked against what a test expects), e-mail and password changes (their proofs
// checked against the held digest and the session's challenge), password reset, another
// validation e-mail, the account data upload and account codes.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

class CSbGcConn;
struct SbGcRequest;

// Results of refused requests (the client passes them through).
constexpr u32 SB_ACCOUNT_EXISTS = 201;
constexpr u32 SB_ACCOUNT_BAD_DIGEST = 202;
constexpr u32 SB_ACCOUNT_NO_ACCOUNT = 203;  // the session speaks for no account
constexpr u32 SB_ACCOUNT_BAD_PROOF = 204;
constexpr u32 SB_ACCOUNT_UNKNOWN_EMAIL = 205;
constexpr u32 SB_ACCOUNT_BAD_UPLOAD = 206;
constexpr u32 SB_ACCOUNT_BAD_CODE = 207;
constexpr u64 SB_ACCOUNT_UNLOCK_A = 0x0102030405060708ull;  // given to a new account
constexpr u64 SB_ACCOUNT_UNLOCK_B = 0x1112131415161718ull;
constexpr u32 SB_ACCOUNT_DATA_MAX = 2048;

struct SbAccount {
    std::u16string email;
    u8 digest[20] = {};
    std::string data;      // the last uploaded block
    u32 uploads = 0;       // uploads completed
    u32 resets = 0;        // password resets asked
    u32 validations = 0;   // validation e-mails asked
    std::vector<std::u16string> codes;  // account codes received, as decoded
    std::u16string expectedCode;        // the one code taken; empty: any
};

// What one authentication connection knows of its account (guarded by the connection).
struct SbAccountSession {
    std::u16string email;  // the account it speaks for (creation or a login sets it)
    u32 challenge = 0;     // the greeting's challenge
    bool uploading = false;
    u32 uploadTrans = 0;
    u32 uploadTotal = 0;
    std::string upload;
};

class CSbAccounts {
public:
    // An account with the digest of its password (GmCredentialDigest of e-mail and password).
    void Add(const std::u16string& email, const u8 digest[20]);
    // A creation of the e-mail must carry this digest.
    void ExpectCreate(const std::u16string& email, const u8 digest[20]);
    bool Get(const std::u16string& email, SbAccount* out);
    // The account's last uploaded block (empty when none or no such account).
    std::string Data(const std::u16string& email);
    // Sets the block, adding the account (without a password digest) when it is known only
    // through the portal.
    void SetData(const std::u16string& email, const std::string& data);
    // Adds an account known only through the portal (no password digest), when it is absent.
    void Ensure(const std::u16string& email);
    // The account code the account's sessions must send (others are refused with
    // SB_ACCOUNT_BAD_CODE); empty: any code is taken.
    void ExpectCode(const std::u16string& email, const std::u16string& code);

    // Answers an account request of the session; false when the request is not one.
    bool Answer(CSbGcConn& conn, SbAccountSession& session, const SbGcRequest& request);

private:
    // The account of the e-mail, added without a password digest when absent; under m_lock.
    SbAccount& EnsureLocked(const std::u16string& email);

    std::mutex m_lock;
    std::map<std::u16string, SbAccount> m_accounts;
    std::map<std::u16string, std::string> m_expected;  // e-mail -> digest
};

std::u16string SbLower(const std::u16string& text);
// A text field of a decoded request (terminated by the decoder), read on.
std::u16string SbReadText(class CMsgReader& r, u32 units);
