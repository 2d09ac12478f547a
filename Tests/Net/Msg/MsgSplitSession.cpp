/*
 * Plays a fixed client and server session in memory and replays either direction's bytes into a
 * fresh end. MakeTranscript feeds the client's public value to a sandbox session, gives the
 * server's output to the client, then runs the client's script and keeps both byte streams. The
 * replays cut such a stream at chosen points and return what the receiving end recorded. A fixed
 * seed and session key make the bytes repeatable.
 */
#include "Tests/Net/Msg/MsgSplitSession.h"

#include <gtest/gtest.h>

#include "Tools/Sandbox/SbMsg.h"

namespace MsgTest {

namespace {

// NewClient and PublicRecord must use the same seed, or the server would derive its secret from
// another public value than the client's.
const u8 SEED[20] = {31, 41, 59, 26, 53, 58, 97, 93, 23, 84, 62, 64, 33, 83, 27, 95, 2, 88, 41, 97};

const SbKeys& Keys() {
    static SbKeys* s_keys = [] {
        auto* keys = new SbKeys;
        EXPECT_TRUE(SbKeysLoad(SbKeysDefaultPath().c_str(), keys));
        return keys;
    }();
    return *s_keys;
}

SbMsgConfig ServerConfig(Recorder* rec) {
    SbMsgConfig config;
    config.channelKey = CHANNEL;
    config.owner = ServerOwner();
    config.deterministic = true;
    // Gives 1, 14, 27 and so on up to 248, all within a byte.
    for (u32 k = 0; k < 20; ++k)
        config.sessionKey[k] = (u8)(k * 13 + 1);
    config.userArg = rec;
    return config;
}

// Callback writes here, so it must point at a live Outcome before a client can report its key
// exchange.
Outcome* s_current;
u32 Callback(void*, u32 result) {
    s_current->callbacks.push_back(result);
    return 1;
}

CMsgConn* NewClient(std::string* out) {
    u32 paramBytes;
    const u8* params = MsgDhGetParams(&paramBytes);
    CMsgConn* mc = MsgConnCreate(nullptr, CHANNEL, Callback, paramBytes, params, 20, SEED);
    MsgConnSetSink(mc, Collect, out);
    return mc;
}

// Builds a zero byte, a byte holding the whole record's length, then the public value. A 64-byte
// value would give a length byte of 66; the one byte limits the value to 253 bytes.
std::string PublicRecord() {
    u32 paramBytes;
    const u8* params = MsgDhGetParams(&paramBytes);
    TArray<u8> shared, pub;
    MsgDhCompute(paramBytes, params, 20, SEED, &shared, &pub);
    std::string rec(2, '\0');
    rec[1] = (char)(2 + pub.Count());
    rec.append((const char*)pub.Ptr(), pub.Count());
    return rec;
}

// Cuts must be sorted and within the stream. Zero and repeated cuts give no empty piece: 10 bytes
// with cuts 3, 3, 7 are fed as 3, 4 and 3 bytes.
template <class Feed>
void Pieces(const std::string& stream, const std::vector<size_t>& cuts, Feed feed) {
    size_t at = 0;
    for (size_t cut : cuts) {
        if (cut > at) {
            feed(stream.data() + at, cut - at);
            at = cut;
        }
    }
    if (at < stream.size())
        feed(stream.data() + at, stream.size() - at);
}

}  // namespace

void ServerScript(CSbMsgSession* server) {
    // Every field type, a string, an empty message, no items.
    std::string a = AllRecord(1, 3), b = AllRecord(2, 0);
    server->Send((u32)a.size(), a.data());
    const uintptr_t str[] = {3, (uintptr_t)u"abc"};
    server->SendFields(str, 2);
    const uintptr_t empty[] = {2};
    server->SendFields(empty, 1);
    server->Send((u32)b.size(), b.data());
}

void ClientScript(CMsgConn* client) {
    std::string c = AllRecord(5, 2), d = AllRecord(6, 1);
    const uintptr_t empty[] = {2};
    MsgConnSend(client, (u32)c.size(), c.data());
    MsgConnSendFields(client, empty, 1);
    MsgConnSend(client, (u32)d.size(), d.data());
    // Without the flush these small messages would stay in the send buffer.
    MsgConnFlush(client);
}

const u8* ClientSeed() {
    return SEED;
}

SbMsgConfig ServerConfigFor(Recorder* rec) {
    SbMsgConfig config = ServerConfig(rec);
    config.onKeyed = ServerScript;
    return config;
}

const SbKeys& SandboxKeys() {
    return Keys();
}

Transcript MakeTranscript() {
    Register();
    Transcript t;
    Recorder serverRec, clientRec;
    serverRec.bufferBytes = MaxBytes(ServerOwner());
    clientRec.bufferBytes = MaxBytes(nullptr);
    Outcome outcome;
    s_current = &outcome;
    SbMsgConfig config = ServerConfig(&serverRec);
    config.onKeyed = ServerScript;
    CSbMsgSession server(config, &Keys(), [&](const void* d, u32 n) { t.toClient.append((const char*)d, n); });
    std::string clientOut;
    CMsgConn* client = NewClient(&clientOut);
    // The sink is attached after the client is created, so the handshake record is built
    // separately and put ahead of the collected output.
    t.toServer = PublicRecord();
    server.Feed(t.toServer.data(), (u32)t.toServer.size());
    MsgConnReceive(client, t.toClient.data(), (u32)t.toClient.size(), &clientRec);
    ClientScript(client);
    t.toServer += clientOut;
    MsgConnDestroy(client, 0, 0);
    return t;
}

const Transcript& ScriptedTranscript() {
    static Transcript s_t = MakeTranscript();
    return s_t;
}

Outcome ReplayClient(const std::string& stream, const std::vector<size_t>& cuts) {
    Outcome outcome;
    s_current = &outcome;
    Recorder rec;
    rec.bufferBytes = MaxBytes(nullptr);
    std::string out;
    CMsgConn* client = NewClient(&out);
    Pieces(stream, cuts, [&](const char* p, size_t n) {
        if (!MsgConnReceive(client, p, (u32)n, &rec))
            outcome.ok = false;
    });
    outcome.calls = rec.calls;
    outcome.lastError = MsgConnGetLastError(client);
    MsgConnDestroy(client, 0, 0);
    return outcome;
}

Outcome ReplayServer(const std::string& stream, const std::vector<size_t>& cuts) {
    Outcome outcome;
    Recorder rec;
    rec.bufferBytes = MaxBytes(ServerOwner());
    // No script is set here and the output is discarded, since a replay looks at the receiving
    // side alone.
    CSbMsgSession server(ServerConfig(&rec), &Keys(), [](const void*, u32) {});
    Pieces(stream, cuts, [&](const char* p, size_t n) {
        if (!server.Feed(p, (u32)n))
            outcome.ok = false;
    });
    outcome.calls = rec.calls;
    // A session that has no connection yet reports error 0.
    outcome.lastError = server.Conn() ? MsgConnGetLastError(server.Conn()) : 0;
    return outcome;
}

}  // namespace MsgTest
