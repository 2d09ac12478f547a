// The message fuzzers' records: a game message laid out as the transport's decoder lays it out
// from its descriptor (one 32-bit cell a number, a block's bytes, texts of their field's units
// and terminated, counted lists with their cells), its values taken from the input.
#pragma once

#include <cstdlib>
#include <vector>

#include "Fuzz/FuzzReader.h"
#include "Net/Msg/MsgChannel.h"

struct FuzzMsgInput : FuzzBytes {
    // Mostly small numbers (ids, indexes, counts, kinds, flags), sometimes a whole word.
    u32 Number() {
        const u8 b = Byte();
        return b < 0xF0 ? b % 24 : Word();
    }
};

// One field of the kinds a record or a repeated group holds, at its decoded width.
inline void FuzzMsgField(u32 cmd, FuzzMsgInput* in, std::vector<u8>* out) {
    const u32 count = MSG_FIELD_COUNT_GET(cmd);
    switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_UINT:
            FuzzPut32(out, count >= 4 ? in->Number() : in->Number() & ((1u << (8 * count)) - 1));
            break;
        case MSG_FIELD_DWORD:
        case MSG_FIELD_FLOAT:
            FuzzPut32(out, in->Number());
            break;
        case MSG_FIELD_DWORD2:
            FuzzPut32(out, in->Number());
            FuzzPut32(out, in->Number());
            break;
        case MSG_FIELD_BLOCK:
            for (u32 k = 0; k < count; ++k)
                out->push_back(in->Byte() & 3);
            break;
        case MSG_FIELD_WSTRING: {
            const u32 n = in->Byte() % count;
            for (u32 k = 0; k < count; ++k) {
                const u16 unit = k < n ? (u16)(u'a' + in->Byte() % 4) : 0;
                out->push_back((u8)unit);
                out->push_back((u8)(unit >> 8));
            }
            break;
        }
        default:
            abort();
    }
}

// The decoded record of the row from the input. A descriptor holding a field of a kind not
// listed here aborts: the fuzzer that sends it has to learn the kind first.
inline std::vector<u8> FuzzMsgRecord(const MsgSendRow& row, FuzzMsgInput* in) {
    std::vector<u8> out;
    FuzzPut32(&out, row.desc[0]);
    for (u32 i = 1; i < row.count; ++i) {
        const u32 type = MSG_FIELD_TYPE_GET(row.desc[i]);
        const u32 count = MSG_FIELD_COUNT_GET(row.desc[i]);
        switch (type) {
            case MSG_FIELD_ARRAY_COUNT: {  // a count, then the block of every element's place
                const u32 n = in->Byte() % (count + 1);
                const u32 width = 1u << MSG_FIELD_INDEX_GET(row.desc[i]);
                FuzzPut32(&out, n);
                for (u32 k = 0; k < count * width; ++k)
                    out.push_back(k < n * width ? in->Byte() : 0);
                ++i;  // the block
                break;
            }
            case MSG_FIELD_STRUCT_ARRAY: {  // a count, then that many repetitions of its fields
                const u32 n = in->Byte() % (count + 1);
                FuzzPut32(&out, n);
                for (u32 k = 0; k < n; ++k) {
                    for (u32 f = i + 1; f < row.count; ++f)
                        FuzzMsgField(row.desc[f], in, &out);
                }
                i = row.count;  // the repeated fields end the descriptor
                break;
            }
            default:
                FuzzMsgField(row.desc[i], in, &out);
                break;
        }
    }
    return out;
}
