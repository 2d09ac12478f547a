// The authentication channel: one session per open authentication connection, the hellos
// sent when the key exchange finishes, the greeting that makes a session current, the
// heartbeat, the chat-filter download, and the channel's tables with their handlers.
#include "Base/Compress/CmpApi.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/Evt.h"
#include "Kx/Net/Cli/GcAuthTables.h"
#include "Net/Msg/MsgCipher.h"
#include "Net/Msg/MsgConn.h"

namespace {

// Heartbeat sets its timer again with this interval on each beat, so it is the gap between two
// beats of the current session.
constexpr f32 HEARTBEAT_SECONDS = 120.00001f;
constexpr u32 HELLO_UNITS = 32;

// SESSION_UNGREETED goes hand in hand with s_ungreeted: both are set on connection and dropped
// together in Uncount. SESSION_LOGGED_IN is set by the login reply and dropped on logout or close.
enum : u32 {
    SESSION_UNGREETED = 0x1,
    SESSION_LOGGED_IN = 0x4,
};

// Created by connection event 1 and deleted by event 3; in between, the connection's state word
// points at it. A session can live on without being s_current.
struct GcAuthSession {
    TLink link;
    u32 sessionId = 0;
    u32 challenge = 0;
    ExeSocket* socket = nullptr;
    CMsgConn* conn = nullptr;
    u32 flags = 0;
    // Filter download as it arrives, still compressed and with its 8-byte header, until an empty
    // chunk ends it.
    TArray<u8> chunks;
    bool chunksOverflow = false;
};

TList<GcAuthSession> s_sessions{LINK_OFFSET(GcAuthSession, link)};
// Number of sessions whose SESSION_UNGREETED flag is set. While it is above zero, GcAuthGetSession
// answers GC_PENDING when no session is current.
u32 s_ungreeted;
// Null until a greeting arrives, and again after a close or GcAuthForgetCurrent. It does not own
// the session.
GcAuthSession* s_current;
HFile s_filterFile;
u32 s_filterCrc;
i32 s_filterStatus = GC_PENDING;
u32 s_greetingValue;
i32 s_greetingStatus = GC_PENDING;

// ---- Session helpers ----

void StopHeartbeat(GcAuthSession* s);

// Tests the flag first, so a session that was greeted and later closes is counted down once; a
// second decrement would wrap the unsigned count.
void Uncount(GcAuthSession* s) {
    if (s->flags & SESSION_UNGREETED) {
        s->flags &= ~SESSION_UNGREETED;
        --s_ungreeted;
    }
}

// The session's close (or refused data): it stops being current and loses its login.
void Closed(GcAuthSession* s, bool report) {
    Uncount(s);
    if (s_current == s) {
        StopHeartbeat(s);
        s_current = nullptr;
    }
    // Clearing the flag before posting makes the loss reported once: when event 2 has already been
    // through here, event 3 finds nothing left to do.
    if (s->flags & SESSION_LOGGED_IN) {
        s->flags &= ~SESSION_LOGGED_IN;
        if (report) {
            LogMsg(0, "Login server connection lost");
            GcPostSessionState();
        }
    }
}

void Send(GcAuthSession* s, const CGcSlots& slots) {
    MsgConnSendFields(s->conn, slots.Slots(), slots.Count());
}

// Runs as the timer's callback and is also called directly by RecvGreeting for the first beat.
// With no current session it sets no new timer, so the chain of beats ends by itself.
void Heartbeat(const EvtHeader* header, const void* payload) {
    (void)header;
    (void)payload;
    if (!s_current)
        return;
    // The lowest bit is forced on so the time sent is never 0: 0 goes as 1, 1000 as 1001.
    Send(s_current, CGcSlots(0).Add(ExeTimeGetMs() | 1));
    // The callback and the session id together identify the timer; StopHeartbeat must pass the
    // same pair.
    EvtSetTimer(HEARTBEAT_SECONDS, Heartbeat, s_current->sessionId);
}

void StopHeartbeat(GcAuthSession* s) {
    EvtKillTimer(Heartbeat, s->sessionId);
}

// Sends the hellos through s->conn, which is filled from MsgConnCreate's return value, so it may
// run only after that call has returned. On failure it sends nothing and returns 0.
u32 Ready(void* userArg, u32 failure) {
    auto* s = (GcAuthSession*)userArg;
    if (failure)
        return 0;
    // 132 bytes: the value 1 in four bytes, then the user name and the computer name in 64 bytes
    // (32 units) each.
    u8 hello[4 + HELLO_UNITS * 4] = {};
    StoreLe32(hello, 1);
    char16_t name[HELLO_UNITS];
    OsGetUserName(HELLO_UNITS, name);
    // Ends the text even when the name fills the whole buffer.
    name[HELLO_UNITS - 1] = 0;
    memcpy(hello + 4, name, sizeof(name));
    OsGetComputerName(HELLO_UNITS, name);
    name[HELLO_UNITS - 1] = 0;
    memcpy(hello + 4 + sizeof(name), name, sizeof(name));
    MsgConnSend(s->conn, sizeof(hello), hello);
    u8 machineId[GC_ID_BYTES];
    GcGetMachineId(machineId);
    Send(s, CGcSlots(2).Add(ProgramGetBuild()).Ptr(machineId));
    if (GcGetLanguage())
        Send(s, CGcSlots(22).Add(GcGetLanguage()));
    // Pushes the hellos out before the connection's Nagle and queue settings change.
    MsgConnFlush(s->conn);
    MsgConnSetNagle(s->conn, 0);
    MsgConnSetQueue(s->conn, GcGetSendQueue());
    return 1;
}

// ---- Receive handlers ----

u32 RecvIgnored(const void*, void*) {
    return 1;
}

// The first session greeted while none is current takes over. A greeting that comes while one is
// current only stores its challenge and value and posts the completion.
u32 RecvGreeting(const void* msg, void* session) {
    auto* s = (GcAuthSession*)session;
    CMsgReader r(msg);
    s->challenge = r.U32();
    const u32 value = r.U32();
    if (!s_current) {
        s_current = s;
        // Needs s_current set already; it sends the first beat at once and starts the timer.
        Heartbeat(nullptr, nullptr);
        // The file opened by GcAuthRegister is read just once, here; later greetings send the CRC
        // kept in s_filterCrc. Closing it now also means the handle is not held when WriteFilter
        // opens or deletes the same file.
        if (s_filterFile) {
            u32 bytes = 0;
            const void* content = FileLock(s_filterFile, &bytes);
            s_filterCrc = content ? CrcCompute(0, content, bytes) : 0;
            if (content)
                FileUnlock(s_filterFile, content);
            HandleClose(s_filterFile);
            s_filterFile = nullptr;
        }
        Send(s, CGcSlots(35).Add(s_filterCrc));
        Uncount(s);
    }
    s_greetingValue = value;
    s_greetingStatus = 0;
    GcPostRecord(GC_APP_GREETING, value);
    return 1;
}

u32 RecvValue(const void* msg, void*) {
    CMsgReader r(msg);
    GcTransFindWaiting(r.U32(), GC_KIND_VALUE);  // no request of that kind exists
    return 1;
}

// Hands over the text but leaves the request waiting, unlike RecvAddress, which also finishes it.
u32 RecvText(const void* msg, void*) {
    CMsgReader r(msg);
    CGcTransaction* t = GcTransFind(r.U32());
    if (!t || t->m_state != GC_STATE_WAITING) {
        LogMsg(2, "Text reply without a waiting request");
        return 1;
    }
    // Shared by all calls and overwritten by the next text, so OnText must copy what it wants to
    // keep, as the account creation does.
    static char16_t s_text[2048];
    r.Text(2048, s_text, 2048);
    t->OnText(s_text);
    return 1;
}

u32 RecvAddress(const void* msg, void*) {
    CMsgReader r(msg);
    CGcTransaction* t = GcTransFind(r.U32());
    const u32 value = r.U32();
    NetAddress address;
    memcpy(&address, r.Block(sizeof(NetAddress)), sizeof(NetAddress));
    const u32 result = r.U32();
    if (!t || t->m_state != GC_STATE_WAITING) {
        LogMsg(2, "Address reply without a waiting request");
        return 1;
    }
    // The request gets the address before it is marked done, so its Complete can post the address
    // together with the result.
    t->OnAddress(address, value);
    t->m_state = GC_STATE_DONE;
    t->m_error = result;
    return 1;
}

u32 RecvLoginReply(const void* msg, void* session) {
    auto* s = (GcAuthSession*)session;
    // Set before the request is looked up: the session counts as logged in even when the request
    // is no longer waiting.
    s->flags |= SESSION_LOGGED_IN;
    CMsgReader r(msg);
    const u32 transId = r.U32();
    GcLoginReply reply{};
    reply.territory = r.U32();
    reply.second = r.U32();
    memcpy(reply.unlockA, r.Block(8), 8);
    memcpy(reply.unlockB, r.Block(8), 8);
    memcpy(reply.accountId, r.Block(GC_ID_BYTES), GC_ID_BYTES);
    const u8* characterId = r.Block(GC_ID_BYTES);
    memcpy(reply.characterId, characterId, GC_ID_BYTES);
    reply.accountValue = r.U32();
    u32 itemBytes;
    const u8* items = r.Var(GC_ITEMS_MAX * 4, &itemBytes);
    // An oversized list counts as empty, so the loop stays within GC_ITEMS_MAX entries. Otherwise
    // whole 4-byte items are taken: 12 bytes give 3, and 10 bytes give 2 with the rest ignored.
    reply.itemCount = (itemBytes <= GC_ITEMS_MAX * 4 ? itemBytes : 0) / 4;
    for (u32 i = 0; i < reply.itemCount; ++i)
        reply.items[i] = LoadLe32(items + i * 4);
    reply.replyByte = r.U32();
    reply.slots = r.U32();
    CGcTransaction* t = GcTransFind(transId);
    if (!t || t->m_state != GC_STATE_WAITING)
        return 1;
    // The kind decides the cast: GcCreateAccountSetUnlocks treats the request as a
    // CCreateAccountTrans, so it may only see that kind. Unlocks are joined low half first: bytes
    // 01 00 00 00 02 00 00 00 become 0x0000000200000001. The request is not marked done here.
    if (t->Kind() == GC_KIND_PLAY_CHARACTER)
        GcPlaySetCharacterId(t, characterId);
    else if (t->Kind() == GC_KIND_CREATE_ACCOUNT)
        GcCreateAccountSetUnlocks(t, LoadLe32(reply.unlockA) | (u64)LoadLe32(reply.unlockA + 4) << 32,
                                  LoadLe32(reply.unlockB) | (u64)LoadLe32(reply.unlockB + 4) << 32);
    else
        t->OnLoginReply(reply);
    return 1;
}

void WriteFilter(const u8* data, u32 size) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(GC_CHAT_FILTER_FILE, path);
    // An empty filter is stored as no file at all.
    if (!size) {
        FileDeletePath(path);
        return;
    }
    HFile f = FileOpen(path, FILE_OPEN_WRITE);
    if (!f) {
        LogMsg(1, "Chat filter data: file %u cannot be written", GC_CHAT_FILTER_FILE);
        return;
    }
    FileWrite(f, data, size);
    HandleClose(f);
}

// Collected data is the unpacked size, the CRC of the unpacked bytes, then the compressed data:
// 108 bytes collected leave 100 to decompress. Any failed check keeps the old file and the old
// s_filterCrc.
void EndFilterDownload(GcAuthSession* s) {
    const u8* p = s->chunks.Ptr();
    const u32 bytes = s->chunks.Count();
    if (s->chunksOverflow) {
        LogMsg(1, "Chat filter data beyond %u bytes dropped", GC_CHAT_FILTER_COLLECT_MAX);
    } else if (bytes >= 8) {
        const u32 size = LoadLe32(p);
        const u32 crc = LoadLe32(p + 4);
        // The size comes from the server, so it is bounded before a buffer of that size is
        // allocated.
        if (size > GC_CHAT_FILTER_MAX) {
            LogMsg(1, "Chat filter data of %u bytes refused", size);
        } else {
            TArray<u8> out;
            // An empty filter still gets one byte, so the CRC call has a buffer to point at.
            out.SetCount(size ? size : 1);
            // Nothing to decompress for an empty file.
            if (size && !CmpDecompress(out.Ptr(), size, p + 8, bytes - 8, nullptr, 0)) {
                LogMsg(1, "Chat filter data corrupt");
            } else if (CrcCompute(0, out.Ptr(), size) != crc) {
                LogMsg(1, "Chat filter data fails its CRC");
            } else {
                WriteFilter(out.Ptr(), size);
                s_filterCrc = crc;
            }
        }
    } else if (bytes) {
        LogMsg(1, "Chat filter data of %u bytes too short", bytes);
    }
    // Reached whatever the outcome: status 0 and the message say that the download has ended, not
    // that a new filter was stored.
    s_filterStatus = 0;
    GcPost(GC_APP_CHAT_FILTER, nullptr, 0);
    s->chunks.Clear();
    s->chunksOverflow = false;
}

// An empty chunk marks the end of the download; others are appended.
u32 RecvFilterChunk(const void* msg, void* session) {
    auto* s = (GcAuthSession*)session;
    CMsgReader r(msg);
    u32 bytes;
    const u8* data = r.Var(4096, &bytes);
    if (!bytes) {
        EndFilterDownload(s);
    } else if (s->chunksOverflow || s->chunks.Count() + bytes > GC_CHAT_FILTER_COLLECT_MAX) {
        // The flag outlives the cleared buffer, so later chunks of this download are dropped too
        // instead of being collected as if they began a new one. EndFilterDownload resets it.
        s->chunksOverflow = true;
        s->chunks.Clear();
    } else {
        s->chunks.Add(data, bytes);
    }
    return 1;
}


// The handler of every reply.
const ProtoHandler s_handlers[] = {
    {0, RecvIgnored},
    {1, RecvGreeting},
    {2, RecvValue},
    {3, GcRecvResult},
    {4, RecvText},
    {7, GcRecvCharacterEntry},
    {8, RecvAddress},
    {9, GcRecvTravel},
    {10, GcRecvFriendNotice},
    {11, GcRecvFriendPush},
    {12, GcRecvTextNotice},
    {13, GcRecvTextPair},
    {16, GcRecvStoredMessage},
    {17, RecvLoginReply},
    {18, GcRecvStoredMessage},
    {19, GcRecvStoredEnd},
    {20, GcRecvEmailStatus},
    {22, GcRecvAccountData},
    {23, RecvFilterChunk},
    {24, GcRecvAccountUnlocks},
    {26, GcRecvDistrictCounts},
    {27, GcRecvLoginResult},
    {28, GcRecvStoreValue},
    {29, GcRecvStoreListEnd},
    {30, GcRecvStoreTotals},
    {31, GcRecvStorePrices},
    {32, GcRecvNotice},
    {33, GcRecvNotice},
    {34, GcRecvExtraData},
    {35, GcRecvStoreListEntry},
    {36, GcRecvStoreQuery},
    {38, GcRecvAccountStatus},
};
// Ids run from 0 to 38 with seven gaps (5, 6, 14, 15, 21, 25, 37), which leaves 32 rows; adding or
// removing a handler means changing this number.
static_assert(std::size(s_handlers) == 32);

}  // namespace

void GcAuthRegister() {
    const ProtoTable requests = ProtoAuthRequests();
    const ProtoTable replies = ProtoAuthReplies();
    MsgRecvRow recv[std::size(s_handlers)];
    ProtoRecvRows(replies, s_handlers, (u32)std::size(s_handlers), recv);
    MsgChannelRegister(GC_AUTH_CHANNEL, nullptr, requests.rows, requests.count, recv, (u32)std::size(recv));
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(GC_CHAT_FILTER_FILE, path);
    // Stays open until the first greeting takes its CRC, or until GcAuthUnregister if none comes.
    s_filterFile = FileOpen(path, FILE_OPEN_READ);
    s_filterCrc = 0;
    s_filterStatus = GC_PENDING;
    s_greetingStatus = GC_PENDING;
    s_greetingValue = 0;
}

void GcAuthUnregister() {
    MsgChannelUnregister(GC_AUTH_CHANNEL, nullptr);
    if (s_filterFile)
        HandleClose(s_filterFile);
    s_filterFile = nullptr;
}

// Returns 0 with the id of the current session. Otherwise the id is 0 and the result is GC_PENDING
// while a connection awaits its greeting, else the connection's own status.
i32 GcAuthGetSession(u32* sessionId) {
    if (s_current) {
        *sessionId = s_current->sessionId;
        return 0;
    }
    *sessionId = 0;
    if (s_ungreeted)
        return GC_PENDING;
    return GcConnStatus();
}

i32 GcCheckSession() {
    u32 id;
    return GcAuthGetSession(&id);
}

bool GcAuthIsLoggedIn() {
    return s_current && (s_current->flags & SESSION_LOGGED_IN);
}

// The session stays current and its heartbeat goes on; only the login ends.
void GcAuthLogout() {
    if (!s_current)
        return;
    Send(s_current, CGcSlots(13).Add(0));
    s_current->flags &= ~SESSION_LOGGED_IN;
}

// Goes into the proof made by CProofTrans::SendProof, so it has to belong to the session that
// carries the request. Without a current session it is 0.
u32 GcAuthGetChallenge() {
    return s_current ? s_current->challenge : 0;
}

CMsgConn* GcAuthCurrentConn() {
    return s_current ? s_current->conn : nullptr;
}

// Without a current session the message is dropped silently.
void GcAuthSend(const uintptr_t* slots, u32 count) {
    if (s_current)
        MsgConnSendFields(s_current->conn, slots, count);
}

// Forgets the current session (a login or account request switched server lists).
void GcAuthForgetCurrent() {
    if (!s_current)
        return;
    // The timer is stopped while the session id is still reachable. The session itself stays in
    // the list until its connection's event 3.
    StopHeartbeat(s_current);
    s_current = nullptr;
}

void GcAuthCancelConnections() {
    GcConnCancel(GC_PROTOCOL_AUTH);
    GcAuthForgetCurrent();
}

void GcAuthConnectList0() {
    NetAddress preferred;
    GcGetPreferredAuthAddress(&preferred);
    // When GcConnRequest returns false, the current session is kept.
    if (GcConnRequest(0, &preferred))
        GcAuthForgetCurrent();
}

i32 GcGetGreeting(u32* value) {
    const i32 status = GcCheckSession();
    if (status) {
        *value = 0xFFFFFFFFu;
        return status;
    }
    *value = s_greetingValue;
    return s_greetingStatus;
}

i32 GcGetChatFilterStatus() {
    return s_filterStatus;
}

// Events of one connection: 1 creates the session, 2 ends its use, 3 frees it, 4 brings data.
// Event 1 writes the session into state, which must not be null there.
u32 GcAuthOnConnectionEvent(u32 code, ExeSocket* socket, u32 bytes, const void* data, uintptr_t* state) {
    auto* s = state ? (GcAuthSession*)*state : nullptr;
    switch (code) {
        case 0: {
            // A zero address replaces the preferred one, so the next request does not ask for it
            // again.
            const NetAddress zero{};
            GcSavePreferredAuthAddress(&zero);
            return 0;
        }
        case 1: {
            if (s_current)
                return 0;
            GcConnectedRecord rec;
            memcpy(&rec, data, sizeof(rec));
            (void)bytes;
            s = new GcAuthSession;
            s->sessionId = rec.connId;
            s->socket = socket;
            u32 paramBytes;
            const u8* params = MsgDhGetParams(&paramBytes);
            s->conn = MsgConnCreate(socket, GC_AUTH_CHANNEL, Ready, paramBytes, params, sizeof(rec.random), rec.random);
            // The session is not yet linked or counted, so deleting it is the whole clean-up.
            if (!s->conn) {
                delete s;
                return 0;
            }
            s_sessions.LinkTail(s);
            s->flags |= SESSION_UNGREETED;
            ++s_ungreeted;
            *state = (uintptr_t)s;
            GcSavePreferredAuthAddress(&rec.address);
            return 1;
        }
        case 2:
            // Only ends its use; the memory and the state word stay valid until event 3.
            if (s)
                Closed(s, true);
            return 0;
        case 3:
            if (!s)
                return 0;
            Closed(s, false);
            MsgConnDestroy(s->conn, 0, 0);
            s_sessions.Unlink(s);
            delete s;
            *state = 0;
            return 0;
        case 4:
            if (!s)
                return 0;
            // The session goes along because Ready and the receive handlers cast their user
            // argument back to it.
            if (MsgConnReceive(s->conn, data, bytes, s))
                return 1;
            Closed(s, true);
            return 0;
        default:
            ErrAssert("No valid case for switch variable 'code'", __FILE__, __LINE__);
            return 0;
    }
}
