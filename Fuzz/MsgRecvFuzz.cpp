// Incoming bytes of a message connection, in either role: byte 0 picks the role, whether the
// stream starts with the handshake, and the cut pattern; the rest is the stream. The stream
// fed whole and fed in pieces must give the same handler calls, buffers and results.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Net/Msg/MsgConnInternal.h"

namespace {

constexpr i32 CHANNEL = 0x61;
const int s_serverOwner = 0;

const u32 DESC_ALL[] = {
    1,
    MSG_FIELD(MSG_FIELD_DWORD, 0, 0),
    MSG_FIELD(MSG_FIELD_FLOAT, 0, 0),
    MSG_FIELD(MSG_FIELD_DWORD2, 0, 0),
    MSG_FIELD(MSG_FIELD_DWORD3, 0, 0),
    MSG_FIELD(MSG_FIELD_UINT, 0, 3),
    MSG_FIELD(MSG_FIELD_UINT_ALT, 0, 2),
    MSG_FIELD(MSG_FIELD_BLOCK, 0, 5),
    MSG_FIELD(MSG_FIELD_BLOCK_ALT, 0, 3),
    MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 1, 8),
    MSG_FIELD(MSG_FIELD_VARBLOCK, 0, 0),
    MSG_FIELD(MSG_FIELD_WSTRING, 1, 8),
    MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 0, 4),
    MSG_FIELD(MSG_FIELD_VARBLOCK_ALT, 0, 0),
    MSG_FIELD(MSG_FIELD_STRUCT_ARRAY, 0, 3),
    MSG_FIELD(MSG_FIELD_DWORD, 0, 0),
    MSG_FIELD(MSG_FIELD_WSTRING, 1, 4),
};
const u32 DESC_EMPTY[] = {2};
const u32 DESC_STRING[] = {3, MSG_FIELD(MSG_FIELD_WSTRING, 1, 4)};
const u32 DESC_REFUSED[] = {4, MSG_FIELD(MSG_FIELD_DWORD, 0, 0)};

struct Log {
    std::vector<std::string> calls;
    std::vector<u32> callbacks;
    std::vector<u32> results;  // 0 when refused, else 1
    u32 lastError = 0;
    u32 bufferBytes = 0;
};

u32 Record(const void* msg, void* arg) {
    Log* log = (Log*)arg;
    log->calls.emplace_back((const char*)msg, log->bufferBytes);
    return 1;
}
u32 Refuse(const void*, void*) {
    return 0;
}
u32 Callback(void* arg, u32 result) {
    ((Log*)arg)->callbacks.push_back(result);
    return 1;
}

void Register() {
    static bool s_done = [] {
        const MsgRecvRow recv[] = {{DESC_ALL, std::size(DESC_ALL), Record},
                                   {DESC_EMPTY, 1, Record},
                                   {DESC_STRING, 2, Record},
                                   {DESC_REFUSED, 2, Refuse}};
        MsgChannelRegister(CHANNEL, nullptr, nullptr, 0, recv, 4);
        MsgChannelRegister(CHANNEL, &s_serverOwner, nullptr, 0, recv, 4);
        return true;
    }();
    (void)s_done;
}

const u8 KEY[20] = {0x5A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

Log Run(bool server, bool handshake, const u8* data, size_t size, u32 cutSeed) {
    Log log;
    CMsgConn* mc = MsgConnCreateRole(nullptr, CHANNEL, server ? &s_serverOwner : nullptr, server, Callback);
    log.bufferBytes = mc->msgBufferBytes;
    if (!handshake)
        MsgConnKeyed(mc, KEY);
    size_t at = 0;
    u32 state = cutSeed | 1;
    while (at < size) {
        size_t piece = size - at;
        if (cutSeed) {
            state = state * 1103515245u + 12345u;
            piece = 1 + (state >> 16) % (piece < 7 ? piece : 7);
        }
        u32 result = MsgConnReceive(mc, data + at, (u32)piece, &log);
        at += piece;
        if (!result) {
            log.results.push_back(0);  // the owner closes the connection
            break;
        }
    }
    if (log.results.empty())
        log.results.push_back(1);
    log.lastError = mc->lastError;
    MsgConnDestroy(mc, 0, 0);
    return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 14)
        return 0;
    Register();
    bool server = data[0] & 1;
    bool handshake = data[0] & 2;
    u32 cutSeed = data[0] >> 2;
    Log whole = Run(server, handshake, data + 1, size - 1, 0);
    Log cut = Run(server, handshake, data + 1, size - 1, cutSeed + 1);
    // A refusal ends the stream at a point that depends on where the pieces end; everything
    // handled before it is the same, and so is whether the stream was refused.
    if (whole.results != cut.results || whole.calls != cut.calls || whole.callbacks != cut.callbacks ||
        whole.lastError != cut.lastError)
        abort();
    return 0;
}
