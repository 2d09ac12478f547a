#include "Base/Os/Linux/Exe/W9x/W9xSock.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Exe/ExeEvent.h"
#include "Base/Os/Linux/Exe/ExeThread.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

namespace {

enum : u32 {
    COMMAND_CONNECT = 0,
    COMMAND_SEND_NOTICE = 1,
};

struct Command {
    Command* next;
    u32 code;
    uintptr_t param;
    u32 firstByte;  // connect
    const void* data;  // send notice
    u32 bytes;
};

enum : u32 {
    FLAG_CONNECTED = 1,
    FLAG_DISCONNECTED = 2,
    FLAG_SHUT_DOWN = 4,  // the owner has shut the connection down
};

// One connection. The lock guards the command list, the send buffer and the armed state.
struct W9xSocket {
    CCritSect lock;
    Command* commandHead = nullptr;
    Command* commandTail = nullptr;
    TArray<u8> sendBuffer{256};
    ExeSocketNotifyProc notify = nullptr;
    u32 connId = 0;
    int fd = -1;
    std::atomic<u32> flags{0};
    bool outArmed = false;  // EPOLLOUT in the interest set
    bool lost = false;      // too much unsent: no further sends
    int failError = 0;      // a connect that failed before reaching the system
    u32 connectDueMs = 0;   // a connect delayed by the test hook
    bool connectDelayed = false;
    NetAddress addr{};
    u8 recvBuffer[EXE_SOCKET_RECV_BYTES];
    u32 received = 0;
    u32 userWord = 0;

    bool IsConnected() const { return flags.load() & FLAG_CONNECTED; }
    bool IsDisconnected() const { return flags.load() & FLAG_DISCONNECTED; }
};

ExeSocket* Handle(W9xSocket* rec) {
    return reinterpret_cast<ExeSocket*>(rec);
}
W9xSocket* Rec(ExeSocket* socket) {
    return reinterpret_cast<W9xSocket*>(socket);
}

struct Entry {
    u32 connId;
    W9xSocket* rec;
    ExeSocketNotifyProc notify;
};

// Work posted to the socket thread.
enum : u32 {
    POST_CONNECT_DONE = 0,  // connect completion (also a cancel)
    POST_NOTICES = 1,       // deliver queued send notices
    POST_CLOSE = 2,         // the socket's close event
    POST_QUIT = 3,
};
struct Posted {
    u32 kind;
    u32 connId;
};

constexpr u64 WAKE_KEY = 0;  // epoll key of the eventfd; connection ids are never 0

// Guarded by the table lock.
CCritSect s_tableLock;
TArray<Entry> s_table;
TArray<Posted> s_posted;
HThread s_thread;
int s_epoll = -1;
int s_wake = -1;
u32 s_lastConnId;

std::atomic<u32> s_live;
std::atomic<ExeSockHookProc> s_hook;
std::atomic<void*> s_hookContext;

void Hook(u32 op, u32 connId, u32 bytes, ExeSockHookFault* fault) {
    *fault = {};
    ExeSockHookProc hook = s_hook.load();
    if (hook)
        hook(s_hookContext.load(), ExeSockHookCall{op, connId, bytes}, fault);
}

// Table access (lock held by the caller).
int FindIndex(u32 connId) {
    for (u32 i = s_table.Count(); i-- > 0;)
        if (s_table[i].connId == connId)
            return (int)i;
    return -1;
}

void RemoveEntryLocked(W9xSocket* rec) {
    for (u32 i = s_table.Count(); i-- > 0;) {
        if (s_table[i].rec == rec) {
            s_table[i] = s_table[s_table.Count() - 1];
            s_table.SetCount(s_table.Count() - 1);
            return;
        }
    }
}

W9xSocket* Find(u32 connId) {
    CCritSectScope lock(&s_tableLock);
    int index = FindIndex(connId);
    return index < 0 ? nullptr : s_table[(u32)index].rec;
}

void Wake() {
    u64 one = 1;
    if (s_wake >= 0)
        (void)!write(s_wake, &one, sizeof(one));
}

void Post(u32 kind, u32 connId) {
    {
        CCritSectScope lock(&s_tableLock);
        s_posted.Add(Posted{kind, connId});
    }
    Wake();
}

// Interest set of a connection: reads always, writes while connecting or with bytes pending.
// Called with the record's lock held (or before anyone else sees the record).
void Arm(W9xSocket* rec, bool out) {
    if (rec->fd < 0 || rec->IsDisconnected())
        return;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | (out ? (u32)EPOLLOUT : 0u);
    ev.data.u64 = rec->connId;
    epoll_ctl(s_epoll, EPOLL_CTL_MOD, rec->fd, &ev);
    rec->outArmed = out;
}

void Notify(W9xSocket* rec, ExeSocket* socket, u32 kind, void* record, u32* ret) {
    *ret = rec->notify(socket, kind, record, &rec->userWord);
}

Command* TakeCommand(W9xSocket* rec) {
    CCritSectScope lock(&rec->lock);
    Command* command = rec->commandHead;
    if (command) {
        rec->commandHead = command->next;
        if (!rec->commandHead)
            rec->commandTail = nullptr;
    }
    return command;
}

void QueueCommand(W9xSocket* rec, Command* command) {
    CCritSectScope lock(&rec->lock);
    command->next = nullptr;
    if (rec->commandTail)
        rec->commandTail->next = command;
    else
        rec->commandHead = command;
    rec->commandTail = command;
}

void FreeRecord(W9xSocket* rec) {
    // An owner's shutdown reaches this thread through the kernel (its hang-up), which
    // ThreadSanitizer cannot see; reading the flags it set makes that order explicit.
    (void)rec->flags.load(std::memory_order_acquire);
    if (rec->fd >= 0) {
        epoll_ctl(s_epoll, EPOLL_CTL_DEL, rec->fd, nullptr);
        close(rec->fd);
    }
    while (Command* command = TakeCommand(rec))
        MemFree(command);
    rec->~W9xSocket();
    MemFree(rec);
    s_live.fetch_sub(1);
}

void Disconnect(W9xSocket* rec);

// Both directions shut down; the read path then sees the end of the stream.
void ShutdownBoth(W9xSocket* rec) {
    if (rec->fd >= 0)
        shutdown(rec->fd, SHUT_RDWR);
}

void DeliverNotices(W9xSocket* rec) {
    if (!rec->IsConnected() || rec->IsDisconnected())
        return;
    while (Command* command = TakeCommand(rec)) {
        if (command->code != COMMAND_SEND_NOTICE) {
            MemFree(command);
            ASSERT_SWITCH(command->code);
        }
        ExeSocketNoticeRec notice{command->param, 0, command->data, command->bytes, 0};
        u32 keep;
        Notify(rec, Handle(rec), EXE_SOCKET_SEND_NOTICE, &notice, &keep);
        if (!keep)
            ShutdownBoth(rec);
        MemFree(command);
    }
}

// The last call for the connection: kind 2. The record stays until its owner closes it.
void Disconnect(W9xSocket* rec) {
    DeliverNotices(rec);
    {
        CCritSectScope lock(&s_tableLock);
        RemoveEntryLocked(rec);
    }
    {
        CCritSectScope lock(&rec->lock);
        if (rec->fd >= 0)
            epoll_ctl(s_epoll, EPOLL_CTL_DEL, rec->fd, nullptr);
        rec->flags.fetch_or(FLAG_DISCONNECTED);
    }
    u32 keep;
    Notify(rec, Handle(rec), EXE_SOCKET_DISCONNECTED, nullptr, &keep);
}

// Connect completion: kind 1, or kind 0 and the record destroyed. Returns whether the
// record still exists.
bool ConnectCompletion(W9xSocket* rec) {
    {
        CCritSectScope lock(&rec->lock);
        if (rec->IsConnected() || !rec->commandHead || rec->commandHead->code != COMMAND_CONNECT)
            return true;
    }
    Command* command = TakeCommand(rec);
    int error = rec->failError;
    sockaddr_in peer{};
    if (!error && rec->fd >= 0) {
        socklen_t len = sizeof(error);
        if (getsockopt(rec->fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
            error = errno;
        if (!error) {
            len = sizeof(peer);
            if (getpeername(rec->fd, (sockaddr*)&peer, &len) != 0)
                error = errno;
        }
    } else if (!error) {
        error = ENOTCONN;
    }
    if (rec->connectDelayed)
        error = error ? error : ENOTCONN;  // cancelled before the delayed connect was made
    ExeSocketConnectRec record{};
    record.param = command->param;
    record.firstByte = command->firstByte;
    if (!error) {
        NetAddress addr{};
        addr.family = NET_ADDRESS_FAMILY_IPV4;
        addr.port = peer.sin_port;
        addr.addr = peer.sin_addr.s_addr;
        memcpy(record.peer, &addr, sizeof(addr));
    }
    MemFree(command);
    u32 keep;
    if (error) {
        Notify(rec, nullptr, EXE_SOCKET_CONNECT_FAILED, &record, &keep);
        {
            CCritSectScope lock(&s_tableLock);
            RemoveEntryLocked(rec);
        }
        FreeRecord(rec);
        return false;
    }
    Notify(rec, Handle(rec), EXE_SOCKET_CONNECTED, &record, &keep);
    {
        CCritSectScope lock(&rec->lock);
        rec->flags.fetch_or(FLAG_CONNECTED);
        Arm(rec, rec->sendBuffer.Count() != 0);
    }
    if (!keep) {
        ShutdownBoth(rec);
        Disconnect(rec);
        return false;
    }
    return true;
}

// Hands the send buffer to the system. Returns false when the connection failed.
bool WriteLocked(W9xSocket* rec) {
    u32 count = rec->sendBuffer.Count();
    u32 sent = 0;
    while (sent < count) {
        ExeSockHookFault fault;
        Hook(EXE_SOCK_HOOK_SEND, rec->connId, count - sent, &fault);
        u32 ask = count - sent;
        if (fault.maxBytes && ask > fault.maxBytes)
            ask = fault.maxBytes;
        ssize_t n;
        if (fault.error) {
            errno = fault.error;
            n = -1;
        } else {
            n = send(rec->fd, rec->sendBuffer.Ptr() + sent, ask, MSG_NOSIGNAL);
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                break;
            return false;
        }
        sent += (u32)n;
        if ((u32)n < ask && !fault.maxBytes)
            break;
    }
    if (sent) {
        rec->sendBuffer.Move(0, sent, count - sent);
        rec->sendBuffer.SetCount(count - sent);
    }
    return true;
}

void WriteEvent(W9xSocket* rec) {
    bool ok;
    {
        CCritSectScope lock(&rec->lock);
        if (!rec->IsConnected() || rec->IsDisconnected())
            return;
        ok = WriteLocked(rec);
        if (ok && !rec->sendBuffer.Count())
            Arm(rec, false);
    }
    if (!ok) {
        ShutdownBoth(rec);
        Disconnect(rec);
    }
}

// Bytes taken from the system ahead of the receive buffers: one large read a wake-up in place
// of one read per 2,920 bytes. The connection sees exactly what it would have seen reading
// straight into its receive buffer: while that buffer is empty, its notify procedure is shown
// the staged bytes in place (at most a buffer's worth), and only what it leaves unconsumed is
// copied into the buffer, to come first next time. Only the socket thread reads, and a read
// event empties the stage before it returns, except when the connection ends (its owner
// answered 0, or it failed): what is left then is dropped with it.
constexpr u32 STAGE_BYTES = 64 * 1024;
u8 s_stage[STAGE_BYTES];

// Returns whether the record is still connected (kind 2 not yet given).
bool ReadEvent(W9xSocket* rec) {
    u32 stagedAt = 0, staged = 0;
    bool shortRead = false;
    for (;;) {
        // A read that did not fill the stage took all the system had: once that is handed on,
        // the next wake-up tells of more (events are level-triggered), which saves a read that
        // would only say "would block". A full receive buffer still ends the connection now.
        if (shortRead && !staged && rec->received < EXE_SOCKET_RECV_BYTES)
            return true;
        u32 room = EXE_SOCKET_RECV_BYTES - rec->received;
        ExeSockHookFault fault;
        Hook(EXE_SOCK_HOOK_RECV, rec->connId, room, &fault);
        if (fault.maxBytes && room > fault.maxBytes)
            room = fault.maxBytes;
        ssize_t n = 0;
        u8* data = rec->recvBuffer;
        if (fault.error) {
            errno = fault.error;
            n = -1;
        } else if (!room) {
            n = 0;  // a full buffer left unconsumed counts as a lost connection
        } else {
            if (!staged) {
                n = recv(rec->fd, s_stage, STAGE_BYTES, 0);
                stagedAt = 0;
                staged = n > 0 ? (u32)n : 0;
                shortRead = staged && staged < STAGE_BYTES;
            }
            if (staged) {
                n = staged < room ? staged : room;
                if (rec->received)
                    memcpy(rec->recvBuffer + rec->received, s_stage + stagedAt, (size_t)n);
                else
                    data = s_stage + stagedAt;
                stagedAt += (u32)n;
                staged -= (u32)n;
            }
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return true;
        if (n <= 0) {
            ShutdownBoth(rec);
            Disconnect(rec);
            return false;
        }
        rec->received += (u32)n;
        ExeSocketRecvRec record{0, 0, data, rec->received, 0};
        u32 keep;
        Notify(rec, Handle(rec), EXE_SOCKET_RECEIVED, &record, &keep);
        if (record.consumed >= rec->received) {
            rec->received = 0;
        } else if (record.consumed || data != rec->recvBuffer) {
            memmove(rec->recvBuffer, data + record.consumed, rec->received - record.consumed);
            rec->received -= record.consumed;
        }
        if (!keep) {
            ShutdownBoth(rec);
            return true;
        }
    }
}

void SocketEvent(u32 connId, u32 events) {
    W9xSocket* rec = Find(connId);
    if (!rec || rec->IsDisconnected())
        return;  // a stale event of a connection already gone
    if (!rec->IsConnected()) {
        if (!(events & (EPOLLOUT | EPOLLERR | EPOLLHUP)))
            return;
        if (!ConnectCompletion(rec) || !rec->IsConnected() || rec->IsDisconnected())
            return;
    }
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
        if (!ReadEvent(rec))
            return;
    }
    if (events & EPOLLOUT)
        WriteEvent(rec);
}

// Calls the system's connect: true when it completed at once; a refusal sets failError.
bool StartConnectCall(W9xSocket* rec) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = rec->addr.port;
    sin.sin_addr.s_addr = rec->addr.addr;
    if (connect(rec->fd, (const sockaddr*)&sin, sizeof(sin)) == 0)
        return true;
    if (errno != EINPROGRESS)
        rec->failError = errno;
    return false;
}

// Adds a socket whose connect was made to the interest set (an unconnected socket would
// report a hang-up at once, so never earlier).
void Watch(W9xSocket* rec) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
    ev.data.u64 = rec->connId;
    CCritSectScope lock(&rec->lock);
    rec->outArmed = true;
    epoll_ctl(s_epoll, EPOLL_CTL_ADD, rec->fd, &ev);
}

void RunDelayedConnects(int* timeoutMs) {
    TArray<u32> due;
    u32 now = ExeTimeGetMs();
    {
        CCritSectScope lock(&s_tableLock);
        for (const Entry& entry : s_table) {
            W9xSocket* rec = entry.rec;
            if (!rec->connectDelayed)
                continue;
            i32 left = (i32)(rec->connectDueMs - now);
            if (left <= 0)
                due.Add(entry.connId);
            else if (*timeoutMs < 0 || left < *timeoutMs)
                *timeoutMs = left;
        }
    }
    for (u32 connId : due) {
        W9xSocket* rec = Find(connId);
        if (rec && rec->connectDelayed) {
            rec->connectDelayed = false;
            StartConnectCall(rec);
            if (rec->failError)
                Post(POST_CONNECT_DONE, connId);
            else
                Watch(rec);
        }
    }
}

void RunPosted(bool* quit) {
    TArray<Posted> posted;
    {
        CCritSectScope lock(&s_tableLock);
        posted = std::move(s_posted);
    }
    for (const Posted& post : posted) {
        if (post.kind == POST_QUIT) {
            *quit = true;
            continue;
        }
        W9xSocket* rec = Find(post.connId);
        if (!rec)
            continue;
        switch (post.kind) {
            case POST_CONNECT_DONE:
                ConnectCompletion(rec);
                break;
            case POST_NOTICES:
                DeliverNotices(rec);
                break;
            case POST_CLOSE:
                if (!rec->IsConnected())
                    ConnectCompletion(rec);
                else if (!rec->IsDisconnected())
                    Disconnect(rec);
                break;
            default:
                ASSERT_SWITCH(post.kind);
        }
    }
}

// At the thread's end: connects still under way have no owner that holds their records (only
// their ids), so they go with the thread, without a notification. Connected records stay
// their owners' to close.
void DropPendingConnects() {
    TArray<W9xSocket*> pending;
    {
        CCritSectScope lock(&s_tableLock);
        for (u32 i = s_table.Count(); i-- > 0;) {
            W9xSocket* rec = s_table[i].rec;
            if (rec->IsConnected())
                continue;
            pending.Add(rec);
            s_table[i] = s_table[s_table.Count() - 1];
            s_table.SetCount(s_table.Count() - 1);
        }
    }
    for (W9xSocket* rec : pending)
        FreeRecord(rec);
}

u32 SocketThreadProc(ThreadRec*) {
    epoll_event events[64];
    bool quit = false;
    while (!quit) {
        int timeoutMs = -1;
        RunDelayedConnects(&timeoutMs);
        int n = epoll_wait(s_epoll, events, 64, timeoutMs);
        if (n < 0 && errno != EINTR) {
            LogMsg(0, "epoll_wait failed (%d)", errno);
            break;
        }
        for (int k = 0; k < n; ++k) {
            if (events[k].data.u64 == WAKE_KEY) {
                u64 value;
                (void)!read(s_wake, &value, sizeof(value));
                continue;
            }
            SocketEvent((u32)events[k].data.u64, events[k].events);
        }
        RunPosted(&quit);
    }
    DropPendingConnects();
    return 0;
}

// Under the table lock.
void StartThreadLocked() {
    if (s_thread)
        return;
    s_epoll = epoll_create1(EPOLL_CLOEXEC);
    s_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s_epoll < 0 || s_wake < 0)
        ExeFatalf("socket thread: epoll %d", errno);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = WAKE_KEY;
    epoll_ctl(s_epoll, EPOLL_CTL_ADD, s_wake, &ev);
    s_thread = ThreadCreate(SocketThreadProc, nullptr, u"W9xSock");
}

u32 Connect(u32* connIdOut, const NetAddress* addr, ExeSocketNotifyProc notify, u32, uintptr_t param,
            const void* data, u32 dataBytes, u32, u32, u32 sendBufferBytes, u32 recvBufferBytes) {
    ASSERT(connIdOut);
    ASSERT(addr);
    ASSERT(notify);
    W9xSocket* rec = new (MEMALLOC(sizeof(W9xSocket), 0)) W9xSocket;
    s_live.fetch_add(1);
    rec->notify = notify;
    rec->addr = *addr;
    rec->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (rec->fd < 0) {
        rec->failError = errno;
    } else {
        int size = (int)sendBufferBytes;
        if (size)
            setsockopt(rec->fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
        size = (int)recvBufferBytes;
        if (size)
            setsockopt(rec->fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }

    Command* command = (Command*)MEMALLOC(sizeof(Command), 2);
    command->code = COMMAND_CONNECT;
    command->param = param;
    command->firstByte = data && dataBytes ? *(const u8*)data : 0;
    QueueCommand(rec, command);
    ASSERTMSG(!rec->IsConnected() && !rec->IsDisconnected(), "!IsConnected() && !IsDisconnected()");
    if (data && dataBytes)
        rec->sendBuffer.Add((const u8*)data, dataBytes);

    u32 connId;
    {
        CCritSectScope lock(&s_tableLock);
        StartThreadLocked();
        if (++s_lastConnId == 0)
            s_lastConnId = 1;
        connId = s_lastConnId;
    }
    rec->connId = connId;
    *connIdOut = connId;

    // Everything the thread reads is set before the record enters the table.
    ExeSockHookFault fault;
    Hook(EXE_SOCK_HOOK_CONNECT, connId, 0, &fault);
    u32 result = 0;
    if (!rec->failError && fault.error) {
        rec->failError = fault.error;
    } else if (!rec->failError && fault.delayMs) {
        rec->connectDueMs = ExeTimeGetMs() + fault.delayMs;
        rec->connectDelayed = true;
        result = EXE_SOCKET_WOULD_BLOCK;
    } else if (!rec->failError) {
        if (!StartConnectCall(rec))
            result = EXE_SOCKET_WOULD_BLOCK;
    }
    const int failError = rec->failError;
    const bool delayed = rec->connectDelayed;
    {
        // Watched before the lock is let go: from here on the record belongs to the thread
        // until kind 1 (a cancel or the thread's end may free it at once), and nothing here
        // reads it again.
        CCritSectScope lock(&s_tableLock);
        s_table.Add(Entry{connId, rec, notify});
        if (!failError && !delayed)
            Watch(rec);
    }
    if (failError) {
        result = (u32)failError;
        Post(POST_CONNECT_DONE, connId);  // a connect refused at once still ends in kind 0
    } else if (delayed) {
        Wake();
    }
    return result;
}

void ConnectCancel(ExeSocketNotifyProc notify, u32 connId) {
    if (connId) {
        Post(POST_CONNECT_DONE, connId);
        return;
    }
    TArray<u32> ids;
    {
        CCritSectScope lock(&s_tableLock);
        for (const Entry& entry : s_table)
            if (entry.notify == notify)
                ids.Add(entry.connId);
    }
    for (u32 id : ids)
        Post(POST_CONNECT_DONE, id);
}

u32 Send(ExeSocket* socket, const void* data, u32 bytes) {
    W9xSocket* rec = Rec(socket);
    ASSERT(rec);
    CCritSectScope lock(&rec->lock);
    if (rec->IsDisconnected() || rec->lost)
        return 0;
    const u8* src = (const u8*)data;
    if (rec->IsConnected() && !rec->sendBuffer.Count() && bytes) {
        ExeSockHookFault fault;
        Hook(EXE_SOCK_HOOK_SEND, rec->connId, bytes, &fault);
        u32 ask = fault.maxBytes && bytes > fault.maxBytes ? fault.maxBytes : bytes;
        ssize_t n = fault.error ? -1 : send(rec->fd, src, ask, MSG_NOSIGNAL);
        if (n > 0) {
            src += n;
            bytes -= (u32)n;
        }
    }
    if (!bytes)
        return 1;
    if ((u64)rec->sendBuffer.Count() + bytes > EXE_SOCKET_MAX_UNSENT) {
        // The peer takes nothing: count the connection as lost.
        LogMsg(1, "Connection %u: over %u bytes unsent, dropped", rec->connId, EXE_SOCKET_MAX_UNSENT);
        rec->lost = true;
        rec->sendBuffer.Clear();
        ShutdownBoth(rec);
        return 0;
    }
    rec->sendBuffer.Add(src, bytes);
    if (rec->IsConnected() && !rec->outArmed)
        Arm(rec, true);
    return 1;
}

u32 SendNotice(ExeSocket* socket, const void* data, u32 bytes, uintptr_t param) {
    if (!Send(socket, data, bytes))
        return 0;
    W9xSocket* rec = Rec(socket);
    Command* command = (Command*)MEMALLOC(sizeof(Command), 2);
    command->code = COMMAND_SEND_NOTICE;
    command->param = param;
    command->data = data;
    command->bytes = bytes;
    QueueCommand(rec, command);
    Post(POST_NOTICES, rec->connId);
    return 1;
}

void Shutdown(ExeSocket* socket, u32 notify) {
    W9xSocket* rec = Rec(socket);
    ASSERT(rec);
    // Once shut down, kind 2 may come (and the owner close the record) at any moment.
    // Nothing of the record is read after the flag: the hang-up that our shutdown causes may
    // let the socket thread free it.
    u32 connId = rec->connId;
    int fd = rec->fd;
    rec->flags.fetch_or(FLAG_SHUT_DOWN, std::memory_order_release);
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
    if (notify)
        Post(POST_CLOSE, connId);
}

void Close(ExeSocket* socket) {
    W9xSocket* rec = Rec(socket);
    if (!rec)
        return;
    {
        CCritSectScope lock(&s_tableLock);
        ASSERTMSG(rec->IsDisconnected() || !rec->IsConnected(), "IsDisconnected() || !IsConnected()");
        RemoveEntryLocked(rec);
    }
    FreeRecord(rec);
}

void SetNagle(ExeSocket* socket, u32 nagle) {
    W9xSocket* rec = Rec(socket);
    ASSERT(rec);
    int value = nagle ? 0 : 1;
    if (rec->fd >= 0)
        setsockopt(rec->fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value));
}

}  // namespace

void W9xSockFillOps(ExeIoOps* ops) {
#define W9X_FILL(name) ops->socket##name = name;
    EXE_IO_SOCKET_SLOTS(W9X_FILL)
#undef W9X_FILL
}

void W9xSockShutdown() {
    HThread thread;
    {
        CCritSectScope lock(&s_tableLock);
        thread = s_thread;
        if (!thread)
            return;
        s_posted.Add(Posted{POST_QUIT, 0});
    }
    Wake();
    ThreadWait(thread, EXE_WAIT_INFINITE);
    ThreadClose(thread);
    CCritSectScope lock(&s_tableLock);
    s_thread = nullptr;
    close(s_wake);
    close(s_epoll);
    s_wake = -1;
    s_epoll = -1;
}

void ExeSocketSetTestHook(ExeSockHookProc proc, void* context) {
    s_hookContext.store(context);
    s_hook.store(proc);
}

void ExeSocketSetNextConnId(u32 id) {
    CCritSectScope lock(&s_tableLock);
    s_lastConnId = id - 1;
}

u32 ExeSocketLiveCount() {
    return s_live.load();
}
