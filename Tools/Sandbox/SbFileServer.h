// Sandbox file servers on real loopback sockets: each server listens on its own 127/8 address
// on both ports of the port table, and every connection it accepts runs a file session over the
// shared store. A connection has its own thread on a blocking socket: it reads the client's
// bytes, lets the session answer and writes the answer in one call, so a window of records
// costs one read and one write. All sessions of the group, and the readers of its controls and
// counters, take one lock; nothing waits on a socket while holding it. Sessions run when the
// client's bytes arrive: there is no timer here, so a hello delay of the controls is not kept
// on these servers.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Tools/Sandbox/SbFile.h"

class CSbFileServers {
public:
    explicit CSbFileServers(const CbFileStore* store);
    ~CSbFileServers();
    CSbFileServers(const CSbFileServers&) = delete;
    CSbFileServers& operator=(const CSbFileServers&) = delete;

    // Starts one server per address (host order), each listening on both ports. A port of 0
    // picks a free one on the first address; every address then uses the same pair.
    bool Start(const std::vector<u32>& hostAddrs, u16 port0, u16 port1, const SbFileControls& controls);
    void Stop();
    u16 Port(u32 index) const { return m_ports[index]; }

    // A killed server closes its listeners and connections: it is gone for the client.
    void Kill(u32 hostAddr);
    // Calls fn under the group lock with a server's controls and counters.
    void With(u32 hostAddr, const std::function<void(SbFileControls*, SbFileCounters*)>& fn);
    // Calls fn under the group lock for every server.
    void ForEach(const std::function<void(u32 hostAddr, SbFileControls*, SbFileCounters*)>& fn);
    // The server whose session is sending a file now, or 0.
    u32 Busy();

private:
    class CConn;
    struct Host {
        u32 hostAddr = 0;
        SbFileControls controls;
        SbFileCounters counters;
        int listeners[2] = {-1, -1};
        std::thread accepters[2];
        bool killed = false;  // under the group lock
    };

    bool Listen(Host* host, u32 index);
    void Accept(Host* host, u32 index);
    // Joins and frees the connections whose threads have ended (under the group lock), or every
    // connection of one host after its sockets were shut down.
    void Reap(Host* host, std::unique_lock<std::mutex>* lock);

    const CbFileStore* m_store;
    std::mutex m_lock;
    std::map<u32, std::unique_ptr<Host>> m_servers;
    std::vector<std::unique_ptr<CConn>> m_conns;  // every connection whose thread is not joined
    u16 m_ports[2] = {0, 0};
};
