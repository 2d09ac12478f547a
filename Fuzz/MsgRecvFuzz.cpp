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
#include "Tests/Net/Msg/MsgTestProto.h"

namespace {

using namespace MsgTest;

// Handler calls and key-exchange outcomes, and whether the stream was refused.
struct Log {
    Recorder rec;
    std::vector<u32> results;  // 0 when refused, else 1
    u32 lastError = 0;
};

u32 Callback(void* arg, u32 result) {
    ((Recorder*)arg)->callbacks.push_back(result);
    return 1;
}

const u8 KEY[20] = {0x5A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

void Run(bool server, bool handshake, const u8* data, size_t size, u32 cutSeed, Log* out) {
    Log& log = *out;
    CMsgConn* mc = MsgConnCreateRole(nullptr, CHANNEL, server ? ServerOwner() : nullptr, server, Callback);
    log.rec.bufferBytes = mc->msgBufferBytes;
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
        u32 result = MsgConnReceive(mc, data + at, (u32)piece, &log.rec);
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 14)
        return 0;
    Register();
    bool server = data[0] & 1;
    bool handshake = data[0] & 2;
    u32 cutSeed = data[0] >> 2;
    Log whole, cut;
    Run(server, handshake, data + 1, size - 1, 0, &whole);
    Run(server, handshake, data + 1, size - 1, cutSeed + 1, &cut);
    // A refusal ends the stream at a point that depends on where the pieces end; everything
    // handled before it is the same, and so is whether the stream was refused.
    if (whole.results != cut.results || whole.rec.calls != cut.rec.calls || whole.rec.callbacks != cut.rec.callbacks ||
        whole.lastError != cut.lastError)
        abort();
    return 0;
}
