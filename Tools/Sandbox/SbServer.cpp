/*
 * A small TCP server for the sandbox, run by one thread that polls a wake pipe, the listening
 * socket and the open connections. Send, Close and Abort only change a connection's state under
 * m_lock and wake the thread, which does the sending and closing itself. OnOpen, OnData and
 * OnClose run on that thread without the lock, so they may call Send or Close, which take it.
 * Closed connections stay in m_conns, which keeps the pointers to them valid and the counts
 * complete. Each connection carries its own copy of the faults to act out, such as a delay or a
 * cut after so many bytes.
 */
#include "Tools/Sandbox/SbServer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>

#include "Base/Os/Linux/Exe/ExeTime.h"

namespace {

// Shared by all servers of the process, so a waiter may wake for another server's change; WaitFor
// asks its predicate again each time.
std::condition_variable_any& Changed() {
    static std::condition_variable_any s_changed;
    return s_changed;
}

}  // namespace

void CSbConn::Send(const void* data, u32 bytes) {
    std::lock_guard<std::mutex> lock(m_server->m_lock);
    // Bytes sent after Close or Abort are dropped without a word to the caller.
    if (m_closed || m_closing)
        return;
    m_pending.append((const char*)data, bytes);
    m_server->WakeFromOutside();
}

void CSbConn::Close() {
    std::lock_guard<std::mutex> lock(m_server->m_lock);
    // What is already queued still goes out: FlushLocked closes the socket once the queue is
    // empty.
    m_closing = true;
    m_server->WakeFromOutside();
}

void CSbConn::Abort() {
    std::lock_guard<std::mutex> lock(m_server->m_lock);
    // With the queue emptied, the next flush closes the socket at once.
    m_pending.clear();
    m_closing = true;
    m_server->WakeFromOutside();
}

int SbListen(u32 hostAddr, u16* port, int flags) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    // Lets a restarted server bind its port while old connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(*port);
    sin.sin_addr.s_addr = htonl(hostAddr);
    socklen_t len = sizeof(sin);
    // getsockname gives the port really bound: with *port 0 the system picks a free one, and the
    // caller gets its number back.
    if (bind(fd, (sockaddr*)&sin, sizeof(sin)) != 0 || listen(fd, 1024) != 0 ||
        getsockname(fd, (sockaddr*)&sin, &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(sin.sin_port);
    return fd;
}

CSbServer::~CSbServer() {
    Stop();
}

bool CSbServer::Start(u16 port, SbConnFactory factory, u32 hostAddr) {
    m_factory = std::move(factory);
    m_listen = SbListen(hostAddr, &port, SOCK_NONBLOCK);
    if (m_listen < 0)
        return false;
    // Neither end may block: the thread drains the pipe until it is empty, and Wake may find it
    // full.
    if (pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        close(m_listen);
        m_listen = -1;
        return false;
    }
    m_port = port;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CSbServer::Stop() {
    // Makes a second Stop harmless, as when the destructor follows an explicit one. Not to be
    // called from a connection's callback, since the thread cannot join itself.
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        Wake();
    }
    // Joined without the lock, which Run needs in order to see m_stop. The connections still open
    // are then closed without a flush and without OnClose.
    m_thread.join();
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& conn : m_conns)
        if (!conn->m_closed)
            CloseLocked(conn.get());
    close(m_listen);
    close(m_wake[0]);
    close(m_wake[1]);
    m_listen = m_wake[0] = m_wake[1] = -1;
}

void CSbServer::SetFaults(const SbFaults& faults) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Takes effect for connections accepted from now on; the open ones keep their copy.
    m_faults = faults;
}

u32 CSbServer::Accepted() {
    std::lock_guard<std::mutex> lock(m_lock);
    return (u32)m_conns.size();
}

u32 CSbServer::Closed() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_closedCount;
}

void CSbServer::ForEach(const std::function<void(CSbConn*)>& fn) {
    std::lock_guard<std::mutex> lock(m_lock);
    // fn runs under the lock, so it must not call Send, Close, Abort or another method that takes
    // it.
    for (auto& conn : m_conns)
        fn(conn.get());
}

bool CSbServer::WaitFor(const std::function<bool()>& pred, u32 timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The predicate runs without the lock, so it may call Accepted or Closed. A change between its
    // answer and the wait is missed, which the 5 ms limit makes up for.
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::unique_lock<std::mutex> lock(m_lock);
        Changed().wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

void CSbServer::Wake() {
    char byte = 1;
    // A failed write to a full pipe does no harm: the bytes already in it wake the thread.
    if (m_wake[1] >= 0)
        (void)!write(m_wake[1], &byte, 1);
}

void CSbServer::WakeFromOutside() {
    // The server thread flushes every connection before it polls again.
    if (std::this_thread::get_id() != m_thread.get_id())
        Wake();
}

// The caller holds m_lock. The early return lets each connection count once in m_closedCount.
void CSbServer::CloseLocked(CSbConn* conn) {
    if (conn->m_closed)
        return;
    close(conn->m_fd);
    conn->m_fd = -1;
    conn->m_closed = true;
    ++m_closedCount;
    Changed().notify_all();
}

void CSbServer::FlushLocked(CSbConn* conn) {
    // What went out is cut from the queue once per call, not after every write.
    size_t done = 0;
    while (!conn->m_closed && done < conn->m_pending.size()) {
        size_t bytes = conn->m_faults.singleByte ? 1 : conn->m_pending.size() - done;
        if (conn->m_faults.closeAfterOut) {
            // With a limit of 10, 8 bytes out and 5 queued, 2 are sent; the limit is then reached,
            // the other 3 are dropped and the connection closes.
            u32 left = conn->m_faults.closeAfterOut - conn->m_outDone;
            if (bytes > left)
                bytes = left;
        }
        // MSG_NOSIGNAL turns a write to a connection the peer has closed into an error here
        // instead of a SIGPIPE that would end the process.
        ssize_t n = bytes ? send(conn->m_fd, conn->m_pending.data() + done, bytes, MSG_NOSIGNAL) : 0;
        if (n < 0) {
            // The rest stays queued, and Run asks for POLLOUT as long as it does.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                break;
            conn->m_pending.clear();
            CloseLocked(conn);
            return;
        }
        if (conn->m_transcript)
            conn->m_out.append(conn->m_pending, done, (size_t)n);
        done += (size_t)n;
        conn->m_outDone += (u32)n;
        if (conn->m_faults.closeAfterOut && conn->m_outDone >= conn->m_faults.closeAfterOut) {
            conn->m_pending.clear();
            CloseLocked(conn);
            return;
        }
    }
    if (conn->m_closed) {
        conn->m_pending.clear();
        return;
    }
    conn->m_pending.erase(0, done);
    if (conn->m_closing && conn->m_pending.empty())
        CloseLocked(conn);
}

void CSbServer::Run() {
    std::vector<pollfd> fds;
    std::vector<CSbConn*> polled;
    u8 buffer[4096];
    for (;;) {
        int timeoutMs = 200;
        fds.clear();
        polled.clear();
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listen, POLLIN, 0});
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_stop)
                return;
            u32 now = ExeTimeGetMs();
            for (auto& conn : m_conns) {
                CSbConn* c = conn.get();
                if (c->m_closed)
                    continue;
                FlushLocked(c);
                if (c->m_closed)
                    continue;
                short events = c->m_pending.empty() ? 0 : POLLOUT;
                // The signed difference holds across the clock's wrap: ready at 5 with now at
                // 0xFFFFFFFB gives 10. Until then input is not asked for and stays in the socket,
                // and the poll is cut short to begin reading on time.
                i32 wait = (i32)(c->m_readyMs - now);
                if (wait > 0)
                    timeoutMs = wait < timeoutMs ? wait : timeoutMs;
                else
                    events |= POLLIN;
                fds.push_back({c->m_fd, events, 0});
                polled.push_back(c);
            }
            Changed().notify_all();
        }
        if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
            return;
        if (fds[0].revents) {
            char drain[64];
            // Send queues its bytes before it writes the wake byte, so whatever a drained byte
            // announced is found by the flush of the next round.
            while (read(m_wake[0], drain, sizeof(drain)) > 0) {
            }
        }
        if (fds[1].revents & POLLIN) {
            for (;;) {
                int fd = accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                std::unique_ptr<CSbConn> conn = m_factory();
                CSbConn* c = conn.get();
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    c->m_server = this;
                    c->m_fd = fd;
                    c->m_id = (u32)m_conns.size() + 1;
                    c->m_faults = m_faults;
                    c->m_transcript = m_transcripts;
                    c->m_readyMs = ExeTimeGetMs() + m_faults.delayMs;
                    m_conns.push_back(std::move(conn));
                    // The peer sees its connection accepted and then closed. It counts as both
                    // accepted and closed, but gets neither OnOpen nor OnClose.
                    if (c->m_faults.refuse) {
                        CloseLocked(c);
                        continue;
                    }
                }
                c->OnOpen();
            }
        }
        for (size_t k = 2; k < fds.size(); ++k) {
            // The first two entries of fds are the pipe and the listening socket, hence the shift
            // by two.
            CSbConn* c = polled[k - 2];
            short revents = fds[k].revents;
            if (revents & POLLOUT) {
                std::lock_guard<std::mutex> lock(m_lock);
                FlushLocked(c);
            }
            // POLLHUP and POLLERR are read as well, so that recv reports the end. m_closed needs
            // no lock here, as only this thread sets it while it runs.
            if (!(revents & (POLLIN | POLLHUP | POLLERR)) || c->m_closed)
                continue;
            ssize_t n = recv(c->m_fd, buffer, sizeof(buffer), 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            if (n <= 0) {
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    CloseLocked(c);
                }
                c->OnClose();
                continue;
            }
            bool closeNow = false;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (c->m_transcript)
                    c->m_in.append((const char*)buffer, (size_t)n);
                c->m_inDone += (u32)n;
                // Noted before OnData but acted on after it: with a limit of 100 and 90 bytes in,
                // a read of 20 is delivered whole, then the connection closes and any queued reply
                // is dropped.
                if (c->m_faults.closeAfterIn && c->m_inDone >= c->m_faults.closeAfterIn)
                    closeNow = true;
            }
            c->OnData(buffer, (u32)n);
            if (closeNow) {
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    c->m_pending.clear();
                    CloseLocked(c);
                }
                c->OnClose();
            }
        }
    }
}
