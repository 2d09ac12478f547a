// A scripted socket back end in the I/O table's socket slots: connects wait until the test
// accepts or refuses them, sends are recorded, received bytes are fed in any pieces, and a
// connection drops on cue. Notify procedures run on the thread that calls Pump, Accept,
// Refuse, Feed or Drop; shutdowns and connect cancels are delivered by the next Pump.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Exe/ExeIo.h"

namespace TestSupport {

class ScriptSockets {
public:
    struct Conn {
        u32 id = 0;
        NetAddress address{};
        ExeSocketNotifyProc notify = nullptr;
        uintptr_t param = 0;
        std::string sent;      // every byte sent, initial data first
        std::string held;      // received bytes the procedure has not consumed yet
        bool connected = false;
        bool closed = false;     // disconnected or failed: no more notices
        bool shutdown = false;   // a close notice is due
        bool canceled = false;   // a failure notice is due
        bool released = false;   // ExeSocketClose called
        u32 userWord = 0;
        u32 nagle = 1;  // the last ExeSocketSetNagle value; sockets start with Nagle on
    };

    ScriptSockets();
    ~ScriptSockets();
    ScriptSockets(const ScriptSockets&) = delete;
    ScriptSockets& operator=(const ScriptSockets&) = delete;

    // Connections in the order of their connect calls (ids from 1).
    std::vector<u32> Pending();  // connects not yet answered
    Conn Get(u32 id);
    // The connection of a host address (host order) and port that is not closed, or 0.
    u32 FindOpen(u32 hostAddr, u32 port = 0);
    std::string TakeSent(u32 id);  // and forget it
    void Accept(u32 id);
    void Refuse(u32 id);
    // Feeds the bytes after what the procedure left; returns false when the procedure
    // asked for the connection to end (a close notice then follows).
    bool Feed(u32 id, const std::string& bytes);
    void Drop(u32 id);
    // Delivers due close and failure notices; returns how many.
    u32 Pump();
    u32 Count();

private:
    static ScriptSockets* s_current;
    static u32 Connect(u32* connId, const NetAddress* addr, ExeSocketNotifyProc notify, u32, uintptr_t param,
                       const void* data, u32 bytes, u32, u32, u32, u32);
    static void ConnectCancel(ExeSocketNotifyProc notify, u32 connId);
    static u32 Send(ExeSocket* socket, const void* data, u32 bytes);
    static u32 SendNotice(ExeSocket* socket, const void* data, u32 bytes, uintptr_t param);
    static void Shutdown(ExeSocket* socket, u32 notify);
    static void Close(ExeSocket* socket);
    static void SetNagle(ExeSocket* socket, u32 nagle);

    Conn* At(u32 id);
    void Disconnect(u32 id);

    std::recursive_mutex m_lock;
    std::deque<Conn> m_conns;  // stable addresses
    ExeIoOps m_saved{};
};

}  // namespace TestSupport
