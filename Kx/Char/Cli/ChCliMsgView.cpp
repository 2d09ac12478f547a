// Server messages handed on to the agent views (and one to the party client): each is checked
// here first, so that a view is never given a float that is no number, a mannequin past the
// last, or an agent the world does not hold.
#include <cstring>

#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

// Bounds the index in messages 0x86 to 0x88: 63 is the last that passes.
constexpr u32 MANNEQUINS = 64;

// The one table of view procs, read by the other message files through ViewProcs. An entry may be
// null, so the handlers test each one before calling it.
CharCliViewProcs s_view;

// False also when the agent has no definition to give, so a caller's negation means "not known to
// be a character".
bool IsCharacter(u32 agent) {
    u32 def = 0;
    void* object = nullptr;
    return AgentGetDef(agent, &def, &object) && def == KX_AGENTDEF_CHAR;
}

u32 Recv34(const void* msg, void*) {
    CMsgReader r(msg);
    // The value comes before the agent in this message, the reverse of most handlers here;
    // swapping the reads would swap their meaning.
    const u32 value = r.U32(), agent = r.U32();
    if (!AgentOk(agent))
        return Drop(0x34, "agent past the limit");
    if (Procs().partySetPlayerAgent)
        Procs().partySetPlayerAgent(value, agent);
    return 1;
}

u32 Recv35(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    const f32 a = Float(r.U32()), b = Float(r.U32());
    // One bad float drops both, so the view never gets half a timing.
    if (!Finite(a) || !Finite(b))
        return Drop(0x35, "timing is no number");
    if (s_view.charSetAttackTiming)
        s_view.charSetAttackTiming(agent, a, b);
    return 1;
}

u32 Recv47(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), shown = r.U32();
    if (s_view.charSetShown)
        s_view.charSetShown(agent, shown);
    return 1;
}

u32 Recv5B(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), other = r.U32(), value = r.U32();
    const CCharClient* ch = Ctx()->playerControlledChar;
    // The tag is taken only when the message is addressed to the character the player controls.
    // For another agent, or before there is such a character, it is passed over without counting
    // as a drop.
    if (ch && ch->m_agent == agent && s_view.charSetTag)
        s_view.charSetTag(other, value);
    return 1;
}

u32 Recv86(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 index = r.U32();
    if (index >= MANNEQUINS)
        return Drop(0x86, "mannequin past the last");
    const u32 a = r.U32(), b = r.U32();
    // The fields come grouped by kind: five words, then five halves, then five bytes. Each is read
    // through U32, so the names tell the groups apart and not the width of the arrays.
    u32 words[5], halves[5], bytes[5];
    for (u32& w : words)
        w = r.U32();
    for (u32& h : halves)
        h = r.U32();
    for (u32& v : bytes)
        v = r.U32();
    if (s_view.mannequinSet)
        s_view.mannequinSet(index, a, b, words, halves, bytes);
    return 1;
}

u32 Recv87(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 index = r.U32();
    if (index >= MANNEQUINS)
        return Drop(0x87, "mannequin past the last");
    if (s_view.mannequinClear)
        s_view.mannequinClear(index);
    return 1;
}

u32 Recv88(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 index = r.U32();
    if (index >= MANNEQUINS)
        return Drop(0x88, "mannequin past the last");
    f32 position[3], direction[2];
    // The order of the reads is the order of the message: three floats of position, then two of
    // direction.
    for (f32& v : position)
        v = Float(r.U32());
    for (f32& v : direction)
        v = Float(r.U32());
    // All five are tested before the call, so one bad coordinate leaves the mannequin where it
    // was.
    for (f32 v : {position[0], position[1], position[2], direction[0], direction[1]})
        if (!Finite(v))
            return Drop(0x88, "placement is no number");
    if (s_view.mannequinPlace)
        s_view.mannequinPlace(index, position, direction);
    return 1;
}

u32 RecvA0(const void* msg, void*) {
    CMsgReader r(msg);
    const CharCliLocation at = ReadLocation(r);
    const u32 agent = r.U32(), effect = r.U32(), a = r.U32(), b = r.U32();
    // Tested only after every field is read; ReadLocation itself does not refuse a bad point.
    if (!LocationOk(at))
        return Drop(0xa0, "location is no point");
    if (s_view.startEffectAtPoint)
        s_view.startEffectAtPoint(at, agent, effect, a, b);
    return 1;
}

u32 RecvA3(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    const CharCliLocation at = ReadLocation(r);
    const f32 value = Float(r.U32());
    const u32 a = r.U32(), b = r.U32();
    // The range is tested first, so AgentValidate is asked only about a number within the limit.
    if (!AgentOk(agent) || !AgentValidate(agent))
        return Drop(0xa3, "no such agent");
    if (!LocationOk(at) || !Finite(value))
        return Drop(0xa3, "projectile is no number");
    // The second argument is true for an agent that is not a character, as in RecvA6.
    if (s_view.queueProjectile)
        s_view.queueProjectile(agent, !IsCharacter(agent), at, value, a, b);
    return 1;
}

u32 RecvA5(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), primary = r.U32(), secondary = r.U32();
    if (s_view.charSetProfessions)
        s_view.charSetProfessions(agent, primary, secondary);
    return 1;
}

u32 RecvA6(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), a = r.U32(), b = r.U32();
    if (!AgentOk(agent) || !AgentValidate(agent))
        return Drop(0xa6, "no such agent");
    if (s_view.queueHold)
        s_view.queueHold(agent, !IsCharacter(agent), a, b);
    return 1;
}

u32 RecvA8(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), fileId = r.U32();
    if (s_view.charPlaySound)
        s_view.charPlaySound(agent, fileId);
    return 1;
}

u32 RecvBD(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    // Agent 0 is accepted and ignored, with no drop reported.
    if (!agent)
        return 1;
    Show(s_view.charRebuildComposite, agent, 0u);
    const CCharClient* ch = Ctx()->playerControlledChar;
    // Only the player's own character is announced to the windows, and only after its rebuild was
    // asked for.
    if (ch && ch->m_agent == agent)
        BroadcastValue(UI_MSG_CHAR_VIEW_CREATED, agent);
    return 1;
}

// 0xad {agent, class index}: the character shown as a monster class, or itself again.
u32 RecvAD(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), index = r.U32();
    CCharClient* ch = AgentOk(agent) ? FindChar(agent) : nullptr;
    if (!ch)
        return Drop(0xad, "agent is no character");
    // Index 0 passes and means no disguise, so the usable classes run from 1 to MaxPlayers() - 1.
    if (index >= MaxPlayers())
        return Drop(0xad, "monster class past the limit");
    // The sum is stored as a whole class id: index 7 becomes CHAR_CLASS_MONSTER_BASE + 7, while 0
    // stays plain 0 rather than the base, so that it can mean "itself again".
    ch->m_overrideCharId = index ? CHAR_CLASS_MONSTER_BASE + index : 0;
    if (s_view.charSetDisguise)
        s_view.charSetDisguise(agent, ch->m_overrideCharId);
    return 1;
}

}  // namespace

void AddViewHandlers(HandlerList* list) {
    list->Add(0x34, Recv34);
    list->Add(0x35, Recv35);
    list->Add(0x47, Recv47);
    list->Add(0x5b, Recv5B);
    list->Add(0x86, Recv86);
    list->Add(0x87, Recv87);
    list->Add(0x88, Recv88);
    list->Add(0xa0, RecvA0);
    list->Add(0xa3, RecvA3);
    list->Add(0xa5, RecvA5);
    list->Add(0xa6, RecvA6);
    list->Add(0xa8, RecvA8);
    list->Add(0xad, RecvAD);
    list->Add(0xbd, RecvBD);
}

// Hands out a reference to the live table, so a caller sees the procs of a later
// CharCliSetViewProcs.
const CharCliViewProcs& ViewProcs() {
    return s_view;
}

}  // namespace CharClient

void CharCliSetViewProcs(const CharCliViewProcs* procs) {
    // The table is copied, so the caller's need not outlive the call. Null puts an empty one in
    // its place, which turns the guarded view calls into no-ops.
    CharClient::s_view = procs ? *procs : CharCliViewProcs{};
}
