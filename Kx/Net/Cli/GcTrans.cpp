// Transactions: the pending list, ids, the step procedure, cancellation and completion.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Kx/Net/Cli/GcPortal.h"

namespace {

TList<CGcTransaction> s_pending{LINK_OFFSET(CGcTransaction, m_link)};
bool s_accepting = true;
// Starting from 0, the first transaction gets id 1.
u32 s_lastTransId;

// The connection's status for the transaction's protocol, and the connection id in force.
i32 ConnectionStatus(const CGcTransaction* t, u32* connId) {
    switch (t->m_protocol) {
        case GC_PROTOCOL_AUTH:
            return GcAuthGetSession(connId);
        case GC_PROTOCOL_GAME:
            *connId = 0;
            // The game connection reports id 0 each time, so for its transactions only the status
            // can end the wait.
            return (i32)GcGetGameStatus();
        default:
            ErrAssert("No valid case for switch variable 'protocol'", __FILE__, __LINE__);
            return 0;
    }
}

// Runs the transaction as far as it goes without waiting; true when it finished (and is gone).
bool Step(CGcTransaction* t) {
    // An error set from outside, for instance by GcCancelMatching, skips the remaining states and
    // goes straight to completion.
    while (!t->m_error && t->m_state != GC_STATE_DONE) {
        const u32 oldState = t->m_state;
        u32 connId = 0;
        switch (t->m_state) {
            case GC_STATE_NEW:
                if (!t->Connect())
                    return false;
                t->m_state = GC_STATE_CONNECTING;
                break;
            case GC_STATE_CONNECTING: {
                const i32 status = ConnectionStatus(t, &connId);
                if (status == GC_PENDING)
                    return false;
                if (status) {
                    t->m_error = (u32)status;
                    break;
                }
                t->m_connId = connId;
                // The connection id and the waiting state are set before sending, so the request
                // is already in the state the reply lookups demand.
                t->m_state = GC_STATE_WAITING;
                t->SendRequest();
                break;
            }
            case GC_STATE_WAITING: {
                const i32 status = ConnectionStatus(t, &connId);
                if (status == 0 && connId == t->m_connId)
                    return false;
                // The authentication session that carried the request is gone (replaced, or
                // closed with nothing or something else coming up): 7. The game connection's
                // status is its own code.
                t->m_error = t->m_protocol == GC_PROTOCOL_AUTH || status == 0 || status == GC_PENDING
                                 ? GC_RESULT_SESSION_LOST
                                 : (u32)status;
                break;
            }
            default:
                ErrAssert("No valid case for switch variable 'm_state'", __FILE__, __LINE__);
        }
        // Each pass must change the state or set an error, otherwise the loop would spin forever.
        ASSERTMSG(t->m_error || t->m_state != oldState, "m_error || (m_state != oldState)");
    }
    // Complete runs on success and failure alike, and before the delete because it reads the
    // transaction's results.
    t->Complete();
    if (t->m_error == GC_RESULT_NO_SESSION_STATE || (t->m_type & GC_TYPE_SESSION_STATE))
        GcPostSessionState();
    delete t;
    return true;
}

}  // namespace

CGcTransaction::CGcTransaction(u32 type, u32 protocol) : m_type(type), m_protocol(protocol) {
    // After 0xFFFFFFFF the count restarts at 1, so 0 is skipped on wrapping.
    s_lastTransId = s_lastTransId == 0xFFFFFFFFu ? 1 : s_lastTransId + 1;
    m_transId = s_lastTransId;
    // Linked at the tail by the base constructor: requests run in the order they were created, and
    // each is pending from then on.
    s_pending.LinkTail(this);
}

CGcTransaction::~CGcTransaction() {
    s_pending.Unlink(this);
}

// This default serves the authentication protocol only; a transaction for another protocol has to
// override it. Returning false would leave the transaction new, to be tried again on the next
// step.
bool CGcTransaction::Connect() {
    if (m_protocol != GC_PROTOCOL_AUTH)
        ErrAssert("No valid case for switch variable 'protocol'", __FILE__, __LINE__);
    NetAddress preferred;
    GcGetPreferredAuthAddress(&preferred);
    GcConnRequest(1, &preferred);
    return true;
}

void CGcTransaction::OnAddress(const NetAddress& address, u32 value) {
    char16_t text[32];
    ExeAddrToString(&address, text, 32, 1);
    LogMsgW(2, u"Server address %s (%u) not used by this request", text, value);
}

CGcTransaction* GcTransFind(u32 transId) {
    for (CGcTransaction* t = s_pending.Head(); t; t = s_pending.Next(t)) {
        if (t->m_transId == transId)
            return t;
    }
    return nullptr;
}

CGcTransaction* GcTransFindWaiting(u32 transId, u32 kind) {
    CGcTransaction* t = GcTransFind(transId);
    if (!t || t->m_state != GC_STATE_WAITING || t->Kind() != kind) {
        LogMsg(2, "Reply for transaction %u (kind %u) has no waiting request", transId, kind);
        return nullptr;
    }
    return t;
}

// Only records the outcome; Complete is called later from Step. The return value is true just for
// a waiting transaction with result 0, so false can mean either a failed request or no match.
bool GcCompleteTransaction(u32 transId, u32 result) {
    CGcTransaction* t = GcTransFind(transId);
    if (!t || t->m_state != GC_STATE_WAITING) {
        LogMsg(2, "Result for transaction %u has no waiting request", transId);
        return false;
    }
    t->m_state = GC_STATE_DONE;
    t->m_error = result;
    return result == 0;
}

u32 GcRecvResult(const void* msg, void*) {
    CMsgReader r(msg);
    // Read into a local first, because the order in which two reads in one argument list happen is
    // not fixed.
    const u32 transId = r.U32();
    GcCompleteTransaction(transId, r.U32());
    return 1;
}

// Steps only the head, so a transaction that waits holds back those behind it. The head is fetched
// anew each round because a finished one has been deleted.
void GcRunTransactions() {
    while (CGcTransaction* head = s_pending.Head()) {
        if (!Step(head))
            return;
    }
}

// The upper 16 bits select groups by any shared bit, the lower 16 one exact kind. A mask of 32 has
// no group bits and hits kind 32 alone. Matches are only marked; they complete when
// GcRunTransactions reaches them.
void GcCancelMatching(u32 mask) {
    const u32 groups = mask & 0xFFFF0000u;
    const u32 kind = mask & 0xFFFF;
    for (CGcTransaction* t = s_pending.Head(); t; t = s_pending.Next(t)) {
        if ((t->m_type & groups) || (t->m_type & 0xFFFF) == kind)
            t->m_error = GC_RESULT_CANCELLED;
    }
    if (mask & GC_TYPE_LEAVE_GAME)
        GcLeaveGameServer();
}

void GcCancel(u32 kind) {
    if (kind == GC_KIND_LOGIN)
        GcPortalCancelLogin();
    // Masking off the upper bits keeps a kind from matching whole groups or triggering the
    // leave-game step.
    GcCancelMatching(kind & 0xFFFF);
    GcRunTransactions();
}

u32 GcPendingTransactionCount() {
    return s_pending.Count();
}

// The value is stored as the last id used, so after passing 41 the next transaction gets 42.
void GcSetNextTransactionId(u32 id) {
    s_lastTransId = id;
}

// The destructor unlinks each transaction, which is what ends the loop. Complete is not called.
void GcTransDestroyAll() {
    while (CGcTransaction* t = s_pending.Head())
        delete t;
}

bool GcTransAccepting() {
    return s_accepting;
}

void GcTransSetAccepting(bool accepting) {
    s_accepting = accepting;
}

void GcTransLogDropped() {
    LogMsg(2, "Game client: a request after the client stopped was dropped");
}
