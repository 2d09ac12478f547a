// Runs of the map-exploration messages (0x8a start, 0x89 data, 0x8b mark) into the character
// client's real handlers, each record laid out as the transport's decoder lays it out. Sides and
// sizes come mostly from small pools so that maps get built; after every message the bitmap must
// match its sides.
//
// Input: repeated {byte: message (0 start, 1 data, 2 mark), then its fields}; start: a side
// choice byte for x and for y, then a size (u16, or a word after 0xFF); data: a count byte (up to
// 64 words) and that many words; mark: two words.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Char/Cli/ChCli.h"

namespace {

struct Input : FuzzBytes {
    u32 Side() {
        const u8 b = Byte();
        if (b < 0xC0)
            return 32 * (b % 8);
        if (b < 0xF0)
            return b;  // mostly not a multiple of 32
        return Word();
    }
};

MsgHandler s_handlers[3];

void Run(u32 which, const std::vector<u32>& fields) {
    std::vector<u32> record(1 + fields.size());
    static const u32 s_ids[3] = {0x8a, 0x89, 0x8b};
    record[0] = s_ids[which];
    memcpy(record.data() + 1, fields.data(), fields.size() * 4);
    s_handlers[which](record.data(), nullptr);
}

void Check() {
    u32 x, y, words;
    CharCliGetMapDims(&x, &y);
    const u32* bits = CharCliGetMapInfo(&words);
    if (words && ((u64)x * y / 32 != words || !bits))
        abort();
    if (x && y)
        CharCliMapIsExplored(x - 1, y - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    u32 count = 0;
    const ProtoHandler* handlers = CharCliGetHandlers(&count);
    for (u32 i = 0; i < count; ++i) {
        if (handlers[i].id == 0x8a)
            s_handlers[0] = handlers[i].handler;
        else if (handlers[i].id == 0x89)
            s_handlers[1] = handlers[i].handler;
        else if (handlers[i].id == 0x8b)
            s_handlers[2] = handlers[i].handler;
    }
    Input in{{data, data + size}};
    while (in.p < in.end) {
        const u32 which = in.Byte() % 3;
        if (which == 0) {
            const u32 x = in.Side();
            const u32 y = in.Side();
            const u8 b = in.Byte();
            const u32 bytes = b == 0xFF ? in.Word() : (u32)b | (u32)in.Byte() << 8;
            Run(0, {x, y, bytes});
        } else if (which == 1) {
            const u32 n = in.Byte() % 65;
            std::vector<u32> fields(1 + 64, 0);
            fields[0] = n;
            for (u32 i = 0; i < n; ++i)
                fields[1 + i] = in.Word();
            Run(1, fields);
        } else {
            const u32 x = in.Word();
            Run(2, {x, in.Word()});
        }
        Check();
    }
    CharCliMapReset();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
