#include "Tools/Sandbox/SbFileServer.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Tools/Sandbox/SbServer.h"

// One client connection on its own thread: the session sees the client's bytes in the order
// they came, and what it answers to them goes out in one blocking write before the next read.
// A session that ends the connection closes it once its last bytes are out. The socket is shut
// down by a kill (which wakes the read) and closed by the thread, both under the group lock.
class CSbFileServers::CConn {
public:
    CConn(CSbFileServers* group, Host* host, int fd) : m_group(group), m_host(host), m_fd(fd) {}
    ~CConn() {
        if (m_thread.joinable())
            m_thread.join();
    }

    void Start() {
        m_thread = std::thread([this] { Run(); });
    }

    // Under the group lock.
    void ShutdownLocked() {
        if (m_fd >= 0)
            shutdown(m_fd, SHUT_RDWR);
    }
    u32 FileInProgressLocked() const { return m_session && m_fd >= 0 ? m_session->FileInProgress() : 0; }
    Host* Owner() const { return m_host; }
    bool Ended() const { return m_ended.load(std::memory_order_acquire); }

private:
    void Run() {
        {
            std::lock_guard<std::mutex> lock(m_group->m_lock);
            if (m_host->controls.refuse || m_host->killed) {
                End();  // a refusing server drops the connection at once
                return;
            }
            m_session = std::make_unique<CSbFileSession>(m_group->m_store, &m_host->controls, &m_host->counters,
                                                         ExeTimeGetMs());
            m_session->SetGather(true);
        }
        for (;;) {
            ssize_t n = recv(m_fd, m_buffer, sizeof(m_buffer), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            bool close;
            {
                std::lock_guard<std::mutex> lock(m_group->m_lock);
                // Bytes the session could not use yet wait in m_held for the rest.
                const u8* data = m_buffer;
                u32 bytes = (u32)n;
                if (!m_held.empty()) {
                    m_held.append((const char*)m_buffer, bytes);
                    data = (const u8*)m_held.data();
                    bytes = (u32)m_held.size();
                }
                u32 now = ExeTimeGetMs();
                u32 used = m_session->Receive(data, bytes, now);
                if (m_held.empty())
                    m_held.assign((const char*)data + used, bytes - used);
                else
                    m_held.erase(0, used);
                m_session->Pump(now);
                m_session->SwapOutput(&m_out, &m_pieces);
                close = m_session->Closed();
            }
            if (!SendAll() || close)
                break;
        }
        std::lock_guard<std::mutex> lock(m_group->m_lock);
        End();
    }

    // Writes the output with the store's payloads gathered in (the store outlives the servers).
    bool SendAll() {
        m_iov.clear();
        u32 at = 0;
        auto add = [this](const u8* data, u32 bytes) {
            if (bytes)
                m_iov.push_back(iovec{(void*)data, bytes});
        };
        for (const SbFileOutPiece& piece : m_pieces) {
            add(m_out.Ptr() + at, piece.at - at);
            add(piece.data, piece.bytes);
            at = piece.at;
        }
        add(m_out.Ptr() + at, m_out.Count() - at);
        for (size_t first = 0; first < m_iov.size();) {
            msghdr msg{};
            msg.msg_iov = &m_iov[first];
            msg.msg_iovlen = std::min<size_t>(m_iov.size() - first, IOV_MAX);
            ssize_t n = sendmsg(m_fd, &msg, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            // Past what went out whole; a piece cut short goes on from where it stopped.
            for (size_t left = (size_t)n; left;) {
                iovec& v = m_iov[first];
                if (left < v.iov_len) {
                    v.iov_base = (u8*)v.iov_base + left;
                    v.iov_len -= left;
                    break;
                }
                left -= v.iov_len;
                ++first;
            }
        }
        return true;
    }

    // Under the group lock.
    void End() {
        close(m_fd);
        m_fd = -1;
        m_ended.store(true, std::memory_order_release);
    }

    CSbFileServers* m_group;
    Host* m_host;
    int m_fd;
    std::thread m_thread;
    std::atomic<bool> m_ended{false};
    std::unique_ptr<CSbFileSession> m_session;
    std::string m_held;
    TArray<u8> m_out;
    std::vector<SbFileOutPiece> m_pieces;
    std::vector<iovec> m_iov;
    u8 m_buffer[64 * 1024];
};

CSbFileServers::CSbFileServers(const CbFileStore* store) : m_store(store) {}

CSbFileServers::~CSbFileServers() {
    Stop();
}

bool CSbFileServers::Listen(Host* host, u32 index) {
    int fd = SbListen(host->hostAddr, &m_ports[index], 0);
    if (fd < 0)
        return false;
    host->listeners[index] = fd;
    host->accepters[index] = std::thread([this, host, index] { Accept(host, index); });
    return true;
}

void CSbFileServers::Accept(Host* host, u32 index) {
    for (;;) {
        // A kill shuts the listener down, which ends a waiting accept.
        int fd = accept4(host->listeners[index], nullptr, nullptr, SOCK_CLOEXEC);
        std::unique_lock<std::mutex> lock(m_lock);
        if (host->killed) {
            if (fd >= 0)
                close(fd);
            return;
        }
        if (fd < 0) {
            if (errno != EINTR && errno != ECONNABORTED) {
                lock.unlock();  // out of descriptors, say: try again shortly
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            continue;
        }
        // Windows go out whole in one write; nothing is held back for a fuller segment.
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        Reap(nullptr, &lock);
        m_conns.push_back(std::make_unique<CConn>(this, host, fd));
        m_conns.back()->Start();
    }
}

void CSbFileServers::Reap(Host* host, std::unique_lock<std::mutex>* lock) {
    std::vector<std::unique_ptr<CConn>> gone;
    for (auto it = m_conns.begin(); it != m_conns.end();) {
        if (host ? (*it)->Owner() == host : (*it)->Ended()) {
            gone.push_back(std::move(*it));
            it = m_conns.erase(it);
        } else {
            ++it;
        }
    }
    if (gone.empty())
        return;
    // The threads take the lock on their way out.
    lock->unlock();
    gone.clear();
    lock->lock();
}

bool CSbFileServers::Start(const std::vector<u32>& hostAddrs, u16 port0, u16 port1, const SbFileControls& controls) {
    m_ports[0] = port0;
    m_ports[1] = port1;
    for (u32 hostAddr : hostAddrs) {
        auto server = std::make_unique<Host>();
        server->hostAddr = hostAddr;
        server->controls = controls;
        Host* s = server.get();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_servers[hostAddr] = std::move(server);
        }
        for (u32 k = 0; k < 2; ++k) {
            if (!Listen(s, k)) {
                Stop();
                return false;
            }
        }
    }
    return true;
}

void CSbFileServers::Stop() {
    std::vector<u32> hosts;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& [host, s] : m_servers)
            hosts.push_back(host);
    }
    for (u32 host : hosts)
        Kill(host);
}

void CSbFileServers::Kill(u32 hostAddr) {
    std::unique_lock<std::mutex> lock(m_lock);
    auto it = m_servers.find(hostAddr);
    if (it == m_servers.end())
        return;
    Host* s = it->second.get();
    s->killed = true;
    for (int fd : s->listeners)
        if (fd >= 0)
            shutdown(fd, SHUT_RDWR);
    lock.unlock();
    // Not under the group lock: the accepting threads take it.
    for (u32 k = 0; k < 2; ++k) {
        if (s->accepters[k].joinable())
            s->accepters[k].join();
        if (s->listeners[k] >= 0)
            close(s->listeners[k]);
        s->listeners[k] = -1;
    }
    lock.lock();
    for (auto& c : m_conns)
        if (c->Owner() == s)
            c->ShutdownLocked();
    Reap(s, &lock);
}

void CSbFileServers::With(u32 hostAddr, const std::function<void(SbFileControls*, SbFileCounters*)>& fn) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_servers.find(hostAddr);
    if (it != m_servers.end())
        fn(&it->second->controls, &it->second->counters);
}

void CSbFileServers::ForEach(const std::function<void(u32, SbFileControls*, SbFileCounters*)>& fn) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& [host, s] : m_servers)
        fn(host, &s->controls, &s->counters);
}

u32 CSbFileServers::Busy() {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& c : m_conns)
        if (c->FileInProgressLocked())
            return c->Owner()->hostAddr;
    return 0;
}
