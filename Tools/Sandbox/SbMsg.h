// The sandbox's side of the message transport: answers the client's public value with a key
// record, then speaks the channel's messages through the same codec, records and cipher as
// the client (ids arrive with bit 15, leave without it). Independent of sockets: bytes in
// through Feed, bytes out through the output procedure; CSbMsgConn puts it on CSbServer.
#pragma once

#include <functional>
#include <string>

#include "Base/Rtl/Array.h"
#include "Net/Msg/MsgConn.h"
#include "Tools/Sandbox/SbServer.h"

// Private halves of the deployment's keys (Tools/Sandbox/SbKeys.txt), little-endian.
struct SbKeys {
    TArray<u8> dhY;
    TArray<u8> dhP;
    TArray<u8> rsaN;
    TArray<u8> rsaD;
    TArray<u8> rsaP;
    TArray<u8> rsaQ;
};
// The keys file of the source tree (THV_SOURCE_DIR, else the tree this was built from).
std::string SbKeysDefaultPath();
bool SbKeysLoad(const char* path, SbKeys* keys);

// Faults of the handshake and after it.
enum SbMsgFault : u32 {
    SB_MSG_FAULT_NONE = 0,
    SB_MSG_FAULT_TYPE0 = 1,         // answer with a type 0 record
    SB_MSG_FAULT_KEY21 = 2,         // a key record of 21 bytes
    SB_MSG_FAULT_KEY23 = 3,         // a key record of 23 bytes
    SB_MSG_FAULT_ERROR5 = 4,        // an error record of 5 bytes
    SB_MSG_FAULT_ERROR6 = 5,        // an error record of 6 bytes (code SB_MSG_ERROR_CODE)
    SB_MSG_FAULT_GARBAGE = 6,       // 64 garbage bytes right after the key record
};
constexpr u32 SB_MSG_ERROR_CODE = 0x1234567;

struct SbMsgConfig {
    i32 channelKey = 0;
    const void* owner = nullptr;  // the server-side tables' registration owner
    SbMsgFault fault = SB_MSG_FAULT_NONE;
    bool deterministic = false;  // fixed session key (byte-identical transcripts)
    u8 sessionKey[20] = {};      // used when deterministic
    void* userArg = nullptr;     // passed to the server-side handlers
    std::function<void(class CSbMsgSession*)> onKeyed;  // runs once the key record is out
};

class CSbMsgSession {
public:
    using Output = std::function<void(const void* data, u32 bytes)>;
    CSbMsgSession(const SbMsgConfig& config, const SbKeys* keys, Output output);
    ~CSbMsgSession();
    CSbMsgSession(const CSbMsgSession&) = delete;
    CSbMsgSession& operator=(const CSbMsgSession&) = delete;

    // Client bytes; false when the session ended (the connection should close).
    bool Feed(const void* data, u32 bytes);
    bool Keyed() const { return m_conn != nullptr; }
    // Server messages (sent at once).
    void Send(u32 bytes, const void* record);
    void SendFields(const uintptr_t* slots, u32 count);
    CMsgConn* Conn() const { return m_conn; }
    const u8* SessionKey() const { return m_sessionKey; }

private:
    SbMsgConfig m_config;
    const SbKeys* m_keys;
    Output m_output;
    CMsgConn* m_conn = nullptr;
    TArray<u8> m_pending;  // handshake bytes not yet whole
    u8 m_sessionKey[20] = {};
    bool m_ended = false;
};

// A transport session on a server connection.
class CSbMsgConn : public CSbConn {
public:
    CSbMsgConn(const SbMsgConfig& config, const SbKeys* keys);
    void OnData(const u8* data, u32 bytes) override;
    CSbMsgSession& Session() { return m_session; }

private:
    CSbMsgSession m_session;
};
