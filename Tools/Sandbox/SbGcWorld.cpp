/*
 * Plays a timed script of agent messages against the server's own agent world and hands the same
 * messages to two send callbacks. Step advances the time, takes whichever is due first, a time
 * sync or the next script step, and passes it to Sync or Play. A message goes through Message,
 * which may fill it in from the server's copy, then Apply, then Send. Clock, AgentCount and Step
 * make the world's property context current with Scope; the private helpers open none and rely on
 * Step's. The one built-in script is generated at the end.
 */
#include "Tools/Sandbox/SbGcWorld.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <random>

#include "Base/Rtl/Log.h"
#include "Engine/Agent/AgInternal.h"
#include "Engine/Agent/Agent.h"

namespace {

constexpr u64 NEVER = std::numeric_limits<u64>::max();
constexpr u32 MSG_TIME_SYNC = 0x1E;
constexpr u32 MSG_ADD = 0x20;
constexpr u32 MSG_REMOVE = 0x21;
constexpr u32 MSG_POSITION_CHECK = 0x23;
constexpr u32 MSG_STALLED = 0x0B;
constexpr u32 MSG_RESUMED = 0x0C;
constexpr u32 ADD_SLOTS = 28;  // the add's fields, a vector taking two

// The server's agents answer to no one: their notifications go nowhere.
void Unheard(const AgentNotify*) {}

void ServerFactory(u32, u32, u32, AgentClassInfo* info) {
    info->handler = Unheard;
}

u32 Bits(f32 v) {
    u32 b;
    memcpy(&b, &v, 4);
    return b;
}

}  // namespace

// The world's property context for the life of a call.
struct CSbGcWorld::Scope {
    // Remembers the context it found, so scopes can nest and a caller's own context is back in
    // place on every way out.
    explicit Scope(PropContext* context) : previous(PropContextGet()) { PropContextSet(context); }
    ~Scope() { PropContextSet(previous); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    PropContext* previous;
};

CSbGcWorld::CSbGcWorld(const SbGcWorldScript& script, SendFields send, SendPlain plain)
    : m_script(script), m_send(std::move(send)), m_plain(std::move(plain)) {
    m_context = PropContextCreate(0);
    Scope scope(m_context);
    if (!AgentSetWorldDims(m_script.dims[0], m_script.dims[1], m_script.dims[2], m_script.dims[3]))
        LogMsg(1, "Sandbox world: the map's rectangle is refused");
    // Definition 0 is left out; the others share one factory, so an add finds a handler whichever
    // of them it names.
    for (u32 def = 1; def < AGENT_MAX_DEF_COUNT; ++def)
        AgentDefRegister(def, ServerFactory);
}

CSbGcWorld::~CSbGcWorld() {
    {
        // The inner block ends the scope first, so the world's context is no longer current when
        // it is destroyed.
        Scope scope(m_context);
        AgentClearAll(1);
    }
    PropContextDestroy(m_context);
}

u32 CSbGcWorld::Clock() {
    Scope scope(m_context);
    return AgentGetTime();
}

u32 CSbGcWorld::AgentCount() {
    Scope scope(m_context);
    u32 n = 0;
    for (const IAgent::CAgent* agent : IAgent::ContextGet()->world[WORLD_SYNC].agents)
        n += agent && !agent->IsDestroying();
    return n;
}

void CSbGcWorld::OnClientMessage(u32 id) {
    if (id == MSG_STALLED || id == MSG_RESUMED)
        m_records.push_back({id, m_now, Clock()});
}

u64 CSbGcWorld::NextStepTime() const {
    if (m_next >= m_script.steps.size())
        return NEVER;
    // On the second pass of a 60,000 ms loop, a step written for 500 falls due at 60,500.
    return m_script.steps[m_next].atMs + m_loopOffset;
}

void CSbGcWorld::Step(u32 ms) {
    Scope scope(m_context);
    const u64 target = m_now + ms;
    for (;;) {
        const u64 step = NextStepTime();
        // A step that falls due during a silence waits for its end; NEVER stays as it is.
        const u64 stepAt = m_silent && step != NEVER ? std::max(step, m_silenceEnd) : step;
        // During a silence the one sync due is at its end. Otherwise it comes syncMs after the
        // last one, and a syncMs of 0 means no periodic sync.
        const u64 syncAt = m_silent ? m_silenceEnd : m_script.syncMs ? m_synced + m_script.syncMs : NEVER;
        // A tie goes to the sync, which also ends a silence. With a silence from 1000 to 1500 and
        // a step at 1200, the sync at 1500 carries 500 ms and the step then plays at 1500.
        if (syncAt <= stepAt) {
            if (syncAt > target)
                break;
            m_now = std::max(m_now, syncAt);
            m_silent = false;
            Sync(m_now);
            continue;
        }
        if (stepAt > target)
            break;
        m_now = std::max(m_now, stepAt);
        const SbGcWorldStep& s = m_script.steps[m_next];
        // Advances before playing. After the last step the index returns to loopFrom and the
        // offset grows by loopMs; with no loop, or a loopFrom past the end, the script is over.
        if (++m_next == m_script.steps.size() && m_script.loopMs && m_script.loopFrom < m_script.steps.size()) {
            m_next = m_script.loopFrom;
            m_loopOffset += m_script.loopMs;
        }
        Play(s, m_now);
    }
    m_now = target;
}

void CSbGcWorld::Sync(u64 at) {
    // A second message in the same millisecond needs no new sync. After a sync at 400, a message
    // at 450 sends a delta of 50, and the next periodic sync moves to 550.
    if (at <= m_synced)
        return;
    const std::vector<u32> msg = {MSG_TIME_SYNC, (u32)(at - m_synced)};
    m_synced = at;
    Apply(msg);
    Send(msg);
}

void CSbGcWorld::Play(const SbGcWorldStep& step, u64 at) {
    switch (step.kind) {
        case SbGcWorldStepKind::SILENCE:
            // Brings both clocks up to the start of the silence, so that the sync ending it spans
            // just the silence.
            Sync(at);
            m_silent = true;
            m_silenceEnd = at + step.silenceMs;
            break;
        case SbGcWorldStepKind::PLAIN:
            // Raw bytes skip Apply, so the server's copy does not change, and no sync goes ahead
            // of them.
            m_plain(step.plain.data(), (u32)step.plain.size());
            break;
        case SbGcWorldStepKind::MESSAGE:
            if (step.msg.empty())
                break;
            Sync(at);
            Message(step);
            break;
    }
}

void CSbGcWorld::Message(const SbGcWorldStep& step) {
    // Works on a copy, because a looping step is completed afresh from the agent's state on each
    // pass.
    std::vector<u32> msg = step.msg;
    const u32 id = msg[0];
    // Two words are the short form; a longer message goes out as the script wrote it.
    if ((id == MSG_ADD || id == MSG_POSITION_CHECK) && msg.size() == 2) {
        const IAgent::CAgent* a = IAgent::ContextGet()->world[WORLD_SYNC].Get(msg[1]);
        if (!a || a->IsDestroying()) {
            LogMsg(1, "Sandbox world: message 0x%02X names agent %u, which the world does not hold", id, msg[1]);
            return;
        }
        if (id == MSG_POSITION_CHECK) {
            // Floats enter the checksum as their bits, so even a last-bit difference in one of
            // them changes it.
            msg.push_back(Bits(a->m_point.x) ^ Bits(a->m_point.y) ^ a->m_point.plane ^ Bits(a->m_velocity[0]) ^
                          Bits(a->m_velocity[1]));
        } else {
            // The add that recreates the server's copy as it stands, its segment and all; the
            // server's copy is recreated from it too, so that both sides hold the same bits.
            msg = {MSG_ADD,
                   a->m_agentId,
                   a->m_defData,
                   a->m_agentDef,
                   a->m_flags & 0xFF,
                   Bits(a->m_point.x),
                   Bits(a->m_point.y),
                   a->m_point.plane,
                   Bits(a->m_direction[0]),
                   Bits(a->m_direction[1]),
                   a->m_facing,
                   Bits(a->m_maxSpeed),
                   Bits(a->m_moveSpeed),
                   Bits(a->m_boundingRadius),
                   a->m_teamToken,
                   Bits(a->m_teamRadius),
                   a->m_timeStopMovement,
                   a->m_timeStopRotation,
                   a->m_timeUpdate,
                   a->m_detourCount,
                   Bits(a->m_velocity[0]),
                   Bits(a->m_velocity[1]),
                   Bits(a->m_targetPoint.x),
                   Bits(a->m_targetPoint.y),
                   a->m_targetPoint.plane,
                   a->m_targetAgent,
                   Bits(a->m_segmentPoint.x),
                   Bits(a->m_segmentPoint.y),
                   a->m_segmentPoint.plane};
            // The 28 slots follow the id, so msg has 29 entries; 20 to 28 hold velocity, target
            // and segment.
            static_assert(ADD_SLOTS == 28);
            if (!a->IsMoving())
                std::fill(msg.begin() + 20, msg.end(), 0u);  // the move's fields are read only when moving
            // Applied here but not sent. It must come after msg is built, since the agent read
            // above is the one removed.
            Apply({MSG_REMOVE, msg[1]});
        }
    }
    Apply(msg);
    if (!step.hidden)
        Send(msg);
}

void CSbGcWorld::Apply(const std::vector<u32>& msg) {
    const AgentMsgTables tables = AgentMsgGetTables();
    for (u32 i = 0; i < tables.recvCount; ++i) {
        if (tables.recvRows[i].desc[0] != msg[0])
            continue;
        // Zero-filled, so fields a short message omits read as 0; words past 64 are dropped.
        std::array<u32, 64> buffer{};
        std::copy_n(msg.begin(), std::min(msg.size(), buffer.size()), buffer.begin());
        tables.recvRows[i].handler(buffer.data(), nullptr);
        return;
    }
    // The message is only logged here; Message still sends it unless the step is hidden.
    LogMsg(1, "Sandbox world: no agent message has id 0x%02X", msg[0]);
}

void CSbGcWorld::Send(const std::vector<u32>& msg) {
    std::array<uintptr_t, 64> slots{};
    const u32 count = (u32)std::min(msg.size(), slots.size());
    std::copy_n(msg.begin(), count, slots.begin());
    m_send(slots.data(), count);
}

// ---- Built-in scripts ----------------------------------------------------------------------

namespace {

void Wander(SbGcWorldScript* out) {
    constexpr u32 AGENTS = 40;
    constexpr u32 MOVES = 20;       // per agent and loop
    constexpr u32 MOVE_EVERY = 3000;
    constexpr f32 X0 = 1000, Y0 = 1000, SIDE = 2000;
    // The fixed seed gives the same script on every run.
    std::mt19937 random(40);
    auto coord = [&](f32 base) { return base + (f32)(random() % (u32)SIDE); };
    SbGcWorldScript s;
    s.steps.push_back({0, SbGcWorldStepKind::MESSAGE, {0x1F, 10000}, false, 0, {}});
    for (u32 id = 1; id <= AGENTS; ++id) {
        // A grid 100 apart, wider than two radii of 20, so no agents overlap at the start. Agent 1
        // stands at (1700, 1600), agent 40 at (1600, 2100).
        const f32 x = X0 + 100.0f * (f32)(id % 8) + 600, y = Y0 + 100.0f * (f32)(id / 8) + 600;
        // Definition 1 (characters), colliding, radius 20, 140 units a second.
        s.steps.push_back({0,
                           SbGcWorldStepKind::MESSAGE,
                           {0x20, id, 0, 1, 0x1, Bits(x), Bits(y), 0, Bits(1.0f), 0, 1, Bits(140.0f), Bits(1.0f),
                            Bits(20.0f), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                           false,
                           0,
                           {}});
    }
    std::vector<SbGcWorldStep> moves;
    for (u32 k = 0; k < MOVES; ++k) {
        for (u32 id = 1; id <= AGENTS; ++id) {
            // Agents are staggered by 60 ms: round 1, agent 2 moves at 3620. The last move, at
            // 59,900, still falls within the 60,000 ms loop.
            const u32 at = 500 + k * MOVE_EVERY + id * 60;
            // Now and then an agent heads for another one instead of a point.
            if (random() % 8 == 0) {
                // Never the agent itself: for agent 5 the remainders 0 to 38 give 6 up to 40, then
                // 1 to 4.
                const u32 other = 1 + (id + random() % (AGENTS - 1)) % AGENTS;
                moves.push_back({at, SbGcWorldStepKind::MESSAGE,
                                 {0x2A, id, Bits(coord(X0)), Bits(coord(Y0)), 0, 0, other}, false, 0, {}});
            } else {
                moves.push_back(
                    {at, SbGcWorldStepKind::MESSAGE, {0x29, id, Bits(coord(X0)), Bits(coord(Y0)), 0, 0}, false, 0, {}});
            }
        }
        moves.push_back({500 + k * MOVE_EVERY + 1500, SbGcWorldStepKind::MESSAGE, {0x23, 1 + k % AGENTS}, false, 0, {}});
    }
    // Step looks only at the next entry, so the list must be in time order. Stability keeps a move
    // ahead of a position check of the same time, as with agent 25.
    std::stable_sort(moves.begin(), moves.end(),
                     [](const SbGcWorldStep& a, const SbGcWorldStep& b) { return a.atMs < b.atMs; });
    // Taken before the moves are appended, so the loop skips the setup and adds no agent twice.
    s.loopFrom = (u32)s.steps.size();
    s.loopMs = MOVES * MOVE_EVERY;
    s.steps.insert(s.steps.end(), moves.begin(), moves.end());
    *out = std::move(s);
}

}  // namespace

// An unknown name leaves out untouched.
bool SbGcWorldBuiltIn(const std::string& name, SbGcWorldScript* out) {
    if (name == "wander") {
        Wander(out);
        return true;
    }
    return false;
}
