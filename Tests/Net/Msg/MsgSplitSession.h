// A scripted session of the test protocol (handshake, every field type both ways) and
// replays of either side's incoming stream cut at given points.
#pragma once

#include <string>
#include <vector>

#include "Tests/Net/Msg/MsgTestProto.h"
#include "Tools/Sandbox/SbMsg.h"

namespace MsgTest {

struct Transcript {
    std::string toClient;  // key record, then enciphered server messages
    std::string toServer;  // public-value record, then enciphered client messages
};

struct Outcome {
    std::vector<std::string> calls;
    std::vector<u32> callbacks;
    bool ok = true;  // every receive accepted
    u32 lastError = 0;
    bool operator==(const Outcome& o) const {
        return calls == o.calls && callbacks == o.callbacks && ok == o.ok && lastError == o.lastError;
    }
};

// The two sides' parts of the session.
void ServerScript(CSbMsgSession* server);
void ClientScript(CMsgConn* client);
const u8* ClientSeed();
// The sandbox configuration of the session (deterministic key, script on keying).
SbMsgConfig ServerConfigFor(Recorder* rec);
const SbKeys& SandboxKeys();

Transcript MakeTranscript();
const Transcript& ScriptedTranscript();
// Feeds the stream in pieces ending at the given sorted cut points.
Outcome ReplayClient(const std::string& stream, const std::vector<size_t>& cuts);
Outcome ReplayServer(const std::string& stream, const std::vector<size_t>& cuts);

}  // namespace MsgTest
