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

constexpr f32 HEARTBEAT_SECONDS = 120.00001f;
constexpr u32 HELLO_UNITS = 32;

enum : u32 {
    SESSION_UNGREETED = 0x1,
    SESSION_LOGGED_IN = 0x4,
};

struct GcAuthSession {
    TLink link;
    u32 sessionId = 0;
    u32 challenge = 0;
    ExeSocket* socket = nullptr;
    CMsgConn* conn = nullptr;
    u32 flags = 0;
    TArray<u8> chunks;
    bool chunksOverflow = false;
};

TList<GcAuthSession> s_sessions{LINK_OFFSET(GcAuthSession, link)};
u32 s_ungreeted;
GcAuthSession* s_current;
HFile s_filterFile;
u32 s_filterCrc;
i32 s_filterStatus = GC_PENDING;
u32 s_greetingValue;
i32 s_greetingStatus = GC_PENDING;

// ---- Descriptors ----

#define U32 MSG_FIELD(MSG_FIELD_UINT, 0, 4)
#define U16 MSG_FIELD(MSG_FIELD_UINT, 0, 2)
#define U8 MSG_FIELD(MSG_FIELD_UINT, 0, 1)
#define BLK(n) MSG_FIELD(MSG_FIELD_BLOCK, 0, n)
#define BLK9(n) MSG_FIELD(MSG_FIELD_BLOCK_ALT, 0, n)
#define STR(n) MSG_FIELD(MSG_FIELD_WSTRING, 1, n)
#define BYTES(m) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 0, m), MSG_FIELD(MSG_FIELD_VARBLOCK, 0, 0)
#define U32S(m) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 2, m), MSG_FIELD(MSG_FIELD_VARBLOCK, 0, 0)
#define ITEMS(r) MSG_FIELD(MSG_FIELD_STRUCT_ARRAY, 0, r)
#define ROW(d) {d, (u32)std::size(d)}
#define RECV(d, h) {d, (u32)std::size(d), h}

// Client to server.
const MsgDesc S0[] = {0, U32};
const MsgDesc S1[] = {1, STR(32), STR(32)};
const MsgDesc S2[] = {2, U32, BLK(16)};
const MsgDesc S3[] = {3, U32, STR(64), BLK9(20)};
const MsgDesc S5[] = {5, U32, U32, BLK9(20), BLK9(20), STR(64)};
const MsgDesc S6[] = {6, U32, U32};
const MsgDesc S7[] = {7, U32, STR(20)};
const MsgDesc S8[] = {8, U32, STR(20)};
const MsgDesc S9[] = {9, U32, STR(20), BYTES(64)};
const MsgDesc S10[] = {10, U32, STR(20)};
const MsgDesc S11[] = {11, U32, U32, U32, U32};
const MsgDesc S12[] = {12, U32, U32, BLK(16)};
const MsgDesc S13[] = {13, U32};
const MsgDesc S14[] = {14, U32};
const MsgDesc S16[] = {16, U32};
const MsgDesc S17[] = {17, STR(256)};
const MsgDesc S20[] = {20, U32, U32, STR(64), STR(64), STR(256)};
const MsgDesc S22[] = {22, U32};
const MsgDesc S23[] = {23, U32};
const MsgDesc S24[] = {24, U32, STR(64)};
const MsgDesc S25[] = {25, U32, U32, BLK9(20), BLK9(20)};
const MsgDesc S26[] = {26, U32, U32, STR(20), STR(20)};
const MsgDesc S27[] = {27, U32, BLK(16), STR(20)};
const MsgDesc S29[] = {29, U32, U32};
const MsgDesc S31[] = {31,      U32,     U32,     U32,     U32,     U32,     U32,     STR(64), STR(16),
                       STR(256), STR(32), STR(28), STR(28), STR(32), STR(32), STR(28), STR(4),
                       STR(32), STR(4),  STR(28), STR(12), STR(20), STR(64)};
const MsgDesc S32[] = {32, U32, BYTES(512)};
const MsgDesc S33[] = {33, U32, U32};
const MsgDesc S34[] = {34, U32};
const MsgDesc S35[] = {35, U32};
const MsgDesc S36[] = {36, U32, STR(64), STR(16)};
const MsgDesc S37[] = {37, U32, U32, U32, U32, U32, BLK(16)};
const MsgDesc S38[] = {38, U8};
const MsgDesc S39[] = {39, U32};
const MsgDesc S40[] = {40, U32, STR(28), STR(28), STR(32), STR(32), STR(12), STR(28), STR(28)};
const MsgDesc S41[] = {41, U32, U32, U32, U32, U32, U32};
const MsgDesc S42[] = {42, U32, STR(20), STR(20)};
const MsgDesc S43[] = {43, U32, U32S(128), U32S(128)};
const MsgDesc S44[] = {44,      U32,     U32,     U32,     U32,     U32,     U32,     STR(32), STR(64),
                       STR(64), STR(28), STR(4),  STR(4),  STR(12), STR(8),  STR(32), STR(28), STR(64),
                       STR(64), STR(10), STR(6),  U32S(128), U32S(128)};
const MsgDesc S45[] = {45, U32};
const MsgDesc S46[] = {46};
const MsgDesc S48[] = {48, U32};
const MsgDesc S49[] = {49, U32};
const MsgDesc S50[] = {50, U32, STR(10)};
const MsgDesc S51[] = {51, U32, U32, U32, U32, STR(18)};
const MsgDesc S52[] = {52, U32, U32, U32};
const MsgDesc S53[] = {53, U32};
const MsgDesc S54[] = {54,      U32,     U32,     U32,     U32,     U32,     U32,     BLK(256), STR(32),
                       STR(64), STR(64), STR(28), STR(4),  STR(4),  STR(12), STR(8),  STR(32),  STR(28),
                       STR(64), STR(64), STR(10), U32S(128), U32S(128)};
const MsgDesc S55[] = {55, U32, STR(20), STR(20)};
const MsgDesc S56[] = {56, U32, BLK(16), BLK(16), STR(20)};

// Server to client.
const MsgDesc R0[] = {0, U32};
const MsgDesc R1[] = {1, U32, U32};
const MsgDesc R2[] = {2, U32, U32};
const MsgDesc R3[] = {3, U32, U32};
const MsgDesc R4[] = {4, U32, STR(2048)};
const MsgDesc R7[] = {7, U32, BLK(16), U32, STR(20), BYTES(64)};
const MsgDesc R8[] = {8, U32, U32, BLK(24), U32};
const MsgDesc R9[] = {9, U32, U32, U32, BLK(24), U32};
const MsgDesc R10[] = {10, U32, U32, BLK(16), STR(20)};
const MsgDesc R11[] = {11, U32, BLK(16), STR(20), STR(20)};
const MsgDesc R12[] = {12, U32, STR(20), STR(256)};
const MsgDesc R13[] = {13, U32, U32, STR(256), STR(256)};
const MsgDesc R16[] = {16, U32, U32, BLK(16), STR(20), STR(20), STR(256)};
const MsgDesc R17[] = {17, U32, U32, U32, BLK(8), BLK(8), BLK(16), BLK(16), U32, BYTES(200), U8, U32};
const MsgDesc R18[] = {18, U32, U32, BLK(16), STR(20), STR(20), STR(256)};
const MsgDesc R19[] = {19, U32};
const MsgDesc R20[] = {20, U32, U32};
const MsgDesc R22[] = {22, U32, BYTES(2048)};
const MsgDesc R23[] = {23, BYTES(4096)};
const MsgDesc R24[] = {24, U32, BLK(8), BLK(8), BYTES(200)};
const MsgDesc R26[] = {26, U32, ITEMS(11), U8, U8};
const MsgDesc R27[] = {27, U32, U32, U32, U32};
const MsgDesc R28[] = {28, U32, U32};
const MsgDesc R29[] = {29, U32, U32, U32};
const MsgDesc R30[] = {30, U32, U32, U32, U32, U32, U32, U32, U32, U32};
const MsgDesc R31[] = {31, U32, U32S(16), U32S(16)};
const MsgDesc R32[] = {32, U32, U16, U8, U8, STR(20)};
const MsgDesc R33[] = {33, U32, U16, U8, U8, STR(20)};
const MsgDesc R34[] = {34, U32, BLK(12)};
const MsgDesc R35[] = {35, U32, U32, BLK(16), BLK(16), BLK(16), STR(16)};
const MsgDesc R36[] = {36, U32, U32, U32, STR(4), STR(20), STR(16)};
const MsgDesc R38[] = {38, U32, U32};

#undef U32
#undef U16
#undef U8
#undef BLK
#undef BLK9
#undef STR
#undef BYTES
#undef U32S
#undef ITEMS

// ---- Session helpers ----

void StopHeartbeat(GcAuthSession* s);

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

void Heartbeat(const EvtHeader* header, const void* payload) {
    (void)header;
    (void)payload;
    if (!s_current)
        return;
    Send(s_current, CGcSlots(0).Add(ExeTimeGetMs() | 1));
    EvtSetTimer(HEARTBEAT_SECONDS, Heartbeat, s_current->sessionId);
}

void StopHeartbeat(GcAuthSession* s) {
    EvtKillTimer(Heartbeat, s->sessionId);
}

u32 Ready(void* userArg, u32 failure) {
    auto* s = (GcAuthSession*)userArg;
    if (failure)
        return 0;
    u8 hello[4 + HELLO_UNITS * 4] = {};
    StoreLe32(hello, 1);
    char16_t name[HELLO_UNITS];
    OsGetUserName(HELLO_UNITS, name);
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
    MsgConnFlush(s->conn);
    MsgConnSetNagle(s->conn, 0);
    MsgConnSetQueue(s->conn, GcGetSendQueue());
    return 1;
}

// ---- Receive handlers ----

u32 RecvIgnored(const void*, void*) {
    return 1;
}

u32 RecvGreeting(const void* msg, void* session) {
    auto* s = (GcAuthSession*)session;
    CGcMsgReader r(msg);
    s->challenge = r.U32();
    const u32 value = r.U32();
    if (!s_current) {
        s_current = s;
        Heartbeat(nullptr, nullptr);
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
    CGcMsgReader r(msg);
    GcTransFindWaiting(r.U32(), GC_KIND_VALUE);  // no request of that kind exists
    return 1;
}

u32 RecvText(const void* msg, void*) {
    CGcMsgReader r(msg);
    CGcTransaction* t = GcTransFind(r.U32());
    if (!t || t->m_state != GC_STATE_WAITING) {
        LogMsg(2, "Text reply without a waiting request");
        return 1;
    }
    static char16_t s_text[2048];
    r.Text(2048, s_text, 2048);
    t->OnText(s_text);
    return 1;
}

u32 RecvAddress(const void* msg, void*) {
    CGcMsgReader r(msg);
    CGcTransaction* t = GcTransFind(r.U32());
    const u32 value = r.U32();
    NetAddress address;
    memcpy(&address, r.Block(sizeof(NetAddress)), sizeof(NetAddress));
    const u32 result = r.U32();
    if (!t || t->m_state != GC_STATE_WAITING) {
        LogMsg(2, "Address reply without a waiting request");
        return 1;
    }
    t->OnAddress(address, value);
    t->m_state = GC_STATE_DONE;
    t->m_error = result;
    return 1;
}

u32 RecvLoginReply(const void* msg, void* session) {
    auto* s = (GcAuthSession*)session;
    s->flags |= SESSION_LOGGED_IN;
    CGcMsgReader r(msg);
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
    reply.itemCount = (itemBytes <= GC_ITEMS_MAX * 4 ? itemBytes : 0) / 4;
    for (u32 i = 0; i < reply.itemCount; ++i)
        reply.items[i] = LoadLe32(items + i * 4);
    reply.replyByte = r.U32();
    reply.slots = r.U32();
    CGcTransaction* t = GcTransFind(transId);
    if (!t || t->m_state != GC_STATE_WAITING)
        return 1;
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

void EndFilterDownload(GcAuthSession* s) {
    const u8* p = s->chunks.Ptr();
    const u32 bytes = s->chunks.Count();
    if (s->chunksOverflow) {
        LogMsg(1, "Chat filter data beyond %u bytes dropped", GC_CHAT_FILTER_COLLECT_MAX);
    } else if (bytes >= 8) {
        const u32 size = LoadLe32(p);
        const u32 crc = LoadLe32(p + 4);
        if (size > GC_CHAT_FILTER_MAX) {
            LogMsg(1, "Chat filter data of %u bytes refused", size);
        } else {
            TArray<u8> out;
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
    s_filterStatus = 0;
    GcPost(GC_APP_CHAT_FILTER, nullptr, 0);
    s->chunks.Clear();
    s->chunksOverflow = false;
}

u32 RecvFilterChunk(const void* msg, void* session) {
    auto* s = (GcAuthSession*)session;
    CGcMsgReader r(msg);
    u32 bytes;
    const u8* data = r.Var(4096, &bytes);
    if (!bytes) {
        EndFilterDownload(s);
    } else if (s->chunksOverflow || s->chunks.Count() + bytes > GC_CHAT_FILTER_COLLECT_MAX) {
        s->chunksOverflow = true;
        s->chunks.Clear();
    } else {
        s->chunks.Add(data, bytes);
    }
    return 1;
}

const MsgSendRow s_send[] = {
    ROW(S0),  ROW(S1),  ROW(S2),  ROW(S3),  ROW(S5),  ROW(S6),  ROW(S7),  ROW(S8),  ROW(S9),  ROW(S10),
    ROW(S11), ROW(S12), ROW(S13), ROW(S14), ROW(S16), ROW(S17), ROW(S20), ROW(S22), ROW(S23), ROW(S24),
    ROW(S25), ROW(S26), ROW(S27), ROW(S29), ROW(S31), ROW(S32), ROW(S33), ROW(S34), ROW(S35), ROW(S36),
    ROW(S37), ROW(S38), ROW(S39), ROW(S40), ROW(S41), ROW(S42), ROW(S43), ROW(S44), ROW(S45), ROW(S46),
    ROW(S48), ROW(S49), ROW(S50), ROW(S51), ROW(S52), ROW(S53), ROW(S54), ROW(S55), ROW(S56),
};
static_assert(std::size(s_send) == 49);

// The login, account and store replies are taken and dropped until their requests exist.
const MsgRecvRow s_recv[] = {
    RECV(R0, RecvIgnored),
    RECV(R1, RecvGreeting),
    RECV(R2, RecvValue),
    RECV(R3, GcRecvResult),
    RECV(R4, RecvText),
    RECV(R7, GcRecvCharacterEntry),
    RECV(R8, RecvAddress),
    RECV(R9, GcRecvTravel),
    RECV(R10, GcRecvFriendNotice),
    RECV(R11, GcRecvFriendPush),
    RECV(R12, GcRecvTextNotice),
    RECV(R13, GcRecvTextPair),
    RECV(R16, GcRecvStoredMessage),
    RECV(R17, RecvLoginReply),
    RECV(R18, GcRecvStoredMessage),
    RECV(R19, GcRecvStoredEnd),
    RECV(R20, GcRecvEmailStatus),
    RECV(R22, GcRecvAccountData),
    RECV(R23, RecvFilterChunk),
    RECV(R24, GcRecvAccountUnlocks),
    RECV(R26, GcRecvDistrictCounts),
    RECV(R27, GcRecvLoginResult),
    RECV(R28, GcRecvStoreValue),
    RECV(R29, GcRecvStoreListEnd),
    RECV(R30, GcRecvStoreTotals),
    RECV(R31, GcRecvStorePrices),
    RECV(R32, GcRecvNotice),
    RECV(R33, GcRecvNotice),
    RECV(R34, GcRecvExtraData),
    RECV(R35, GcRecvStoreListEntry),
    RECV(R36, GcRecvStoreQuery),
    RECV(R38, GcRecvAccountStatus),
};
static_assert(std::size(s_recv) == 32);

}  // namespace

GcChannelTables GcAuthGetTables() {
    return {s_send, (u32)std::size(s_send), s_recv, (u32)std::size(s_recv)};
}

void GcAuthRegister() {
    MsgChannelRegister(GC_AUTH_CHANNEL, nullptr, s_send, (u32)std::size(s_send), s_recv, (u32)std::size(s_recv));
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(GC_CHAT_FILTER_FILE, path);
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

void GcAuthLogout() {
    if (!s_current)
        return;
    Send(s_current, CGcSlots(13).Add(0));
    s_current->flags &= ~SESSION_LOGGED_IN;
}

u32 GcAuthGetChallenge() {
    return s_current ? s_current->challenge : 0;
}

CMsgConn* GcAuthCurrentConn() {
    return s_current ? s_current->conn : nullptr;
}

void GcAuthSend(const uintptr_t* slots, u32 count) {
    if (s_current)
        MsgConnSendFields(s_current->conn, slots, count);
}

// Forgets the current session (a login or account request switched server lists).
void GcAuthForgetCurrent() {
    if (!s_current)
        return;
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

u32 GcAuthOnConnectionEvent(u32 code, ExeSocket* socket, u32 bytes, const void* data, uintptr_t* state) {
    auto* s = state ? (GcAuthSession*)*state : nullptr;
    switch (code) {
        case 0: {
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
            if (MsgConnReceive(s->conn, data, bytes, s))
                return 1;
            Closed(s, true);
            return 0;
        default:
            ErrAssert("No valid case for switch variable 'code'", __FILE__, __LINE__);
            return 0;
    }
}
