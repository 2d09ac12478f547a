// Outside data of the mission client: the game server's messages of its family laid out as the
// transport's decoder lays them out (map ids near the end of the tables, manifest phases and
// types, progress entries), the game connection's application messages between them; the
// manifests' id streams; and the bytes of the progress store and of the redirect record as the
// archive holds them. The getters are asked after every step; nothing may assert.
//
// Input: a byte choosing the mode, then
//   0: repeated {byte: below 0xF0 a message (the byte picks it; with bit 0x80 of the next byte
//      its first number is a map id from 868 to 883), else an application message (0x1E or
//      0x1F with a result, or 0x1D with a failing one) or a reset};
//   1: an id stream (the rest);
//   2: the progress store's bytes (the rest), then the redirect record's (the same bytes).
// Messages that start a connection or a timer (0x18d, 0x190, 0x1a4) are left out: they need the
// server client and the event loop, which the loopback tests run.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzMsgRecord.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Mission/MissionIdStream.h"
#include "Kx/Mission/MissionMsgTables.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Pref/Pref.h"

namespace {

using Input = FuzzMsgInput;

bool LeftOut(u32 id) {
    return id == 0x18d || id == 0x190 || id == 0x1a4;
}

void Check() {
    MissionCliGetMapRegion();
    MissionCliGetMapFlags();
    MissionCliGetMapValue1();
    MissionCliIsMapKind5();
    MissionCliTestMapRule();
    MissionCliGetGameTypeOfMap(MissionCliGetMapId(), 0);
    MissionCliGetGameTypeOfMap(MissionCliGetLastMapId(), 1);
    u32 type, mission, value;
    MissionCliGetManifest(&type, &mission, &value);
    if (type > MISSION_MANIFEST_TYPES)
        abort();
    MissionCliGetProgressValue(mission);
    MissionCliGetProgressBit(MissionCliGetMapId());
}

void Deliver(u32 pick, Input* in, const ProtoHandler* handlers, u32 count) {
    const ProtoTable replies = MissionMsgReplies();
    const MsgSendRow& row = replies.rows[pick % replies.count];
    if (LeftOut(row.desc[0]))
        return;
    const bool nearEnd = in->Byte() & 0x80;
    std::vector<u8> record = FuzzMsgRecord(row, in);
    // The first field, when a number: for most messages a map id, a mission or a kind.
    const u32 first = row.count > 1 ? MSG_FIELD_TYPE_GET(row.desc[1]) : MSG_FIELD_STRUCT_ARRAY;
    if (nearEnd && (first == MSG_FIELD_UINT || first == MSG_FIELD_DWORD)) {
        const u32 map = 868 + in->Byte() % 16;
        memcpy(record.data() + 4, &map, 4);
    }
    for (u32 i = 0; i < count; ++i) {
        if (handlers[i].id == row.desc[0] && handlers[i].handler(record.data(), nullptr) != 1)
            abort();
    }
}

void AppMessage(u32 which, Input* in) {
    switch (which % 4) {
        case 0: {
            // The connection layer reports a connection only once the last one has closed.
            GcGameConnectRecord rec{};
            rec.result = in->Byte() % 8;
            if (!rec.result && MissionCliGetPlayerFlag1())
                rec.result = GC_RESULT_GAME_CONNECT_FAILED;
            MissionCliOnAppMessage(GC_APP_GAME_CONNECT, &rec, sizeof rec);
            break;
        }
        case 1: {
            const u32 result = in->Byte() % 10;
            MissionCliOnAppMessage(GC_APP_GAME_LOST, &result, in->Byte() & 1 ? 4 : 2);
            break;
        }
        case 2: {
            GcTravelRecord rec{};
            rec.result = 1 + in->Byte() % 18;  // a failed join: nothing is started
            rec.r2 = in->Number();
            MissionCliOnAppMessage(GC_APP_TRAVEL, &rec, sizeof rec);
            break;
        }
        default:
            if (in->Byte() & 1)
                MissionCliReset();
            else
                MissionCliManifestReset();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzArchive s_archive("/tmp/mission-fuzz-XXXXXX");
    // The language report reads the preferences.
    static const bool s_prefs = (PrefLoad(), true);
    (void)s_prefs;
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    TimeSetReal(TIME_EPOCH_FILETIME + 10000000ull * 86400 * 365, 1000);
    // Every input starts without a progress store or a redirect record.
    for (u32 file : {5u, 11u}) {
        if (FileExistsInArchive(nullptr, file, 0))
            FileDelete(nullptr, file);
    }
    Input in{data, data + size};
    const u8 mode = in.Byte() % 3;
    if (mode == 0) {
        u32 count = 0;
        const ProtoHandler* handlers = MissionCliGetHandlers(&count);
        while (in.p < in.end) {
            const u8 what = in.Byte();
            if (what < 0xF0)
                Deliver(what, &in, handlers, count);
            else
                AppMessage(what, &in);
            Check();
        }
    } else if (mode == 1) {
        std::vector<u32> ids;
        const u32 bytes = (u32)(in.end - in.p);
        if (MissionIdStreamDecode(in.p, bytes, &ids) && bytes >= 6 && ids.size() > bytes - 5)
            abort();
    } else {
        FuzzArchive::PutFile(5, 0, in.p, (size_t)(in.end - in.p));
        MissionCliGetProgressBit(3);
        MissionCliGetProgressValue(876);
        FuzzArchive::PutFile(11, 0, in.p, (size_t)(in.end - in.p));
        const u8 key[16] = {};
        MissionCliRedirectRecordMatches(key);
        NetAddress address;
        MissionCliGetRedirectAddress(&address);
    }
    MissionCliManifestReset();
    MissionCliReset();
    TimeUseSystem();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
