// Server-event dispatch: the connection layer's application messages, received on the game
// thread, become protocol events of the authentication or game handler; a record per live
// connection holds the handler's state until the destroy event that follows its close.
#include <cstring>

#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Event/Evt.h"
#include "Kx/Net/Cli/GcInternal.h"

namespace {

using GcProtocolHandler = u32 (*)(u32 code, ExeSocket* socket, u32 bytes, const void* data, uintptr_t* state);

// CONNECT_FAILED reaches a handler with a null socket and a null state pointer, since no record
// exists for it; the other four codes pass the address of the record's state.
enum : u32 {
    EVENT_CONNECT_FAILED = 0,
    EVENT_CONNECTED = 1,
    EVENT_CLOSED = 2,
    EVENT_DESTROYED = 3,
    EVENT_DATA = 4,
};

// In playback socket and record stay null, which Shut and Destroy check for. The state word is the
// protocol handler's own: it starts at zero and is only handed on by address here.
struct GcSrvConnection {
    u32 connId;
    ExeSocket* socket;
    GcConnRecord* record;
    uintptr_t state;
    GcProtocolHandler handler;
};

TArray<GcSrvConnection*> s_conns;

GcProtocolHandler HandlerOf(u32 protocol) {
    switch (protocol) {
        case GC_PROTOCOL_AUTH:
            return GcAuthOnConnectionEvent;
        case GC_PROTOCOL_GAME:
            return GcGameOnConnectionEvent;
        default:
            ErrAssert("No valid case for switch variable 'protocol'", __FILE__, __LINE__);
            return nullptr;
    }
}

GcSrvConnection* Find(u32 connId) {
    for (GcSrvConnection* c : s_conns) {
        if (c->connId == connId)
            return c;
    }
    LogMsg(2, "Server event for unknown connection %u ignored", connId);
    return nullptr;
}

// The handler gets its last call while the socket pointer and the connection record are still
// held, so its state can be torn down first. Afterwards c is deleted, and no caller may use it
// again.
void Destroy(GcSrvConnection* c) {
    c->handler(EVENT_DESTROYED, c->socket, 0, nullptr, &c->state);
    if (c->record)
        GcConnRelease(c->record);
    for (u32 i = 0; i < s_conns.Count(); ++i) {
        if (s_conns[i] == c) {
            s_conns.Remove(i);
            break;
        }
    }
    delete c;
}

// The record stays in the list; it goes when the destroy message arrives or GcSrvShutdown runs.
void Shut(GcSrvConnection* c) {
    if (c->socket)
        ExeSocketShutdown(c->socket, 1);
}

void Dispatch(const EvtHeader* header, const void* payload) {
    const auto* msg = (const EvtAppMessage*)payload;
    const u8* data = (const u8*)(msg + 1);
    const u32 source = msg->tokenLo;
    switch (msg->kind) {
        case GC_APP_CONNECT_FAILED: {
            if (msg->bytes < 4)
                return;
            u32 protocol;
            memcpy(&protocol, data, 4);
            HandlerOf(protocol)(EVENT_CONNECT_FAILED, nullptr, 0, nullptr, nullptr);
            break;
        }
        case GC_APP_CONNECTED: {
            if (msg->bytes != sizeof(GcConnectedRecord))
                return;
            GcConnectedRecord rec;
            memcpy(&rec, data, sizeof(rec));
            // A live connection has to be taken over by record and id before it gets an entry
            // here; if that fails, the message is left unhandled. Playback has no live record to
            // take.
            if (!EvtIsPlayback() && !GcConnTakeConnected(rec.record, rec.connId))
                return;
            auto* c = new GcSrvConnection{};
            if (!EvtIsPlayback()) {
                c->socket = rec.socket;
                c->record = rec.record;
            }
            c->connId = rec.connId;
            c->handler = HandlerOf(rec.protocol);
            // Listed before the handler runs, so that a connection the handler refuses with 0 is
            // still found by its later closed and destroy messages.
            s_conns.Add(c);
            if (!c->handler(EVENT_CONNECTED, c->socket, sizeof(rec), &rec, &c->state))
                Shut(c);
            break;
        }
        case GC_APP_CLOSED:
            if (GcSrvConnection* c = Find(source)) {
                c->handler(EVENT_CLOSED, c->socket, 0, nullptr, &c->state);
                // The destroy is posted under the same id instead of done at once, so the record
                // outlives this message.
                GcPost(GC_APP_DESTROY, nullptr, 0, source);
            }
            break;
        case GC_APP_DESTROY:
            if (GcSrvConnection* c = Find(source))
                Destroy(c);
            break;
        case GC_APP_DATA:
            if (GcSrvConnection* c = Find(source)) {
                if (!c->handler(EVENT_DATA, c->socket, msg->bytes, data, &c->state))
                    Shut(c);
            }
            break;
        // Nothing to do for the message itself; it exists to reach the GcRunTransactions call
        // below the switch.
        case GC_APP_RUN_TRANSACTIONS:
            break;
        default:
            return;
    }
    *header->handled = 1;
    // A handled message may have changed a session or answered a request, so the pending
    // transactions get another step.
    GcRunTransactions();
}

}  // namespace

void GcSrvRegister() {
    EvtRegisterHandler(EVENT_APP_MESSAGE, Dispatch, 1);
}

void GcSrvUnregister() {
    EvtUnregisterHandler(EVENT_APP_MESSAGE, Dispatch);
}

void GcSrvCloseAll() {
    for (GcSrvConnection* c : s_conns)
        Shut(c);
}

// Destroy takes its entry out of the list, so the first entry is a new one each round and the loop
// ends.
void GcSrvShutdown() {
    while (s_conns.Count())
        Destroy(s_conns[0]);
}
