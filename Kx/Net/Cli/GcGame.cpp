// The game-server connection: opened for the game-connect request, completed by the key
// exchange, the machine description sent once per process, the server's frame-time and
// latency probes answered, and the leave command.
#include <cstring>

#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Event/Evt.h"
#include "Kx/Net/Cli/GcAuthTables.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Net/Msg/MsgCipher.h"
#include "Net/Msg/MsgConn.h"

namespace {

// How long a leave waits for the connection to close by itself before LeaveTimer cancels it.
constexpr f32 LEAVE_SECONDS = 4.0f;
// Milliseconds answered when no rate is known, the same as 25 frames per second.
constexpr u32 FRAME_TIME_DEFAULT = 40;
// The last field starts at byte 200 and takes 20 units of 2 bytes, which ends the record at 240.
constexpr u32 DESCRIPTION_BYTES = 240;
constexpr u32 GAME_LEAVE_TIMER_PARAM = 1;

CMsgConn* s_conn;
// The first reason a connection ended or must not be made. While it is non-zero a connected event
// is refused, and it outlives the connection so that it can be asked for afterwards.
u32 s_status;
// Non-zero from GcGameConnect until the connection fails or closes; completing the request does
// not clear it.
u32 s_transId;
u32 s_connId;
bool s_ready;
// Armed by Ready and cleared on use, so the leave message goes out at most once per connection and
// not before the key exchange is done.
bool s_leaveMessage;
bool s_leaveTimer;
u8 s_descriptionId[GC_ID_BYTES];
u32 s_latency[GC_LATENCY_HISTORY];
f32 s_infoValue;
u32 s_infoWord;
u32 (*s_frameRateSource)();
// Keeps the first status. If the server gives a reason and the connection then drops, the reason
// stays and GC_RESULT_SESSION_LOST is ignored.
void SetStatus(u32 status) {
    if (!s_status)
        s_status = status;
}

u32 RecvReason(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 reason = r.U32();
    LogMsg(1, "Game server closes the connection: reason %u", reason);
    SetStatus(reason);
    return 0;
}

u32 FrameRate() {
    return s_frameRateSource ? s_frameRateSource() : 0;
}

// Converts the rate to whole milliseconds per frame: 60 gives 16, and a rate above 1000 gives 0. A
// rate of 0, which is also the answer without a source, takes the default and avoids the division.
u32 RecvFrameProbe(const void*, void*) {
    const u32 rate = FrameRate();
    const uintptr_t slots[] = {9, rate ? 1000 / rate : FRAME_TIME_DEFAULT};
    if (s_conn)
        MsgConnSendFields(s_conn, slots, 2);
    return 1;
}

// The history runs newest first, so older samples move up one place and the oldest falls off. A
// sample above the limit is not stored, but the notice is posted all the same.
u32 RecvLatency(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 ms = r.U32();
    if (ms <= GC_LATENCY_MAX_MS) {
        memmove(s_latency + 1, s_latency, (GC_LATENCY_HISTORY - 1) * sizeof(u32));
        s_latency[0] = ms;
    }
    GcPost(GC_APP_LATENCY, nullptr, 0);
    return 1;
}

const ProtoHandler s_handlers[] = {
    {10, GcRecvResult}, {11, RecvReason}, {12, RecvFrameProbe}, {13, RecvLatency}, {14, GcRecvTextPair},
};

// Clearing the flag tells the close event that there is no timer left to kill.
void LeaveTimer(const EvtHeader*, const void*) {
    GcConnCancel(GC_PROTOCOL_GAME);
    s_leaveTimer = false;
}

void Widen(char16_t* out, const char* in, u32 inBytes, u32 units) {
    u32 n = 0;
    while (n < inBytes && n + 1 < units && in[n]) {
        // The cast keeps bytes from 0x80 up from being sign-extended where char is signed: 0xE9
        // becomes 0x00E9, not 0xFFE9.
        out[n] = (u8)in[n];
        ++n;
    }
    out[n] = 0;
}

// Fills a fixed little-endian layout at byte offsets. The 64 units from offset 72 end at 200,
// where the 20 units of the second text begin, so a change of one size moves what follows.
void SendDescription() {
    OsMakeGuid(s_descriptionId);
    OsSystemInfo info;
    OsGetSystemInfoQuick(&info);
    u8 rec[DESCRIPTION_BYTES] = {};
    StoreLe32(rec, 10);
    memcpy(rec + 4, s_descriptionId, GC_ID_BYTES);
    StoreLe32(rec + 20, info.osMajor);
    StoreLe32(rec + 24, info.osMinor);
    StoreLe32(rec + 28, info.osBuild);
    memcpy(rec + 32, info.processorVendor, 12);
    // Only the low 12 bits are sent: 0x906EA goes out as 0x6EA.
    StoreLe32(rec + 44, info.processorSignature & 0xFFF);
    StoreLe32(rec + 48, info.processorCount);
    StoreLe32(rec + 52, info.physicalMemoryMb);
    StoreLe32(rec + 56, info.directXLevel);
    StoreLe32(rec + 60, info.adapterValue1);
    StoreLe32(rec + 64, info.adapterValue2);
    StoreLe32(rec + 68, info.adapterVideoMemoryMb);
    char16_t text[64];
    Widen(text, info.adapterDescription, sizeof(info.adapterDescription), 64);
    for (u32 i = 0; i < 64; ++i)
        StoreLe16(rec + 72 + 2 * i, text[i]);
    Widen(text, info.adapterText2, sizeof(info.adapterText2), 20);
    for (u32 i = 0; i < 20; ++i)
        StoreLe16(rec + 200 + 2 * i, text[i]);
    MsgConnSend(s_conn, sizeof(rec), rec);
}

// Called for the connection made in GcGameOnConnectionEvent. Unless the request is still waiting
// and the result is 0, it returns 0 and leaves the connection unready, without a leave message or
// agent traffic.
u32 Ready(void*, u32 result) {
    if (!GcCompleteTransaction(s_transId, result))
        return 0;
    MsgConnSetNagle(s_conn, 0);
    MsgConnSetQueue(s_conn, GcGetSendQueue());
    s_ready = true;
    s_leaveMessage = true;
    AgentSetConnection(s_conn);
    static const u8 s_zero[GC_ID_BYTES] = {};
    // The id is filled at the first ready connection and kept, so later connections skip the
    // description until GcGameResetDescription.
    if (!memcmp(s_descriptionId, s_zero, GC_ID_BYTES))
        SendDescription();
    return 1;
}

}  // namespace

void GcGameRegister() {
    const ProtoTable requests = ProtoGameRequests();
    MsgRecvRow recv[std::size(s_handlers)];
    ProtoRecvRows(ProtoGameReplies(), s_handlers, (u32)std::size(s_handlers), recv);
    MsgChannelRegister(GC_GAME_CHANNEL, nullptr, requests.rows, requests.count, recv, (u32)std::size(recv));
    GcRowsRegister(GC_GAME_CHANNEL, nullptr);
    // The agent engine's messages: its clock messages out, the world's messages in.
    const AgentMsgTables agents = AgentMsgGetTables();
    MsgChannelRegister(GC_GAME_CHANNEL, nullptr, agents.sendRows, agents.sendCount, agents.recvRows, agents.recvCount);
}

void GcGameUnregister() {
    MsgChannelUnregister(GC_GAME_CHANNEL, nullptr);
}

void GcGameSetFrameRateSource(u32 (*source)()) {
    s_frameRateSource = source;
}

void GcGameConnect(u32 transId, const NetAddress* address, u32 preambleBytes, const void* preamble) {
    // One request at a time: a second one would overwrite the id that Ready completes.
    ASSERTMSG(!s_transId, "!s_transId");
    s_transId = transId;
    // A status left from the last connection would make the connected event be refused.
    s_status = 0;
    GcConnOpen(GC_PROTOCOL_GAME, address, preamble, preambleBytes);
}

bool GcIsGameConnectPending() {
    return s_transId != 0;
}

u32 GcGetGameStatus() {
    return s_status;
}

CMsgConn* GcGetGameConnection() {
    return s_conn;
}

// Works in any phase. Without a connection the attempt is cancelled at once; with one, the server
// is told and gets LEAVE_SECONDS to close. Setting the status first also refuses a connection that
// comes up after the leave. Repeated calls neither resend the message nor restart the timer.
void GcLeaveGameServer() {
    SetStatus(1);
    if (s_leaveMessage && s_conn) {
        s_leaveMessage = false;
        const uintptr_t slots[] = {8};
        MsgConnSendFields(s_conn, slots, 1);
        MsgConnFlush(s_conn);
    }
    if (!s_conn) {
        GcConnCancel(GC_PROTOCOL_GAME);
        return;
    }
    if (!s_leaveTimer) {
        s_leaveTimer = true;
        EvtSetTimer(LEAVE_SECONDS, LeaveTimer, GAME_LEAVE_TIMER_PARAM);
    }
}

void GcGetLatency(u32* last, u32* average) {
    *last = s_latency[0];
    u32 sum = 0, n = 0;
    // A zero marks the end of the samples, so the average covers just those received: 30 and 50
    // followed by 0 give 40. With no samples it is 0.
    while (n < GC_LATENCY_HISTORY && s_latency[n])
        sum += s_latency[n++];
    *average = n ? sum / n : 0;
}

void GcClearLatency() {
    memset(s_latency, 0, sizeof(s_latency));
}

void GcSetGameServerInfo(f32 value, u32 word) {
    s_infoValue = value;
    s_infoWord = word;
}

void GcGetGameServerInfo(f32* value, u32* word) {
    *value = s_infoValue;
    *word = s_infoWord;
}

u32 GcGameOnConnectionEvent(u32 code, ExeSocket* socket, u32 bytes, const void* data, uintptr_t* state) {
    (void)state;
    switch (code) {
        case 0:
            SetStatus(GC_RESULT_GAME_CONNECT_FAILED);
            s_transId = 0;
            return 0;
        case 1: {
            // Refuses a connection that comes up after a leave or while another exists.
            if (s_status || s_conn)
                return 0;
            GcConnectedRecord rec;
            memcpy(&rec, data, sizeof(rec));
            s_connId = rec.connId;
            u32 paramBytes;
            const u8* params = MsgDhGetParams(&paramBytes);
            s_conn = MsgConnCreate(socket, GC_GAME_CHANNEL, Ready, paramBytes, params, sizeof(rec.random), rec.random);
            return s_conn ? 1 : 0;
        }
        case 2:
            SetStatus(GC_RESULT_SESSION_LOST);
            // Posted only after Ready; before that no game session existed that could be lost.
            if (s_ready)
                GcPostRecord(GC_APP_GAME_LOST, s_status);
            return 0;
        case 3:
            if (s_conn)
                MsgConnDestroy(s_conn, 0, 0);
            s_conn = nullptr;
            s_connId = 0;
            s_transId = 0;
            s_ready = false;
            s_leaveMessage = false;
            // A timer left running would fire later and cancel the next connection.
            if (s_leaveTimer)
                EvtKillTimer(LeaveTimer, GAME_LEAVE_TIMER_PARAM);
            s_leaveTimer = false;
            AgentSetConnection(nullptr);
            return 0;
        case 4:
            return s_conn ? MsgConnReceive(s_conn, data, bytes, nullptr) : 0;
        default:
            ErrAssert("No valid case for switch variable 'code'", __FILE__, __LINE__);
            return 0;
    }
}

// Tests: the per-process description id, so that a run can begin as a fresh process.
void GcGameResetDescription() {
    memset(s_descriptionId, 0, sizeof(s_descriptionId));
}

void GcGameResetStatus() {
    s_status = 0;
}
