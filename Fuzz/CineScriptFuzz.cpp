// Cinematic scripts and the cinematic client's server messages: script bytes through the
// script's constructor, its tracks played and advanced in random steps with the camera read
// after each, among random messages 0xfd..0x104 into the client's real handlers (laid out as the
// transport's decoder lays them out). Nothing may assert, crash, stall or grow without bound.
//
// Input: a u16 script length and that many script bytes; then repeated: an operation byte
// (below 0x80 a message of the family, its index the byte modulo 8, its fields from the bytes
// after it; else a script operation) and its operands.
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Cinematic/CineMsgTables.h"
#include "Kx/Cinematic/CineScript.h"
#include "Kx/Cinematic/Cinematic.h"

namespace {

// Characters 1..4 stand at fixed points; others are no valid views.
bool Valid(u32 agent) {
    return agent >= 1 && agent <= 4;
}

void Position(f32 out[3], u32 agent) {
    out[0] = (f32)agent * 100;
    out[1] = -(f32)agent * 50;
    out[2] = 10;
}

f32 Radius(u32 agent) {
    return Valid(agent) ? (f32)agent * 20 : 0;
}

f32 Altitude(const MapPoint& point, f32) {
    return point.x - point.y;
}

// A message record of the family as the decoder lays it out: the id, a word a scalar, texts
// in their whole field, the chunk's count and its whole block.
std::vector<u8> Message(u32 index, FuzzBytes* in) {
    static const u32 ids[] = {0xfd, 0xfe, 0xff, 0x100, 0x101, 0x102, 0x103, 0x104};
    std::vector<u8> out;
    const u32 id = ids[index % std::size(ids)];
    FuzzPut32(&out, id);
    switch (id) {
        case 0xfe:
            FuzzPut32(&out, in->Byte());
            FuzzPut32(&out, in->Byte());
            break;
        case 0xff:
        case 0x100:
            FuzzPut32(&out, in->Byte());
            break;
        case 0x101: {
            FuzzPut32(&out, in->Byte() & 7);
            FuzzPut32(&out, in->Byte() & 7);
            const u32 units = in->Byte() % CINE_MSG_NAME_UNITS;
            for (u32 k = 0; k < CINE_MSG_NAME_UNITS; ++k) {
                const u32 c = k < units ? (u32)(in->Byte() | in->Byte() << 8) : 0;
                out.push_back((u8)c);
                out.push_back((u8)(c >> 8));
            }
            break;
        }
        case 0x103: {
            const u32 count = in->Byte() % 64;
            FuzzPut32(&out, count);
            const size_t at = out.size();
            out.resize(at + CINE_MSG_CHUNK_BYTES, 0);
            for (u32 k = 0; k < count; ++k)
                out[at + k] = in->Byte();
            break;
        }
        default:
            break;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    CinematicCliProcs procs{};
    procs.avValidate = Valid;
    procs.avGetPosition = Position;
    procs.avGetRadius = Radius;
    procs.mapGetTerrainAltitude = Altitude;
    CinematicCliSetProcs(&procs);
    u32 count = 0;
    const ProtoHandler* handlers = CinematicCliGetHandlers(&count);

    FuzzBytes in{data, data + size};
    const u32 length = in.Byte() | in.Byte() << 8;
    std::vector<u8> script;
    for (u32 i = 0; i < length && in.p < in.end; ++i)
        script.push_back(in.Byte());
    auto s = std::make_unique<CCineScript>((u32)script.size(), script.data());
    s->Begin();
    f32 eye[3], target[3], fov;
    u32 flags = 0;
    for (u32 ops = 0; in.p < in.end && ops < 4096; ++ops) {
        const u8 op = in.Byte();
        if (op < 0x80) {
            const std::vector<u8> msg = Message(op, &in);
            u32 id;
            memcpy(&id, msg.data(), 4);
            for (u32 i = 0; i < count; ++i) {
                if (handlers[i].id == id)
                    handlers[i].handler(msg.data(), nullptr);
            }
            CinematicCliUpdate((f32)(in.Byte() % 32) / 8, eye, target, &fov, &flags);
            continue;
        }
        switch (op % 6) {
            case 0:
                s->PlayTrack(in.Byte() % 8);
                break;
            case 1:
                s->Advance((f32)in.Byte() / 16);
                break;
            case 2:
                s->Advance(-(f32)(in.Byte() % 4) / 16);
                break;
            case 3:
                s->DefineCharacterToken(in.Byte() % 8, in.Byte() % 8, u"");
                break;
            case 4:
                s->SkipToEnd();
                break;
            default:
                s->RequestEnd();
                break;
        }
        s->GetCamera(eye, target, &fov, &flags);
    }
    s->End();
    s.reset();
    CinematicCliReset();
    CinematicCliSetProcs(nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
