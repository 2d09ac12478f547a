// Runs of item server messages into the item client's handlers, each record laid out as the
// transport's decoder lays it out from the message's descriptor (one 32-bit cell a number,
// texts of their field's units and terminated, an array's count and its room, a repeated
// group's count and its cells). Numbers come mostly from small pools (item, inventory and bag
// ids, slots and sizes) so that messages meet each other's records; after every message the
// client's links are checked, and a broken one aborts.
//
// Input: repeated {byte: message (index into the item server messages), then the bytes its
// fields take}; every 16 messages, or at the end, the client is reset.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <cstdio>
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Item/ItemCliInt.h"
#include "Kx/Item/ItemMsgTables.h"

namespace {

struct Input : FuzzBytes {
    // Mostly a pool value: ids 0..7 and a far one, small slots and sizes.
    u32 Number(u32 width) {
        const u8 b = Byte();
        u32 v;
        if (b < 0xE0)
            v = b % 12;
        else if (b < 0xF0)
            v = 0xFFFFFFF0u + (b & 3);
        else if (b < 0xF8)
            v = 0x100000u + (b & 3);
        else
            v = Word();
        return width >= 4 ? v : v & ((1u << (8 * width)) - 1);
    }
};

// The decoded record of the row from the input.
std::vector<u8> Record(const MsgSendRow& row, Input* in) {
    std::vector<u8> out;
    FuzzPut32(&out, row.desc[0]);
    const MsgDesc* cmd = row.desc + 1;
    const MsgDesc* end = row.desc + row.count;
    const MsgDesc* group = nullptr;
    u32 left = 0;
    u32 varBytes = 0, varMax = 0;
    for (;;) {
        if (cmd == end) {
            if (!left)
                break;
            --left;
            cmd = group;
        }
        const u32 type = MSG_FIELD_TYPE_GET(*cmd);
        const u32 count = MSG_FIELD_COUNT_GET(*cmd);
        switch (type) {
            case MSG_FIELD_UINT:
                FuzzPut32(&out, in->Number(count));
                break;
            case MSG_FIELD_FLOAT:
                FuzzPut32(&out, in->Word());
                break;
            case MSG_FIELD_WSTRING: {
                const u32 n = in->Byte() % count;
                for (u32 i = 0; i < count; ++i) {
                    const u16 unit = i < n ? (u16)(in->Byte() | 0x100) : 0;
                    out.push_back((u8)unit);
                    out.push_back((u8)(unit >> 8));
                }
                break;
            }
            case MSG_FIELD_ARRAY_COUNT: {
                const u32 n = in->Byte() % (count + 1);
                FuzzPut32(&out, n);
                varBytes = n << MSG_FIELD_INDEX_GET(*cmd);
                varMax = count << MSG_FIELD_INDEX_GET(*cmd);
                break;
            }
            case MSG_FIELD_VARBLOCK:
                for (u32 i = 0; i < varMax; ++i)
                    out.push_back(i < varBytes ? in->Byte() : 0);
                break;
            case MSG_FIELD_STRUCT_ARRAY: {
                const u32 n = in->Byte() % (count + 1);
                FuzzPut32(&out, n);
                group = cmd + 1;
                if (!n) {
                    cmd = end;
                    continue;
                }
                left = n - 1;
                break;
            }
            default:
                abort();
        }
        ++cmd;
    }
    return out;
}

void Check() {
    std::string fault;
    if (!ItemClient::CheckInvariants(&fault)) {
        fprintf(stderr, "item client broken: %s\n", fault.c_str());
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The item client lives in a property context of its own thread, one an input.
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    TimeSetReal(TIME_EPOCH_FILETIME + 10000000ull * 86400 * 365, 1000);  // market quotes read it
    const ProtoTable replies = ItemMsgReplies();
    u32 handlerCount = 0;
    const ProtoHandler* handlers = ItemCliGetHandlers(&handlerCount);
    Input in{{data, data + size}};
    u32 n = 0;
    while (in.p < in.end) {
        const MsgSendRow& row = replies.rows[in.Byte() % replies.count];
        const std::vector<u8> record = Record(row, &in);
        for (u32 i = 0; i < handlerCount; ++i) {
            if (handlers[i].id == row.desc[0])
                handlers[i].handler(record.data(), nullptr);
        }
        Check();
        // Getters over every pool id.
        for (u32 id = 0; id < 12; ++id) {
            u32 slot, count;
            ItemCliGetProvidedBag(id, &slot, &count);
            ItemCliGetOwnerInventory(id);
            ItemCliGetContainerBagSlot(id);
            ItemCliGetEquipSlot(id);
            u32 active;
            ItemCliGetEquipped(id % 4, id % 10, &active);
        }
        if (++n % 16 == 0)
            ItemCliReset();
    }
    ItemCliReset();
    Check();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
