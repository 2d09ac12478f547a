// The server's messages for the preferences and the map's ambient sounds: the character's
// stored preference record, the skill bar's reset, and sounds started at points of the map
// that the next map change fades out.
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

constexpr u32 AMBIENT_FADE_MS = 500;

u32 RecvB4(const void* msg, void*) {
    CMsgReader r(msg);
    u32 count;
    const u8* bytes = r.Var(256, &count);
    if (Procs().prefApplyCharData)
        Procs().prefApplyCharData(count < 256 ? count : 256, count ? bytes : nullptr);
    return 1;
}

u32 RecvDE(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), value = r.U32();
    if (Procs().prefSkillBarReset)
        Procs().prefSkillBarReset(value);
    BroadcastValue(UI_MSG_SKILL_BAR_RESET, value);
    Broadcast(UI_MSG_SKILL_BAR, {agent});
    return 1;
}

u32 RecvA7(const void* msg, void*) {
    CMsgReader r(msg);
    const CharCliLocation at = ReadLocation(r);
    const u32 fileId = r.U32();
    if (!Finite(at.x) || !Finite(at.y))
        return Drop(0xa7, "location is no point");
    Context* c = Ctx();
    if (c->ambientSounds.size() >= MaxIndexes())
        return Drop(0xa7, "ambient sounds at their cap");
    const f32 z = Procs().mapGetAltitude ? Procs().mapGetAltitude(at) : 0.0f;
    const f32 position[3] = {at.x, at.y, Finite(z) ? z : 0.0f};
    void* sound = Procs().sndPlay3d ? Procs().sndPlay3d(fileId, position) : nullptr;
    if (sound)
        c->ambientSounds.push_back(sound);
    return 1;
}

}  // namespace

void StopAmbientSounds(Context* c) {
    for (void* sound : c->ambientSounds) {
        if (Procs().sndStop)
            Procs().sndStop(sound, AMBIENT_FADE_MS);
        if (Procs().sndClose)
            Procs().sndClose(sound);
    }
    c->ambientSounds.clear();
}

void AddPrefHandlers(HandlerList* list) {
    list->Add(0xa7, RecvA7);
    list->Add(0xb4, RecvB4);
    list->Add(0xde, RecvDE);
}

}  // namespace CharClient
