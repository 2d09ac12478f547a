/*
 * Adds logins to the scripted server as a service: a token issued by the portal is turned into an
 * account, and the account's characters and settings are sent back. OnRequest routes each request
 * to the session, character or login handling, and returns false to leave it to the server. A
 * login binds the connection id to an email in m_connAccounts; licence and character requests
 * depend on that binding, and a logout removes it. One lock guards the account tables and
 * counters.
 */
#include "Tools/Sandbox/SbLogin.h"

#include <cstring>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Tools/Sandbox/SbCharList.h"
#include "Tools/Sandbox/SbPortal.h"

namespace {

// Fields of message 56 as the server decodes it.
constexpr u32 AT_TRANS = 4;
constexpr u32 AT_USER_ID = 8;
constexpr u32 AT_TOKEN = 24;
constexpr u32 REQUEST_LOGOUT = 13, REQUEST_ACCEPT_LICENCE = 38;

// The portal's account names are lower-case UTF-8; the server's accounts are keyed in UTF-16.
std::u16string Wide(const std::string& text) {
    char16_t out[GC_EMAIL_UNITS];
    StrFromUtf8(out, text.c_str(), GC_EMAIL_UNITS);
    return out;
}

// Low word first: bit 33 of the set ends up as bit 1 of byte 4.
void StoreSet(u8* out, u64 set) {
    StoreLe32(out, (u32)set);
    StoreLe32(out + 4, (u32)(set >> 32));
}

}  // namespace

CSbLogin::CSbLogin(CSbGcServer* server, CSbPortal* portal) : m_server(server), m_portal(portal) {
    // The server keeps this callback with the object's address, so the object must outlive any
    // request the server may still deliver.
    server->AddService([this](CSbGcConn& conn, const SbGcRequest& request) { return OnRequest(conn, request); });
}

void CSbLogin::SetAccount(const std::string& email, const SbLoginAccount& account) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_accounts[email] = account;
}

bool CSbLogin::Account(const std::string& email, SbLoginAccount* out) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_accounts.find(email);
    if (it == m_accounts.end())
        return false;
    *out = it->second;
    return true;
}

// Fails for an unknown account id, an empty name, or a name that equals one of the same account's
// after SbLower. Other accounts' names are not compared.
bool CSbLogin::AddCharacter(const u8 accountId[16], const SbLoginCharacter& character) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& [email, account] : m_accounts) {
        if (memcmp(account.accountId, accountId, sizeof account.accountId))
            continue;
        if (character.name.empty())
            return false;
        for (const SbLoginCharacter& c : account.characters)
            if (SbLower(c.name) == SbLower(character.name))
                return false;
        account.characters.push_back(character);
        return true;
    }
    return false;
}

void CSbLogin::SetAccountData(const std::string& email, const std::string& data) {
    m_server->Accounts().SetData(Wide(email), data.substr(0, GC_AUTH_DATA_MAX));
}

std::string CSbLogin::AccountData(const std::string& email) {
    return m_server->Accounts().Data(Wide(email));
}

std::string CSbLogin::AccountOf(u32 connId) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_connAccounts.find(connId);
    return it == m_connAccounts.end() ? std::string() : it->second;
}

u32 CSbLogin::Logins() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_logins;
}

u32 CSbLogin::Refused() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_refused;
}

u32 CSbLogin::AcceptedLicence(const std::string& email) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_licences.find(email);
    return it == m_licences.end() ? 0 : it->second;
}

u32 CSbLogin::LicenceAcceptances() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_acceptances;
}

bool CSbLogin::OnSessionRequest(const SbGcRequest& q) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto bound = m_connAccounts.find(q.connId);
    if (q.id == REQUEST_LOGOUT) {
        // A logout without a login is harmless, as there is nothing to erase.
        if (bound != m_connAccounts.end())
            m_connAccounts.erase(bound);
        return false;  // the server's own handling goes on
    }
    // 38: the licence version, a byte. Only a logged-in account accepts one.
    if (bound == m_connAccounts.end() || q.msg.size() < 8) {
        // Returning true uses up the request, so no scripted reply follows.
        LogMsg(1, "Sandbox: licence acceptance outside a login");
        return true;
    }
    // Only the low byte counts: a word of 0x0103 is version 3. The size check above covers this
    // word.
    const u32 version = q.Word(4) & 0xFF;
    m_licences[bound->second] = version;
    ++m_acceptances;
    // A later login then reports the accepted version in message 17.
    auto account = m_accounts.find(bound->second);
    if (account != m_accounts.end())
        account->second.replyByte = version;
    return true;
}

bool CSbLogin::OnCharacterRequest(CSbGcConn& conn, const SbGcRequest& q) {
    // Held through the answer, because SbCharListAnswer gets a pointer into m_accounts.
    std::lock_guard<std::mutex> hold(m_lock);
    auto bound = m_connAccounts.find(q.connId);
    auto account = bound == m_connAccounts.end() ? m_accounts.end() : m_accounts.find(bound->second);
    if (account == m_accounts.end())
        return false;  // not logged in here: the server's scripted answers
    SbCharListAnswer(conn, q, &account->second, m_server->Port());
    return true;
}

bool CSbLogin::OnRequest(CSbGcConn& conn, const SbGcRequest& q) {
    if (q.channel == GC_PROTOCOL_AUTH && (q.id == REQUEST_LOGOUT || q.id == REQUEST_ACCEPT_LICENCE))
        return OnSessionRequest(q);
    if (SbCharListHandles(q))
        return OnCharacterRequest(conn, q);
    // The token is the last field read, so 24 + 16 = 40 bytes cover every read below.
    if (q.channel != GC_PROTOCOL_AUTH || q.id != 56 || q.msg.size() < AT_TOKEN + 16)
        return false;
    const u32 trans = q.Word(AT_TRANS);
    const u8* userId = (const u8*)q.msg.data() + AT_USER_ID;
    const u8* token = (const u8*)q.msg.data() + AT_TOKEN;
    auto send = [&conn](std::initializer_list<uintptr_t> slots) { conn.SendFields(slots.begin(), (u32)slots.size()); };
    // A token the portal does not accept gives an empty email, which is refused below. The portal
    // is asked before the lock is taken.
    const std::string email = m_portal->CheckToken(userId, token) ? m_portal->TokenAccount(token) : std::string();
    SbLoginAccount a;
    std::string data;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_accounts.find(email);
        if (email.empty() || it == m_accounts.end()) {
            ++m_refused;
            // A refusal is this one message, with the request's transaction number and no
            // character or account data.
            send({27, trans, 0, 0, SB_LOGIN_REFUSED});
            return true;
        }
        // Copied so that the replies below go out without the lock. Their pointers refer to this
        // copy and to locals, which last until the function returns.
        a = it->second;
        m_connAccounts[q.connId] = email;
        ++m_logins;
    }
    const std::u16string account = Wide(email);
    m_server->Accounts().Ensure(account);
    m_server->Accounts().ExpectCode(account, a.accountCode);
    data = m_server->Accounts().Data(account).substr(0, GC_AUTH_DATA_MAX);
    conn.SetAccount(account);
    // One message 7 per character, all ahead of the account's message 17. The name is cut one unit
    // short of its limit, which leaves room for the terminator.
    for (const SbLoginCharacter& c : a.characters) {
        const std::u16string name = c.name.substr(0, GC_NAME_UNITS - 1);
        const std::string summary = c.summary.substr(0, GC_SUMMARY_BYTES);
        send({7, trans, (uintptr_t)c.id, c.value, (uintptr_t)name.c_str(), summary.size(), (uintptr_t)summary.data()});
    }
    u8 setA[8];
    u8 setB[8];
    StoreSet(setA, a.unlockA);
    StoreSet(setB, a.unlockB);
    std::string items;
    // Packs each item as four little-endian bytes, and message 17 carries the byte count: three
    // items give 12. Items past GC_ITEMS_MAX are left out.
    for (size_t i = 0; i < a.items.size() && i < GC_ITEMS_MAX; ++i) {
        u8 word[4];
        StoreLe32(word, a.items[i]);
        items.append((const char*)word, 4);
    }
    send({17, trans, a.territory, a.second, (uintptr_t)setA, (uintptr_t)setB, (uintptr_t)a.accountId,
          (uintptr_t)a.characterId, a.accountValue, items.size(), (uintptr_t)items.data(), a.replyByte, a.slots});
    send({20, trans, a.emailStatus});
    send({22, trans, data.size(), (uintptr_t)data.data()});
    if (a.extra)
        send({34, trans, (uintptr_t)a.extraBytes});
    // Message 27 comes last and ends the answer, as it does for a refusal, but with the account's
    // own result, which a test can set to a failure.
    send({27, trans, a.final1, a.final2, a.result});
    return true;
}
