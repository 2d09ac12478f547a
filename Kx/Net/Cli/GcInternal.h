// Shared by the server client's files: the transaction base class, the session record of an
// authentication connection, the connected record of the connection layer, and small helpers.
#pragma once

#include <cstring>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/List.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Net/Msg/MsgReader.h"

struct ExeSocket;
struct GcConnRecord;

// The login reply (authentication message 17) as read, for the waiting request it names.
struct GcLoginReply {
    u32 territory;
    u32 second;
    u8 unlockA[8];
    u8 unlockB[8];
    u8 accountId[GC_ID_BYTES];
    u8 characterId[GC_ID_BYTES];
    u32 accountValue;
    u32 itemCount;  // words of items
    u32 items[GC_ITEMS_MAX];
    u32 replyByte;
    u32 slots;
};

// The connected record (application message 5): pointer-sized fields where it holds pointers.
struct GcConnectedRecord {
    ExeSocket* socket;
    GcConnRecord* record;
    NetAddress address;
    u32 protocol;
    u32 connId;
    u8 random[20];
};

// Transaction states.
enum : u32 {
    GC_STATE_NEW = 0,
    GC_STATE_DONE = 1,
    GC_STATE_CONNECTING = 2,
    GC_STATE_WAITING = 3,
};

class CGcTransaction {
public:
    CGcTransaction(u32 type, u32 protocol);
    virtual ~CGcTransaction();
    CGcTransaction(const CGcTransaction&) = delete;
    CGcTransaction& operator=(const CGcTransaction&) = delete;

    // Non-zero to go on to the connecting state.
    virtual bool Connect();
    virtual void SendRequest() = 0;
    virtual void Complete() = 0;
    virtual void OnText(const char16_t* text) { (void)text; }
    virtual void OnAddress(const NetAddress& address, u32 value);
    // A login reply (message 17) named this waiting request (the login, create-account and play
    // kinds take from it).
    virtual void OnLoginReply(const GcLoginReply& reply) { (void)reply; }

    u32 Kind() const { return m_type & 0xFFFF; }

    TLink m_link;
    u32 m_type;
    u32 m_protocol;
    u32 m_state = GC_STATE_NEW;
    u32 m_error = 0;
    u32 m_connId = 0;
    u32 m_transId;
};

// The pending transaction with the id, in any state (null when none).
CGcTransaction* GcTransFind(u32 transId);
// The pending transaction with the id when it waits and is of the kind.
CGcTransaction* GcTransFindWaiting(u32 transId, u32 kind);
// The common result reply: true when a waiting transaction was found and the result is 0.
bool GcCompleteTransaction(u32 transId, u32 result);
// The result reply's handler (authentication message 3, game message 10).
u32 GcRecvResult(const void* msg, void* userArg);
// Destroys every pending transaction without completion (shutdown).
void GcTransDestroyAll();
// Whether requests are taken: false from GcShutdown until the next GcStart. A request made in
// between (a window that closes after the client stopped) has no connection left to carry it.
bool GcTransAccepting();
void GcTransSetAccepting(bool accepting);
// Logs a request dropped because the client has stopped.
void GcTransLogDropped();

// The account data block (the account's stored preferences, up to GC_AUTH_DATA_MAX bytes) and
// its status: GC_PENDING while a login or an upload is outstanding, else the last result
// (GcLogin.cpp). The login's message 22 sets it with status 0; an upload sets it and waits.
const u8* GcAuthDataGet(u32* bytes);
void GcAuthDataSet(const void* data, u32 bytes);
i32 GcAuthDataStatus();
void GcAuthDataSetStatus(i32 status);

// A successful login's count of paid renames used (GcLogin.cpp).
void GcSetRenameCount(u32 count);

// The started client's event context and send queue (GcStart.cpp sets them; null: stopped).
void GcSessionSetContext(EvtContext* context, CMsgQueue* queue);

// Connection layer (GcConn.cpp).
void GcConnRelease(GcConnRecord* record);
// The dispatch takes over the reference of a connected message; false when the message is stale
// (the connection layer shut down and released it).
bool GcConnTakeConnected(GcConnRecord* record, u32 connId);

// Authentication channel (GcAuth.cpp): the current session's message connection, or null.
CMsgConn* GcAuthCurrentConn();
u32 GcAuthOnConnectionEvent(u32 code, ExeSocket* socket, u32 bytes, const void* data, uintptr_t* state);
u32 GcGameOnConnectionEvent(u32 code, ExeSocket* socket, u32 bytes, const void* data, uintptr_t* state);
// Forgets the current session without closing it (a request switched server lists).
void GcAuthForgetCurrent();
// Cancels every authentication connection (a login or account creation was cancelled). The
// current session goes at once, not when its close comes through: a request that follows
// connects afresh instead of being sent on the session going away.
void GcAuthCancelConnections();
// Asks for a connection on server list 0, the preferred authentication address first; a switch
// of lists forgets the current session (login and account creation).
void GcAuthConnectList0();
// Sends a message of the authentication channel on the current session (nothing without one).
void GcAuthSend(const uintptr_t* slots, u32 count);
// The current session's server challenge (0 without a session or before its greeting).
u32 GcAuthGetChallenge();
// A login reply for a waiting create-account request gives it the unlock sets.
void GcCreateAccountSetUnlocks(CGcTransaction* t, u64 unlockA, u64 unlockB);

// Makes a transaction of type T (it queues itself) and runs the queue.
template <class T, class... A>
void GcRunNew(A... args) {
    if (!GcTransAccepting()) {
        GcTransLogDropped();
        return;
    }
    new T(args...);
    GcRunTransactions();
}

// Posts an application message to the game thread's context.
bool GcPost(u32 message, const void* data, u32 bytes, u64 source = 0);
template <class T>
bool GcPostRecord(u32 message, const T& record) {
    return GcPost(message, &record, sizeof(T));
}

// Copies a wire text into a field of `units`, cut there and terminated.
inline void GcCopyText(char16_t* dest, const char16_t* source, u32 units) {
    u32 n = 0;
    if (source) {
        while (n + 1 < units && source[n])
            ++n;
        memcpy(dest, source, n * sizeof(char16_t));
    }
    dest[n] = 0;
}

// The id of a decoded message.
inline u32 LoadLe32Msg(const void* msg) {
    u32 id;
    memcpy(&id, msg, 4);
    return id;
}

// Builds the slot array of a message to send.
class CGcSlots {
public:
    explicit CGcSlots(u32 id) { Add(id); }
    CGcSlots& Add(uintptr_t value) {
        m_slots[m_count++] = value;
        return *this;
    }
    CGcSlots& Ptr(const void* p) { return Add((uintptr_t)p); }
    const uintptr_t* Slots() const { return m_slots; }
    u32 Count() const { return m_count; }
    void SendAuth() const { GcAuthSend(m_slots, m_count); }

private:
    uintptr_t m_slots[40];
    u32 m_count = 0;
};
