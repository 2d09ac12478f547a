// The sandbox's authentication and game servers on one port: a connection's first word
// tells them apart (0x000C0400 authentication, 0x000C0500 game). Both speak the message
// transport through the mirror of the client's channel tables; every request is recorded and
// answered from a script, and tests can push any server message to the open sessions.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Tools/Sandbox/SbAccount.h"
#include "Tools/Sandbox/SbChar.h"
#include "Tools/Sandbox/SbGameScript.h"
#include "Tools/Sandbox/SbGcWorld.h"
#include "Tools/Sandbox/SbMsg.h"
#include "Tools/Sandbox/SbStore.h"

class CSbGcConn;
struct SbGcRequest;
// The play kind of a travel to character creation: the travel is answered with it, and a game
// session whose preamble names it is a creation session, which plays the creation script.
constexpr u32 SB_CREATE_GAME_TYPE = 11;
// A service added to the scripted server (the login, account operations, ...): true when it
// answered the request.
using SbGcService = std::function<bool(CSbGcConn& conn, const SbGcRequest& request)>;
// The recording handler of every request row (its argument is the connection).
u32 SbGcRecv(const void* msg, void* userArg);

// One request as the server decoded it.
struct SbGcRequest {
    u32 connId;
    u32 channel;  // 3 authentication, 0 game
    u32 id;
    std::string msg;  // the decoded message (u32 id, then the fields)
    u32 Word(u32 offset) const;
};

struct SbGcScript {
    // Handshake fault of each server (the game's error record carries SB_MSG_ERROR_CODE).
    SbMsgFault authFault = SB_MSG_FAULT_NONE;
    SbMsgFault gameFault = SB_MSG_FAULT_NONE;
    bool deterministic = false;   // a fixed session key (byte-identical transcripts)
    u8 sessionKey[20] = {};       // used when deterministic
    bool greet = true;            // greet after message 2
    u32 challenge = 0x5EED;
    u32 greetingValue = 7;
    u32 result = 0;               // the result of every scripted reply
    NetAddress gameAddress{};     // address in replies 8 and 9
    u32 travelGameType = 5;       // the game type, map and value of reply 9 (a travel's answer)
    u32 travelMapId = 6;
    u32 travelValue = 8;
    u8 characterId[16] = {};      // id in reply 17
    std::u16string text;          // text reply (4) to friend requests; none when empty
    std::vector<std::pair<u32, u32>> districts;  // reply 26 items
    // Chunks of message 23 sent after message 35 (each at most 4,096 bytes; the list holds
    // the empty end chunk when there should be one). Not sent when empty.
    std::vector<std::string> filterChunks;
    bool silent = false;          // greet, but answer no request (the test pushes replies)
    // Runs first on every request; true when it answered (no scripted reply then).
    std::function<bool(CSbGcConn& conn, const SbGcRequest& request)> onRequest;
};

class CSbGcConn : public CSbConn {
public:
    CSbGcConn(class CSbGcServer* owner);
    ~CSbGcConn() override;
    void OnData(const u8* data, u32 bytes) override;
    // Sends a server message (slots as MsgConnSendFields takes them) when keyed.
    void SendFields(const uintptr_t* slots, u32 count);
    void SendRaw(const void* data, u32 bytes) { Send(data, bytes); }
    // Plain message bytes (u16 id, fields as on the wire) enciphered with the session's
    // stream: lets tests send what no descriptor allows.
    void SendPlain(const void* data, u32 bytes);
    // Sends script messages (checked against the descriptors when read) when keyed.
    void PlayGame(const std::vector<const SbGameMsg*>& msgs);
    u32 Channel();
    std::string Preamble();
    bool Keyed();
    // The account the connection speaks for (a creation or a login sets it).
    void SetAccount(const std::u16string& email);
    std::u16string Account();
    // Whether the session is a creation session: its preamble names the creation kind and the
    // server has a creation script.
    bool IsCreation();
    // Plays the next ms of the session's world; false when the session has none.
    bool StepWorld(u32 ms);
    bool WorldStatus(struct SbGcWorldStatus* out);

private:
    friend u32 SbGcRecv(const void* msg, void* userArg);
    void OnRequest(const void* msg);
    void Scripted(const SbGcRequest& request);

    class CSbGcServer* m_owner;
    std::recursive_mutex m_lock;
    std::string m_preamble;
    u32 m_channel = 0xFFFFFFFFu;
    CSbMsgSession* m_session = nullptr;
    SbAccountSession m_account;
    std::unique_ptr<CSbGcWorld> m_world;
};

// What a session's world has done so far.
struct SbGcWorldStatus {
    u64 timeMs = 0;      // the world's time
    u32 clock = 0;       // the synchronised clock of the server's world
    bool silent = false;
    u32 agents = 0;      // in the server's world
    std::vector<SbGcWorldRecord> records;  // the client's 0x0B and 0x0C
};

class CSbGcServer {
public:
    explicit CSbGcServer(const std::string& keysPath = SbKeysDefaultPath());
    ~CSbGcServer();
    bool Start(u16 port);
    void Stop();
    u16 Port() const { return m_server.Port(); }
    CSbServer& Server() { return m_server; }
    void SetScript(const SbGcScript& script);
    SbGcScript Script();
    // Services run after the script's onRequest and before its scripted answers.
    void AddService(const SbGcService& service);
    // The game sessions' script: its messages are played on every game session once it is
    // keyed (whenReady) or on PlayGameScript; its answers follow the requests they name.
    void SetGameScript(const SbGameScript& script, bool whenReady);
    // Creation sessions play this script (its messages once keyed, its answers) in place of the
    // game sessions' script, and travels of the creation kind are answered; none until set.
    void SetCreateScript(const SbGameScript& script);
    // Whether the creation script answers that request itself.
    bool CreateScriptAnswers(u32 request);
    // Plays the script's messages on every keyed game session; the number reached.
    u32 PlayGameScript();
    // Every game session keyed from now on plays a world of its own from this script (null:
    // none), stepped on the wall clock by a thread of the server, or by StepWorlds.
    void SetWorld(const SbGcWorldScript* script, bool wallClock);
    // Plays the next ms of every session's world; the number of worlds stepped.
    u32 StepWorlds(u32 ms);
    // The worlds of the game sessions, in order of connection.
    std::vector<SbGcWorldStatus> Worlds();

    std::vector<SbGcRequest> Requests();
    // Requests of one id on one channel so far.
    u32 Count(u32 channel, u32 id);
    bool WaitCount(u32 channel, u32 id, u32 count, u32 timeoutMs = 10000);
    // Sends to every keyed session of the channel; the number reached.
    u32 Push(u32 channel, const uintptr_t* slots, u32 count);
    // Raw bytes after the handshake to every keyed session of the channel (not enciphered).
    u32 PushRaw(u32 channel, const void* data, u32 bytes);
    u32 PushPlain(u32 channel, const void* data, u32 bytes);
    // Closes every connection of the channel.
    void Drop(u32 channel);
    // The preambles received, in order.
    std::vector<std::string> Preambles(u32 channel);
    CSbAccounts& Accounts() { return m_accounts; }
    CSbStore& Store() { return m_store; }
    // Every open authentication connection speaks for the account from now on.
    void BindAccount(const std::u16string& email);

private:
    friend class CSbGcConn;
    void Record(const SbGcRequest& request);
    std::vector<SbGcService> Services();
    SbGameScript GameScript();
    bool GameScriptWhenReady(SbGameScript* script);
    bool CreateScript(SbGameScript* script);
    std::unique_ptr<SbGcWorldScript> WorldScript();
    void StopWorldClock();

    CSbServer m_server;
    std::mutex m_lock;
    SbGcScript m_script;
    std::vector<SbGcService> m_services;
    SbGameScript m_gameScript;
    bool m_gameScriptWhenReady = false;
    SbGameScript m_createScript;
    bool m_hasCreateScript = false;
    std::unique_ptr<SbGcWorldScript> m_worldScript;
    std::thread m_worldClock;
    std::atomic<bool> m_worldClockRun{false};
    std::vector<SbGcRequest> m_requests;
    SbKeys m_keys;
    CSbAccounts m_accounts;
    CSbStore m_store;
    CSbCharPrefs m_charPrefs;
};
