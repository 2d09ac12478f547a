// The client's start and stop: the send queue, the portal library and its session procedures,
// the channels, the connection layer and the dispatch, in the order they depend on each other.
#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Evt.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Kx/Net/Cli/GcPortal.h"
#include "Kx/Param/Param.h"
#include "Net/Msg/MsgConn.h"

namespace {

constexpr u32 SEND_INTERVAL_MS = 16;

bool s_portalAvailable;
// Null is allowed here: PortalIsAdministrator then falls back to InIsAdministrator.
bool (*s_adminProc)() = InIsAdministrator;

// The name is fetched into a buffer of the full GC_NAME_UNITS, because GcGetCharacterName takes no
// size, and then copied within the caller's units.
void PortalGetCharacterName(char16_t* out, u32 units) {
    char16_t name[GC_NAME_UNITS];
    GcGetCharacterName(name);
    StrCopy(out, name, units);
}

// Only the name changes: the current character's id is read back and set again with it.
void PortalSetCharacterName(const char16_t* name) {
    u8 id[GC_ID_BYTES];
    GcGetCharacterId(id);
    GcSetCurrentCharacter(name, id);
}

bool PortalIsAdministrator() {
    return s_adminProc ? s_adminProc() : InIsAdministrator();
}

// The entries are matched by position, so their order has to follow the members of
// GcPortalSession.
const GcPortalSession s_portalSession = {
    GcCancelMatching,       GcRunTransactions, GcCreateLogin,   PortalGetCharacterName,
    PortalSetCharacterName, GcGetAccountEmail, GcGetLanguage,   PortalIsAdministrator,
};

}  // namespace

void GcSetAdministratorProc(bool (*proc)()) {
    s_adminProc = proc;
}

bool GcStart(u32 port) {
    GcTransSetAccepting(true);
    CMsgQueue* queue = MsgQueueCreate(SEND_INTERVAL_MS);
    GcSessionSetContext(EvtContextGet(), queue);
    GcPortalSetSession(&s_portalSession);
    bool needsElevation = false;
    s_portalAvailable = GcPortalLoad(ParamGetString(PARAM_STRING_PORTAL), &needsElevation);
    // Nothing is registered or connected yet, so undoing the portal session, the context and the
    // queue is enough before reporting failure.
    if (needsElevation) {
        GcPortalSetSession(nullptr);
        GcSessionSetContext(nullptr, nullptr);
        MsgQueueDestroy(queue);
        return false;
    }
    if (!s_portalAvailable)
        LogMsg(1, "Portal initialize failed = %u", 0u);
    // The flag is on by default, and NOFQDN wins when both are given.
    ParamSetFlag(PARAM_FLAG_FQDN, 1);
    if (ParamGetFlag(PARAM_FLAG_NOFQDN))
        ParamSetFlag(PARAM_FLAG_FQDN, 0);
    // The handlers and the dispatch are in place before the first connection is requested, so its
    // events find them.
    GcAuthRegister();
    GcGameRegister();
    GcConnInit(port);
    GcSrvRegister();
    NetAddress preferred;
    GcGetPreferredAuthAddress(&preferred);
    GcConnRequest(0, &preferred);
    return true;
}

void GcShutdown() {
    // A quit before the client started (a failed update) has nothing to stop.
    CMsgQueue* queue = GcGetSendQueue();
    if (!queue)
        return;
    // Pending requests are deleted without Complete, so they post no completion messages.
    GcTransDestroyAll();
    GcTransSetAccepting(false);
    // What is already queued goes out before the connections are shut.
    MsgQueueFlush(queue);
    GcSrvCloseAll();
    GcConnShutdown();
    if (s_portalAvailable)
        GcPortalStartCleanup();
    // Drops the dispatch's remaining connection records before the wait for the connection layer
    // to become idle.
    GcSrvShutdown();
    GcConnWaitIdle();
    GcSrvUnregister();
    GcAuthUnregister();
    GcGameUnregister();
    if (s_portalAvailable)
        GcPortalUnload();
    s_portalAvailable = false;
    GcPortalSetSession(nullptr);
    MsgQueueDestroy(queue);
    GcSessionSetContext(nullptr, nullptr);
}
