/*
 * Plays the authentication and game servers to connecting clients, using the client's message
 * tables with sending and receiving swapped. Each connection gathers its preamble, which picks the
 * channel, and then feeds a message session that hands decoded requests to OnRequest. There a
 * request is recorded and offered in turn to the world, the game script's answers, the script's
 * hook, the services and the canned replies. The server object holds the scripts, records and keys
 * that connections share, and hands out scripts as copies so that its lock is free again before a
 * connection uses them.
 */
#include "Tools/Sandbox/SbGc.h"

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Net/Msg/MsgConnInternal.h"
#include "Net/Proto/Proto.h"

namespace {

// Only the address matters: it names the owner under which the mirrored tables are registered, and
// OnData puts the same address in each session's config.
const int s_owner = 0;
// The most bytes OnRequest copies from one request into its record.
constexpr u32 RECORD_BYTES = 8192;
u32 s_maxBytes[2];  // decoded size of the largest request: [0] game, [1] authentication
// The decoded size of each request by id, as its descriptor lays it out: [0] game, [1] authentication.
std::map<u32, u32> s_requestBytes[2];

u32 SbGcRecvProc(const void* msg, void* userArg);

// The server's tables: the replies are what it sends, the requests what it takes (all with one
// recording handler).
void RegisterMirror(i32 key, const ProtoTable& requests, const ProtoTable& replies, u32* maxBytes) {
    // A descriptor's first word is the message id, so desc[0] keys the size map. The comparison
    // with PROTO_AUTH_CHANNEL gives index 1 for authentication and 0 for the game.
    std::vector<MsgRecvRow> recv;
    for (u32 i = 0; i < requests.count; ++i) {
        recv.push_back({requests.rows[i].desc, requests.rows[i].count, SbGcRecvProc});
        s_requestBytes[key == PROTO_AUTH_CHANNEL][requests.rows[i].desc[0]] =
            MsgDescMaxBytes(requests.rows[i].desc, requests.rows[i].count, MSG_MAX_BUFFER_SIZE);
    }
    // The roles are turned round here: what the client receives becomes this side's send rows, and
    // what it sends becomes the receive rows.
    MsgChannelRegister(key, &s_owner, replies.rows, replies.count, recv.data(), (u32)recv.size());
    // The channel is acquired only to learn its largest decoded size through maxBytes, and is
    // released at once.
    CMsgChannel* channel = MsgChannelAcquire(key, &s_owner, maxBytes);
    MsgChannelRelease(channel);
}

void RegisterOnce() {
    // A function's static is initialised once even if several threads get here together, so any
    // number of servers share one registration.
    static bool s_done = [] {
        RegisterMirror(PROTO_AUTH_CHANNEL, ProtoAuthRequests(), ProtoAuthReplies(), &s_maxBytes[1]);
        // The agent engine's family: the client's clock messages in, the world's messages out.
        const AgentMsgTables agents = AgentMsgGetTables();
        // Static, so the rows outlive this lambda. The vector is filled before its data() is taken
        // below, because push_back may move the rows.
        static std::vector<MsgSendRow> s_agentReplies;
        for (u32 i = 0; i < agents.recvCount; ++i)
            s_agentReplies.push_back({agents.recvRows[i].desc, agents.recvRows[i].count});
        // The agent engine's send rows are the client's own messages and so count as requests
        // here; its receive rows were copied above as replies.
        RegisterMirror(PROTO_GAME_CHANNEL, ProtoTable{agents.sendRows, agents.sendCount},
                       ProtoTable{s_agentReplies.data(), (u32)s_agentReplies.size()}, &s_maxBytes[0]);
        RegisterMirror(PROTO_GAME_CHANNEL, ProtoGameRequests(), ProtoGameReplies(), &s_maxBytes[0]);
        // The client modules' families, from their table files alone.
        const GcRowFamilyTables* families = GcRowsList();
        for (u32 f = 0; f < GC_ROW_FAMILIES; ++f)
            RegisterMirror(PROTO_GAME_CHANNEL, families[f].requests(), families[f].replies(), &s_maxBytes[0]);
        return true;
    }();
    (void)s_done;
}

u32 SbGcRecvProc(const void* msg, void* userArg) {
    return SbGcRecv(msg, userArg);
}

// The script's messages were checked against the descriptors when it was read.
void PlayGameOn(CSbMsgSession* session, const std::vector<const SbGameMsg*>& msgs) {
    // The slots point into the message, so the caller must keep the messages alive until this
    // returns.
    for (const SbGameMsg* m : msgs) {
        const std::vector<uintptr_t> slots = m->Slots();
        session->SendFields(slots.data(), (u32)slots.size());
    }
}

}  // namespace

// userArg is the connection that OnData stored in the session's config, which is how a
// channel-wide handler finds the connection a message came in on.
u32 SbGcRecv(const void* msg, void* userArg) {
    ((CSbGcConn*)userArg)->OnRequest(msg);
    return 1;
}

// Reads a little-endian word of the decoded message, or 0 where the record is too short. With 8
// bytes recorded, Word(4) reads bytes 4 to 7 and Word(5) gives 0.
u32 SbGcRequest::Word(u32 offset) const {
    return offset + 4 <= msg.size() ? LoadLe32(msg.data() + offset) : 0;
}

CSbGcConn::CSbGcConn(CSbGcServer* owner) : m_owner(owner) {}

// The world goes first because its callbacks send through m_session, and SendFields and SendPlain
// test that pointer only for null.
CSbGcConn::~CSbGcConn() {
    m_world.reset();
    delete m_session;
}

// Stepping can send messages through SendFields, which takes m_lock again on the same thread; this
// is one reason the lock is recursive. False means the session has no world, and StepWorlds leaves
// it out of its count.
bool CSbGcConn::StepWorld(u32 ms) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_world)
        return false;
    m_world->Step(ms);
    return true;
}

// *out is left as it was when there is no world.
bool CSbGcConn::WorldStatus(SbGcWorldStatus* out) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_world)
        return false;
    out->timeMs = m_world->Time();
    out->clock = m_world->Clock();
    out->silent = m_world->Silent();
    out->agents = m_world->AgentCount();
    out->records = m_world->Records();
    return true;
}

u32 CSbGcConn::Channel() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_channel;
}

// May be incomplete while bytes are still arriving. Once the session exists it is exactly the
// preamble, since OnData cuts off what followed.
std::string CSbGcConn::Preamble() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_preamble;
}

// True only for a game connection whose preamble carries the creation game type, and only if a
// create script is set. The type fills bytes 12 to 15, so at least 16 bytes must have arrived.
bool CSbGcConn::IsCreation() {
    constexpr size_t GAME_TYPE_AT = 12;  // the preamble's first word after its build and version
    SbGameScript create;
    if (!m_owner->CreateScript(&create))  // the server's lock before the connection's, never inside it
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_channel == PROTO_GAME_CHANNEL && m_preamble.size() >= GAME_TYPE_AT + 4 &&
           LoadLe32(m_preamble.data() + GAME_TYPE_AT) == SB_CREATE_GAME_TYPE;
}

void CSbGcConn::SetAccount(const std::u16string& email) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_account.email = SbLower(email);
}

std::u16string CSbGcConn::Account() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_account.email;
}

bool CSbGcConn::Keyed() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_session && m_session->Keyed();
}

// Works in two phases: without a session the bytes collect in m_preamble, however they were split,
// and afterwards they go straight to the session. The lock is held throughout, so onKeyed and
// OnRequest, which Feed can set off, run under it and take it again in the methods they call.
void CSbGcConn::OnData(const u8* data, u32 bytes) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_session) {
        const u32 before = (u32)m_preamble.size();
        m_preamble.append((const char*)data, bytes);
        if (m_preamble.size() < 4)
            return;
        // The first word alone decides both the channel and how many bytes the preamble has, so
        // nothing can be chosen before four bytes are in.
        const u32 word = LoadLe32(m_preamble.data());
        u32 need;
        if (word == GC_BUILD_AUTH_PREAMBLE) {
            m_channel = PROTO_AUTH_CHANNEL;
            need = GC_AUTH_PREAMBLE_BYTES;
        } else if (word == GC_BUILD_GAME_PREAMBLE) {
            m_channel = PROTO_GAME_CHANNEL;
            need = GC_GAME_PREAMBLE_BYTES;
        } else {
            LogMsg(1, "Sandbox: unknown preamble %#x", word);
            Close();
            return;
        }
        if (m_preamble.size() < need)
            return;
        // Copied out before the resize drops it: a client may send its first session bytes
        // together with the preamble. If need + 5 bytes are stored, the last 5 go to Feed below.
        const std::string rest = m_preamble.substr(need);
        m_preamble.resize(need);
        (void)before;
        // A snapshot: a later SetScript does not change this session's fault, key or determinism,
        // though OnRequest reads the script anew for each request.
        const SbGcScript script = m_owner->Script();
        SbMsgConfig config;
        config.channelKey = (i32)m_channel;
        config.owner = &s_owner;
        config.fault = m_channel == PROTO_AUTH_CHANNEL ? script.authFault : script.gameFault;
        config.userArg = this;
        if (m_channel == PROTO_GAME_CHANNEL) {
            config.onKeyed = [this](CSbMsgSession* session) {
                // These point into game, so both must live until PlayGameOn returns.
                std::vector<const SbGameMsg*> msgs;
                SbGameScript game;
                // A creation session gets the create script at once. Any other gets the game
                // script here only if it was set with whenReady; otherwise it waits for
                // PlayGameScript.
                if (IsCreation() ? m_owner->CreateScript(&game) : m_owner->GameScriptWhenReady(&game)) {
                    for (const SbGameMsg& m : game.messages)
                        msgs.push_back(&m);
                    PlayGameOn(session, msgs);
                }
                // A world of agents of the session's own, played from the server's script.
                if (std::unique_ptr<SbGcWorldScript> world = m_owner->WorldScript())
                    m_world = std::make_unique<CSbGcWorld>(
                        *world, [this](const uintptr_t* slots, u32 count) { SendFields(slots, count); },
                        [this](const void* data, u32 bytes) { SendPlain(data, bytes); });
                // The character's preferences as its last session stored them.
                std::string prefs;
                if (m_owner->m_charPrefs.Last(CSbCharPrefs::KeyOf(m_preamble), &prefs)) {
                    // The slots are the message id, the byte count and a pointer to the bytes;
                    // prefs stays alive until the send returns.
                    const uintptr_t slots[] = {0xb4, prefs.size(), (uintptr_t)prefs.data()};
                    session->SendFields(slots, 3);
                }
            };
        }
        config.deterministic = script.deterministic;
        memcpy(config.sessionKey, script.sessionKey, sizeof(config.sessionKey));
        m_session = new CSbMsgSession(config, &m_owner->m_keys, [this](const void* out, u32 n) { Send(out, n); });
        if (rest.empty())
            return;
        data = (const u8*)rest.data();
        bytes = (u32)rest.size();
        // Feed returning false ends the connection, here as for later data.
        if (!m_session->Feed(data, bytes))
            Close();
        return;
    }
    if (!m_session->Feed(data, bytes))
        Close();
}

// Drops the message without a word if the session is not keyed yet; nothing is queued for later.
void CSbGcConn::SendFields(const uintptr_t* slots, u32 count) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_session && m_session->Keyed())
        m_session->SendFields(slots, count);
}

// Holds the lock over the whole list, so another thread's SendFields cannot land between two of
// its messages.
void CSbGcConn::PlayGame(const std::vector<const SbGameMsg*>& msgs) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_session && m_session->Keyed())
        PlayGameOn(m_session, msgs);
}

// Takes bytes already in wire form but not encrypted, and runs them through this session's own
// send cipher. The flush comes first so that messages already queued go through the cipher, and
// out to the client, ahead of these bytes.
void CSbGcConn::SendPlain(const void* data, u32 bytes) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_session || !m_session->Keyed())
        return;
    CMsgConn* conn = m_session->Conn();
    MsgConnFlush(conn);
    std::string out(bytes, '\0');
    MsgCipherApply(&conn->sendCipher, bytes, data, out.data());
    Send(out.data(), bytes);
}

// Reached from the session while OnData holds the lock. The request is recorded before anything
// answers it, so a waiter in WaitCount may wake before the answers have gone out.
void CSbGcConn::OnRequest(const void* msg) {
    SbGcRequest request;
    request.connId = Id();
    request.channel = m_channel;
    request.id = LoadLe32(msg);
    // The handler is given no length, so the size comes from the request's descriptor, or the
    // channel's largest if the id is not in the map. A maximum of 40 copies 40 bytes; one of
    // 20,000 is cut to 8192.
    const std::map<u32, u32>& sizes = s_requestBytes[m_channel == PROTO_AUTH_CHANNEL];
    const auto size = sizes.find(request.id);
    const u32 max = size != sizes.end() ? size->second : s_maxBytes[m_channel == PROTO_AUTH_CHANNEL];
    request.msg.assign((const char*)msg, max < RECORD_BYTES ? max : RECORD_BYTES);
    m_owner->Record(request);
    if (m_channel == PROTO_GAME_CHANNEL && m_world)
        m_world->OnClientMessage(request.id);
    const SbGcScript script = m_owner->Script();
    // Stored under the key that onKeyed looks up, so the next session with the same key is sent
    // these preferences as 0xb4.
    if (m_channel == PROTO_GAME_CHANNEL && request.id == 0x44)
        m_owner->m_charPrefs.Store(CSbCharPrefs::KeyOf(Preamble()), request);
    if (m_channel == PROTO_GAME_CHANNEL) {
        SbGameScript game;
        if (!IsCreation() || !m_owner->CreateScript(&game))
            game = m_owner->GameScript();
        // Every matching answer is sent, in script order, and sending them does not stop the hook
        // and services below from seeing the request too.
        std::vector<const SbGameMsg*> answers;
        for (const SbGameAnswer& a : game.answers) {
            if (a.request == request.id)
                answers.push_back(&a.msg);
        }
        PlayGame(answers);
    }
    // Called on a copy with the server's lock released, so the hook may itself call SetScript.
    // Returning true ends the handling.
    if (script.onRequest && script.onRequest(*this, request))
        return;
    // Services are asked in the order they were added, and the first to return true ends the
    // search.
    for (const SbGcService& service : m_owner->Services()) {
        if (service(*this, request))
            return;
    }
    Scripted(request);
}

// The scripted answers of the authentication server.
void CSbGcConn::Scripted(const SbGcRequest& q) {
    // Game requests have had their script answers in OnRequest, so only the leaving message is
    // handled here.
    if (m_channel != PROTO_AUTH_CHANNEL) {
        if (q.id == 8)
            Close();  // the player left
        return;
    }
    // This copy must last to the end of the function, because slots below point into its address,
    // text and chunks.
    const SbGcScript s = m_owner->Script();
    // The word after the id, echoed as the second slot of the replies below that answer one
    // request; 0 if the message is too short to hold it.
    const u32 trans = q.Word(4);
    auto send = [this](std::initializer_list<uintptr_t> slots) { SendFields(slots.begin(), (u32)slots.size()); };
    // These two are answered even when the script is silent, since the test for that comes after
    // them.
    switch (q.id) {
        case 2:
            if (s.greet) {
                // Kept in the connection's account state, which m_accounts.Answer receives with
                // later requests, so it must be the same value the client is sent.
                m_account.challenge = s.challenge;
                send({1, s.challenge, s.greetingValue});
            }
            break;
        case 35:
            for (const std::string& chunk : s.filterChunks)
                send({23, chunk.size(), (uintptr_t)chunk.data()});
            break;
        default:
            break;
    }
    if (s.silent)
        return;
    // The store is asked only if the accounts did not answer. The canned replies below serve what
    // neither took.
    if (m_owner->m_accounts.Answer(*this, m_account, q) || m_owner->m_store.Answer(*this, m_owner->m_keys, q))
        return;
    switch (q.id) {
        case 7:
        case 9:
        case 55:
        case 42:
            send({3, trans, s.result});
            break;
        case 10:
            send({17, trans, 1, 2, (uintptr_t)"\0\0\0\0\0\0\0\0", (uintptr_t)"\0\0\0\0\0\0\0\0",
                  (uintptr_t)"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", (uintptr_t)s.characterId, 0, 0, (uintptr_t)"", 0, 0});
            // Message 3, with the result, goes last, after the messages that carry the data.
            send({8, trans, 77, (uintptr_t)&s.gameAddress, s.result});
            send({3, trans, s.result});
            break;
        case 41:
        case 37: {
            SbGameScript create;
            // Only request 41 can ask for creation, by the type in its word at offset 8, and only
            // with a create script set; 37 gets the script's travel type. The type sent back is
            // the one IsCreation looks for in a game preamble.
            const bool creation = q.id == 41 && q.Word(8) == SB_CREATE_GAME_TYPE && m_owner->CreateScript(&create);
            send({9, trans, creation ? SB_CREATE_GAME_TYPE : s.travelGameType, s.travelMapId, (uintptr_t)&s.gameAddress,
                  s.travelValue});
            break;
        }
        case 11: {
            // The count is of districts, not slots. Districts (5, 1) and (6, 2) give 26, trans, 2,
            // 5, 1, 6, 2.
            std::vector<uintptr_t> slots = {26, trans, s.districts.size()};
            for (const auto& item : s.districts) {
                slots.push_back(item.first);
                slots.push_back(item.second);
            }
            SendFields(slots.data(), (u32)slots.size());
            break;
        }
        case 26:
        case 12:
        case 27:
            if (!s.text.empty())
                send({4, trans, (uintptr_t)s.text.c_str()});
            send({3, trans, s.result});
            break;
        default:
            break;
    }
}

// The tables must be registered before a connection can create a session on them.
CSbGcServer::CSbGcServer(const std::string& keysPath) {
    RegisterOnce();
    SbKeysLoad(keysPath.c_str(), &m_keys);
}

CSbGcServer::~CSbGcServer() {
    Stop();
}

bool CSbGcServer::Start(u16 port) {
    return m_server.Start(port, [this] { return std::make_unique<CSbGcConn>(this); });
}

// The clock goes first, because its thread walks the connections of m_server.
void CSbGcServer::Stop() {
    StopWorldClock();
    m_server.Stop();
}

void CSbGcServer::SetScript(const SbGcScript& script) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_script = script;
}

SbGcScript CSbGcServer::Script() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_script;
}

void CSbGcServer::AddService(const SbGcService& service) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_services.push_back(service);
}

// The answers take effect with the next request of a session that is not a creation one. The
// messages do not reach sessions already keyed; for those, call PlayGameScript.
void CSbGcServer::SetGameScript(const SbGameScript& script, bool whenReady) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_gameScript = script;
    m_gameScriptWhenReady = whenReady;
}

SbGameScript CSbGcServer::GameScript() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_gameScript;
}

void CSbGcServer::SetCreateScript(const SbGameScript& script) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_createScript = script;
    m_hasCreateScript = true;
}

bool CSbGcServer::CreateScript(SbGameScript* script) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_hasCreateScript)
        return false;
    *script = m_createScript;
    return true;
}

// Tells whether the create script has an answer for the request, without copying the script out.
bool CSbGcServer::CreateScriptAnswers(u32 request) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_hasCreateScript)
        return false;
    for (const SbGameAnswer& a : m_createScript.answers) {
        if (a.request == request)
            return true;
    }
    return false;
}

bool CSbGcServer::GameScriptWhenReady(SbGameScript* script) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_gameScriptWhenReady)
        return false;
    *script = m_gameScript;
    return true;
}

// Affects sessions keyed from now on; those already keyed keep the world they have. A null script
// clears it. Without wallClock no time passes until StepWorlds is called.
void CSbGcServer::SetWorld(const SbGcWorldScript* script, bool wallClock) {
    // The old thread must be joined before m_worldClock is assigned again: assigning to a joinable
    // std::thread ends the program.
    StopWorldClock();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_worldScript = script ? std::make_unique<SbGcWorldScript>(*script) : nullptr;
    }
    if (!script || !wallClock)
        return;
    // Set before the thread starts, or its loop could end at once.
    m_worldClockRun = true;
    m_worldClock = std::thread([this] {
        auto last = std::chrono::steady_clock::now();
        while (m_worldClockRun) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            const auto now = std::chrono::steady_clock::now();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
            // Moves on by the whole milliseconds stepped, not to now, so fractions are not lost.
            // After 16.7 ms the worlds step 16 and 0.7 stays; another 16.7 ms makes 17.4, a step
            // of 17.
            last += std::chrono::milliseconds(ms);
            StepWorlds((u32)ms);
        }
    });
}

// Does nothing if no clock runs. Do not call it from the clock's thread, nor with a connection's
// lock held, as a request hook has: the join would wait for a step that may be waiting for that
// lock.
void CSbGcServer::StopWorldClock() {
    m_worldClockRun = false;
    if (m_worldClock.joinable())
        m_worldClock.join();
}

std::unique_ptr<SbGcWorldScript> CSbGcServer::WorldScript() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_worldScript ? std::make_unique<SbGcWorldScript>(*m_worldScript) : nullptr;
}

std::vector<SbGcService> CSbGcServer::Services() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_services;
}

void CSbGcServer::Record(const SbGcRequest& request) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_requests.push_back(request);
}

std::vector<SbGcRequest> CSbGcServer::Requests() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

// Counts over everything recorded since the server was made, closed connections included.
u32 CSbGcServer::Count(u32 channel, u32 id) {
    std::lock_guard<std::mutex> lock(m_lock);
    u32 n = 0;
    for (const SbGcRequest& r : m_requests)
        n += r.channel == channel && r.id == id;
    return n;
}

// The count is a total, not the number of new requests: to wait for one more, pass Count() + 1.
// The lock is taken only inside Count, so requests can be recorded during the sleeps. A timeout of
// 0 still checks once.
bool CSbGcServer::WaitCount(u32 channel, u32 id, u32 count, u32 timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Count(channel, id) < count) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

namespace {

// The connections of the channel (the server keeps closed ones too, so the pointers stay valid).
std::vector<CSbGcConn*> ConnsOf(CSbServer& server, u32 channel) {
    // The pointers are gathered first and Channel() is called afterwards, so no connection's lock
    // is waited for inside the walk. The cast holds because Start's factory makes only CSbGcConn
    // objects.
    std::vector<CSbGcConn*> all;
    server.ForEach([&](CSbConn* c) { all.push_back(static_cast<CSbGcConn*>(c)); });
    std::vector<CSbGcConn*> conns;
    for (CSbGcConn* c : all) {
        if (c->Channel() == channel)
            conns.push_back(c);
    }
    return conns;
}

std::vector<CSbGcConn*> Keyed(CSbServer& server, u32 channel) {
    std::vector<CSbGcConn*> keyed;
    for (CSbGcConn* c : ConnsOf(server, channel)) {
        if (c->Keyed())
            keyed.push_back(c);
    }
    return keyed;
}

}  // namespace

// Returns how many connections were keyed when the list was made; the others miss the message.
u32 CSbGcServer::Push(u32 channel, const uintptr_t* slots, u32 count) {
    std::vector<CSbGcConn*> conns = Keyed(m_server, channel);
    for (CSbGcConn* c : conns)
        c->SendFields(slots, count);
    return (u32)conns.size();
}

u32 CSbGcServer::PushRaw(u32 channel, const void* data, u32 bytes) {
    std::vector<CSbGcConn*> conns = Keyed(m_server, channel);
    for (CSbGcConn* c : conns)
        c->SendRaw(data, bytes);
    return (u32)conns.size();
}

// The same plain bytes go to each connection, which encrypts them with its own cipher.
u32 CSbGcServer::PushPlain(u32 channel, const void* data, u32 bytes) {
    std::vector<CSbGcConn*> conns = Keyed(m_server, channel);
    for (CSbGcConn* c : conns)
        c->SendPlain(data, bytes);
    return (u32)conns.size();
}

// Closes the channel's connections whether or not they are keyed.
void CSbGcServer::Drop(u32 channel) {
    for (CSbGcConn* c : ConnsOf(m_server, channel))
        c->Close();
}

// Reaches only the connections that exist now; one accepted later has to be bound by another call.
void CSbGcServer::BindAccount(const std::u16string& email) {
    for (CSbGcConn* c : ConnsOf(m_server, PROTO_AUTH_CHANNEL))
        c->SetAccount(email);
}

std::vector<std::string> CSbGcServer::Preambles(u32 channel) {
    std::vector<std::string> out;
    for (CSbGcConn* c : ConnsOf(m_server, channel))
        out.push_back(c->Preamble());
    return out;
}

// Returns the number of sessions that had a world to step.
u32 CSbGcServer::StepWorlds(u32 ms) {
    u32 n = 0;
    for (CSbGcConn* c : ConnsOf(m_server, PROTO_GAME_CHANNEL))
        n += c->StepWorld(ms);
    return n;
}

// Sessions without a world are left out, so an index here does not match one in Preambles.
std::vector<SbGcWorldStatus> CSbGcServer::Worlds() {
    std::vector<SbGcWorldStatus> out;
    for (CSbGcConn* c : ConnsOf(m_server, PROTO_GAME_CHANNEL)) {
        SbGcWorldStatus status;
        if (c->WorldStatus(&status))
            out.push_back(std::move(status));
    }
    return out;
}

// Plays to every keyed game session whatever whenReady says, creation sessions included, so a
// session that got the script on keying gets it again. The local copy keeps the messages alive
// while msgs points to them.
u32 CSbGcServer::PlayGameScript() {
    const SbGameScript game = GameScript();
    std::vector<const SbGameMsg*> msgs;
    for (const SbGameMsg& m : game.messages)
        msgs.push_back(&m);
    std::vector<CSbGcConn*> conns = Keyed(m_server, PROTO_GAME_CHANNEL);
    for (CSbGcConn* c : conns)
        c->PlayGame(msgs);
    return (u32)conns.size();
}
