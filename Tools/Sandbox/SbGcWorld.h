// A world of agents that the sandbox's game server plays on a game session: a script of timed
// steps, each one agent message of the game channel (0x1F..0x2F), a silence, or raw message
// bytes. The server's copy of every agent lives in the agent engine's own synchronised world,
// in a property context of the world's own (a client in the same process keeps the default
// one or its event context's), and every message the session gets is first applied there:
// so an agent revealed while it moves carries the segment the server has, and a position check
// carries the checksum of the server's copy. Between steps the world sends a time sync every
// syncMs of its clock, except during a silence, and before every message step that falls
// after the last sync, so that each message takes effect at its own time. The client's clock
// messages (0x0B, 0x0C) are recorded with the world's time.
//
// The world steps when told to: on a test's clock, or on the wall clock by the server's thread
// (CSbGcServer::SetWorld). Every call comes from one thread at a time (the server serialises
// them on the session's lock).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Types.h"

enum class SbGcWorldStepKind : u8 {
    MESSAGE,  // an agent message: applied to the server's world, then sent
    SILENCE,  // no message at all for silenceMs; later steps wait for its end
    PLAIN,    // raw message bytes (u16 id, fields as on the wire), enciphered and sent as they are
};

struct SbGcWorldStep {
    u32 atMs = 0;  // the world's time (ms since the session was keyed)
    SbGcWorldStepKind kind = SbGcWorldStepKind::MESSAGE;
    // MESSAGE: the id, then one 32-bit slot per field (two for a vector, a float as its bits),
    // as the receive rows decode it. Two forms the server completes from its own copy:
    //   {0x20, id}  the add of an agent the server's world holds: it recreates its copy from
    //               the add it sends, moving or not
    //   {0x23, id}  the position check with the checksum of the server's copy
    std::vector<u32> msg;
    // MESSAGE: applied to the server's world only, not sent (an agent out of the session's sight).
    bool hidden = false;
    u32 silenceMs = 0;  // SILENCE
    std::string plain;  // PLAIN
};

struct SbGcWorldScript {
    std::vector<SbGcWorldStep> steps;  // in order of time
    u32 syncMs = 100;
    // The steps from loopFrom on are played again every loopMs (0: the script ends).
    u32 loopFrom = 0;
    u32 loopMs = 0;
    // The map's rectangle (the engine's world is grown from it as the client's is).
    f32 dims[4] = {0, 0, 32768, 32768};
};

// A client message the world heard.
struct SbGcWorldRecord {
    u32 id;
    u64 atMs;    // the world's time
    u32 clock;   // the synchronised clock of the server's world
};

class CSbGcWorld {
public:
    using SendFields = std::function<void(const uintptr_t* slots, u32 count)>;
    using SendPlain = std::function<void(const void* data, u32 bytes)>;

    CSbGcWorld(const SbGcWorldScript& script, SendFields send, SendPlain plain);
    ~CSbGcWorld();
    CSbGcWorld(const CSbGcWorld&) = delete;
    CSbGcWorld& operator=(const CSbGcWorld&) = delete;

    // Plays what falls due in the next ms of the world's time.
    void Step(u32 ms);
    // A message the session received from the client.
    void OnClientMessage(u32 id);

    u64 Time() const { return m_now; }
    // The synchronised clock of the server's world: the client's once it has read every sync.
    u32 Clock();
    bool Silent() const { return m_silent; }
    const std::vector<SbGcWorldRecord>& Records() const { return m_records; }
    // The agents of the server's world.
    u32 AgentCount();

private:
    struct Scope;
    u64 NextStepTime() const;
    void Sync(u64 at);
    void Play(const SbGcWorldStep& step, u64 at);
    void Message(const SbGcWorldStep& step);
    // Applies a decoded message to the server's world.
    void Apply(const std::vector<u32>& msg);
    void Send(const std::vector<u32>& msg);

    SbGcWorldScript m_script;
    SendFields m_send;
    SendPlain m_plain;
    PropContext* m_context = nullptr;
    u64 m_now = 0;
    u64 m_synced = 0;
    bool m_silent = false;
    u64 m_silenceEnd = 0;
    size_t m_next = 0;
    u64 m_loopOffset = 0;
    std::vector<SbGcWorldRecord> m_records;
};

// The built-in scripts by name ("wander": 40 colliding agents wandering over a square of the
// map); false for an unknown name.
bool SbGcWorldBuiltIn(const std::string& name, SbGcWorldScript* out);
