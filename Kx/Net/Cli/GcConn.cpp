// Server connections: the authentication server's address list (from a host lookup or the
// authsrv option), the choice of address, connects with retries, and the socket notifications
// forwarded to the game thread as application messages. The socket and lookup threads run
// the notification procedures; one critical section guards everything they touch.
#include <atomic>

#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Services/Deploy.h"
#include "Base/Services/Random.h"
#include "Base/Services/Url.h"
#include "Engine/Event/Evt.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Kx/Param/Param.h"
#include "Net/Msg/MsgCipher.h"

// Opens and tracks the connections to the authentication and game servers, one reference-counted
// record for each. GcConnRequest finds the authentication addresses and ConnectAuth picks one,
// while GcConnOpen is given its address; both then go through StartConnect. Notify receives the
// outcome, retries or posts it to the context stored by GcConnInit, and drops the connection's
// reference when it fails for good or closes. The shared state is changed under s_lock. To stop,
// GcConnShutdown must come before GcConnWaitIdle, which waits until the last record and lookup are
// gone.
struct GcConnRecord {
    u32 connId = 0;
    u32 protocol = 0;
    u32 listIndex = 0;
    // Non-zero while a connect is in flight, and socket is set once it succeeds; CancelLocked uses
    // the two to choose between shutting down and cancelling.
    u32 connectHandle = 0;
    ExeSocket* socket = nullptr;
    u32 retries = 0;
    NetAddress address{};
    TArray<u8> preamble;
    // The first reference belongs to the connection itself; a second one travels with a posted
    // connected message.
    std::atomic<u32> refs{1};
    // A connected message carrying a reference is on its way to the dispatch.
    bool posted = false;
};

namespace {

constexpr u32 AUTH_RETRIES = 1;
constexpr u32 GAME_RETRIES = 2;
constexpr u32 HOST_CHARS = 128;

CCritSect s_lock;
EvtContext* s_context;
u32 s_port;
u32 s_listIndex;
// One bit per list index whose lookup is running; index 0 uses the value 1.
u32 s_lookupPending;
TArray<NetAddress> s_addresses;
// Set when the address came from GcSetAuthServer: the list is then kept across init and list
// switches, and preferred addresses are ignored.
bool s_fixedAddress;
NetAddress s_preferred;
// Stays set after the connect succeeds, until the connection closes, fails for good or is
// cancelled, so it also blocks a second authentication connection.
GcConnRecord* s_pendingAuth;
// Counts live records plus running lookups. It is atomic because GcConnWaitIdle polls it without
// the lock.
std::atomic<u32> s_outstanding;
CParkMiller s_random;
TArray<GcConnRecord*> s_records;
u32 s_lastConnId;
u32 (*s_seedHook)();

// Ids run from 1 and wrap from 0xFFFFFFFF back to 1, so 0 is never given out. Ids of records still
// alive are skipped, since FindRecord must find only one match.
u32 NextConnId() {
    for (;;) {
        s_lastConnId = s_lastConnId == 0xFFFFFFFFu ? 1 : s_lastConnId + 1;
        bool used = false;
        for (GcConnRecord* r : s_records)
            used |= r->connId == s_lastConnId;
        if (!used)
            return s_lastConnId;
    }
}

GcConnRecord* FindRecord(u32 connId) {
    for (GcConnRecord* r : s_records) {
        if (r->connId == connId)
            return r;
    }
    return nullptr;
}

// Under the lock.
GcConnRecord* MakeRecord(u32 protocol, u32 listIndex, u32 retries, const void* preamble, u32 bytes) {
    auto* r = new GcConnRecord;
    r->connId = NextConnId();
    r->protocol = protocol;
    r->listIndex = listIndex;
    r->retries = retries;
    r->preamble.Add((const u8*)preamble, bytes);
    s_records.Add(r);
    ++s_outstanding;
    return r;
}

// Runs under the lock, from ReleaseLocked. The count is lowered last, so the wait for idle cannot
// end while the record still exists.
void Destroy(GcConnRecord* r) {
    if (r->socket)
        ExeSocketClose(r->socket);
    for (u32 i = 0; i < s_records.Count(); ++i) {
        if (s_records[i] == r) {
            s_records.Remove(i);
            break;
        }
    }
    delete r;
    --s_outstanding;
}

// Under the lock.
void ReleaseLocked(GcConnRecord* r) {
    const u32 prevCount = r->refs.fetch_sub(1);
    ASSERTMSG(prevCount, "prevCount");
    // fetch_sub returns the value before the subtraction, so 1 means this was the last reference;
    // 2 leaves one holder and the record stays.
    if (prevCount == 1)
        Destroy(r);
}

u32 Notify(ExeSocket* socket, u32 kind, void* record, u32* userWord);

// The address and preamble must be filled in first. The record's pointer goes along as the
// parameter, and Notify gets it back with the connect's outcome.
void StartConnect(GcConnRecord* r) {
    ExeSocketConnect(&r->connectHandle, &r->address, Notify, 0, (uintptr_t)r, r->preamble.Ptr(),
                     r->preamble.Count(), 0, 0, EXE_SOCKET_BUFFER_BYTES, EXE_SOCKET_BUFFER_BYTES);
}

// False once shutdown has cleared the context, so late notifications post nothing.
bool Post(u32 message, const void* data, u32 bytes, u64 source) {
    return s_context && EvtPostMessage(s_context, source, message, data, bytes);
}

// Under the lock.
void ConnectAuth() {
    // Does nothing while an authentication connection exists or is being made, or while no address
    // is known; LookupDone calls again when addresses arrive.
    if (s_pendingAuth || !s_addresses.Count())
        return;
    GcConnRecord* r =
        MakeRecord(GC_PROTOCOL_AUTH, s_listIndex, AUTH_RETRIES, nullptr, 0);
    u32 preamble[4] = {GC_BUILD_AUTH_PREAMBLE, ProgramGetBuild(), 1, 4};
    for (u32 word : preamble) {
        // Writes each word low byte first whatever the machine's own order: 0x000C0400 becomes 00
        // 04 0C 00. The four words make the 16-byte preamble.
        u8 le[4] = {(u8)word, (u8)(word >> 8), (u8)(word >> 16), (u8)(word >> 24)};
        r->preamble.Add(le, 4);
    }
    s_pendingAuth = r;
    // The list's count stands for no match. If the preferred address is not listed, a random one
    // is taken: with 3 addresses, a draw of 7 gives index 1.
    u32 choice = s_addresses.Count();
    for (u32 i = 0; i < s_addresses.Count(); ++i) {
        if (!memcmp(&s_addresses[i], &s_preferred, sizeof(NetAddress))) {
            choice = i;
            break;
        }
    }
    if (choice == s_addresses.Count())
        choice = RandomParkMillerNext(&s_random) % s_addresses.Count();
    r->address = s_addresses[choice];
    StartConnect(r);
}

void LookupDone(uintptr_t param, const char16_t* name, u32 count, const NetAddress* addrs) {
    (void)name;
    CCritSectScope scope(&s_lock);
    const u32 index = (u32)param;
    s_lookupPending &= ~(1u << index);
    // A result for a list that is no longer selected is dropped, as is one that arrives after
    // shutdown. Otherwise transactions are run even when the lookup found nothing, so that they
    // can see the new status.
    if (index == s_listIndex && s_context) {
        s_addresses.Clear();
        if (addrs)
            s_addresses.Add(addrs, count);
        ConnectAuth();
        Post(GC_APP_RUN_TRANSACTIONS, nullptr, 0, 0);
    }
    // Lowered for dropped results too, because GcConnRequest counted the lookup when it started
    // it.
    --s_outstanding;
}

u32 Notify(ExeSocket* socket, u32 kind, void* record, u32* userWord) {
    CCritSectScope scope(&s_lock);
    switch (kind) {
        case EXE_SOCKET_CONNECT_FAILED: {
            auto* r = (GcConnRecord*)((ExeSocketConnectRec*)record)->param;
            r->connectHandle = 0;
            if (s_pendingAuth == r)
                s_pendingAuth = nullptr;
            // Retries go to the same address with the same record. One retry gives the
            // authentication server two attempts, and two give a game server three; only the last
            // failure is posted. Without a context there is neither a retry nor a post.
            if (s_context) {
                const u32 retries = r->retries;
                if (retries) {
                    r->retries = retries - 1;
                    LogMsg(2, "Retrying %s server connection", r->protocol == GC_PROTOCOL_AUTH ? "auth" : "game");
                    if (r->protocol == GC_PROTOCOL_AUTH)
                        s_pendingAuth = r;
                    StartConnect(r);
                    return 0;
                }
                Post(GC_APP_CONNECT_FAILED, &r->protocol, 4, 0);
            }
            ReleaseLocked(r);
            // After a final failure the preferred address is forgotten, so the next choice no
            // longer favours it.
            memset(&s_preferred, 0, sizeof(s_preferred));
            return 0;
        }
        case EXE_SOCKET_CONNECTED: {
            auto* r = (GcConnRecord*)((ExeSocketConnectRec*)record)->param;
            r->socket = socket;
            r->connectHandle = 0;
            *userWord = r->connId;
            GcConnectedRecord rec{};
            rec.socket = socket;
            rec.record = r;
            rec.address = r->address;
            rec.protocol = r->protocol;
            rec.connId = r->connId;
            EntropyPoolGet(sizeof(rec.random), rec.random);
            // The dispatch's reference is taken before the post, so it can never see a
            // destroyed record.
            ++r->refs;
            r->posted = true;
            if (Post(GC_APP_CONNECTED, &rec, sizeof(rec), 0))
                return 1;
            // Refused (the client is stopping): kind 2 follows, and the record's destruction
            // then closes the socket, which stays ours to close.
            r->posted = false;
            --r->refs;
            return 0;
        }
        case EXE_SOCKET_DISCONNECTED: {
            // Looked up by id instead of through a stored pointer, so a record that is already
            // gone gives null and the notification is ignored.
            GcConnRecord* r = FindRecord(*userWord);
            if (!r)
                return 0;
            if (s_pendingAuth == r)
                s_pendingAuth = nullptr;
            // Posted before the release, which may destroy the record whose id it reads.
            Post(GC_APP_CLOSED, nullptr, 0, r->connId);
            ReleaseLocked(r);
            return 0;
        }
        case EXE_SOCKET_RECEIVED: {
            auto* rec = (ExeSocketRecvRec*)record;
            rec->consumed = rec->bytes;
            return Post(GC_APP_DATA, rec->data, rec->bytes, *userWord) ? 1 : 0;
        }
        default:
            return 0;
    }
}

// Cancels the connections of protocol. Nothing is pending on a cancelled authentication
// connection any more: the next request connects at once instead of waiting for its close.
void CancelLocked(u32 protocol) {
    if (protocol == GC_PROTOCOL_AUTH)
        s_pendingAuth = nullptr;
    for (GcConnRecord* r : s_records) {
        if (r->protocol != protocol)
            continue;
        // Records are not released here: their own reference is dropped in Notify, when the
        // failure or disconnect is reported.
        if (r->socket)
            ExeSocketShutdown(r->socket, 1);
        else if (r->connectHandle)
            ExeSocketConnectCancel(Notify, r->connectHandle);
    }
}

}  // namespace

void GcSetAuthServer(const char16_t* text) {
    NetAddress address;
    CCritSectScope scope(&s_lock);
    // Missing or unreadable text only ends the fixed mode; the list itself is emptied by the next
    // GcConnInit or list switch.
    if (text && ExeAddrFromString(&address, text, DeployGetU32("port.client"))) {
        LogMsgW(1, u"AuthSrv (%s)", text);
        s_addresses.Clear();
        s_addresses.Add(address);
        s_fixedAddress = true;
    } else {
        s_fixedAddress = false;
    }
}

void GcConnSetSeedHook(u32 (*seed)()) {
    s_seedHook = seed;
}

// Must run on the thread that is to receive the messages, since it takes that thread's event
// context. An address set by GcSetAuthServer beforehand survives.
void GcConnInit(u32 port) {
    CCritSectScope scope(&s_lock);
    s_context = EvtContextGet();
    s_port = port;
    u32 seed;
    if (s_seedHook)
        seed = s_seedHook();
    else
        EntropyPoolGet32(&seed);
    RandomParkMillerSeed(&s_random, seed);
    s_listIndex = 1;
    s_lookupPending = 0;
    memset(&s_preferred, 0, sizeof(s_preferred));
    if (!s_fixedAddress)
        s_addresses.Clear();
}

bool GcConnRequest(u32 listIndex, const NetAddress* preferred) {
    CCritSectScope scope(&s_lock);
    bool switched = false;
    // Index 1 means keep the current list. Init selects 1, so a first request for 0 switches,
    // cancels any authentication connection and returns true; a later request for 1 stays on 0.
    if (listIndex != s_listIndex && listIndex != 1) {
        s_listIndex = listIndex;
        CancelLocked(GC_PROTOCOL_AUTH);
        if (!s_fixedAddress)
            s_addresses.Clear();
        switched = true;
    }
    if (!s_fixedAddress && preferred)
        s_preferred = *preferred;
    // Known addresses, a fixed one included, are used without a lookup. Otherwise one lookup per
    // list is started, and further requests wait for it.
    if (s_addresses.Count()) {
        ConnectAuth();
    } else if (!(s_lookupPending & (1u << s_listIndex))) {
        s_lookupPending |= 1u << s_listIndex;
        // Only list 0 has a host name to look up, so a request that gets here with another list
        // selected asserts.
        if (s_listIndex != 0)
            ErrAssert("No valid case for switch variable 'dns'", __FILE__, __LINE__);
        char16_t host[HOST_CHARS];
        DnsNameBuild(0, u"Auth", 1, 1, HOST_CHARS, host, ParamGetFlag(PARAM_FLAG_FQDN) ? (u32)DNS_FLAG_FQDN : 0u);
        // Counted before the lookup starts, as LookupDone lowers the count on another thread.
        ++s_outstanding;
        u32 cancelId;
        ExeAddrLookup(&cancelId, LookupDone, host, s_port, s_listIndex);
    }
    return switched;
}

i32 GcConnStatus() {
    CCritSectScope scope(&s_lock);
    // Pending also covers an authentication connection that is already up. With nothing pending,
    // the result tells whether addresses are known (58) or not (26).
    if (s_lookupPending || s_pendingAuth)
        return GC_PENDING;
    return s_addresses.Count() ? (i32)GC_RESULT_UNREACHABLE : (i32)GC_RESULT_NO_ADDRESS;
}

void GcConnOpen(u32 protocol, const NetAddress* address, const void* preamble, u32 preambleBytes) {
    // During playback no real connection is made and no record is created.
    if (EvtIsPlayback())
        return;
    CCritSectScope scope(&s_lock);
    GcConnRecord* r = MakeRecord(protocol, 1, GAME_RETRIES, preamble, preambleBytes);
    r->address = *address;
    // The port given to GcConnInit replaces the one in the caller's address.
    ExeAddrSetPort(s_port, &r->address);
    StartConnect(r);
}

void GcConnCancel(u32 protocol) {
    CCritSectScope scope(&s_lock);
    CancelLocked(protocol);
}

void GcConnRelease(GcConnRecord* record) {
    CCritSectScope scope(&s_lock);
    ReleaseLocked(record);
}

bool GcConnTakeConnected(GcConnRecord* record, u32 connId) {
    if (!record)  // a connection without a socket (a replay or a test's): no reference to take
        return true;
    CCritSectScope scope(&s_lock);
    // The pointer is only compared until the id finds a live record, so a message whose record is
    // already destroyed is refused without reading it. Success hands the message's reference to
    // the caller, once; GcConnRelease gives it back.
    GcConnRecord* r = FindRecord(connId);
    if (r != record || !r->posted)
        return false;
    r->posted = false;
    return true;
}

void GcConnShutdown() {
    ExeSocketConnectCancel(Notify, 0);
    ExeAddrLookupCancel(LookupDone, 0);
    CCritSectScope scope(&s_lock);
    // Cleared before the cancels below, so the failures they cause are neither retried nor posted.
    s_context = nullptr;
    CancelLocked(GC_PROTOCOL_AUTH);
    CancelLocked(GC_PROTOCOL_GAME);
    // A connected message still queued will never reach the dispatch: its reference goes here,
    // or the wait for idle would never end.
    TArray<GcConnRecord*> posted;
    // Collected first because a release can remove its record from s_records, which would disturb
    // this loop.
    for (GcConnRecord* r : s_records) {
        if (r->posted)
            posted.Add(r);
    }
    for (GcConnRecord* r : posted) {
        r->posted = false;
        ReleaseLocked(r);
    }
}

void GcConnWaitIdle() {
    {
        CCritSectScope scope(&s_lock);
        ASSERTMSG(!s_context, "!s_context");
    }
    // Polls without holding the lock, since Notify and LookupDone need it to bring the count down.
    while (s_outstanding.load())
        ExeSleep(10);
    CCritSectScope scope(&s_lock);
    s_pendingAuth = nullptr;
    s_addresses.Clear();
    // The fixed address does not outlive a stop; GcSetAuthServer must be called again before the
    // next start.
    s_fixedAddress = false;
}
