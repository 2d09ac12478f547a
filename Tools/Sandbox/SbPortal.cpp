/*
 * Serves a line-based login dialogue: LOGIN draws a challenge, PROOF answers it, SECOND completes
 * an optional second step, and ACCOUNTS and TOKEN follow a login. CSbPortalConn::OnData cuts the
 * stream into lines and words, and Handle runs each request against the connection's flags and the
 * portal's shared maps. The flags enforce the order of calls. CSbPortal's m_lock guards accounts,
 * tokens and counters, since connections and outside callers such as CheckToken share them.
 */
#include "Tools/Sandbox/SbPortal.h"

#include <openssl/rand.h>

#include <cstring>
#include <sstream>

#include "Base/Crypt/CryptSha.h"
#include "Base/Crypt/CryptWipe.h"
#include "Platform/Portal/Portal.h"
#include "Tools/PortalDouble/PortalWire.h"

class CSbPortalConn : public CSbConn {
public:
    explicit CSbPortalConn(CSbPortal* portal) : m_portal(portal) {}
    void OnData(const u8* data, u32 bytes) override;

private:
    void Answer(const std::string& line) {
        std::string out = line + "\n";
        Send(out.data(), (u32)out.size());
    }
    void Handle(const std::vector<std::string>& words);

    CSbPortal* m_portal;
    // Bytes of the line still being received, kept between OnData calls.
    std::string m_line;
    std::string m_account;  // the account this session asked for
    u8 m_nonce[16] = {};
    // Set by LOGIN and spent by the next PROOF.
    bool m_challenged = false;
    bool m_loggedIn = false;
    bool m_secondPending = false;
};

namespace {

// Unknown accounts get a salt all the same, so that a probe cannot tell them apart.
void UnknownSalt(const std::string& email, u8 salt[16]) {
    // Hashing the address yields the same salt on each request, as a stored account's does; a
    // random one would change from one LOGIN to the next.
    CptSha256 sha;
    u8 digest[32];
    CryptSha256Init(&sha);
    CryptSha256Update(&sha, "unknown", 7);
    CryptSha256Update(&sha, email.data(), (u32)email.size());
    CryptSha256Final(&sha, digest);
    memcpy(salt, digest, 16);
}

// Builds the notification line: NotifyLine(1, 0, 7, 250) gives "N 1 0 7 250".
std::string NotifyLine(u32 code, u32 error, u32 value, u32 delayMs) {
    return "N " + std::to_string(code) + " " + std::to_string(error) + " " + std::to_string(value) + " " +
           std::to_string(delayMs);
}

}  // namespace

// Salt and user id are the two halves of one SHA-256 over "salt" and the lower-case address.
// Replacing an account therefore keeps its user id, and tokens issued earlier still match it. The
// map key is lower-case too, which is how LOGIN looks it up.
void CSbPortal::SetAccount(const std::string& email, const std::string& password, const SbPortalOutcome& outcome) {
    std::lock_guard<std::mutex> hold(m_lock);
    Account account{};
    account.email = PortalWire::Lower(email);
    CptSha256 sha;
    u8 seed[32];
    CryptSha256Init(&sha);
    CryptSha256Update(&sha, "salt", 4);
    CryptSha256Update(&sha, account.email.data(), (u32)account.email.size());
    CryptSha256Final(&sha, seed);
    memcpy(account.salt, seed, 16);
    memcpy(account.userId, seed + 16, 16);
    PortalWire::Digest(account.salt, account.email, password, account.digest);
    account.outcome = outcome;
    m_accounts[account.email] = account;
}

bool CSbPortal::Start(u16 port) {
    return m_server.Start(port, [this] { return std::make_unique<CSbPortalConn>(this); });
}

// Goes from token to address to account, then compares user ids. A check does not consume the
// token, so it can be repeated. The key string is built with an explicit length of 16 because a
// random token may contain zero bytes.
bool CSbPortal::CheckToken(const u8 userId[16], const u8 token[16]) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_tokens.find(std::string((const char*)token, 16));
    if (it == m_tokens.end())
        return false;
    auto account = m_accounts.find(it->second);
    return account != m_accounts.end() && !memcmp(account->second.userId, userId, 16);
}

std::string CSbPortal::TokenAccount(const u8 token[16]) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_tokens.find(std::string((const char*)token, 16));
    return it == m_tokens.end() ? std::string() : it->second;
}

u32 CSbPortal::TokensIssued() {
    std::lock_guard<std::mutex> hold(m_lock);
    return (u32)m_tokens.size();
}

u32 CSbPortal::BadProofs() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_badProofs;
}

void CSbPortalConn::OnData(const u8* data, u32 bytes) {
    for (u32 i = 0; i < bytes; ++i) {
        if (data[i] != '\n') {
            m_line += (char)data[i];
            // Bounds what a client can make the session buffer: 4096 characters without a line end
            // are accepted, one more aborts.
            if (m_line.size() > 4096) {
                Abort();
                return;
            }
            continue;
        }
        // Splitting on white space also drops a carriage return before the line end. A blank line
        // aborts below, so Handle can rely on words[0].
        std::istringstream split(m_line);
        std::vector<std::string> words;
        std::string word;
        while (split >> word)
            words.push_back(word);
        m_line.clear();
        if (words.empty()) {
            Abort();
            return;
        }
        Handle(words);
    }
}

void CSbPortalConn::Handle(const std::vector<std::string>& words) {
    // Held for the whole request, because `account` below points into m_accounts and SetAccount
    // may run on another thread.
    std::lock_guard<std::mutex> hold(m_portal->m_lock);
    const std::string& verb = words[0];
    if (verb == "LOGIN" && words.size() == 2) {
        std::string account;
        if (!PortalWire::Unhex(words[1], &account)) {
            Abort();
            return;
        }
        // Kept even when no such account exists; the later requests look it up again and then get
        // a null account.
        m_account = PortalWire::Lower(account);
        m_loggedIn = false;
        u8 salt[16];
        auto it = m_portal->m_accounts.find(m_account);
        if (it != m_portal->m_accounts.end())
            memcpy(salt, it->second.salt, 16);
        else
            UnknownSalt(m_account, salt);
        if (RAND_bytes(m_nonce, sizeof(m_nonce)) != 1) {
            Abort();
            return;
        }
        m_challenged = true;
        Answer("CHALLENGE " + PortalWire::Hex(salt, 16) + " " + PortalWire::Hex(m_nonce, 16));
        return;
    }
    auto it = m_portal->m_accounts.find(m_account);
    CSbPortal::Account* account = it == m_portal->m_accounts.end() ? nullptr : &it->second;
    if (verb == "PROOF" && words.size() == 2 && m_challenged) {
        // Cleared before the proof is checked, so right or wrong it uses up the challenge; another
        // try needs a new LOGIN and a new nonce.
        m_challenged = false;
        std::string proof;
        u8 expected[32];
        bool good = false;
        // The size test must come before memcmp, which reads 32 bytes. An unknown account leaves
        // `good` false and gets the same answer as a wrong password.
        if (account && PortalWire::Unhex(words[1], &proof) && proof.size() == 32) {
            PortalWire::Proof(m_nonce, account->digest, expected);
            good = !memcmp(expected, proof.data(), 32);
            CryptWipe(expected);
        }
        if (!good) {
            ++m_portal->m_badProofs;
            Answer(NotifyLine(PORTAL_NOTIFY_LOGIN, PORTAL_ERROR_BAD_PASSWORD, 0, 0));
            return;
        }
        const SbPortalOutcome& o = account->outcome;
        // The scripted error is reported after a correct proof, so a wrong password takes
        // precedence over it.
        if (o.loginError) {
            Answer(NotifyLine(PORTAL_NOTIFY_LOGIN, o.loginError, 0, o.delayMs));
            return;
        }
        // The scripted code picks the next state: the secondary code waits for SECOND, the login
        // code opens ACCOUNTS and TOKEN, and other codes do neither, so both of those stay
        // refused.
        m_secondPending = o.loginCode == PORTAL_NOTIFY_SECONDARY_AUTH;
        m_loggedIn = o.loginCode == PORTAL_NOTIFY_LOGIN;
        Answer(NotifyLine(o.loginCode, 0, m_secondPending ? o.secondaryValue : 0, o.delayMs));
        return;
    }
    if (verb == "SECOND" && (words.size() == 2 || words.size() == 3) && account) {
        u32 value = (u32)strtoul(words[1].c_str(), nullptr, 10);
        std::string code;
        // The third word is the code in hex; "-" or no third word leaves it empty, which passes
        // only if the account expects no code.
        if (words.size() == 3 && words[2] != "-" && !PortalWire::Unhex(words[2], &code)) {
            Abort();
            return;
        }
        const std::string& expected = account->outcome.secondaryCode;
        const bool codeHolds = expected.empty() || code == expected;
        PortalWire::Wipe(&code);
        // A mismatch leaves m_secondPending as it was, so the client can send SECOND again without
        // a new login.
        if (!m_secondPending || value != account->outcome.secondaryValue || !codeHolds) {
            Answer(NotifyLine(PORTAL_NOTIFY_SECONDARY_AUTH, PORTAL_ERROR_BAD_PASSWORD, 0, 0));
            return;
        }
        m_secondPending = false;
        m_loggedIn = true;
        Answer(NotifyLine(PORTAL_NOTIFY_LOGIN, 0, 0, 0));
        return;
    }
    if (verb == "ACCOUNTS" && words.size() == 2) {
        if (!m_loggedIn || !account) {
            Answer("A " + std::to_string(PORTAL_ERROR_BAD_PASSWORD) + " 0 0 0 0");
            return;
        }
        const SbPortalOutcome& o = account->outcome;
        // The fields are error, number of names, two info values and delay, then the names. A
        // default outcome starts "A 0 1 0 0 0". Names are in hex so that a space inside one cannot
        // split it into two words.
        std::string line = "A " + std::to_string(o.accountsError) + " " + std::to_string(o.gameAccounts.size()) + " " +
                           std::to_string(o.info[0]) + " " + std::to_string(o.info[1]) + " " +
                           std::to_string(o.delayMs);
        for (const std::string& name : o.gameAccounts) {
            line += ' ';
            line += PortalWire::Hex(name);
        }
        Answer(line);
        return;
    }
    if (verb == "TOKEN" && words.size() == 2) {
        if (!m_loggedIn || !account) {
            Answer("T " + std::to_string(PORTAL_ERROR_BAD_PASSWORD) + " - -");
            return;
        }
        u8 token[16];
        if (RAND_bytes(token, sizeof(token)) != 1) {
            Abort();
            return;
        }
        // Recorded before the answer goes out, so the token can already be checked when the client
        // receives it.
        m_portal->m_tokens[std::string((const char*)token, 16)] = account->email;
        ++m_portal->m_serial;
        Answer("T 0 " + PortalWire::Hex(account->userId, 16) + " " + PortalWire::Hex(token, 16));
        CryptWipe(token);
        return;
    }
    // Reached by unknown verbs, wrong word counts, a PROOF without a challenge and a SECOND for an
    // unknown account.
    Abort();
}
