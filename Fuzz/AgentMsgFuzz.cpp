// Agent messages from the server: runs of the 18 receive rows decoded from the input, their ids
// drawn mostly from a few live agents and their points mostly inside the world, interleaved
// with frames and the client's own moves. Nothing asserts; after every step each agent is in
// both worlds or neither, and every placed agent lies in the grid cells that hold it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Agent/AgInternal.h"

namespace {

// Drives the agent code with received messages, frame updates and local moves decoded from a byte
// string, and aborts when its state stops being consistent. CInput turns bytes into ids, points
// and times that are mostly plausible and now and then arbitrary. The entry point builds a new
// context, registers the handler and the obstacle callback, and runs up to 512 steps, with
// CheckInvariants after each. At the end it clears the agents and requires both worlds to be empty
// before the context goes.
constexpr f32 WORLD = 8192.0f;
constexpr u32 IDS = 10;

// Reads past the end give 0, so decoding cannot fail and a message cut short is completed with
// zeros.
class CInput {
public:
    CInput(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
    bool More() const { return m_p < m_end; }
    u8 Byte() { return m_p < m_end ? *m_p++ : 0; }
    u32 Word() {
        u32 v = 0;
        for (u32 i = 0; i < 4; ++i)
            v |= (u32)Byte() << (8 * i);
        return v;
    }
    u32 Id() {
        const u8 b = Byte();
        // 240 of the 256 byte values fold onto ids 0 to 9; the other 16 take a full word.
        return b < 0xF0 ? b % IDS : Word();
    }
    f32 Coord() {
        const u8 b = Byte();
        if (b >= 0xF8) {
            const u32 bits = Word();
            f32 v;
            memcpy(&v, &bits, 4);
            return v;
        }
        // Bytes 0x80 0x00 give 32768 / 65535 * 8192, about 4096. The first byte is below 0xF8
        // here, so the result stays under 7936; higher bytes take raw float bits above, NaN and
        // infinity among them.
        return (f32)((b << 8) | Byte()) / 65535.0f * WORLD;
    }
    f32 Small() {
        const u8 b = Byte();
        if (b >= 0xF8) {
            const u32 bits = Word();
            f32 v;
            memcpy(&v, &bits, 4);
            return v;
        }
        return (f32)b / 16.0f;
    }
    u32 Time(u32 now) {
        const u8 b = Byte();
        // Zero stays 0, and bytes 1 to 239 give a time 37 to 8843 after now.
        return b >= 0xF0 ? Word() : (b ? now + (u32)b * 37 : 0);
    }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

void Handler(const AgentNotify* n) {
    // A client module reacts to some deliveries with requests of its own.
    if (n->code == NOTIFY_ARRIVED && AgentValidate(n->targetAgent))
        AgentRotateTo(n->targetAgent, 1.0f, 2.0f, 0);
}

void Factory(u32, u32, u32, AgentClassInfo* info) {
    info->handler = Handler;
}

// Time until a moving circle touches a fixed one of radius 100 at (4096, 4096), or HUGE_VALF for
// no hit. From x = 3896 with radius 0 and vx = 10, c is 30000, b is -2000 and a is 100, so the
// root is (2000 - 1000) / 100 = 10.
f32 Obstacle(const AgentPoint* p, f32 vx, f32 vy, f32 radius, const f32*, f32* centre, f32* r) {
    centre[0] = centre[1] = 4096;
    *r = 100;
    const f32 dx = p->x - 4096, dy = p->y - 4096, rr = radius + 100;
    const f32 c = dx * dx + dy * dy - rr * rr, b = dx * vx + dy * vy, a = vx * vx + vy * vy;
    // Already overlapping: moving inward hits at once, moving outward is free to leave.
    if (c <= 0)
        return b < 0 ? 0.0f : HUGE_VALF;
    const f32 disc = b * b - a * c;
    // Standing still, moving away, or passing by without entering the circle.
    if (a <= 0 || b >= 0 || disc <= 0)
        return HUGE_VALF;
    return (-b - std::sqrt(disc)) / a;
}

void CheckInvariants() {
    using namespace IAgent;
    Context* c = ContextGet();
    const size_t n = std::max(c->world[0].agents.size(), c->world[1].agents.size());
    for (u32 id = 0; id < n; ++id) {
        const CAgent* a = c->world[0].Get(id);
        const CAgent* b = c->world[1].Get(id);
        if (!a != !b)
            abort();
        for (const CAgent* agent : {a, b}) {
            if (!agent || !agent->IsInWorld())
                continue;
            const CellRect r = agent->m_mapRect[1];
            if (r.Empty())
                abort();
            const AgentPoint p = agent->PositionAt(agent->Now());
            const f32 speed = std::hypot(agent->m_velocity[0], agent->m_velocity[1]);
            // Written as a negation so that a NaN speed is skipped too.
            if (!(speed < 1000))
                continue;
            // Allows 0.064 time units of travel plus one unit of distance; a speed of 500 gives
            // 33.
            const f32 slack = speed * 0.064f + 1.0f;
            if (p.x < r.x0 * CELL_SIZE - slack || p.x > r.x1 * CELL_SIZE + slack || p.y < r.y0 * CELL_SIZE - slack ||
                p.y > r.y1 * CELL_SIZE + slack)
                abort();
            const World& world = c->world[agent->m_world];
            const i32 width = world.grid.dims.x1 - world.grid.dims.x0;
            // Cells lie row by row from the grid's low corner; the one tested is the low corner of
            // the agent's rectangle.
            const BitSet& cell = world.grid.cells[1][(u32)((r.y0 - world.grid.dims.y0) * width + (r.x0 - world.grid.dims.x0))];
            // Id 37 is bit 5 of word 1. A set too short to hold the word counts as a missing bit.
            if (id / 32 >= cell.words.size() || !(cell.words[id / 32] & (1u << (id & 31))))
                abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    AgentSetWorldDims(0, 0, WORLD, WORLD);
    AgentDefRegister(1, Factory);
    AgentDefRegister(2, Factory);
    // Static, so the pointer handed over stays valid between runs.
    static const AgentMapProcs s_map{Obstacle, nullptr, nullptr, nullptr, nullptr};
    AgentSetMapProcs(&s_map);
    const AgentMsgTables tables = AgentMsgGetTables();
    CInput in(data, size);
    u32 steps = 0;
    while (in.More() && steps++ < 512) {
        const u8 op = in.Byte();
        // Remainders 0 to 17 send a message, 18 advances a frame, and 19 to 21 move, turn or stop
        // an agent. The row comes from op % 18, so op 22 sends row 4.
        if (op % 22 < 18) {
            const MsgRecvRow& row = tables.recvRows[op % 18];
            std::vector<u32> slots{row.desc[0]};
            const u32 now = AgentGetTime();
            u32 field = 0;
            // field counts descriptor entries, not slots: a DWORD2 entry fills two slots but
            // advances it by one.
            for (u32 i = 1; i < row.count; ++i, ++field) {
                const u32 type = MSG_FIELD_TYPE_GET(row.desc[i]);
                const u32 bytes = MSG_FIELD_COUNT_GET(row.desc[i]);
                auto pushF = [&](f32 v) {
                    u32 bits;
                    memcpy(&bits, &v, 4);
                    slots.push_back(bits);
                };
                if (type == MSG_FIELD_DWORD2) {
                    pushF(in.Coord());
                    pushF(in.Coord());
                } else if (type == MSG_FIELD_FLOAT) {
                    pushF(in.Small());
                } else if (row.desc[0] == 0x1E) {
                    slots.push_back(in.Byte() < 0xF0 ? in.Byte() * 8u : in.Word());
                } else if (row.desc[0] == 0x1F) {
                    slots.push_back(in.Word());
                } else if (field == 0 || (row.desc[0] == 0x2A && field == 4) || (row.desc[0] == 0x20 && field == 20)) {
                    slots.push_back(in.Id());
                } else if (row.desc[0] == 0x20 && (field >= 13 && field <= 15)) {
                    slots.push_back(in.Time(now));
                } else {
                    const u32 v = in.Word();
                    // Narrow fields keep their low bytes, so 2 bytes mask with 0xFFFF. The test
                    // for 4 avoids a shift by the full width of the word.
                    slots.push_back(bytes >= 4 ? v : v & ((1u << (8 * bytes)) - 1));
                }
            }
            // Handlers get 64 slots, with zeros after the decoded fields.
            slots.resize(64, 0);
            row.handler(slots.data(), nullptr);
        } else if (op % 22 == 18) {
            AgentUpdate(in.Byte());
        } else {
            const u32 id = in.Id();
            if (AgentValidate(id)) {
                // fmax returns its other argument for a NaN, so the third argument is at least
                // 0.01.
                if (op % 22 == 19)
                    AgentMoveTo(id, AgentPoint{in.Coord(), in.Coord(), 0, nullptr}, std::fmax(0.01f, in.Small() / 16), 1, 0);
                else if (op % 22 == 20)
                    AgentRotateTo(id, in.Small() - 8, in.Small(), 0);
                else
                    AgentMoveStop(id, 0);
            }
        }
        CheckInvariants();
    }
    AgentClearAll(1);
    const IAgent::Context* c = IAgent::ContextGet();
    for (const IAgent::World& w : c->world)
        for (const IAgent::CAgent* a : w.agents)
            if (a)
                abort();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
