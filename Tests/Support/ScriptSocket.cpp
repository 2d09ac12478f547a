/*
 * Puts static functions into the I/O table's socket slots and keeps each connect as a record in a
 * list, so that a test plays the far side. The slot functions carry no instance and find it
 * through s_current, so one ScriptSockets serves at a time. Connect, Send and Shutdown only change
 * the record; Accept, Refuse, Feed and Pump are what call the notify procedure. Each of those
 * changes the record under the lock and calls the procedure with that lock released.
 */
#include "Tests/Support/ScriptSocket.h"

#include <cstring>

#include <arpa/inet.h>


namespace TestSupport {

ScriptSockets* ScriptSockets::s_current = nullptr;

namespace {

// Sockets are handed out as their connection ids.
ExeSocket* ToSocket(u32 id) {
    // The pointer is just the number and must not be dereferenced. Id 0 becomes a null socket, for
    // which At finds no record.
    return (ExeSocket*)(uintptr_t)id;
}

u32 ToId(ExeSocket* socket) {
    return (u32)(uintptr_t)socket;
}

}  // namespace

ScriptSockets::ScriptSockets() {
    ExeIoOps* ops = ExeIoGetOps();
    m_saved = *ops;
    // Set before the slots are filled, since a call through a slot uses s_current without checking
    // it for null.
    s_current = this;
// Pastes the slot name, so Connect gives ops->socketConnect = Connect. Each name in the slot list
// therefore needs a static member of the same name here.
#define SCRIPT_FILL(name) ops->socket##name = name;
    EXE_IO_SOCKET_SLOTS(SCRIPT_FILL)
#undef SCRIPT_FILL
}

// Restores only the socket slots: file workers may still be reading the file slots of the
// same table (an archive's last commit), and rewriting those words would race with them.
ScriptSockets::~ScriptSockets() {
    ExeIoOps* ops = ExeIoGetOps();
#define SCRIPT_RESTORE(name) ops->socket##name = m_saved.socket##name;
    EXE_IO_SOCKET_SLOTS(SCRIPT_RESTORE)
#undef SCRIPT_RESTORE
    s_current = nullptr;
}

ScriptSockets::Conn* ScriptSockets::At(u32 id) {
    // Id 1 is m_conns[0]; id 0 and ids past the end give null. Records are never erased, so an id
    // that was found once stays valid.
    return id && id <= m_conns.size() ? &m_conns[id - 1] : nullptr;
}

u32 ScriptSockets::Connect(u32* connId, const NetAddress* addr, ExeSocketNotifyProc notify, u32, uintptr_t param,
                           const void* data, u32 bytes, u32, u32, u32, u32) {
    ScriptSockets* self = s_current;
    std::lock_guard<std::recursive_mutex> lock(self->m_lock);
    Conn c;
    c.id = (u32)self->m_conns.size() + 1;
    c.address = *addr;
    c.notify = notify;
    c.param = param;
    // The initial data opens the sent bytes, where Accept looks for the first byte.
    if (data)
        c.sent.assign((const char*)data, bytes);
    self->m_conns.push_back(c);
    *connId = c.id;
    return 10035;  // would block
}

void ScriptSockets::ConnectCancel(ExeSocketNotifyProc notify, u32 connId) {
    ScriptSockets* self = s_current;
    std::lock_guard<std::recursive_mutex> lock(self->m_lock);
    // A connId of 0 cancels all unanswered connects of this procedure. They still count as pending
    // until Pump closes them.
    for (Conn& c : self->m_conns)
        if (c.notify == notify && (!connId || c.id == connId) && !c.connected && !c.closed)
            c.canceled = true;
}

u32 ScriptSockets::Send(ExeSocket* socket, const void* data, u32 bytes) {
    ScriptSockets* self = s_current;
    std::lock_guard<std::recursive_mutex> lock(self->m_lock);
    Conn* c = self->At(ToId(socket));
    // Only an unknown or closed connection refuses data. One still waiting for its answer, or with
    // a shutdown due, goes on recording.
    if (!c || c->closed)
        return 0;
    c->sent.append((const char*)data, bytes);
    return 1;
}

void ScriptSockets::SetNagle(ExeSocket* socket, u32 nagle) {
    ScriptSockets* self = s_current;
    std::lock_guard<std::recursive_mutex> lock(self->m_lock);
    if (Conn* c = self->At(ToId(socket)))
        c->nagle = nagle;
}

u32 ScriptSockets::SendNotice(ExeSocket* socket, const void* data, u32 bytes, uintptr_t) {
    return Send(socket, data, bytes);
}

void ScriptSockets::Shutdown(ExeSocket* socket, u32) {
    ScriptSockets* self = s_current;
    std::lock_guard<std::recursive_mutex> lock(self->m_lock);
    if (Conn* c = self->At(ToId(socket)))
        c->shutdown = true;
}

void ScriptSockets::Close(ExeSocket* socket) {
    ScriptSockets* self = s_current;
    std::lock_guard<std::recursive_mutex> lock(self->m_lock);
    // The record stays in the list, so a test can still read it through Get, and notices already
    // due are still delivered.
    if (Conn* c = self->At(ToId(socket)))
        c->released = true;
}

std::vector<u32> ScriptSockets::Pending() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<u32> ids;
    for (const Conn& c : m_conns)
        if (!c.connected && !c.closed)
            ids.push_back(c.id);
    return ids;
}

ScriptSockets::Conn ScriptSockets::Get(u32 id) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Conn* c = At(id);
    return c ? *c : Conn{};
}

u32 ScriptSockets::Count() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return (u32)m_conns.size();
}

u32 ScriptSockets::FindOpen(u32 hostAddr, u32 port) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The record holds address and port in network order, so hostAddr is converted before
    // comparing: 0x7F000001 finds 127.0.0.1. Port 0 matches any port, and the oldest match wins,
    // whether accepted or still waiting.
    for (const Conn& c : m_conns)
        if (!c.closed && c.address.addr == htonl(hostAddr) && (!port || ntohs(c.address.port) == port))
            return c.id;
    return 0;
}

std::string ScriptSockets::TakeSent(u32 id) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Conn* c = At(id);
    if (!c)
        return {};
    std::string s;
    s.swap(c->sent);
    return s;
}

void ScriptSockets::Accept(u32 id) {
    ExeSocketNotifyProc notify;
    ExeSocketConnectRec rec{};
    u32* word;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        Conn* c = At(id);
        if (!c || c->connected || c->closed)
            return;
        // Marked before the notice, so a second Accept or a Refuse does nothing, and the procedure
        // may be fed from within its own notice.
        c->connected = true;
        notify = c->notify;
        rec.param = c->param;
        std::memcpy(rec.peer, &c->address, sizeof(rec.peer));
        // Reads 0 when nothing was sent, or when TakeSent has already emptied the record.
        rec.firstByte = c->sent.empty() ? 0 : (u8)c->sent[0];
        // This address is used after the lock is released. It stays good because a deque leaves
        // its elements in place when more are pushed at the end.
        word = &c->userWord;
    }
    // A zero answer only marks the connection; the disconnect notice comes with the next Pump.
    if (!notify(ToSocket(id), EXE_SOCKET_CONNECTED, &rec, word)) {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        At(id)->shutdown = true;
    }
}

void ScriptSockets::Refuse(u32 id) {
    ExeSocketNotifyProc notify;
    ExeSocketConnectRec rec{};
    u32 word = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        Conn* c = At(id);
        if (!c || c->connected || c->closed)
            return;
        // Closing first means that neither Pump nor Drop can report the same connection again.
        c->closed = true;
        notify = c->notify;
        rec.param = c->param;
    }
    notify(nullptr, EXE_SOCKET_CONNECT_FAILED, &rec, &word);
}

bool ScriptSockets::Feed(u32 id, const std::string& bytes) {
    ExeSocketNotifyProc notify;
    std::string data;
    u32* word;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        Conn* c = At(id);
        if (!c || !c->connected || c->closed)  // bytes may still arrive before a close notice
            return false;
        c->held += bytes;
        // The procedure reads this copy, because held may change while the lock is free.
        data = c->held;
        notify = c->notify;
        word = &c->userWord;
    }
    ExeSocketRecvRec rec{};
    rec.data = (u8*)data.data();
    rec.bytes = (u32)data.size();
    u32 keep = notify(ToSocket(id), EXE_SOCKET_RECEIVED, &rec, word);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Conn* c = At(id);
    // Drops what was consumed, at most all that is held. With "ab" left over, feeding "cd" shows
    // "abcd"; if 3 bytes are consumed, "d" stays for the next Feed.
    c->held.erase(0, rec.consumed < c->held.size() ? rec.consumed : c->held.size());
    if (!keep)
        c->shutdown = true;
    return keep != 0;
}

void ScriptSockets::Disconnect(u32 id) {
    ExeSocketNotifyProc notify;
    u32* word;
    bool connected;
    ExeSocketConnectRec rec{};
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        Conn* c = At(id);
        if (!c || c->closed)
            return;
        c->closed = true;
        notify = c->notify;
        word = &c->userWord;
        connected = c->connected;
        rec.param = c->param;
    }
    // A connect that was never accepted ends as a failure, with a null socket and the caller's
    // param. An accepted one gets the disconnect notice with its socket and no record.
    if (!connected)
        notify(nullptr, EXE_SOCKET_CONNECT_FAILED, &rec, word);
    else
        notify(ToSocket(id), EXE_SOCKET_DISCONNECTED, nullptr, word);
}

void ScriptSockets::Drop(u32 id) {
    Disconnect(id);
}

u32 ScriptSockets::Pump() {
    u32 delivered = 0;
    // Count is read again on each pass, so connections opened by a notice are looked at in the
    // same Pump.
    for (u32 id = 1; id <= Count(); ++id) {
        bool due;
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            Conn* c = At(id);
            // The closed test keeps a notice from being delivered twice, since the shutdown and
            // canceled marks are not cleared.
            due = !c->closed && (c->shutdown || c->canceled);
        }
        if (due) {
            Disconnect(id);
            ++delivered;
        }
    }
    return delivered;
}

}  // namespace TestSupport
