// The sandbox's server core: a TCP listener on 127.0.0.1 with one thread that accepts, reads
// and writes every connection, hands incoming bytes to a protocol object per connection, and
// applies scripted faults. Protocols (message transport, file servers, mail) derive from
// CSbConn; everything they see runs on the server thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/Rtl/Types.h"

class CSbServer;

// Scripted faults of a server (for every connection accepted while they are set).
struct SbFaults {
    bool refuse = false;   // close each connection as soon as it is accepted
    u32 delayMs = 0;       // hold each connection this long before reading it
    bool singleByte = false;  // write output one byte per system call
    u32 closeAfterOut = 0;    // close once this many bytes went out (0 = never)
    u32 closeAfterIn = 0;     // close once this many bytes came in (0 = never)
};

class CSbConn {
public:
    virtual ~CSbConn() = default;
    // Called once when accepted (before any data).
    virtual void OnOpen() {}
    // Bytes received; the protocol keeps what it cannot use yet.
    virtual void OnData(const u8* data, u32 bytes) = 0;
    // The peer closed, or the server closed the connection.
    virtual void OnClose() {}

    // Queues bytes for the peer (any thread).
    void Send(const void* data, u32 bytes);
    // Closes once the queued bytes are out (any thread).
    void Close();
    // Closes at once, dropping what is queued.
    void Abort();
    u32 Id() const { return m_id; }
    CSbServer* Server() const { return m_server; }
    // Everything that went in and out, in order (for transcripts).
    const std::string& In() const { return m_in; }
    const std::string& Out() const { return m_out; }

private:
    friend class CSbServer;
    CSbServer* m_server = nullptr;
    u32 m_id = 0;
    int m_fd = -1;
    std::string m_in;
    std::string m_out;
    std::string m_pending;  // queued, not yet written
    u32 m_outDone = 0;      // bytes written so far
    u32 m_inDone = 0;       // bytes read so far
    bool m_transcript = true;
    bool m_closing = false;
    bool m_closed = false;
    u32 m_readyMs = 0;  // delayed: read nothing before this time
    SbFaults m_faults;
};

// Opens a TCP socket (with SOCK_CLOEXEC and the given socket() flags, and address reuse)
// listening on hostAddr:*port, both in host order (port 0 = any free port), and sets *port to
// the port taken. Returns the descriptor, or -1 with *port unchanged.
int SbListen(u32 hostAddr, u16* port, int flags);

using SbConnFactory = std::function<std::unique_ptr<CSbConn>()>;

class CSbServer {
public:
    CSbServer() = default;
    ~CSbServer();
    CSbServer(const CSbServer&) = delete;
    CSbServer& operator=(const CSbServer&) = delete;

    // Listens on 127.0.0.1:port (0 = any free port), or on another loopback address given in
    // host order, and starts the thread.
    bool Start(u16 port, SbConnFactory factory, u32 hostAddr = 0x7F000001);
    // Keeps no transcripts of the connections accepted from now on (bulk transfers).
    void SetTranscripts(bool keep) { m_transcripts = keep; }
    void Stop();
    u16 Port() const { return m_port; }
    void SetFaults(const SbFaults& faults);

    // Connections accepted so far and those closed (any thread).
    u32 Accepted();
    u32 Closed();
    // Calls fn under the server lock with every connection accepted, open or closed.
    void ForEach(const std::function<void(CSbConn*)>& fn);
    // Waits until pred (called without the lock) holds or the time-out passes.
    bool WaitFor(const std::function<bool()>& pred, u32 timeoutMs);

private:
    friend class CSbConn;
    void Run();
    void Wake();
    // Wakes the server thread unless called on it.
    void WakeFromOutside();
    void FlushLocked(CSbConn* conn);
    void CloseLocked(CSbConn* conn);

    std::mutex m_lock;
    std::vector<std::unique_ptr<CSbConn>> m_conns;
    SbConnFactory m_factory;
    SbFaults m_faults;
    std::thread m_thread;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    u16 m_port = 0;
    bool m_stop = false;
    bool m_transcripts = true;
    u32 m_closedCount = 0;
};
