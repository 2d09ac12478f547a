// Server messages of every id of the character family into the character client's real
// handlers, each record laid out as the transport's decoder lays it out (a slot for every
// scalar, texts terminated within their field, arrays and repeated groups with their room).
// Nothing may assert, crash or grow without bound; the context's queries are read after each.
//
// Input: byte 0 prepares the context: bit 0 puts the controlled character (agent 100, player 1)
// and a monster (agent 101) into the agent engine's world, bit 1 marks the client synthetic.
// Then repeated: a byte choosing the message (the family's rows in order), then its fields in
// descriptor order: a scalar or a vector word from 4 bytes (cut to its width), a text from a
// length byte and 2 bytes a unit, an array or a repeated group from a count byte (cut to its
// maximum) and its elements.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Char/CharMsgTables.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Net/Msg/MsgChannel.h"

namespace {

// Bytes and little-endian words of the input, zero once it runs out.
struct Input {
    FuzzReader* r;
    u8 Byte() { return r ? r->Get<u8>() : 0; }
    u32 Word() { return r ? r->Get<u32>() : 0; }
};

u32 s_now = 0;

void Put32(std::vector<u8>* out, u32 v) {
    const size_t at = out->size();
    out->resize(at + 4);
    memcpy(out->data() + at, &v, 4);
}

// Lays out the fields from cmd to end as the decoder does, reading their values from the input.
void Layout(const MsgDesc* cmd, const MsgDesc* end, Input* in, std::vector<u8>* out) {
    u32 arrayCount = 0;
    for (; cmd < end; ++cmd) {
        const u32 count = MSG_FIELD_COUNT_GET(*cmd);
        switch (MSG_FIELD_TYPE_GET(*cmd)) {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_FLOAT: Put32(out, in->Word()); break;
            case MSG_FIELD_DWORD2:
            case MSG_FIELD_DWORD3:
                for (u32 k = 0; k < MSG_FIELD_TYPE_GET(*cmd); ++k)
                    Put32(out, in->Word());
                break;
            case MSG_FIELD_UINT:
            case MSG_FIELD_UINT_ALT: {
                const u32 v = in->Word();
                Put32(out, count >= 4 ? v : v & ((1u << (8 * count)) - 1));
                break;
            }
            case MSG_FIELD_WSTRING: {
                const u32 units = in->Byte() % count;
                for (u32 k = 0; k < count; ++k) {
                    const u16 c = k < units ? (u16)(in->Byte() | in->Byte() << 8) : 0;
                    out->push_back((u8)c);
                    out->push_back((u8)(c >> 8));
                }
                break;
            }
            case MSG_FIELD_ARRAY_COUNT: {
                arrayCount = in->Byte() % (count + 1);
                Put32(out, arrayCount);
                const u32 bytes = count << MSG_FIELD_INDEX_GET(*cmd);
                const size_t at = out->size();
                out->resize(at + bytes, 0);
                for (u32 k = 0; k < (arrayCount << MSG_FIELD_INDEX_GET(*cmd)); ++k)
                    (*out)[at + k] = in->Byte();
                ++cmd;  // the block that the count sizes
                break;
            }
            case MSG_FIELD_STRUCT_ARRAY: {
                const u32 repeats = in->Byte() % (count + 1);
                Put32(out, repeats);
                for (u32 k = 0; k < count; ++k) {
                    Input none{nullptr};
                    Layout(cmd + 1, end, k < repeats ? in : &none, out);
                }
                return;
            }
            default: abort();  // the family uses no other kind
        }
    }
    (void)arrayCount;
}

void AddAgent(u32 id, u32 charId, f32 x) {
    u32 slots[28] = {};
    const f32 f[] = {x, 1000, 1, 0, 100, 1, 10};
    slots[0] = 0x20;
    slots[1] = id;
    slots[2] = charId;
    slots[3] = KX_AGENTDEF_CHAR;
    slots[4] = 1;
    memcpy(&slots[5], &f[0], 8);   // position
    memcpy(&slots[8], &f[2], 8);   // direction
    slots[10] = 1;                 // facing
    memcpy(&slots[11], &f[4], 12); // top speed, speed, radius
    u32 buffer[64] = {};
    memcpy(buffer, slots, sizeof(slots));
    const AgentMsgTables tables = AgentMsgGetTables();
    for (u32 i = 0; i < tables.recvCount; ++i) {
        if (tables.recvRows[i].desc[0] == 0x20)
            tables.recvRows[i].handler(buffer, nullptr);
        if (tables.recvRows[i].desc[0] == 0x22 && id == 100) {
            const u32 control[3] = {0x22, id, 1};
            tables.recvRows[i].handler(control, nullptr);
        }
    }
}

void Read() {
    u32 index = 0;
    CharCliScoreEnumChannel(&index);
    CharCliGetControlledAgent();
    CharCliSkillBarGetRecharge(100, 2);
    CharCliAgentGetPool(100, 0);
    f32 dir[2];
    CharCliGetMoveDirection(dir);
    u32 cursor = 0;
    for (i32 title = CharCliTitleEnum(&cursor); title >= 0; title = CharCliTitleEnum(&cursor)) {
        CharCliTitleRecord record{};
        if (CharCliTitleGet((u32)title, &record) && (!record.barFormat || !record.tipFormat))
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    TimeSetReal(TIME_EPOCH_FILETIME + 10000000ull * 86400 * 365, 1000);  // the buffs' and recharges' clock
    CharCliProcs procs{};
    procs.clockNow = [] { return s_now; };
    CharCliSetProcs(&procs);
    FuzzReader reader{data, size};
    Input in{&reader};
    const u8 prepare = in.Byte();
    if (prepare & 1) {
        AgentSetWorldDims(0, 0, 32768, 32768);
        AddAgent(100, 0x30000001, 1000);
        AddAgent(101, 0x20000004, 1200);
    }
    const ProtoTable replies = CharMsgReplies();
    u32 count = 0;
    const ProtoHandler* handlers = CharCliGetHandlers(&count);
    if (prepare & 2) {
        const u32 synth[2] = {0x5a, 2};
        for (u32 i = 0; i < count; ++i)
            if (handlers[i].id == 0x5a)
                handlers[i].handler(synth, nullptr);
    }
    std::vector<u8> record;
    while (!reader.Done()) {
        const MsgSendRow& row = replies.rows[in.Byte() % replies.count];
        record.clear();
        Put32(&record, row.desc[0]);
        Layout(row.desc + 1, row.desc + row.count, &in, &record);
        record.resize(record.size() + 16, 0);
        for (u32 i = 0; i < count; ++i)
            if (handlers[i].id == row.desc[0])
                handlers[i].handler(record.data(), nullptr);
        s_now += 100;
        Read();
    }
    CharCliMapReset();
    AgentClearAll(1);
    CharCliSetProcs(nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
