/*
 * Serves what a logged-in account asks about its characters: play, delete, rename, save a summary,
 * or the account status. SbCharListHandles picks the requests out by channel and id;
 * SbCharListAnswer reads the fields in message order, changes the account in place and echoes the
 * request's first word in every reply. Each path ends with a result message, after any other
 * replies. Play also uses SbCharListGameServer to find the address the client is sent to.
 */
#include "Tools/Sandbox/SbCharList.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Services/Deploy.h"
#include "Base/Services/Url.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Net/Msg/MsgReader.h"
#include "Tools/Sandbox/SbAccount.h"
#include "Tools/Sandbox/SbGc.h"
#include "Tools/Sandbox/SbLogin.h"

namespace {

enum : u32 {
    REQUEST_DELETE = 7,
    REQUEST_SAVE_SUMMARY = 9,
    REQUEST_PLAY = 10,
    REQUEST_RENAME_FREE = 42,
    REQUEST_ACCOUNT_STATUS = 53,
    REQUEST_RENAME_PAID = 55,
};
constexpr u32 REPLY_RESULT = 3, REPLY_ADDRESS = 8, REPLY_LOGIN = 17, REPLY_ACCOUNT_STATUS = 38;
constexpr u32 HOST_CHARS = 128;
constexpr u32 LOOPBACK = 0x7F000001;

// A slot carries either a number or a pointer, so what a pointer refers to must stay alive until
// SendFields returns.
void Send(CSbGcConn& conn, std::initializer_list<uintptr_t> slots) {
    conn.SendFields(slots.begin(), (u32)slots.size());
}

// Compares exactly, letter case included, unlike NameTaken; gives end() when no name matches.
std::vector<SbLoginCharacter>::iterator Find(SbLoginAccount* account, const std::u16string& name) {
    auto it = account->characters.begin();
    while (it != account->characters.end() && it->name != name)
        ++it;
    return it;
}

// Whether a character other than `except` has the name, letter case aside.
bool NameTaken(const SbLoginAccount& account, const std::u16string& name, const SbLoginCharacter* except) {
    // Leaving out the character being renamed lets it change just the letter case of its own name,
    // "Rowan Ash" to "ROWAN ASH".
    const std::u16string lower = SbLower(name);
    for (const SbLoginCharacter& c : account.characters) {
        if (&c != except && SbLower(c.name) == lower)
            return true;
    }
    return false;
}

// Low word first: 0x0000000100000002 is stored as 02 00 00 00 01 00 00 00.
void StoreSet(u8* out, u64 set) {
    StoreLe32(out, (u32)set);
    StoreLe32(out + 4, (u32)(set >> 32));
}

// 17, 8 and 3: the character's id in a login reply, then the game server's address.
void Play(CSbGcConn& conn, u32 trans, SbLoginAccount* account, const SbLoginCharacter& c, u16 port) {
    memcpy(account->characterId, c.id, sizeof(c.id));
    u8 setA[8], setB[8];
    StoreSet(setA, account->unlockA);
    StoreSet(setB, account->unlockB);
    static const u8 noItems[4] = {};
    Send(conn, {REPLY_LOGIN, trans, account->territory, account->second, (uintptr_t)setA, (uintptr_t)setB,
                (uintptr_t)account->accountId, (uintptr_t)c.id, account->accountValue, 0, (uintptr_t)noItems,
                account->replyByte, account->slots});
    const NetAddress game = SbCharListGameServer(port);
    Send(conn, {REPLY_ADDRESS, trans, account->territory, (uintptr_t)&game, 0});
    Send(conn, {REPLY_RESULT, trans, 0});
}

}  // namespace

bool SbCharListHandles(const SbGcRequest& q) {
    if (q.channel != GC_PROTOCOL_AUTH)
        return false;
    switch (q.id) {
        case REQUEST_DELETE:
        case REQUEST_SAVE_SUMMARY:
        case REQUEST_PLAY:
        case REQUEST_RENAME_FREE:
        case REQUEST_ACCOUNT_STATUS:
        case REQUEST_RENAME_PAID: return true;
        default: return false;
    }
}

void SbCharListAnswer(CSbGcConn& conn, const SbGcRequest& q, SbLoginAccount* account, u16 port) {
    CMsgReader r(q.msg.data());
    const u32 trans = r.U32();
    // Answered before any name is read, since this reply needs no character.
    if (q.id == REQUEST_ACCOUNT_STATUS) {
        Send(conn, {REPLY_ACCOUNT_STATUS, trans, account->accountStatus});
        Send(conn, {REPLY_RESULT, trans, 0});
        return;
    }
    const std::u16string name = SbReadText(r, GC_NAME_UNITS);
    const auto c = Find(account, name);
    if (c == account->characters.end()) {
        Send(conn, {REPLY_RESULT, trans, SB_CHAR_UNKNOWN});
        return;
    }
    u32 result = 0;
    switch (q.id) {
        case REQUEST_DELETE: account->characters.erase(c); break;
        // Returns rather than breaks because Play sends its own result message; breaking would
        // send a second one.
        case REQUEST_PLAY: Play(conn, trans, account, *c, port); return;
        case REQUEST_SAVE_SUMMARY: {
            u32 bytes;
            const u8* summary = r.Var(GC_SUMMARY_BYTES, &bytes);
            c->summary.assign((const char*)summary, bytes);
            break;
        }
        // Relies on SbCharListHandles having turned other ids away, for whatever reaches this
        // branch is treated as a rename.
        default: {  // the renames
            const std::u16string newName = SbReadText(r, GC_NAME_UNITS);
            if (newName.empty() || NameTaken(*account, newName, &*c)) {
                result = newName.empty() ? SB_CHAR_NO_NAME : SB_CHAR_NAME_TAKEN;
                break;
            }
            c->name = newName;
            c->value = 0;  // a character that had to be renamed may play again
            // Refused renames have left the switch by now, so they do not use up a paid one.
            if (q.id == REQUEST_RENAME_PAID)
                ++account->second;
            break;
        }
    }
    Send(conn, {REPLY_RESULT, trans, result});
}

NetAddress SbCharListGameServer(u16 port) {
    char16_t name[HOST_CHARS];
    DnsNameBuild(0, u"Auth", 1, 1, HOST_CHARS, name, 0);
    const std::u16string wanted = SbLower(name);
    std::vector<DeployHost> hosts;
    DeployParseHosts(DeployGetText(DEPLOY_HOSTS_NAME), &hosts);
    u32 host = LOOPBACK;
    for (const DeployHost& h : hosts) {
        // There is no break, so the last matching entry with an address wins, by its first
        // address.
        if (SbLower(h.name) == wanted && !h.addrs.empty())
            host = h.addrs[0];
    }
    NetAddress address{};
    address.family = NET_ADDRESS_FAMILY_IPV4;
    address.port = htons(port);
    // Until here the address is in host order; htonl lays the loopback 0x7F000001 in memory as 7F
    // 00 00 01.
    address.addr = htonl(host);
    return address;
}
