// The cinematic client's context, its server messages and the running cinematic's life: the
// chunks collected into a script, the start that holds the map, the agent views and the
// downloads, the game camera's frame step, and the three ways a cinematic ends (its last
// action, a new one, a map change).
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Services/Deploy.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Text.h"
#include "Kx/Cinematic/CineInt.h"
#include "Kx/Cinematic/CineMsgTables.h"
#include "Kx/Cinematic/CineScript.h"
#include "Kx/Cinematic/Cinematic.h"
#include "Kx/Net/Cli/GcRequest.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CinematicClient {

namespace {

CinematicCliProcs s_procs;

struct CinematicCliContext {
    u32 agent = 0;
    std::unique_ptr<CCineScript> script;
    std::vector<u8> data;
    bool dropping = false;  // the chunks passed the limit: the rest up to the empty one are dropped
    // What a start holds until the end: the map paused, the agent views in their cinematic
    // state, cancelable downloads held back. A script ended before its start releases none of
    // them, and a second start takes none again (the views count their suspensions).
    bool mapPaused = false;
    bool viewsHeld = false;
    bool downloadsHeld = false;
};

void RegisterDefs();

void* CinematicCliCreate() {
    // The agent engine's state is made first (a lower slot).
    if (PropSlot(PROP_SLOT_AGENT))
        RegisterDefs();
    return new CinematicCliContext;
}

void CinematicCliDestroy(void* state) {
    delete (CinematicCliContext*)state;
}

const u32 s_slotCreate = PropRegisterCreate(PROP_SLOT_CINEMATIC, CinematicCliCreate);
const u32 s_slotDestroy = PropRegisterDestroy(PROP_SLOT_CINEMATIC, CinematicCliDestroy);

CinematicCliContext* Ctx() {
    return (CinematicCliContext*)PropGet(PROP_SLOT_CINEMATIC);
}

// ---- The cinematic agent ----

void CinematicCliAgentProc(const AgentNotify* notify) {
    CinematicCliContext* c = Ctx();
    if (!c)
        return;
    if (notify->code == NOTIFY_CREATE)
        c->agent = notify->targetAgent;
    else if (notify->code == NOTIFY_REMOVE && c->agent == notify->targetAgent)
        c->agent = 0;
}

void IgnoredProc(const AgentNotify*) {}

void CinematicCliAgentFactory(u32 agentId, u32 serverData, u32, AgentClassInfo* info) {
    info->defObject = nullptr;
    if (serverData) {
        LogMsg(2, "Cinematic agent %u made with server data %#x, ignored", agentId, serverData);
        info->handler = IgnoredProc;
        return;
    }
    info->handler = CinematicCliAgentProc;
    if (CinematicCliContext* c = Ctx())
        c->agent = agentId;
}

void RegisterDefs() {
    AgentDefRegister(KX_AGENTDEF_CINEMATIC, CinematicCliAgentFactory);
}

// ---- Starting and ending ----

void Start(u32 withScript) {
    CinematicCliContext* c = Ctx();
    c->script->Begin();
    // A cinematic before the first map leaves the map alone.
    if (MapIsCreated() && !c->mapPaused) {
        MapPause();
        c->mapPaused = true;
    }
    if (!c->viewsHeld && s_procs.avCinematicBegin)
        s_procs.avCinematicBegin();
    c->viewsHeld = true;
    FrameBroadcast(UI_MSG_LOAD_SCREEN_FADE, withScript, 0);
    if (!c->downloadsHeld && s_procs.dnSetSuspended)
        s_procs.dnSetSuspended(true);
    c->downloadsHeld = true;
}

// The script's end, the map and the views back; the windows are told unless quiet.
void Finish(bool tellWindows) {
    CinematicCliContext* c = Ctx();
    c->script->End();
    if (c->mapPaused) {
        MapResume();
        c->mapPaused = false;
    }
    if (c->viewsHeld && s_procs.avCinematicEnd)
        s_procs.avCinematicEnd();
    c->viewsHeld = false;
    c->script.reset();
    if (tellWindows)
        FrameBroadcast(UI_MSG_CINEMATIC_END, 0, 0);
    if (c->downloadsHeld && s_procs.dnSetSuspended)
        s_procs.dnSetSuspended(false);
    c->downloadsHeld = false;
}

void EndEarly() {
    CinematicCliContext* c = Ctx();
    if (!c->script)
        return;
    LogMsg(0, "Cinematic already running (map #%d)", (i32)CurrentMapId());
    c->script->SkipToEnd();
    Finish(true);
}

CCineScript* Script(u32 msgId) {
    CCineScript* s = Ctx()->script.get();
    if (!s)
        LogMsg(2, "Cinematic message %#x without a script, dropped", msgId);
    return s;
}

// ---- Server messages ----

u32 CinematicCliSkip(const void*, void*) {  // 0xfd
    if (CCineScript* s = Ctx()->script.get())
        s->SkipToEnd();
    return 1;
}

u32 CinematicCliSetSkipCount(const void* msg, void*) {  // 0xfe
    CMsgReader r(msg);
    const u32 voted = r.U32(), players = r.U32();
    const CCineScript* s = Ctx()->script.get();
    if (s && (s->Flags() & CINE_FLAG_BEGUN))
        FrameBroadcastWords(UI_MSG_CINEMATIC_SKIP_COUNT, {voted, players});
    return 1;
}

u32 CinematicCliPlayTrack(const void* msg, void*) {  // 0xff
    CMsgReader r(msg);
    const u32 track = r.U32();
    if (CCineScript* s = Script(0xff))
        s->PlayTrack(track);
    return 1;
}

u32 CinematicCliBegin(const void* msg, void*) {  // 0x100
    CMsgReader r(msg);
    const u32 noSkip = r.U32();
    EndEarly();
    CinematicCliContext* c = Ctx();
    c->script = std::make_unique<CCineScript>(0, nullptr);
    c->data.clear();
    c->dropping = false;
    Start(0);
    if (noSkip)
        FrameBroadcast(UI_MSG_CINEMATIC_NO_SKIP, 0, 0);
    return 1;
}

u32 CinematicCliDefineCharacter(const void* msg, void*) {  // 0x101
    CMsgReader r(msg);
    const u32 token = r.U32(), agent = r.U32();
    char16_t name[CINE_MSG_NAME_UNITS];
    r.Text(CINE_MSG_NAME_UNITS, name, CINE_MSG_NAME_UNITS);
    if (CCineScript* s = Script(0x101))
        s->DefineCharacterToken(token, agent, TextAcceptServerCoded(name, CINE_MSG_NAME_UNITS));
    return 1;
}

u32 CinematicCliStart(const void*, void*) {  // 0x102
    if (Script(0x102))
        Start(1);
    return 1;
}

u32 CinematicCliAddData(const void* msg, void*) {  // 0x103
    CMsgReader r(msg);
    u32 count = 0;
    const u8* bytes = r.Var(CINE_MSG_CHUNK_BYTES, &count);
    EndEarly();
    CinematicCliContext* c = Ctx();
    if (!count) {
        if (!c->dropping)
            c->script = std::make_unique<CCineScript>((u32)c->data.size(), c->data.data());
        c->data.clear();
        c->dropping = false;
        return 1;
    }
    if (c->dropping)
        return 1;
    if (c->data.size() + count > ScriptByteLimit()) {
        LogMsg(2, "Cinematic script past %u bytes, dropped", ScriptByteLimit());
        c->data.clear();
        c->data.shrink_to_fit();
        c->dropping = true;
        return 1;
    }
    c->data.insert(c->data.end(), bytes, bytes + count);
    return 1;
}

u32 CinematicCliRequestEnd(const void*, void*) {  // 0x104
    if (CCineScript* s = Script(0x104))
        s->RequestEnd();
    return 1;
}

const ProtoHandler s_handlers[] = {
    {0xfd, CinematicCliSkip},     {0xfe, CinematicCliSetSkipCount},     {0xff, CinematicCliPlayTrack},
    {0x100, CinematicCliBegin},   {0x101, CinematicCliDefineCharacter}, {0x102, CinematicCliStart},
    {0x103, CinematicCliAddData}, {0x104, CinematicCliRequestEnd},
};

}  // namespace

const CinematicCliProcs& Procs() {
    return s_procs;
}

u32 ScriptByteLimit() {
    return DeployGetU32("cinematic.scriptBytes");
}

u32 PendingLimit() {
    return DeployGetU32("cinematic.pendingActions");
}

u32 CurrentMapId() {
    return MapIsCreated() ? MapGetId() : 0;
}

}  // namespace CinematicClient

using namespace CinematicClient;

void CinematicCliSetProcs(const CinematicCliProcs* procs) {
    s_procs = procs ? *procs : CinematicCliProcs{};
}

bool CinematicCliIsRunning() {
    const CinematicCliContext* c = Ctx();
    return c && c->script;
}

bool CinematicCliUpdate(f32 seconds, f32 eye[3], f32 target[3], f32* fov, u32* flags) {
    *flags = 0;
    CinematicCliContext* c = Ctx();
    if (!c || !c->script)
        return false;
    CCineScript* s = c->script.get();
    s->Advance(std::isfinite(seconds) && seconds > 0 ? seconds : 0);
    s->GetCamera(eye, target, fov, flags);
    if ((s->Flags() & CINE_FLAG_END) && !s->HasPending()) {
        *flags |= CINEMATIC_UPDATE_ENDED;
        Finish(true);
    }
    return true;
}

void CinematicCliRequestSkip() {
    if (CinematicCliIsRunning())
        GcSendRequest("Cinematic", {0x62});
}

void CinematicCliReset() {
    CinematicCliContext* c = Ctx();
    if (!c)
        return;
    if (c->script)
        Finish(false);
    c->data.clear();
    c->data.shrink_to_fit();
    c->dropping = false;
    c->agent = 0;
}

u32 CinematicCliGetAgent() {
    const CinematicCliContext* c = Ctx();
    return c ? c->agent : 0;
}

const ProtoHandler* CinematicCliGetHandlers(u32* count) {
    *count = (u32)std::size(s_handlers);
    return s_handlers;
}
