#include "Tools/Sandbox/SbFileServer.h"

#include <algorithm>

#include "Base/Os/Linux/Exe/ExeTime.h"

// One client connection: the session sees the client's bytes in the order they came and its
// output goes out as it is produced. A session that ends the connection closes it once its
// last bytes are out.
class CSbFileServers::CConn final : public CSbConn {
public:
    CConn(CSbFileServers* group, Host* server) : m_group(group), m_host(server) {}

    void OnOpen() override {
        {
            std::lock_guard<std::mutex> lock(m_group->m_lock);
            if (!m_host->controls.refuse) {
                m_session = std::make_unique<CSbFileSession>(m_group->m_store, &m_host->controls,
                                                             &m_host->counters, ExeTimeGetMs());
                m_group->m_live.push_back(this);
                return;
            }
        }
        Abort();  // a refusing server drops the connection at once
    }

    void OnData(const u8* data, u32 bytes) override {
        bool close = false;
        {
            // The output is queued under the group lock (the server takes it, never the other
            // way round), straight from the session's buffer.
            std::lock_guard<std::mutex> lock(m_group->m_lock);
            if (!m_session)
                return;
            m_held.append((const char*)data, bytes);
            u32 now = ExeTimeGetMs();
            u32 used = m_session->Receive((const u8*)m_held.data(), (u32)m_held.size(), now);
            m_held.erase(0, used);
            m_session->Pump(now);
            if (u32 n = m_session->Output().Count())
                Send(m_session->Output().Ptr(), n);
            m_session->ClearOutput();
            close = m_session->Closed();
            if (close)
                Forget();
        }
        if (close)
            Close();
    }

    void OnClose() override {
        std::lock_guard<std::mutex> lock(m_group->m_lock);
        Forget();
    }

    // Under the group lock.
    void Forget() {
        auto& live = m_group->m_live;
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    u32 FileInProgress() const { return m_session ? m_session->FileInProgress() : 0; }
    Host* Owner() const { return m_host; }

private:
    CSbFileServers* m_group;
    Host* m_host;
    std::unique_ptr<CSbFileSession> m_session;
    std::string m_held;
};

bool CSbFileServers::Start(const std::vector<u32>& hostAddrs, u16 port0, u16 port1, const SbFileControls& controls) {
    m_ports[0] = port0;
    m_ports[1] = port1;
    for (u32 host : hostAddrs) {
        auto server = std::make_unique<Host>();
        server->hostAddr = host;
        server->controls = controls;
        Host* s = server.get();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_servers[host] = std::move(server);
        }
        for (u32 k = 0; k < 2; ++k) {
            s->listeners[k].SetTranscripts(false);
            if (!s->listeners[k].Start(m_ports[k], [this, s] { return std::make_unique<CConn>(this, s); }, host)) {
                Stop();
                return false;
            }
            m_ports[k] = s->listeners[k].Port();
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
    Host* s = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_servers.find(hostAddr);
        if (it == m_servers.end())
            return;
        s = it->second.get();
    }
    // Not under the group lock: stopping waits for the server threads, which take it.
    for (CSbServer& l : s->listeners)
        l.Stop();
    std::lock_guard<std::mutex> lock(m_lock);
    m_live.erase(std::remove_if(m_live.begin(), m_live.end(), [s](CConn* c) { return c->Owner() == s; }),
                 m_live.end());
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
    for (CConn* c : m_live)
        if (c->FileInProgress())
            return c->Owner()->hostAddr;
    return 0;
}
